// AppState: the settings document. Building it from the fields in its fixed member order,
// applying a stored or server copy key by key, storing it under "settings.blob" and uploading
// it serialised, the sticker and emoji catalogue merges, the setters of the settings screens
// and the per-channel signature choice.

#include "state/app_state.h"
#include "state/appearance_limits.h"

#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "services/adaptive_quality.h"
#include "state/app_state_prefs.h"
#include "state/auth_controller.h"
#include "state/completion.h"
#include "state/folder_replica.h"
#include "state/settings_files.h"
#include "state/sticker_store.h"
#include "util/log.h"
#include "widgets/glass_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::ordered_json;

// Saves closer together than this share one upload of the newest document.
constexpr auto kSettingsUploadGap = std::chrono::milliseconds(400);

std::string utf8(const QString &text) { return text.toStdString(); }

/// A Qt JSON value as an ordered one (objects keep Qt's sorted member order); integral numbers
/// stay integers.
Json ordered(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Bool: return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below 9.0e15 a double still holds each whole number exactly and the cast fits a qint64,
        // so 3.0 is written as 3. 0.5, and whole numbers of 9.0e15 and above, stay doubles.
        if (std::trunc(d) == d && std::abs(d) < 9.0e15) return static_cast<qint64>(d);
        return d;
    }
    case QJsonValue::String: return utf8(value.toString());
    case QJsonValue::Array: {
        Json array = Json::array();
        for (const QJsonValue &item : value.toArray()) array.push_back(ordered(item));
        return array;
    }
    case QJsonValue::Object: {
        Json object = Json::object();
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) object[utf8(it.key())] = ordered(it.value());
        return object;
    }
    // Null and undefined both end up as a JSON null.
    default: return nullptr;
    }
}

// QHash gives its keys in no fixed order, so they are sorted before writing; otherwise the same
// preferences could give a different text from one run to the next.
template <class Map>
QStringList sortedKeys(const Map &map) {
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

// QJsonValue reports 1 and 1.0 alike as Double, so a whole number is recognised by its value: both
// pass, 1.5 does not.
bool isInteger(const QJsonValue &value) {
    if (!value.isDouble()) return false;
    const double d = value.toDouble();
    return std::isfinite(d) && std::trunc(d) == d;
}

bool isNumber(const QJsonValue &value) { return value.isDouble() && std::isfinite(value.toDouble()); }

// Only the low 32 bits count, so a colour written as a signed number works too: -1 gives
// 0xFFFFFFFF, opaque white.
QColor argbColor(qint64 value) {
    const auto argb = static_cast<quint32>(value & 0xFFFFFFFFLL);
    return QColor::fromRgba(argb);
}

/// Runs one key's step; a step that fails leaves that key's fields as the step left them and
/// lets the next keys apply.
template <class Step>
void applyKey(const char *key, Step step) {
    try {
        step();
    } catch (const std::exception &e) {
        qCWarning(lcState).noquote() << "[AppState] settings key" << key << "not applied:" << e.what();
    }
}

}  // namespace

// ---- Building -----------------------------------------------------------------------------------

QString AppState::_settingsJson(bool includeFolders, bool includeStickers) const {
    // The tail is empty when the stickers are left out, so the joined text is a complete object
    // either way.
    const SettingsText text = _settingsText(includeFolders, includeStickers);
    return text.head + text.tail;
}

