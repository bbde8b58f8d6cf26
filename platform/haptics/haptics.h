#pragma once
// Haptic feedback: the light "selection click" a switch plays when it flips. Desktops have no
// actuator, so the system layer does nothing; tests install a recording one.

#include <QString>
#include <QStringList>

namespace platform {

class Haptics {
public:
    virtual ~Haptics() = default;

    /// The short tick of a changed selection (a switch flipped, a choice made).
    virtual void selectionClick() = 0;

    /// The process-wide haptics: the desktop's (silent), unless a test set another.
    static Haptics &instance();
    /// Replaces the process-wide haptics (not owned); nullptr brings the desktop's back.
    static void setInstance(Haptics *haptics);
};

/// The desktop's haptics: there is nothing to vibrate, so every call is a no-op.
class DesktopHaptics : public Haptics {
public:
    void selectionClick() override {}
};

/// Haptics for tests: records each call and installs itself while it lives.
class RecordingHaptics : public Haptics {
public:
    RecordingHaptics() { setInstance(this); }
    ~RecordingHaptics() override { setInstance(nullptr); }
    void selectionClick() override { calls.append(QStringLiteral("selectionClick")); }

    QStringList calls;
};

}  // namespace platform
