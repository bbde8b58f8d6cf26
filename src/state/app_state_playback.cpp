// AppState: the playback glue. Clips of a chat and stepping through them, what the player shows
// as a clip's title and where a music file plays from, the shared equaliser, the interface
// sounds and the phone layout's requests.

#include "l10n/l10n.h"
#include "platform/media_player/media_player.h"
#include "services/media_cache.h"
#include "services/playback/cover_source_io.h"
#include "services/presigned_upload.h"
#include "services/sfx_io.h"
#include "state/app_state.h"
#include "state/media_gate.h"
#include "state/playback_service.h"
#include "util/log.h"

namespace {

bool hasVoicePath(const Message &m) { return m.voice && m.voice->path && !m.voice->path->isEmpty(); }
bool hasCirclePath(const Message &m) { return m.circle && m.circle->path && !m.circle->path->isEmpty(); }

// The arguments are taken by value because they must outlive the caller's frame while the download
// waits. A cache that is gone or a failed download both give nullopt, so missing tags do not
// surface as an error.
QCoro::Task<std::optional<QByteArray>> fetchTagBytes(QPointer<MediaCache> cache, QString address) {
    if (!cache) co_return std::nullopt;
    try {
        co_return co_await cache->bytesWithin(address, kTagFileLimitBytes);
    } catch (const std::exception &e) {
        qCDebug(lcMedia) << "tag download failed:" << e.what();
    }
    co_return std::nullopt;
}

// Callers drop the returned task, so nobody would receive an exception from it. Failures end here
// as a log line.
QCoro::Task<> playQuietly(QCoro::Task<> start) {
    try {
        co_await std::move(start);
    } catch (const std::exception &e) {
        qCWarning(lcMedia) << "clip did not play:" << e.what();
    }
}

}  // namespace

// The player is built on first use, so calling this has a side effect. Code that merely asks
// whether something plays tests `hasPlayback()` first.
PlaybackService &AppState::playback() {
    if (_playback) return *_playback;
    PlaybackEnv env;
    env.engine = _env.mediaEngine;
    env.gate = _env.mediaGate;
    env.messenger = _env.messenger;
    const QPointer<MediaCache> cache(_mediaCache);
    env.fetchRemote = [cache](QString address) { return fetchTagBytes(cache, std::move(address)); };
    _playback = std::make_unique<PlaybackService>(std::move(env));
    // The callback goes through a guarded pointer, so a completion reported after this object is
    // gone does nothing.
    QPointer<AppState> self(this);
    _playback->onCompleted = [self](const NowPlaying &clip) {
        if (self) self->_onPlaybackCompleted(clip);
    };
    return *_playback;
}

// ---- Sources and titles -----------------------------------------------------------------------

QString AppState::_musicSrc(const MediaFile &file) {
    // The remote address goes before the local path. An empty result means the file cannot be
    // played, and callers test for it.
    if (file.url && !file.url->isEmpty()) return absoluteUploadUrl(*file.url);
    if (file.path && !file.path->isEmpty()) return *file.path;
    return {};
}

// The first known name wins: the user's own label, the sender, then the name of the chat. A chat
// missing from the list gives an empty title.
QString AppState::playbackTitleFor(const QString &chatId, const Message &message) {
    if (message.out) return l10n::tr("Вы");
    if (message.sender && !message.sender->isEmpty()) return *message.sender;
    if (const Chat *row = _chatListRow(chatId)) return row->name;
    return {};
}

std::optional<TrackTags> AppState::trackTagsFor(const MediaFile &file) {
    const QString source = _musicSrc(file);
    // An empty source is passed on as nullopt, so the player can tell "no source" from an address.
    return playback().trackTags(file, source.isEmpty() ? std::nullopt : std::optional<QString>(source));
}

void AppState::playVoiceMessage(const Message &message) {
    const QString chatId = openChat.activeChatId;
    playQuietly(playback().playVoice(chatId, message, playbackTitleFor(chatId, message)));
}

