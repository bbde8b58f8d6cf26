#include "main.h"

#include "platform/engine/engine.h"

#include <QLabel>

namespace app {

void main(platform::Engine &engine) {
    auto *root = new QLabel(QStringLiteral("Hadrel Chat"));
    root->setAlignment(Qt::AlignCenter);
    engine.setRootView(root);
}

}  // namespace app
