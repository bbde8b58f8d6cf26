// AppState: the appearance setters of the settings and the theme toggle, the reset and its
// default test, and the custom chat background with its round trip through the server.

#include "state/app_state.h"
#include "state/appearance_limits.h"

#include "l10n/l10n.h"
#include "models/media_kind.h"
#include "platform/color_scheme/color_scheme.h"
#include "platform/file_picker/file_picker.h"
#include "services/adaptive_quality.h"
#include "services/media_cache.h"
#include "theme/call_palette.h"
#include "util/log.h"
#include "widgets/glass_settings.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QImageReader>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// Changes the appearance settings and keeps four things in step: the fields in `appearance`, the
// values `_glass` draws with, the stored settings and the listening views. Slider values are
// stored after a short rest, while single choices are stored at once and cancel a waiting slider
// save. Theme changes and the reset run inside `_animateAppearance`, which needs the state both
// before and after the edit. A custom chat background is read, decoded, uploaded, fetched back and
// decoded again before it replaces the current one, and the pick is tested for being outdated
// after each wait.
constexpr double kPresetTolerance = 0.01;
constexpr qint64 kDefaultVariant = 1;
// A slider stores the document once its value has rested this long.
constexpr int kSliderSaveDelayMs = 300;
// The background is checked by decoding it at this width: cheap, and enough to know it decodes.
constexpr int kProbeWidth = 32;

/// Empty when `bytes` decode as a picture (scaled to 32 px wide); else the decoder's error.
QString probeDecode(QByteArray bytes) {
    // The buffer reads straight from `bytes`, which is this function's own parameter, so the data
    // lives as long as the decode even on a worker thread.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // 4000x3000 is read as 32x24. For 5000x10 the integer division gives height 0, so `max` lifts
    // it to 1. A picture whose size the reader cannot tell beforehand is decoded unscaled.
    if (size.isValid() && size.width() > 0)
        reader.setScaledSize(QSize(kProbeWidth, std::max(1, size.height() * kProbeWidth / size.width())));
    const QImage image = reader.read();
    // An empty string means success to the callers, so a failure without a message needs a text of
    // its own.
    if (image.isNull()) return reader.errorString().isEmpty() ? u"no image"_s : reader.errorString();
    return {};
}

/// An address as it may be logged: without its query, whose signature is a credential.
QString withoutQuery(const QString &address) {
    const qsizetype at = address.indexOf(QLatin1Char('?'));
    return at < 0 ? address : address.left(at);
}

/// One stage of the background check that failed, with what to log and what to show.
struct CheckFailure : std::runtime_error {
    // `what()` holds the text for the log, and `stage` is what the user sees in brackets in the
    // toast.
    CheckFailure(const QString &logged, QString shownStage)
        : std::runtime_error(logged.toStdString()),
          stage(std::move(shownStage)) {}
    QString stage;
};

// Wraps a setter for views that may hold it longer than the state lives: once the state is deleted
// or disposed, calling it does nothing. The argument types are deduced from `op`, so an overloaded
// setter has to be cast to one signature first.
template <class... Args>
std::function<void(Args...)> boundSetter(AppState *state, void (AppState::*op)(Args...)) {
    QPointer<AppState> self(state);
    return [self, op](Args... args) {
        if (self && !self->disposed) (self.data()->*op)(args...);
    };
}

}  // namespace

// ---- Storing ------------------------------------------------------------------------------------

void AppState::_saveAppearanceNow() {
    // The timer would make the same call as the next line, so letting it run on would only write
    // the settings twice.
    if (appearance._sliderSaveTimer) appearance._sliderSaveTimer->stop();
    _saveSettingsPrefs();
}

// Each call restarts the wait. Changes at 0, 100 and 250 ms give a single write at about 550 ms,
// holding the last value.
void AppState::_saveAppearanceLater() {
    auto &a = appearance;
    if (!a._sliderSaveTimer) {
        a._sliderSaveTimer = new QTimer(this);
        a._sliderSaveTimer->setSingleShot(true);
        a._sliderSaveTimer->setInterval(kSliderSaveDelayMs);
        connect(a._sliderSaveTimer, &QTimer::timeout, this, [this] { _saveSettingsPrefs(); });
    }
    a._sliderSaveTimer->start();
}

