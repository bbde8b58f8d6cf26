// AppState's profile music: the own pinned track (picked, checked, uploaded and kept in the
// settings document) and playing any profile's track through the window's player.

#include "l10n/l10n.h"
#include "models/media_kind.h"
#include "services/media_cache.h"
#include "services/presigned_upload.h"
#include "services/signed_media_url.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/playback_service.h"
#include "util/log.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace {

// Pins an audio file as the profile's music and plays a pinned track on request. Picking goes from
// the picker through a kind and size check to an upload, and only an address that the upload
// returned reaches the appearance settings, which are then saved and announced. Playing settles on
// an address, has the media cache sign it where needed, makes it absolute and hands it to the
// playback service. Both are coroutines that can outlive the state, so they hold a QPointer and
// check it after a wait before touching members.
std::optional<QByteArray> readWhole(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // One byte past the limit is enough to refuse the file without reading all of it.
    return file.read(AppState::kProfileMusicMaxBytes + 1);
}

// The address without its query and fragment: a signed address's query grants access to the file.
QString withoutQuery(const QString &address) {
    // Cuts at whichever of the two signs comes first: "/media/a.mp3?x=1#t" gives "/media/a.mp3".
    // An address with neither comes back whole.
    const qsizetype cut = address.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    return cut < 0 ? address : address.left(cut);
}

}  // namespace

// The settings change only after the upload gave a nonempty address, so a cancelled picker, a
// refused file or a failed upload leaves the earlier track pinned.
QCoro::Task<> AppState::pickProfileMusic() {
    QPointer<AppState> self(this);
    try {
        // A picker supplied by the environment takes precedence over the default one.
        const auto picker = _env.pickAudio ? _env.pickAudio : audioPicker;
        if (!picker) co_return;
        const QList<MediaFile> picked = co_await picker();
        if (!self || picked.isEmpty()) co_return;
        const MediaFile file = picked.first();
        if (!isAudioFile(file)) {
            showToast(l10n::tr("Можно закрепить только аудио"));
            co_return;
        }
        std::optional<QByteArray> bytes = file.bytes;
        // The path is read only when the picker gave no bytes, and on a worker, so that the disk
        // does not hold up the window. The path is passed by value, so the worker touches no
        // member of the state.
        if ((!bytes || bytes->isEmpty()) && file.path && !file.path->isEmpty())
            bytes = co_await QtConcurrent::run(readWhole, *file.path);
        if (!self) co_return;
        if (!bytes || bytes->isEmpty()) {
            showToast(l10n::tr("Не удалось загрузить трек"));
            co_return;
        }
        // A file of exactly the limit passes. A longer one read from its path arrives here as
        // limit + 1 bytes, whatever its real size; bytes from the picker are measured in full.
        if (bytes->size() > kProfileMusicMaxBytes) {
            showToast(l10n::tr("Трек слишком большой"));
            co_return;
        }
        QString ext = uploadExtFor(file);
        if (ext.isEmpty()) ext = QStringLiteral("mp3");
        const std::optional<QString> stored = co_await uploadBytes(*bytes, ext);
        if (!self) co_return;
        if (!stored || stored->isEmpty()) {
            showToast(l10n::tr("Не удалось загрузить трек"));
            co_return;
        }
        appearance.profileMusicUrl = *stored;
        appearance.profileMusicTitle = file.name;
        _saveSettingsPrefs();
        notify();
    } catch (const std::exception &e) {
        qCWarning(lcState) << "profile music upload failed:" << e.what();
        if (self) showToast(l10n::tr("Не удалось загрузить трек"));
    }
}

void AppState::clearProfileMusic() {
    if (appearance.profileMusicUrl.isEmpty()) return;
    appearance.profileMusicUrl.clear();
    appearance.profileMusicTitle.clear();
    _saveSettingsPrefs();
    notify();
}

// `address` stays as requested while `source` is refined: server copy, signature, absolute form. A
// failed lookup or signing is only logged, and playback goes on with the source reached so far.
QCoro::Task<> AppState::playProfileMusic(QString title, QString address) {
    QPointer<AppState> self(this);
    const QString own = appearance.profileMusicUrl;
    if (address.isEmpty()) address = own;
    if (address.isEmpty()) {
        qCInfo(lcState).noquote() << "[ProfileMusic] Empty URL, cannot play";
        co_return;
    }
    if (title.isEmpty()) title = appearance.profileMusicTitle;
    title = title.trimmed();
    QString source = address;
    try {
        // The server's copy names the stored media path even when the local setting is older.
        const std::optional<AuthUser> user = auth().user;
        // Also true when the caller passed the own address explicitly. Another profile's address
        // is used as given.
        if (address == own && user && !user->id.isEmpty() && service) {
            const std::optional<UserResult> profile = co_await service->getUser(user->id);
            if (!self) co_return;
            if (profile) {
                // Only the first line of the field is taken as the address; without "/media/" in
                // it the local setting stays in use.
                const QString line = profile->profileMusic.section(QLatin1Char('\n'), 0, 0).trimmed();
                if (line.contains(QStringLiteral("/media/"))) source = line;
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcState) << "profile music lookup failed:" << e.what();
    }
    if (!self) co_return;
    if (!source.contains(QStringLiteral("s=")) && !source.contains(QStringLiteral("sig="))) {
        if (MediaCache *cache = mediaCache()) {
            try {
                const QString signedUrl = co_await cache->playableMediaUrl(source);
                if (!self) co_return;
                if (!signedUrl.isEmpty()) source = signedUrl;
            } catch (const std::exception &e) {
                qCWarning(lcState).noquote() << "[ProfileMusic] sign failed: " + QString::fromUtf8(e.what());
            }
        }
    }
    // Signing comes first, so the cache receives the address as it was stored, and a relative
    // address that it returns is still completed here.
    if (!source.isEmpty() && !isRemoteOrBlobUrl(source)) source = absoluteUploadUrl(source);
    if (source.isEmpty()) {
        qCInfo(lcState).noquote() << "[ProfileMusic] Failed to resolve URL: " + withoutQuery(address);
        showToast(l10n::tr("Не удалось загрузить трек"));
        co_return;
    }
    qCInfo(lcState).noquote() << "[ProfileMusic] Playing: " + withoutQuery(source) + " (title: " + title + ")";
    Message message;
    message.id = QStringLiteral("profile-music");
    message.text = title;
    MediaFile media;
    media.name = title.isEmpty() ? QStringLiteral("audio") : title;
    media.size = 0;
    media.isImage = false;
    // The message keeps the requested address; the resolved one goes to the player separately as
    // `source`.
    media.url = address;
    media.kind = QStringLiteral("audio");
    message.media = {media};
    const QString shown = title.isEmpty() ? l10n::tr("Музыка") : title;
    try {
        co_await playback().playMusic(QStringLiteral("profile"), message, 0, source, shown);
    } catch (const std::exception &e) {
        if (!self) co_return;
        qCWarning(lcState).noquote() << "[ProfileMusic] Playback error: " + QString::fromUtf8(e.what());
        showToast(l10n::tr("Не удалось воспроизвести трек"));
    }
}
