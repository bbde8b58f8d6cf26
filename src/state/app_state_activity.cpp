// Activity sharing: the user's switches and applications, the activity engine of the main
// window, and the activities the service reports for others.

#include "state/app_state.h"

#include "platform/preferences/preferences_store.h"
#include "services/activity_service.h"
#include "services/tolvar_service.h"
#include "state/activity_prefs.h"
#include "state/activity_state.h"
#include "state/app_state_background.h"
#include "util/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

// Keeps the activity switches and application list in step with the preferences store, and carries
// activities between the engine, the local activity state and the service. A user change edits
// `language`, writes the three keys together and then notifies the views. The engine's media
// provider asks for `shareMedia` through a closure, so flipping that switch needs no engine
// restart. The user's own activity goes to `_activity` and then to the service, while activities
// reported for others stop at `_activity`.
void AppState::_loadActivitySettings() {
    platform::PreferencesStore &prefs = _prefs();
    language.shareMedia = prefs.getBool(QLatin1String(activity_keys::kShareMedia)).value_or(true);
    language.shareGames = prefs.getBool(QLatin1String(activity_keys::kShareGames)).value_or(false);
    if (const auto stored = prefs.getString(QLatin1String(activity_keys::kApps))) {
        // A list that does not read whole leaves the applications as they were.
        try {
            const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
            // Malformed text does not make `fromJson` throw; it gives a null document, which fails
            // this test and ends in the same warning as a wrong shape.
            if (!document.isArray()) throw JsonTypeError(QLatin1StringView("act.apps"), "a list");
            QList<DetectedApp> apps;
            for (const QJsonValue &entry : document.array()) {
                if (!entry.isObject()) throw JsonTypeError(QLatin1StringView("act.apps"), "a list of objects");
                apps.append(DetectedApp::fromJson(entry.toObject()));
            }
            language.detectedApps = apps;
        } catch (const std::exception &e) {
            qCWarning(lcState) << "[AppState] stored activity applications unreadable:" << e.what();
        }
    }
    notify();
}

void AppState::_saveActivitySettings() {
    QJsonArray apps;
    for (const DetectedApp &app : language.detectedApps) apps.append(app.toJson());
    platform::PreferencesStore &prefs = _prefs();
    // One result covers all three writes. On failure the new values stay in memory and in the
    // views, and only the log tells of it.
    const bool saved = prefs.apply([&] {
        prefs.setBool(QLatin1String(activity_keys::kShareMedia), language.shareMedia);
        prefs.setBool(QLatin1String(activity_keys::kShareGames), language.shareGames);
        prefs.setString(QLatin1String(activity_keys::kApps),
                        QString::fromUtf8(QJsonDocument(apps).toJson(QJsonDocument::Compact)));
    });
    if (!saved) qCCritical(lcState) << "[AppState] activity settings not saved";
}

void AppState::toggleSource(const QString &source, bool value) {
    if (source == QLatin1String("spotify")) language.shareMedia = value;
    else if (source == QLatin1String("games")) language.shareGames = value;
    _saveActivitySettings();
    notify();
}

// Entries are replaced in place through the reference, and every entry with this id changes,
// duplicates included.
void AppState::setAppEnabled(const QString &appId, bool enabled) {
    for (DetectedApp &app : language.detectedApps) {
        if (app.id == appId) app = app.copyWith({.enabled = enabled});
    }
    _saveActivitySettings();
    notify();
}

void AppState::startActivityEngine() {
    const QPointer<AppState> self(this);
    // The provider may outlive this object, so its closure answers false once the state is gone or
    // disposed.
    auto provider = std::make_shared<MediaActivityProvider>(
        _env.messenger, [self] { return self && !self->disposed && self->language.shareMedia; });
    startActivityEngine({provider});
}

void AppState::startActivityEngine(QList<std::shared_ptr<ActivityProvider>> providers) {
    if (_activityService) {
        _activityService->stop();
        // Deferred deletion lets an engine be replaced from inside one of its own callbacks
        // without being destroyed under running code.
        _activityService->deleteLater();
        _activityService = nullptr;
    }
    // The old engine is already stopped here, so passing an empty list simply turns the engine
    // off.
    if (providers.isEmpty() || disposed) return;
    const QPointer<AppState> self(this);
    _activityService = new ActivityService(
        std::move(providers),
        [self](const Activity &activity) {
            if (self) self->broadcastOwnActivity(activity);
        },
        std::chrono::seconds(4), Activity(), this);
    _activityService->start();
}

void AppState::broadcastOwnActivity(const Activity &activity) {
    if (disposed) return;
    _activity->setOwn(activity);
    // The facade ignores its own failures; nothing waits for the publication.
    if (service) appstate::logged(service->setActivity(activity), "setActivity");
}

void AppState::onRemoteActivity(const QString &userId, const Activity &activity) {
    if (disposed) return;
    _activity->setRemote(userId, activity);
}