// Writes a waiting slider value without the delay. With nothing waiting it does nothing, so it can
// be called freely.
void AppState::settleAppearanceSliders() {
    if (appearance._sliderSaveTimer && appearance._sliderSaveTimer->isActive()) _saveAppearanceNow();
}

bool AppState::_systemPrefersDark() const {
    // A function supplied in `_env` takes precedence over asking the platform.
    return _env.systemPrefersDark ? _env.systemPrefersDark() : platform::systemPrefersDark();
}

// ---- The setters ----------------------------------------------------------------------------------

void AppState::setFontScale(double scale) {
    // Kept as given; `_buildTokens` clamps it when the theme tokens are made.
    appearance.fontScale = scale;
    _saveAppearanceLater();
    notify();
}

void AppState::setWallScrim(double scrim) {
    // Clamped before it is stored, so the document and `_glass` get the same value.
    appearance.wallScrim = std::clamp(scrim, appearance_limits::kScrimMin, appearance_limits::kScrimMax);
    _glass->setWallScrim(appearance.wallScrim);
    _saveAppearanceLater();
    notify();
}

void AppState::setGlassTransparency(double transparency) {
    appearance.glassTransparency = std::clamp(transparency, 0.0, 1.0);
    _glass->setTransparency(appearance.glassTransparency);
    _saveAppearanceLater();
    notify();
}

void AppState::setVariant(qint64 variant) {
    auto &a = appearance;
    // The clamp also guards the array index on the next line: a variant of 5 becomes 2, and -1
    // becomes 0. Choosing a variant replaces a transparency set by the slider.
    a.themeVariant = std::clamp<qint64>(variant, 0, 2);
    a.glassTransparency = appearance_limits::kGlassPresets[a.themeVariant];
    _glass->setTransparency(a.glassTransparency);
    _saveAppearanceNow();
    notify();
}

// Judges by the actual transparency and not by `themeVariant`, so moving the slider away from the
// presets gives -1. A value 0.005 from a preset still matches it, one 0.02 from all three does
// not, and the lowest index wins if several match.
int AppState::glassPreset() const {
    for (int i = 0; i < 3; ++i)
        if (std::abs(appearance.glassTransparency - appearance_limits::kGlassPresets[i]) <= kPresetTolerance) return i;
    return -1;
}

// An empty accent means the defaults, which the theme tokens and the call palette each fill in for
// themselves.
void AppState::setAccent(std::optional<QColor> accent) {
    appearance.accent = accent;
    _syncCallAccent();
    _saveAppearanceNow();
    notify();
}

// The mode is stored as given, and any text other than "system" or "light" resolves to dark.
void AppState::applyThemeMode(const QString &mode) {
    const bool systemDark = mode == "system"_L1 ? _systemPrefersDark() : false;
    // The change is run before `_animateAppearance` returns, so capturing `mode` by reference
    // holds. Setting the theme outside it would lose the starting colours of the transition. It
    // also notifies, so no call follows here.
    _animateAppearance([this, &mode, systemDark] {
        auto &a = appearance;
        a.themeMode = mode;
        if (mode == "system"_L1) a.theme = systemDark ? AppTheme::dark : AppTheme::light;
        else a.theme = mode == "light"_L1 ? AppTheme::light : AppTheme::dark;
    });
    _saveAppearanceNow();
}

// Toggling leaves "system" for a fixed mode: a system theme now showing dark becomes "light".
void AppState::toggleTheme() { applyThemeMode(appearance.theme == AppTheme::dark ? u"light"_s : u"dark"_s); }

void AppState::setWallpaper(const QString &key) {
    appearance.wallpaper = key;
    // A custom picture and a named wallpaper exclude each other, so it is cleared here and in
    // `_glass`.
    appearance.wallpaperImage.clear();
    _glass->setWallImageUrl(QString());
    _saveAppearanceNow();
    notify();
}

void AppState::clearChatBackground() {
    // With no picture set there is nothing to store or redraw.
    if (appearance.wallpaperImage.isEmpty()) return;
    appearance.wallpaperImage.clear();
    _glass->setWallImageUrl(QString());
    _saveAppearanceNow();
    notify();
}

