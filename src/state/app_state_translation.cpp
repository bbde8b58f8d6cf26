// AppState: translating a message on request, and small operations that views of several
// features share (failure wrappers of server calls, focus, mention handles, selection keys, the
// media viewer's current message, the cover viewer and the equaliser preset share).

#include "state/app_state.h"

#include "l10n/l10n.h"
#include "services/outbox_store.h"
#include "services/tolvar_service.h"
#include "state/app_state_background.h"
#include "state/discussion_state.h"
#include "state/value_notifier.h"
#include "util/log.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace {

/// The message at `index` of the timeline of `chatId`, or nullptr.
Message *timelineEntry(QHash<QString, QList<Message>> &timelines, const QString &chatId, qint64 index) {
    const auto it = timelines.find(chatId);
    if (it == timelines.end() || index < 0 || index >= it->size()) return nullptr;
    return &(*it)[index];
}

/// The message of `chatId` with the client key `key`, or nullptr.
Message *byClientKey(QHash<QString, QList<Message>> &timelines, const QString &chatId, const QString &key) {
    const auto it = timelines.find(chatId);
    if (it == timelines.end()) return nullptr;
    const auto m = std::find_if(it->begin(), it->end(), [&key](const Message &x) { return x.clientKey == key; });
    return m == it->end() ? nullptr : &*m;
}

/// Awaits `task` and logs its failure under `label`; never fails. The label is owned by the
/// coroutine, so a caller's temporary text may go away meanwhile.
QCoro::Task<> loggedAs(QCoro::Task<> task, QString label) {
    try {
        co_await std::move(task);
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState]" << label
                                     << "failed:" << appstate::failureText(std::current_exception());
    }
}

/// The text with one leading at sign removed, trimmed before and after.
QString withoutAt(const QString &text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('@'))) t = t.mid(1).trimmed();
    return t;
}

}  // namespace

// ---- Translation ----------------------------------------------------------------------------------

QCoro::Task<> AppState::toggleMessageTranslation(QString chatId, qint64 index) {
    Message *message = timelineEntry(msgs, chatId, index);
    if (!message || !message->hasText()) co_return;
    if (message->translationShown) {
        message->translationShown = false;
        notify();
        co_return;
    }
    if (message->translation && !message->translation->isEmpty()) {
        message->translationShown = true;
        notify();
        co_return;
    }
    message->translationFailed = false;
    if (protectsDirectText(chatId) && !message->serverTextIsPlain) {
        message->translationFailed = true;
        showToast(l10n::tr("Перевод недоступен в зашифрованном чате"));
        notify();
        co_return;
    }
    // The timeline may change while the server works: the message is found again by its key.
    const QString key = message->viewKey();
    const QString text = *message->text;
    message->translating = true;
    notify();
    const QString target = _targetLang();
    QPointer self(this);
    const AccountMark mark = _accountMark();
    std::optional<TranslationResult> result;
    if (service) {
        try {
            result = co_await service->translateText(text, target);
        } catch (...) {
            result.reset();
        }
    }
    if (!self || !self->_sameAccount(mark)) co_return;
    const auto it = msgs.find(chatId);
    if (it == msgs.end()) co_return;
    const auto found = std::find_if(it->begin(), it->end(), [&key](const Message &m) { return m.viewKey() == key; });
    if (found == it->end()) co_return;
    Message &m = *found;
    m.translating = false;
    if (!result) {
        m.translationFailed = true;
        notify();
        co_return;
    }
    if (!result->ok) {
        language.translationAvailable = false;
        notify();
        co_return;
    }
    language.translationAvailable = true;
    m.translationLang = result->sourceLang;
    if (!result->sourceLang.isEmpty() && result->sourceLang == target) {
        // Already in the user's language: nothing is kept, so the next toggle asks again.
        notify();
        co_return;
    }
    m.translation = result->text;
    m.translationShown = true;
    notify();
}

QString AppState::_targetLang() { return l10n::resolveTargetLang(QLocale().name()); }

// ---- Failure wrappers -----------------------------------------------------------------------------