// ordered_json keeps members in the order they were first assigned, so the order of the statements
// below is the order in the text. With stickers included the head alone is not valid JSON: it ends
// after the member name, and the tail brings the value and the closing brace.
AppState::SettingsText AppState::_settingsText(bool includeFolders, bool includeStickers) const {
    Json doc = Json::object();
    Json notif = Json::object();
    for (const QString &key : sortedKeys(settings.notifPrefs)) notif[utf8(key)] = settings.notifPrefs.value(key);
    doc["notif"] = notif;
    Json privacy = Json::object();
    for (const QString &key : sortedKeys(settings.privacyPrefs))
        privacy[utf8(key)] = utf8(settings.privacyPrefs.value(key));
    doc["privacy"] = privacy;
    doc["reduceMotion"] = settings.reduceMotion;
    doc["adaptiveQuality"] = settings.adaptiveQuality;
    doc["videoAutoplay"] = settings.autoplayVideos;
    doc["storiesCollapsed"] = settings.storiesCollapsed;
    doc["archiveCollapsed"] = settings.archiveCollapsed;

    const auto &a = appearance;
    Json look = Json::object();
    look["themeMode"] = utf8(a.themeMode);
    look["variant"] = a.themeVariant;
    look["glassTransparency"] = a.glassTransparency;
    // rgba() is an unsigned 32-bit ARGB value; widened to qint64 it is written as a positive
    // number. Opaque #7C5CFF becomes 4286340351, which argbColor turns back into the same colour.
    if (a.accent) look["accent"] = static_cast<qint64>(a.accent->rgba());
    look["wall"] = utf8(a.wallpaper);
    // Left out when there is no image; _applyAppearanceJson reads the missing member as "no image"
    // and clears the field.
    if (!a.wallpaperImage.isEmpty()) look["wallImage"] = utf8(a.wallpaperImage);
    look["wallScrim"] = a.wallScrim;
    look["fontScale"] = a.fontScale;
    // The address decides whether there is music at all: a title without an address is not
    // written.
    if (!a.profileMusicUrl.isEmpty()) {
        Json music = Json::object();
        music["url"] = utf8(a.profileMusicUrl);
        music["title"] = utf8(a.profileMusicTitle);
        look["profileMusic"] = music;
    }
    doc["appearance"] = look;
    doc["emojiStatus"] = utf8(a.emojiStatus);

    if (includeFolders) {
        Json list = Json::array();
        for (const Folder &folder : folders) list.push_back(orderedFolderJson(folder));
        doc["folders"] = list;
    }
    // Until the emojis are loaded the member is left out rather than written as an empty list.
    // _applySettingsJson takes a missing member as "no change", so such a document does not touch
    // the catalogue of whoever applies it.
    if (stickerState.emojisLoaded) doc["emojis"] = ordered(EmojiStore::encodeCloud(stickerState.customEmojis));
    // By default dump throws on text that is not valid UTF-8; with the replace handler one bad
    // string costs a replacement character instead of the whole document. Indent -1 keeps it on
    // one line.
    SettingsText text{.head = QString::fromStdString(doc.dump(-1, ' ', false, Json::error_handler_t::replace)),
                      .tail = {}};
    if (includeStickers) {
        // The last member. Written apart, as dump writes a member, so that the catalogue (most
        // of the document's bytes) is encoded again only after it changed, and kept apart: the
        // store takes it over as the same text while it stays the same.
        text.head.chop(1);  // the closing brace, which ends the tail
        // The comma can be written without a check because "notif" and the members after it are
        // set in any case. A head of {"notif":{}} would become {"notif":{},"stickers": and the
        // tail completes it.
        text.head.append(QLatin1String(",\"stickers\":"));
        text.tail = _stickersTail();
    }
    return text;
}

// Returns a reference into the cache, good until the next rebuild replaces it; _settingsText
// copies it at once. The closing brace of the whole document is part of the cached text.
const QString &AppState::_stickersTail() const {
    const auto &st = stickerState;
    auto &cached = settings._stickersBlockText;
    // Compares size and data address, not the items, so the check costs the same for any
    // catalogue. It can be relied on because the cache holds its own copies: their buffers stay
    // allocated, and no new list can turn up at the same address with other contents.
    const auto same = [](const auto &a, const auto &b) {
        return a.size() == b.size() && a.constData() == b.constData();
    };
    if (!cached || !same(cached->stickers, st.customStickers) || !same(cached->packs, st.stickerPacks)) {
        const Json block = ordered(StickerStore::encodeCloud(st.customStickers, st.stickerPacks));
        cached = appstate::SettingsFields::StickersBlockText{
            .stickers = st.customStickers,
            .packs = st.stickerPacks,
            .text =
                QString::fromStdString(block.dump(-1, ' ', false, Json::error_handler_t::replace)) + QLatin1Char('}')};
    }
    return cached->text;
}

