// The calls section: the call switches, kept only in the local preferences, and the echo test row.

#include "features/settings/calls_section.h"

#include "features/chat/viewer_video/video_source.h"
#include "state/call_prefs.h"
#include "features/settings/settings_tokens.h"
#include "l10n/l10n.h"
#include "platform/media_player/media_player.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "state/media_gate.h"
#include "state/playback_service.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"
#include "widgets/slice_builder.h"

#include <QVBoxLayout>

namespace settings {

namespace {

constexpr auto kEqualiser = "M4 21v-7M4 10V3M12 21v-9M12 8V3M20 21v-5M20 12V3M1 14h6M9 8h6M17 16h6";
constexpr auto kHearing = "M6 8.5a6 6 0 1 1 12 0c0 3.5-3 4.5-3 7.5a3 3 0 0 1-6 0M9 9a3 3 0 0 1 6 0";
constexpr auto kSpeaker = "M4 9h4l5-4v14l-5-4H4zM16.5 8.5a5 5 0 0 1 0 7M19 6a8.5 8.5 0 0 1 0 12";
constexpr auto kVoiceSettings =
    "M9 11a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM2 21c0-4 3-6 7-6s7 2 7 6M17 4a6 6 0 0 1 0 8M19.5 2a9 9 0 0 1 0 12";
constexpr auto kMicrophone = "M12 15a3 3 0 0 0 3-3V6a3 3 0 0 0-6 0v6a3 3 0 0 0 3 3zM6 11a6 6 0 0 0 12 0M12 17v4M9 21h6";

// One entry per stored call switch, with the value used when the store holds none. The table only
// fills _values; a key that _rebuild() shows but the table lacks would read as false there,
// whatever its default.
struct Switch {
    const char *key;
    bool fallback;
};
constexpr Switch kSwitches[] = {{callprefs::kNoise, callprefs::kNoiseDefault},
                                {callprefs::kEcho, callprefs::kEchoDefault},
                                {callprefs::kAgc, callprefs::kAgcDefault},
                                {callprefs::kPtt, callprefs::kPttDefault}};

}  // namespace

// The order matters: _values and _echo are ready before observeSlice(), whose first call already
// runs _rebuild(), and that reads both.
CallsSection::CallsSection(AppState &state, platform::PreferencesStore *prefs, EchoTestEnv echo, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _prefs(prefs ? *prefs : platform::PreferencesStore::instance()),
      _lines(new QVBoxLayout(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    _lines->setContentsMargins(0, 0, 0, 0);
    _lines->setSpacing(0);
    for (const Switch &s : kSwitches) {
        const QString key = QString::fromLatin1(s.key);
        // The fallback counts only when nothing is stored: with a fallback of true, a stored false
        // stays false.
        _values.insert(key, _prefs.getBool(key).value_or(s.fallback));
    }
    // One of these three functions is enough to keep the caller's environment as a whole; its
    // empty members are not filled in from the window's.
    _echo = new EchoTest(echo.makeRecorder || echo.makePlayer || echo.gateHeld ? std::move(echo) : _windowEnv(), this);
    // A step of the test changes only the text of the existing row, with no rebuild. The row
    // pointer is null until the first build.
    connect(_echo, &EchoTest::changed, this, [this] {
        if (_echoRow) _echoRow->setValue(_echo->rowValue());
    });
    QPointer<CallsSection> self(this);
    // The texts are translated when the rows are made, so a new locale version needs new rows.
    observeSlice(
        this, &state, [](const AppState &s) { return s.language.localeVersion; },
        [self](qint64) {
            if (self) self->_rebuild();
        });
}

// makeRecorder and tempFolder stay empty, so EchoTest falls back to AudioRecorder::create() and
// the private temporary folder.
EchoTestEnv CallsSection::_windowEnv() {
    // The window's gate and engine, found when the test needs them (the view is placed by then).
    QPointer<CallsSection> self(this);
    EchoTestEnv env;
    // Looked up anew on each call, and reads as not held once the section is gone.
    env.gateHeld = [self] { return self && VideoMedia::forWidget(self).gateHeld(); };
    env.makePlayer = [self]() -> platform::Player * {
        if (!self) return nullptr;
        const VideoMedia media = VideoMedia::forWidget(self);
        platform::MediaEngine &engine = media.engineOrProcess();
        ensureMediaEngine(media.gate, engine);
        // Read after the engine is ensured, right before a player would be made. Null makes
        // _playBack() end the test.
        if (media.gateHeld()) return nullptr;
        // _playBack() calls makePlayer outside its try blocks, so a throw from createPlayer() has
        // to become null here; otherwise the test would stay in "playing".
        try {
            return engine.createPlayer({.video = false});
        } catch (...) {
            return nullptr;
        }
    };
    return env;
}

void CallsSection::_set(const QString &key, bool value) {
    // The next _rebuild() reads this map and not the store, so a flipped switch keeps its position
    // through a language change.
    _values.insert(key, value);
    _prefs.setBool(key, value);
}

void CallsSection::_rebuild() {
    while (QLayoutItem *item = _lines->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // The old form lives until the event loop deletes it; hidden, it is not seen beside
            // the new one.
            old->hide();
            old->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting it does not delete its widget.
        // The trailing stretch is an item without a widget and ends here too.
        delete item;
    }
    QPointer<CallsSection> self(this);
    // The callback holds the guarded pointer and its own copy of the key, since `key` and `this`
    // are needed only while the row is built.
    auto toggle = [this, self](const char *key, const QString &title, const char *icon, QColor plate) {
        const QString name = QString::fromLatin1(key);
        return new KitToggle(
            _state, title, _values.value(name),
            [self, name](bool on) {
                if (self) self->_set(name, on);
            },
            QString::fromLatin1(icon), plate);
    };
    // The test belongs to the section and not to the form, so it runs on through a rebuild. The
    // new row starts with its current text: a language change during recording shows the recording
    // text, not the start one.
    _echoRow = new KitValueRow(_state, {.title = l10n::tr("Эхо-тест"),
                                        .value = _echo->rowValue(),
                                        .onTap =
                                            [self] {
                                                if (self) self->_echo->_echoTest();
                                            },
                                        .icon = QString::fromLatin1(kMicrophone),
                                        .iconColor = settingsm::kPlateRed});
    _lines->addWidget(new KitForm(
        _state, {new KitTitle(_state, l10n::tr("Звонки")),
                 toggle(callprefs::kNoise, l10n::tr("Шумоподавление"), kEqualiser, settingsm::kPlateBlue),
                 toggle(callprefs::kEcho, l10n::tr("Эхоподавление"), kHearing, settingsm::kPlatePurple),
                 toggle(callprefs::kAgc, l10n::tr("Автоусиление громкости"), kSpeaker, settingsm::kPlateGreen),
                 new KitFooter(_state, l10n::tr("Обработка микрофона (применяется со следующего звонка)")),
                 toggle(callprefs::kPtt, l10n::tr("Режим рации"), kVoiceSettings, settingsm::kPlateGrey),
                 new KitFooter(_state, l10n::tr("Режим рации: говорите, удерживая Пробел в окне звонка")), _echoRow,
                 new KitFooter(_state, l10n::tr("Проверка микрофона: запишите 5 секунд и послушайте себя"))}));
    // Takes up the spare height, so the form keeps to the top.
    _lines->addStretch(1);
}

}  // namespace settings