void AppState::playCircleMessage(const Message &message) {
    const QString chatId = openChat.activeChatId;
    playQuietly(playback().playCircle(chatId, message, playbackTitleFor(chatId, message)));
}

void AppState::playMusicFile(const Message &message, int fileIndex) {
    // The index comes from the caller and is checked before `at()`, which requires a valid
    // position.
    if (fileIndex < 0 || fileIndex >= message.media.size()) return;
    const QString source = _musicSrc(message.media.at(fileIndex));
    if (source.isEmpty()) {
        showToast(l10n::tr("Файл недоступен"));
        return;
    }
    const QString chatId = openChat.activeChatId;
    playQuietly(playback().playMusic(chatId, message, fileIndex, source, playbackTitleFor(chatId, message)));
}

// ---- Clips of a chat --------------------------------------------------------------------------

QList<AppState::PlayableClip> AppState::_playableClips(const QString &chatKey) const {
    // Clips follow the timeline, with -1 for a voice or circle and the media index for a music
    // file. A message with a voice and the files photo, song, song gives -1, 1 and 2. Files
    // without a source are left out, so stepping does not land on them.
    QList<PlayableClip> clips;
    const auto timeline = msgs.constFind(chatKey);
    if (timeline == msgs.constEnd()) return clips;
    for (const Message &m : *timeline) {
        if (hasVoicePath(m)) clips.append({m, -1});
        if (hasCirclePath(m)) clips.append({m, -1});
        for (int i = 0; i < m.media.size(); ++i) {
            if (isAudioFile(m.media[i]) && !_musicSrc(m.media[i]).isEmpty()) clips.append({m, i});
        }
    }
    return clips;
}

// Finds the clip again by view key and file index instead of a remembered position, because the
// timeline may have changed since playback began. Returns -1 when the clip is no longer there.
int AppState::_clipIndex(const QList<PlayableClip> &clips, const NowPlaying &now) {
    const QString &key = now.message.viewKey();
    const int file = now.file ? now.fileIndex : -1;
    for (int i = 0; i < clips.size(); ++i) {
        if (clips[i].message.viewKey() == key && clips[i].fileIndex == file) return i;
    }
    return -1;
}

void AppState::_playClip(const QString &chatKey, const PlayableClip &clip) {
    PlaybackService &player = playback();
    const QString title = playbackTitleFor(chatKey, clip.message);
    // Voice and circle share the index -1, so the message itself decides which one is played.
    if (clip.fileIndex < 0) {
        if (hasVoicePath(clip.message)) playQuietly(player.playVoice(chatKey, clip.message, title));
        else playQuietly(player.playCircle(chatKey, clip.message, title));
        return;
    }
    // The index is valid because the clip carries its own copy of the message it was taken from.
    const QString source = _musicSrc(clip.message.media.at(clip.fileIndex));
    playQuietly(player.playMusic(chatKey, clip.message, clip.fileIndex, source, title));
}

// Carries on with the next clip of the same kind, or stops. A circle ends playback without looking
// further.
void AppState::_onPlaybackCompleted(const NowPlaying &now) {
    PlaybackService &player = playback();
    if (now.kind == PlaybackKind::circle) {
        player.stop();
        return;
    }
    const QList<PlayableClip> clips = _playableClips(now.chatKey);
    const int at = _clipIndex(clips, now);
    if (at >= 0) {
        const bool music = now.kind == PlaybackKind::music;
        // Looks forward only, so nothing repeats. In the list voice, circle, song, voice, the end
        // of the first voice skips two entries and starts the last one.
        for (int i = at + 1; i < clips.size(); ++i) {
            const PlayableClip &next = clips[i];
            const bool fits = music ? next.fileIndex >= 0 : (next.fileIndex < 0 && hasVoicePath(next.message));
            if (!fits) continue;
            _playClip(now.chatKey, next);
            return;
        }
    }
    // Reached when no later clip fits or when the finished clip has left the timeline.
    player.stop();
}