// ---- Applying -----------------------------------------------------------------------------------

void AppState::_applySettingsJson(const QString &json) {
    // A text that does not parse, or whose top level is not an object, is refused whole. After
    // that the keys are applied one by one, so a document with only some of them is accepted.
    // Folders are not read here, and neither the settings blob nor the listeners are touched: both
    // callers call notify() themselves.
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !parsed.isObject()) {
        qCWarning(lcState) << "[AppState] settings document is not a JSON object; nothing applied";
        return;
    }
    const QJsonObject o = parsed.object();

    // Merged into the current map: keys the document does not name keep their values, and entries
    // that are not booleans are skipped. The privacy map below works the same way with strings.
    applyKey("notif", [&] {
        const QJsonValue notif = o.value("notif"_L1);
        if (!notif.isObject()) return;
        const QJsonObject map = notif.toObject();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (it.value().isBool()) settings.notifPrefs.insert(it.key(), it.value().toBool());
    });
    applyKey("privacy", [&] {
        const QJsonValue privacy = o.value("privacy"_L1);
        if (!privacy.isObject()) return;
        const QJsonObject map = privacy.toObject();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (it.value().isString()) settings.privacyPrefs.insert(it.key(), it.value().toString());
    });

    // Each flag is compared with the opposite of its default, so a missing or mistyped member
    // gives the default and not the current value. "reduceMotion": 1 is not true and gives false;
    // a missing "videoAutoplay" is not false and gives true.
    settings.reduceMotion = o.value("reduceMotion"_L1) == QJsonValue(true);
    _glass->setBlurOff(settings.reduceMotion);
    settings.adaptiveQuality = o.value("adaptiveQuality"_L1) != QJsonValue(false);
    _adaptiveQuality->setEnabled(settings.adaptiveQuality);
    settings.autoplayVideos = o.value("videoAutoplay"_L1) != QJsonValue(false);
    settings.storiesCollapsed = o.value("storiesCollapsed"_L1) != QJsonValue(false);
    settings.archiveCollapsed = o.value("archiveCollapsed"_L1) == QJsonValue(true);

    applyKey("appearance", [&] {
        const QJsonValue look = o.value("appearance"_L1);
        if (look.isObject()) _applyAppearanceJson(look.toObject());
    });
    // A missing member keeps the current status, while null or anything else that is not a string
    // clears it.
    if (o.contains("emojiStatus"_L1)) {
        const QJsonValue status = o.value("emojiStatus"_L1);
        appearance.emojiStatus = status.isString() ? status.toString() : QString();
    }
    applyKey("emojis", [&] {
        if (!o.contains("emojis"_L1)) return;
        _applyEmojiCatalog(o.value("emojis"_L1));
        // Set after the merge, so a merge that throws leaves the flag as it was. Once it is set,
        // _settingsText writes the emojis member.
        stickerState.emojisLoaded = true;
    });
    applyKey("stickers", [&] {
        const QJsonValue block = o.value("stickers"_L1);
        if (!block.isNull() && !block.isUndefined()) _applyStickerCatalog(block);
    });
}