void AppState::resetAppearance() {
    _animateAppearance([this] {
        auto &a = appearance;
        a.themeMode = u"dark"_s;
        a.theme = AppTheme::dark;
        a.accent.reset();
        a.themeVariant = kDefaultVariant;
        a.glassTransparency = kDefaultGlassTransparency;
        a.wallpaper = u"purple"_s;
        a.wallpaperImage.clear();
        a.wallScrim = kDefaultWallScrim;
        a.fontScale = 1.0;
        // Cleared inside the change because `_animateAppearance` asks `motionReduced()` only after
        // running it.
        settings.reduceMotion = false;
    });
    // The change above edits only the fields; `_glass` keeps its own copies and has to be given
    // each one.
    _glass->setTransparency(appearance.glassTransparency);
    _glass->setBlurOff(false);
    _glass->setWallImageUrl(QString());
    _glass->setWallScrim(appearance.wallScrim);
    if (!settings.adaptiveQuality) {
        settings.adaptiveQuality = true;
        _adaptiveQuality->setEnabled(true);
    }
    _syncCallAccent();
    _saveAppearanceNow();
    notify();
    showToast(l10n::tr("Оформление сброшено"));
}

bool AppState::appearanceIsDefault() const {
    const auto &a = appearance;
    // Compares the mode and not the resolved theme, so "system" showing dark does not count as
    // default. The doubles have small tolerances: a font scale of 1.004 passes, 1.01 does not.
    return a.themeMode == "dark"_L1 && !a.accent &&
           std::abs(a.glassTransparency - kDefaultGlassTransparency) <= kPresetTolerance &&
           a.wallpaper == "purple"_L1 && a.wallpaperImage.isEmpty() &&
           std::abs(a.wallScrim - kDefaultWallScrim) <= 0.005 && std::abs(a.fontScale - 1.0) <= 0.005 &&
           !settings.reduceMotion && settings.adaptiveQuality;
}

std::function<void(double)> AppState::setFontScale() {
    // The cast picks the overload that takes a value over this one, which returns the function.
    return boundSetter(this, static_cast<void (AppState::*)(double)>(&AppState::setFontScale));
}

std::function<void(double)> AppState::setWallScrim() {
    return boundSetter(this, static_cast<void (AppState::*)(double)>(&AppState::setWallScrim));
}

std::function<void(double)> AppState::setGlassTransparency() {
    return boundSetter(this, static_cast<void (AppState::*)(double)>(&AppState::setGlassTransparency));
}

std::function<void()> AppState::boundSettleSliders() {
    return boundSetter(this, static_cast<void (AppState::*)()>(&AppState::settleAppearanceSliders));
}

// ---- The chat background ----------------------------------------------------------------------

QCoro::Task<QList<MediaFile>> AppState::pickFiles(bool mediaOnly) {
    const platform::PickRequest request{.type = mediaOnly ? platform::PickType::media : platform::PickType::any,
                                        .multiple = true};
    // The picker hands back its result directly, so this coroutine does not suspend. No result
    // becomes an empty list, which callers take as nothing chosen.
    const auto picked = platform::FilePicker::instance().pick(request, nullptr);
    QList<MediaFile> files;
    for (const platform::PickedFile &file : picked.value_or(QList<platform::PickedFile>())) {
        MediaFile media;
        media.name = file.name;
        media.size = file.size;
        media.bytes = file.bytes;
        if (!file.path.isEmpty()) media.path = file.path;
        files.append(media);
    }
    co_return files;
}