// Unlike the automatic advance, this steps through all kinds of clip. A step of 1 goes forward and
// -1 back; at either end nothing happens, as the list does not wrap around.
void AppState::playAdjacentClip(int step) {
    if (!hasPlayback() || !_playback->nowPlaying) return;
    // Copied, because starting another clip can replace what the player holds while the chat key
    // is still needed.
    const NowPlaying now = *_playback->nowPlaying;
    const QList<PlayableClip> clips = _playableClips(now.chatKey);
    const int at = _clipIndex(clips, now);
    if (at < 0) return;
    const int target = at + step;
    if (target < 0 || target >= clips.size()) return;
    _playClip(now.chatKey, clips[target]);
}

void AppState::jumpToPlaybackMessage() {
    if (!hasPlayback() || !_playback->nowPlaying) return;
    const NowPlaying &now = *_playback->nowPlaying;
    const QString chatKey = now.chatKey;
    const QString id = now.message.id.value_or(QString());
    // Clips played from a profile have no chat message to jump to.
    if (chatKey == QLatin1String("profile") || id == QLatin1String("profile-music")) return;
    QString target = id;
    // A message without an id is addressed by its position, so the fourth entry of the timeline
    // becomes "idx:3".
    if (target.isEmpty()) {
        const QList<Message> timeline = msgs.value(chatKey);
        const QString &key = now.message.viewKey();
        for (int i = 0; i < timeline.size(); ++i) {
            if (timeline[i].viewKey() == key) {
                target = QStringLiteral("idx:%1").arg(i);
                break;
            }
        }
    }
    if (target.isEmpty()) {
        qCInfo(lcState).noquote() << "[JumpToPlayback] Cannot find message: chatId=" + chatKey;
        return;
    }
    qCInfo(lcState).noquote() << "[JumpToPlayback] Jumping to message: " + target + " in chat " + chatKey;
    // In the open chat the target is set for the view to pick up on the notification; another chat
    // has to be opened at the message first.
    if (chatKey == openChat.activeChatId) {
        search.jumpTarget = target;
        notify();
    } else {
        openChatAtMessage(chatKey, target);
    }
}

// ---- Equaliser ---------------------------------------------------------------------------------

void AppState::applyEqShare(const QList<double> &gains) {
    PlaybackService &player = playback();
    // The gains are set before the equaliser is switched on, so it does not come on with the
    // previous preset. One that is already on is left on.
    player.setEqPreset(gains);
    if (!player.eqEnabled) player.setEqEnabled(true);
    showToast(l10n::tr("Эквалайзер применён"));
}

// The service does the parsing; here the values are copied into a list. Text that is not a valid
// share gives nullopt.
std::optional<QList<double>> AppState::parseEqShare(const QString &text) {
    const auto gains = PlaybackService::parseEqShare(text);
    if (!gains) return std::nullopt;
    return QList<double>(gains->begin(), gains->end());
}

QString AppState::eqShareText() { return playback().eqShareText(); }

// ---- Interface sounds -------------------------------------------------------------------------

SfxEnv AppState::_sfxEnv() const {
    SfxEnv env;
    env.engine = _env.mediaEngine;
    env.messenger = _env.messenger;
    env.pool = _env.sfxPool;
    const MediaGate *gate = _env.mediaGate;
    platform::MediaEngine *engine = _env.mediaEngine;
    // The closures capture the gate and the engine, not this object, so both must outlive any use
    // of them. A missing gate counts as not held.
    env.gateHeld = [gate] { return gate && gate->held(); };
    env.ensureEngine = [gate, engine] {
        // Without an engine there is nothing to prepare, and the check keeps a null pointer from
        // being dereferenced.
        if (engine) ensureMediaEngine(gate, *engine);
    };
    return env;
}

void AppState::sfxIncoming() {
    standInCalls.append(QStringLiteral("Sfx.incoming"));
    Sfx::incoming(_sfxEnv());
}

void AppState::sfxSend() {
    standInCalls.append(QStringLiteral("Sfx.send"));
    Sfx::send(_sfxEnv());
}