void AppState::_applyAppearanceJson(const QJsonObject &look) {
    auto &a = appearance;
    const QJsonValue mode = look.value("themeMode"_L1);
    // An absent or empty mode keeps the current theme. "system" is resolved to dark or light at
    // this moment; a mode that is neither "system" nor "light" gives the dark theme.
    if (mode.isString() && !mode.toString().isEmpty()) {
        a.themeMode = mode.toString();
        if (a.themeMode == "system"_L1) a.theme = _systemPrefersDark() ? AppTheme::dark : AppTheme::light;
        else a.theme = a.themeMode == "light"_L1 ? AppTheme::light : AppTheme::dark;
    }
    const QJsonValue variant = look.value("variant"_L1);
    // Has to come before the glass value, whose fallback depends on the variant. 7 is clamped to
    // 2.
    if (isInteger(variant)) a.themeVariant = std::clamp<qint64>(static_cast<qint64>(variant.toDouble()), 0, 2);
    const QJsonValue glass = look.value("glassTransparency"_L1);
    // Without a usable number the preset of the variant is taken: variant 2 and no
    // glassTransparency gives kGlassPresets[2]. The variant is clamped once more because it may be
    // an older value that this document did not set, and it is used as an index.
    a.glassTransparency = isNumber(glass) ? std::clamp(glass.toDouble(), 0.0, 1.0)
                                          : appearance_limits::kGlassPresets[std::clamp<qint64>(a.themeVariant, 0, 2)];
    _glass->setTransparency(a.glassTransparency);
    const QJsonValue accent = look.value("accent"_L1);
    // An accent that is missing or not a whole number keeps the current one.
    if (isInteger(accent)) a.accent = argbColor(static_cast<qint64>(accent.toDouble()));
    const QJsonValue wall = look.value("wall"_L1);
    if (wall.isString() && !wall.toString().isEmpty()) a.wallpaper = wall.toString();
    const QJsonValue image = look.value("wallImage"_L1);
    a.wallpaperImage = image.isString() ? image.toString() : QString();
    _glass->setWallImageUrl(a.wallpaperImage);
    const QJsonValue scrim = look.value("wallScrim"_L1);
    // A missing scrim keeps the current value, so the glass needs no update either; a number is
    // limited to the allowed range before both get it.
    if (isNumber(scrim)) {
        a.wallScrim = std::clamp(scrim.toDouble(), appearance_limits::kScrimMin, appearance_limits::kScrimMax);
        _glass->setWallScrim(a.wallScrim);
    }
    const QJsonValue music = look.value("profileMusic"_L1);
    // toObject() gives an empty object for a missing or mistyped member, so both music fields are
    // then cleared.
    const QJsonObject m = music.toObject();
    a.profileMusicUrl = m.value("url"_L1).isString() ? m.value("url"_L1).toString() : QString();
    a.profileMusicTitle = m.value("title"_L1).isString() ? m.value("title"_L1).toString() : QString();
    const QJsonValue scale = look.value("fontScale"_L1);
    if (isNumber(scale))
        a.fontScale = std::clamp(scale.toDouble(), appearance_limits::kFontScaleMin, appearance_limits::kFontScaleMax);
    // Called once the accent is settled, since it reads appearance.accent.
    _syncCallAccent();
}

void AppState::_applyStickerCatalog(const QJsonValue &block) {
    const auto cloud = StickerStore::decodeCloud(block);
    // A block that cannot be decoded changes neither the lists nor what is stored.
    if (!cloud) return;
    QSet<QString> cloudIds;
    for (const CustomSticker &sticker : cloud->stickers) cloudIds.insert(sticker.id);
    const auto builtIn = [](const CustomSticker &s) { return s.id.startsWith("tlv_"_L1); };

    auto &st = stickerState;
    QList<CustomSticker> localOnly;
    QList<CustomSticker> merged;
    // Built-in stickers come first, then the cloud's in their own order, then local ones the cloud
    // does not know. A sticker that is not built in, holds a URL and is missing from the cloud is
    // dropped. With local tlv_1, a (URL), b and c (own data) and cloud c, d the result is tlv_1,
    // c, d, b.
    for (const CustomSticker &sticker : st.customStickers) {
        if (builtIn(sticker)) merged.append(sticker);
        else if (!sticker.dataIsUrl() && !cloudIds.contains(sticker.id)) localOnly.append(sticker);
    }
    merged.append(cloud->stickers);
    merged.append(localOnly);
    st.customStickers = std::move(merged);

    // Of the local packs only "tolvar" is carried over, ahead of the cloud's. packIds lets the
    // first pack with an id win, so a cloud pack of the same id does not replace it.
    QList<StickerPack> packs;
    QSet<QString> packIds;
    for (const StickerPack &pack : st.stickerPacks) {
        if (pack.id != "tolvar"_L1 || packIds.contains(pack.id)) continue;
        packs.append(pack);
        packIds.insert(pack.id);
    }
    for (const StickerPack &pack : cloud->packs) {
        if (packIds.contains(pack.id)) continue;
        packs.append(pack);
        packIds.insert(pack.id);
    }
    // A sticker may name a pack that no list contains, for instance one kept only locally. Such a
    // pack is created with its id as its name, so that each pack named by a sticker exists.
    for (const CustomSticker &sticker : st.customStickers) {
        if (sticker.pack.isEmpty() || packIds.contains(sticker.pack)) continue;
        packs.append(StickerPack{.id = sticker.pack, .name = sticker.pack});
        packIds.insert(sticker.pack);
    }
    st.stickerPacks = std::move(packs);

    // Built-in stickers are left out of the stored list, whereas the packs are stored complete.
    QList<CustomSticker> own;
    for (const CustomSticker &sticker : st.customStickers)
        if (!builtIn(sticker)) own.append(sticker);
    StickerStore::saveStickers(_prefs(), own);
    StickerStore::savePacks(_prefs(), st.stickerPacks);
}

