// Linux entry of the host program: starts the Qt application, opens the main window with the
// engine on the application module, and runs the event loop until the window closes.

#include "platform/engine/engine.h"
#include "src/main.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    platform::EngineProject project;
    project.assetsPath = QStringLiteral("data/assets");
    project.entryPoint = [](platform::Engine &engine) { app::main(engine); };
    QWidget window;
    window.setWindowTitle(QStringLiteral("Hadrel Chat"));
    platform::ViewController controller(1280, 720, project);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller.view());
    window.setGeometry(10, 10, 1280, 720);
    controller.engine()->addNextFrameCallback([&window] { window.show(); });
    return application.exec();
}