QCoro::Task<bool> AppState::_mutate(QString label, QCoro::Task<> call) {
    QPointer self(this);
    try {
        co_await std::move(call);
        co_return true;
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState]" << label
                                     << "failed:" << appstate::failureText(std::current_exception());
    }
    if (self && !self->disposed) showToast(l10n::tr("Не удалось сохранить"));
    co_return false;
}

void AppState::_bg(QString label, std::optional<QCoro::Task<>> call) {
    if (!call) return;
    loggedAs(std::move(*call), std::move(label));
}

// ---- Focus ----------------------------------------------------------------------------------------

void AppState::hideIme() {
    if (focusClearer) focusClearer();
    if (auto *input = QGuiApplication::inputMethod()) input->hide();
}

void AppState::_requestMobileChatOpen() { ++paging.mobileChatOpenRequests; }

void AppState::requestMobileServersTab() { ++paging.mobileServersTabRequests; }

qint64 AppState::requestComposerFocus() {
    const qint64 previous = _composerFocusRequests->value();
    _composerFocusRequests->setValue(previous + 1);
    return previous;
}

// ---- Small lookups ----------------------------------------------------------------------------------

bool AppState::isPreviewingChat() {
    const auto &preview = openChat.previewChat;
    if (!preview || preview->id.isEmpty() || preview->id != openChat.activeChatId) return false;
    const std::optional<DiscussionInfo> &open = discussion().active;
    return !(open && open->groupId == preview->id && open->canComment);
}

QString AppState::mentionInsertHandle(const ChatMember &candidate) {
    const QString username = withoutAt(candidate.username);
    if (!username.isEmpty()) return username;
    const QString name = withoutAt(candidate.name);
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    return blank > 0 ? name.left(blank) : name;
}

QString AppState::profKey(const Message &message) {
    if (message.id) return *message.id;
    if (message.seq >= 1) return QStringLiteral("seq:") + QString::number(message.seq);
    // Unconfirmed messages have no sequence number yet: each goes by its own view key ("local:"
    // and a number), so that selecting or deleting one never takes the others along.
    return message.viewKey();
}

std::optional<Message> AppState::viewerMsg() const {
    const auto &items = viewer.viewerItems;
    if (!items || items->isEmpty()) return std::nullopt;
    const qint64 index = std::clamp<qint64>(viewer.viewerIndex, 0, items->size() - 1);
    return items->at(index).message;
}

void AppState::openCoverViewer(const QByteArray &bytes, const QString &name) {
    MediaFile file;
    file.name = name;
    file.size = 0;
    file.isImage = true;
    file.bytes = bytes;
    file.kind = QStringLiteral("photo");
    openMediaViewer(MediaRef{.file = file});
}

// ---- Equaliser preset -------------------------------------------------------------------------------

void AppState::shareEqPreset() {
    const QString chatId = openChat.activeChatId;
    const QString text = eqShareText();
    Message local;
    local.out = true;
    local.text = text;
    local.time = nowTime(_clock);
    local.date = nowDate(_clock);
    local.timeUnix = nowUnix(_clock);
    local.clientKey = newClientMsgId();
    msgs[chatId].append(local);
    _bumpMsgsOf(chatId);
    if (service) appstate::logged(_sendEqPreset(chatId, text, *local.clientKey), "equaliser preset send");
    _bumpPreview(chatId, _msgPreview(local));
    showToast(l10n::tr("Настройки эквалайзера отправлены"));
    notify();
}

QCoro::Task<> AppState::_sendEqPreset(QString chatId, QString text, QString clientKey) {
    QPointer self(this);
    const AccountMark mark = _accountMark();
    SendTextOptions options;
    options.hideChannelSignature = hideChannelSignature(chatId);
    const std::optional<Message> sent = co_await service->sendText(chatId, text, options);
    if (!self || !self->_sameAccount(mark)) co_return;
    Message *local = byClientKey(msgs, chatId, clientKey);
    if (!local) co_return;
    if (!sent) {
        // Not sent through the outbox, so nothing retries it: show it as failed.
        local->status = QStringLiteral("failed");
    } else if (sent->id) {
        local->id = sent->id;
        if (sent->seq > 0) local->seq = sent->seq;
        if (sent->timeUnix > 0) local->timeUnix = sent->timeUnix;
        if (!sent->time.isEmpty()) local->time = sent->time;
    }
    _bumpMsgsOf(chatId);
    notify();
}