void AppState::_applyEmojiCatalog(const QJsonValue &block) {
    const auto cloud = EmojiStore::decodeCloud(block);
    if (!cloud) return;
    QSet<QString> cloudIds;
    for (const CustomEmoji &emoji : *cloud) cloudIds.insert(emoji.id);
    // The cloud's list leads and its version wins for a shared id. Of the current emojis only
    // those that are not cloud items are kept: with x (cloud) and y (local) here and z in the
    // cloud, the result is z, y.
    QList<CustomEmoji> merged = *cloud;
    for (const CustomEmoji &emoji : stickerState.customEmojis)
        if (!EmojiStore::isCloudItem(emoji) && !cloudIds.contains(emoji.id)) merged.append(emoji);
    stickerState.customEmojis = std::move(merged);
    EmojiStore::save(_prefs(), stickerState.customEmojis);
}

// ---- Storing and uploading ------------------------------------------------------------------------

void AppState::_loadSettingsPrefs() {
    try {
        auto &store = _prefs();
        if (const auto blob = store.getString(QLatin1String(appstate_keys::kSettingsBlob))) _applySettingsJson(*blob);
        if (const auto stored = store.getString(QLatin1String(appstate_keys::kOwnOverrides))) {
            const auto overrides = l10n::L10n::decodePack(stored->toUtf8());
            // Thrown to the handler below, so unreadable overrides leave the current ones and
            // their owner alone; the settings blob has been applied by then.
            if (!overrides) throw JsonTypeError(QLatin1String(appstate_keys::kOwnOverrides), "object");
            settings.ownOverrides = *overrides;
            settings._ownOverridesOwner =
                store.getString(QLatin1String(appstate_keys::kOwnOverridesOwner)).value_or(QString());
            applyOwnOverrides();
        }
    } catch (const std::exception &e) {
        qCWarning(lcState).noquote() << "[AppState] stored settings not applied:" << e.what();
    }
    // Also reached after a failure, because part of the settings may already have changed.
    notify();
}

// Stores locally first, then hands the same document to the upload queue. Folders are left out of
// it, and the stickers are included only once they are ready.
void AppState::_saveSettingsPrefs() {
    // Stored in its two parts: the store writes the unchanged catalogue from the bytes it kept.
    const SettingsText text = _settingsText(false, settings.stickersReady);
    // A failed write is only logged; the upload below still goes ahead.
    if (!_prefs().setString(QLatin1String(appstate_keys::kSettingsBlob), text.head, text.tail))
        qCWarning(lcState) << "[AppState] settings document could not be stored";
    const QString userId = _accountUserId();
    // Signed out, the settings stay on this device only.
    if (userId.isEmpty() || disposed) return;
    // The text built above has no stickers member in this state, so nothing is sent and the wish
    // to upload is only marked.
    if (!settings.stickersReady) {
        settings._settingsUploadPending = true;
        return;
    }
    _queueSettingsUpload(text.head + text.tail, userId);
}

