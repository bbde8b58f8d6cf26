#include "tolvar_app.h"

#include "main.h"

#include <QVBoxLayout>

TolvarApp::TolvarApp(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TolvarApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Nothing can tell the sign-in state yet, so it stays unknown.
    layout->addWidget(app::makeDesktopBootSplash(this));
}
