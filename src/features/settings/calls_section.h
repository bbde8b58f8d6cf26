#pragma once
// The calls section of the settings: the four microphone and call switches of the local
// preferences and the echo test. Inside features/settings only; the section table and the
// gallery make it.

#include "features/settings/echo_test.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class AppState;
class KitValueRow;
class QVBoxLayout;

namespace platform {
class PreferencesStore;
}  // namespace platform

namespace settings {

class CallsSection : public QWidget {
public:
    /// The switches live in `prefs` (the process-wide store when none); `echo` is what the echo
    /// test runs over, the window's recorder, gate and engine when empty.
    explicit CallsSection(AppState &state, platform::PreferencesStore *prefs = nullptr, EchoTestEnv echo = {},
                          QWidget *parent = nullptr);

    /// The shown value of a call switch ("call_noise", "call_echo", "call_agc", "call_ptt").
    bool value(const QString &key) const { return _values.value(key); }
    EchoTest &echo() { return *_echo; }
    /// Shows and stores one switch.
    void _set(const QString &key, bool value);

private:
    void _rebuild();
    EchoTestEnv _windowEnv();

    AppState &_state;
    platform::PreferencesStore &_prefs;
    QVBoxLayout *_lines;
    QHash<QString, bool> _values;
    EchoTest *_echo;
    QPointer<KitValueRow> _echoRow;
};

}  // namespace settings