// A newer document replaces the waiting one, so of several quick saves only the last is sent. The
// upload starts at once if the gap has passed, otherwise the timer waits for the rest of it.
void AppState::_queueSettingsUpload(const QString &json, const QString &userId) {
    auto &s = settings;
    s._settingsUploadWaiting = json;
    s._settingsUploadUser = userId;
    if (s._settingsUploadRunning) return;  // the running upload starts the waiting one when it ends
    const auto now = std::chrono::steady_clock::now();
    // With no earlier upload the elapsed time counts as a full gap, so the first one starts
    // immediately.
    const auto since = s._lastSettingsUpload ? now - *s._lastSettingsUpload : kSettingsUploadGap;
    if (since >= kSettingsUploadGap) {
        _startWaitingSettingsUpload();
        return;
    }
    if (!s._settingsUploadTimer) {
        s._settingsUploadTimer = new QTimer(this);
        s._settingsUploadTimer->setSingleShot(true);
        connect(s._settingsUploadTimer, &QTimer::timeout, this, [this] { _startWaitingSettingsUpload(); });
    }
    // A running timer is not restarted, so a steady stream of saves cannot keep putting the upload
    // off; when it fires it takes the newest document. If the last upload began 150 ms ago the
    // wait is 250 ms. Rounding up keeps it from firing before the gap is over.
    if (!s._settingsUploadTimer->isActive())
        s._settingsUploadTimer->start(std::chrono::ceil<std::chrono::milliseconds>(kSettingsUploadGap - since));
}

void AppState::_startWaitingSettingsUpload() {
    auto &s = settings;
    // The start can also come from outside the timer, and a timer left running would then fire a
    // second time.
    if (s._settingsUploadTimer) s._settingsUploadTimer->stop();
    if (!s._settingsUploadWaiting || s._settingsUploadRunning) return;
    const QString json = *s._settingsUploadWaiting;
    const QString userId = s._settingsUploadUser;
    // Emptied before the account check, so a document refused there is dropped instead of waiting
    // on.
    s._settingsUploadWaiting.reset();
    // A document of an account that has signed out since is not sent to the next one.
    if (!_auth || _accountUserId() != userId) return;
    // Set before the call because the coroutine runs at once up to its first suspension, and saves
    // made from then on must see an upload running. The gap is measured from the start of an
    // upload, not its end.
    s._settingsUploadRunning = true;
    s._lastSettingsUpload = std::chrono::steady_clock::now();
    _runSettingsUpload(json, userId);
}

// The parameters are taken by value, since the coroutine goes on after its caller's strings are
// gone. After the wait no member may be touched until self has been checked.
QCoro::Task<> AppState::_runSettingsUpload(QString json, QString /*userId: checked by the caller*/) {
    QPointer<AppState> self(this);
    QPointer<AuthController> auth = _auth.get();
    try {
        if (auth) co_await auth->pushSettings(json);  // swallows its own failures
    } catch (...) {}
    if (!self) co_return;
    // Cleared after a failed upload as well; otherwise later documents would wait for ever.
    settings._settingsUploadRunning = false;
    if (!settings._settingsUploadWaiting) co_return;
    // After disposal the last document goes out without waiting for the gap or the timer.
    if (disposed) {
        _startWaitingSettingsUpload();
        co_return;
    }
    // The arguments are the very fields that the call assigns to; assigning a QString to itself
    // leaves it unchanged.
    _queueSettingsUpload(*settings._settingsUploadWaiting, settings._settingsUploadUser);
}

