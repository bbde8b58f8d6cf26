#pragma once
// A URL launcher for tests: records every checked address instead of opening it, and installs
// itself as the process-wide launcher while it lives.

#include "platform/url_launcher/url_launcher.h"

#include <QList>

namespace platform {

class RecordingUrlLauncher : public UrlLauncher {
public:
    RecordingUrlLauncher() { setInstance(this); }
    ~RecordingUrlLauncher() override { setInstance(nullptr); }

    QList<QUrl> opened;

protected:
    void launch(const QUrl &url) override { opened.append(url); }
};

}  // namespace platform