// Bytes already in memory win over the path. An empty optional means the file could not be read,
// while an empty array means it was read and held nothing.
std::optional<QByteArray> AppState::_mediaBytes(const MediaFile &file) {
    if (file.bytes) return file.bytes;
    if (!file.path || file.path->isEmpty()) return std::nullopt;
    QFile source(*file.path);
    if (!source.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = source.readAll();
    // `readAll` returns whatever it got before an error, so without this test a broken read would
    // pass for a shorter file.
    if (source.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

QCoro::Task<> AppState::pickChatBackground() {
    QPointer self(this);
    const AccountMark mark = _accountMark();
    // Raising the counter outdates earlier picks. If pick 1 is still uploading when pick 2 starts,
    // pick 1 finds 2 instead of 1 at its next test and ends.
    const quint64 pick = ++appearance._backgroundPick;
    // A later pick, a closed window or another account: this one ends without a word.
    const auto superseded = [&self, &mark, pick] {
        return !self || self->disposed || !self->_sameAccount(mark) || self->appearance._backgroundPick != pick;
    };
    try {
        const QList<MediaFile> files = co_await pickFiles(true);
        if (superseded() || files.isEmpty()) co_return;
        const MediaFile file = files.first();
        // Reading and decoding run on worker threads, each with its own copy of the data, so a
        // large picture does not hold up the window.
        const std::optional<QByteArray> read = co_await QtConcurrent::run(&AppState::_mediaBytes, file);
        if (superseded()) co_return;
        if (!read || read->isEmpty()) {
            showToast(l10n::tr("Не удалось загрузить фон"));
            co_return;
        }
        const QByteArray bytes = *read;
        QString ext = uploadExtFor(file);
        if (ext.isEmpty()) ext = u"jpg"_s;

        // Decoded before the upload, so a file that cannot be shown is never sent.
        const QString undecodable = co_await QtConcurrent::run(probeDecode, bytes);
        if (superseded()) co_return;
        if (!undecodable.isEmpty()) {
            qCWarning(lcState).noquote() << "chat background: undecodable (" + ext + "): " + undecodable;
            showToast(l10n::tr("Формат фона не поддерживается, выберите JPG или PNG"));
            co_return;
        }

        const std::optional<QString> path = co_await uploadBytes(bytes, ext);
        if (superseded()) co_return;
        if (!path || path->isEmpty()) {
            showToast(l10n::tr("Не удалось отправить фон на сервер"));
            co_return;
        }

        // Moves on with the steps below, so that a failure can name the one it happened in.
        QString stage = u"sign"_s;
        try {
            // Held weakly because the cache may be deleted while the address is being renewed; it
            // is tested again after that wait.
            QPointer<MediaCache> cache = mediaCache();
            if (!cache) throw CheckFailure(u"no media cache"_s, stage);
            const QString fresh = co_await cache->freshMediaUrl(*path);
            if (superseded()) co_return;
            if (!cache || cache->mediaUrlStale(fresh)) throw CheckFailure(u"resign returned no signature"_s, stage);
            stage = u"fetch"_s;
            QByteArray served;
            try {
                served = co_await cache->bytes(fresh);
            } catch (const MediaFetchException &e) {
                // For a 404 the toast ends in "(HTTP 404)", while the log also gets the address
                // without its query.
                throw CheckFailure(u"HTTP %1 for %2"_s.arg(e.status).arg(withoutQuery(e.url)),
                                   u"HTTP %1"_s.arg(e.status));
            } catch (const std::exception &) {
                // Network failures name the address they tried, signature and all.
                throw CheckFailure(u"download of %1 failed"_s.arg(withoutQuery(fresh)), stage);
            }
            if (superseded()) co_return;
            stage = u"decode"_s;
            // A successful download can still carry something other than a picture, so the served
            // bytes must decode too.
            const QString error = co_await QtConcurrent::run(probeDecode, served);
            if (superseded()) co_return;
            if (!error.isEmpty()) throw CheckFailure(error, stage);
        } catch (const CheckFailure &failure) {
            // An exception thrown by a wait skips the test that follows it, so the test is
            // repeated before anything is shown.
            if (superseded()) co_return;
            // The log names the step as "fetch" here, since the status is already in the failure's
            // text.
            const QString logStage = failure.stage.startsWith("HTTP "_L1) ? u"fetch"_s : failure.stage;
            qCWarning(lcState).noquote() << "chat background check failed at " + logStage + ": " +
                                                QString::fromStdString(failure.what());
            showToast(l10n::tr("Фон загружен, но сервер не отдаёт его обратно") + " ("_L1 + failure.stage + ")"_L1);
            co_return;
        }

        // The plain path is stored, not `fresh`, whose signature goes stale. Only a pick that
        // passed every check gets here, so a failed one leaves the previous background in place.
        appearance.wallpaperImage = *path;
        _glass->setWallImageUrl(*path);
        _saveAppearanceNow();
        notify();
    } catch (const std::exception &e) {
        // The coroutine can resume after the state is gone, so `self` is tested before `showToast`
        // uses it.
        if (!self || self->disposed) co_return;
        qCWarning(lcState).noquote() << "chat background failed:" << e.what();
        showToast(l10n::tr("Не удалось загрузить фон"));
    }
}

// The palette is shared and does not follow `appearance` by itself, so this has to run after each
// change of the accent, including its removal.
void AppState::_syncCallAccent() { CallPalette::setBrand(appearance.accent.value_or(CallPalette::kDefaultBrand)); }