QCoro::Task<> AppState::_loadServerSettings() {
    QPointer<AppState> self(this);
    // The account can change during any of the waits below, so the mark is compared after each one
    // that is followed by more work, and a late answer is not applied to another account.
    const AccountMark mark = _accountMark();
    try {
        // The server's catalogue is merged into the local one, so the local stickers must be there
        // first.
        co_await Completion::wait(_stickersLoadedDone);
        if (!self || !_sameAccount(mark) || !_auth) co_return;
        const std::optional<QString> json = co_await _auth->getSettings();
        if (!self || !_sameAccount(mark)) co_return;
        // Without the server's copy the local document would be uploaded over it unseen.
        if (!json) co_return;
        // An empty text is an answer without a document: the local settings stay, and the two
        // syncs below still run.
        if (!json->isEmpty()) {
            _applySettingsJson(*json);
            notify();
        }
        // Runs after the merge, so the sync starts from the combined lists.
        co_await _syncStickersToCloud();
        if (!self || !_sameAccount(mark)) co_return;
        co_await _syncCustomEmoji();
    } catch (const std::exception &e) {
        qCWarning(lcState).noquote() << "[AppState] server settings not applied:" << e.what();
    }
}

// ---- Setters ------------------------------------------------------------------------------------

void AppState::setNotifPref(const QString &key, bool value) {
    settings.notifPrefs.insert(key, value);
    _saveSettingsPrefs();
    notify();
}

void AppState::setPrivacyPref(const QString &key, const QString &value) {
    settings.privacyPrefs.insert(key, value);
    _saveSettingsPrefs();
    notify();
}

void AppState::setAutoplayVideos(bool on) {
    settings.autoplayVideos = on;
    _saveSettingsPrefs();
    notify();
}

void AppState::setReduceMotion(bool on) {
    settings.reduceMotion = on;
    // The glass holds its own copy of the switch and is updated here just as when a document is
    // applied.
    _glass->setBlurOff(on);
    _saveSettingsPrefs();
    notify();
}

void AppState::setAdaptiveQuality(bool on) {
    settings.adaptiveQuality = on;
    _adaptiveQuality->setEnabled(on);
    _saveSettingsPrefs();
    notify();
}

void AppState::toggleArchiveCollapsed() {
    settings.archiveCollapsed = !settings.archiveCollapsed;
    _saveSettingsPrefs();
    notify();
}

namespace {

// The returned function holds the state weakly: called after the state is destroyed or disposed it
// does nothing, so a widget may keep it for longer than the state lives.
std::function<void(bool)> boundSwitch(AppState *state, void (AppState::*op)(bool)) {
    QPointer<AppState> self(state);
    return [self, op](bool on) {
        if (self && !self->disposed) (self.data()->*op)(on);
    };
}

}  // namespace

std::function<void(bool)> AppState::setAutoplayVideos() {
    // The cast picks the overload that takes a bool; the name alone would also match this getter.
    return boundSwitch(this, static_cast<void (AppState::*)(bool)>(&AppState::setAutoplayVideos));
}

std::function<void(bool)> AppState::setReduceMotion() {
    return boundSwitch(this, static_cast<void (AppState::*)(bool)>(&AppState::setReduceMotion));
}

std::function<void(bool)> AppState::setAdaptiveQuality() {
    return boundSwitch(this, static_cast<void (AppState::*)(bool)>(&AppState::setAdaptiveQuality));
}

// Only the set in memory changes: the choice is not part of the settings document, so nothing is
// stored or uploaded from here.
void AppState::setChannelSignatureHidden(const QString &chatId, bool hidden) {
    if (hidden) screens.signatureHiddenChats.insert(chatId);
    else screens.signatureHiddenChats.remove(chatId);
    notify();
}

// Empty while nobody is signed in; _saveSettingsPrefs takes that as "do not upload".
QString AppState::_accountUserId() const { return _auth && _auth->user ? _auth->user->id : QString(); }

// An object supplied through _env takes precedence over the shared one; _settingsFiles follows the
// same rule.
l10n::L10n &AppState::translations() const { return _env.l10n ? *_env.l10n : l10n::L10n::current(); }

SettingsFiles &AppState::_settingsFiles() const { return _env.files ? *_env.files : SettingsFiles::desktop(); }
