#pragma once
// The fields of AppState's family "Settings and appearance" (see app_state_settings_ops.inc for its
// operations). Each struct is one member of AppState; fields with a leading underscore belong to
// the family's operations: views read the public ones and write none.

#include "models/activity.h"
#include "models/sticker.h"
#include "state/app_state_field_types.h"
#include "state/app_state_records.h"
#include "theme/theme_tokens.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace appstate {

struct AppearanceFields {
    AppTheme theme = AppTheme::dark;             // effective theme
    QString themeMode = QStringLiteral("dark");  // "dark", "light" or "system"
    qint64 themeVariant = 1;
    double glassTransparency = 0.25;
    std::optional<QColor> accent;  // none: the default #7C5CFF
    QString wallpaper = QStringLiteral("purple");
    QString wallpaperImage;  // chat background image address
    double wallScrim = 0.72;
    QString profileMusicUrl;
    QString profileMusicTitle;
    double fontScale = 1.0;
    QString emojiStatus;  // own emoji status id
    // The appearance animation: tokens before and after the change and how far it has run.
    std::shared_ptr<const ThemeTokens> _tokensFrom;
    std::shared_ptr<const ThemeTokens> _tokensTo;
    double _tokensProgress = 1.0;  // 1 = finished
    double _darknessFrom = 1.0;    // themeDarkness before and after the animated change
    double _darknessTo = 1.0;
    QPointer<QVariantAnimation> _themeTicker;  // one-second driver of the animation; child, made on first use
    mutable std::shared_ptr<const ThemeTokens> _tokensCache;
    mutable size_t _tokensCacheKey = 0;  // hash of the inputs _tokensCache was built for
    TimerRef _sliderSaveTimer;           // a slider change waiting to be stored
    quint64 _backgroundPick = 0;         // the latest chat background pick started
};

struct LanguageFields {
    std::optional<bool> translationAvailable;  // the server's last answer
    bool shareMedia = true;                    // preference "act.spotify"
    bool shareGames = false;                   // preference "act.games"
    QList<DetectedApp> detectedApps;           // preference "act.apps"
    QString locale = QStringLiteral("ru");
    qint64 localeVersion = 0;    // bumped when the language changes
    QSet<Editing> _savingEdits;  // edits being saved
};

struct SettingsFields {
    QHash<QString, bool> notifPrefs{{QStringLiteral("private"), true},
                                    {QStringLiteral("groups"), true},
                                    {QStringLiteral("channels"), false},
                                    {QStringLiteral("preview"), true},
                                    {QStringLiteral("inAppSound"), true}};
    QHash<QString, QString> privacyPrefs{
        {QStringLiteral("online"), QStringLiteral("all")}, {QStringLiteral("lastSeen"), QStringLiteral("all")},
        {QStringLiteral("photo"), QStringLiteral("all")},  {QStringLiteral("bio"), QStringLiteral("all")},
        {QStringLiteral("calls"), QStringLiteral("all")},  {QStringLiteral("groupCalls"), QStringLiteral("all")},
        {QStringLiteral("search"), QStringLiteral("all")}, {QStringLiteral("groups"), QStringLiteral("nobody")}};
    bool reduceMotion = false;
    bool storiesCollapsed = true;
    bool archiveCollapsed = false;
    bool adaptiveQuality = true;
    bool _qualityToastShown = false;
    bool autoplayVideos = true;
    QHash<QString, QString> ownOverrides;  // preference "own.overrides"
    QString _ownOverridesOwner;            // account the overrides belong to; preference "own.overrides.owner"
    bool _settingsUploadPending = false;   // an upload waits for the stickers
    bool stickersReady = false;            // until then settings uploads are only marked pending
    // At most one settings upload runs; the newest document saved meanwhile waits here.
    std::optional<QString> _settingsUploadWaiting;
    QString _settingsUploadUser;  // account the waiting document belongs to
    bool _settingsUploadRunning = false;
    std::optional<std::chrono::steady_clock::time_point> _lastSettingsUpload;
    TimerRef _settingsUploadTimer;  // holds the waiting upload until 400 ms after the last
    // The settings document's stickers block (and the document's closing brace) as last written,
    // with the two lists it was written from. The copies share the lists' data, so a change to either list detaches it
    // and the block is written again; while both are the same data the text is reused.
    struct StickersBlockText {
        QList<CustomSticker> stickers;
        QList<StickerPack> packs;
        QString text;
    };
    mutable std::optional<StickersBlockText> _stickersBlockText;  // a cache: filled by the const builder
};

}  // namespace appstate
