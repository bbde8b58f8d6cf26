// AppState: the window's full-screen overlays and their back steps, the record of what the
// shell draws, the staff administration panel, the gifts probe, the report sheet's drafts,
// blocking and the own profile edits.

#include "state/app_state.h"

#include "l10n/l10n.h"
#include "models/moderation_vocabulary.h"
#include "platform/preferences/preferences_store.h"
#include "platform/url_launcher/url_launcher.h"
#include "services/facade_convert_rules.h"
#include "services/grpc_channel.h"
#include "services/safe_external_uri.h"
#include "state/app_state_background.h"
#include "state/app_state_prefs.h"
#include "state/auth_controller.h"
#include "state/call_engine.h"
#include "state/gifts_api.h"
#include "state/guild_state.h"
#include "state/settings_nav.h"
#include "util/identity.h"
#include "util/log.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmapCache>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace app_state_overlays {

// The gifts screen has its view: the probe's answer raises the flag that shows the drawer item and
// opens the screen.
constexpr bool kGiftsScreenShows = true;

}  // namespace app_state_overlays

namespace {

// The order matters: applyOwnOverrides walks these keys by index beside its own list of field
// pointers, so the third key here fills the third field there. Moving, adding or removing a key in
// one list alone would put, say, a stored bio into the handle. _applyOwnEdit writes the same keys
// as literals.
const QString kProfileKeys[] = {QStringLiteral("name"), QStringLiteral("user"), QStringLiteral("bio"),
                                QStringLiteral("av"), QStringLiteral("banner")};
// Kept out of kProfileKeys because its rule differs: a stored empty accent is a value and is
// applied, while an empty value under the other keys is skipped.
const QString kAccentKey = QStringLiteral("profileAccent");

// Lowers `flag`, a field inside `state`, and notifies only when it was up, so closing something
// already closed causes no redraw. The answer tells whether anything changed.
bool clearFlag(AppState &state, bool &flag) {
    if (!flag) return false;
    flag = false;
    state.notify();
    return true;
}

/// Every profile value of `own` as the server takes it, with the given addresses. The user name
/// goes only when the account has one: the shown fallback is nobody's name.
ProfileUpdate profileOf(const OwnUser &own, const QString &avatarUrl, const QString &bannerUrl) {
    // The addresses are parameters so that a caller can replace one picture and send the other as
    // it is held. The rest is read from `own` at the moment of the call, so what changes later
    // needs another update.
    const std::optional<QString> username =
        own.username.isEmpty() ? std::nullopt : std::optional<QString>(own.username);
    return ProfileUpdate{.avatar = own.av,
                         .avatarUrl = avatarUrl,
                         .banner = own.banner,
                         .bannerUrl = bannerUrl,
                         .bio = own.bio,
                         .initials = own.initials,
                         .name = own.name,
                         .profileAccent = own.profileAccent,
                         .username = username};
}

}  // namespace

// ---- Overlays ------------------------------------------------------------------------------------

void AppState::openSettings() {
    // The section is cleared on opening, not on closing: closeSettings leaves it as it was, and
    // without this line settings would come back at the page last shown.
    screens.settingsOpen = true;
    screens.settingsSection.clear();
    overlays.drawerOpen = false;
    notify();
}

// Changes the page only; it does not raise settingsOpen, so the section is not seen until
// openSettings, which clears it again.
void AppState::setSettingsSection(const QString &id) {
    screens.settingsSection = id;
    notify();
}

// An empty section is the root of settings. From the root, back closes the screen; from a section
// it goes to whatever settingsnav::backFrom names, so nested pages need one step for each level
// that function defines.
void AppState::settingsBack() {
    if (!screens.settingsOpen) return;
    if (screens.settingsSection.isEmpty()) {
        closeSettings();
        return;
    }
    screens.settingsSection = settingsnav::backFrom(screens.settingsSection);
    notify();
}

void AppState::closeSettings() { clearFlag(*this, screens.settingsOpen); }

void AppState::openTotpSetup() {
    overlays.totpSetupOpen = true;
    notify();
}

void AppState::closeTotpSetup() { clearFlag(*this, overlays.totpSetupOpen); }

void AppState::openNews() {
    screens.newsOpen = true;
    notify();
}

void AppState::closeNews() { clearFlag(*this, screens.newsOpen); }

void AppState::openStaffDesk() {
    // The right is checked here as well as wherever the item is drawn. A refusal is silent and
    // leaves the drawer as it was, since the return comes before any field is touched.
    if (!isStaffAdmin()) return;
    overlays.drawerOpen = false;
    screens.staffDeskOpen = true;
    notify();
}

void AppState::openStaffQueue() {
    if (!canOpenStaffQueue()) return;
    overlays.drawerOpen = false;
    screens.staffQueueOpen = true;
    notify();
}

void AppState::openMyReports() {
    overlays.drawerOpen = false;
    screens.myReportsOpen = true;
    notify();
}

void AppState::openMyNotices() {
    overlays.drawerOpen = false;
    screens.myNoticesOpen = true;
    notify();
}

void AppState::closeStaffDesk() { clearFlag(*this, screens.staffDeskOpen); }
void AppState::closeStaffQueue() { clearFlag(*this, screens.staffQueueOpen); }
void AppState::closeMyReports() { clearFlag(*this, screens.myReportsOpen); }
void AppState::closeMyNotices() { clearFlag(*this, screens.myNoticesOpen); }
void AppState::closeGifts() { clearFlag(*this, screens.giftsOpen); }

void AppState::openGifts() {
    // The drawer closes and listeners are told even when gifts are not available; only the screen
    // itself waits for the flag that probeGifts raises.
    overlays.drawerOpen = false;
    if (screens.giftsAvailable) screens.giftsOpen = true;
    notify();
}

void AppState::closeReport() {
    // The draft doubles as the open flag of the sheet: while it holds a value the sheet has
    // something to show, and resetting it throws the draft away.
    if (!screens.reportDraft) return;
    screens.reportDraft.reset();
    notify();
}

void AppState::closeStaffAdmin() {
    if (!screens.staffAdminUrl) return;
    screens.staffAdminUrl.reset();
    notify();
}

// Gives the back step to the registered handler, if there is one. False means nothing was
// registered, so the caller can go on to its own back step.
bool AppState::popOverlayBack() {
    if (!screens.overlayBack) return false;
    // A copy: the handler may clear or replace the registration while it runs.
    const std::function<void()> back = screens.overlayBack;
    back();
    return true;
}

// Wraps a member function for storage in a callback that may outlive this object. The QPointer
// turns null on destruction, and the `disposed` test covers the time between disposal and
// destruction; in both cases the call does nothing.
std::function<void()> AppState::bound(void (AppState::*op)()) {
    QPointer<AppState> self(this);
    return [self, op] {
        if (self && !self->disposed) (self.data()->*op)();
    };
}

// With no controller or no signed-in user the chain stops early and the answer is false. The two
// checks below work the same way.
bool AppState::isStaffAdmin() const { return _auth && _auth->user && _auth->user->isAdmin; }

bool AppState::accountLimited() const {
    // Zero means no limit. The end is exclusive and in milliseconds, like _nowMs: with banUntil at
    // 5000 the account is limited at 4999 and free at 5000. Nothing is notified when the time
    // passes; the answer just changes at the next call.
    return _auth && _auth->user && _auth->user->banUntil > 0 && _auth->user->banUntil > _nowMs();
}

bool AppState::twoFA() const { return _auth && _auth->user && _auth->user->totpEnabled; }

// ---- Shell surfaces -------------------------------------------------------------------------------

// ---- Staff administration panel and gifts ---------------------------------------------------------

QCoro::Task<> AppState::openStaffAdmin() {
    // Trades the session token for a sign-in code and opens the panel in the external browser with
    // that code. The object may go away during the request, so `self` is tested after the wait
    // before any member is used.
    QPointer self(this);
    // Done before the staff check, so the drawer closes and redraws at once, whoever tapped the
    // item, and not after the network answers.
    overlays.drawerOpen = false;
    notify();
    if (!isStaffAdmin()) co_return;
    const QString token = auth().token.value_or(QString());
    if (token.isEmpty()) {
        showToast(l10n::tr("Не удалось открыть админ-панель"));
        co_return;
    }
    // An address set in the environment wins over the built-in server address. The same base
    // serves the request and the panel, so the code is used on the host that issued it.
    const QString base = _env.httpBase.isEmpty() ? serverHttpBase() : _env.httpBase;
    // The environment may supply its own rule for which address gets the token; otherwise
    // mayCarryCredentials decides. The cast picks the form that takes a QUrl, because
    // std::function cannot choose among overloads by itself.
    const std::function<bool(const QUrl &)> mayCarry =
        _env.mayCarryCredentials
            ? _env.mayCarryCredentials
            : std::function<bool(const QUrl &)>(static_cast<bool (*)(const QUrl &)>(mayCarryCredentials));
    // Declared outside the try block since it is read after it. Empty stands for every kind of
    // failure: a refusal, an exception or a body without a usable code all end in the one toast
    // below.
    QString code;
    try {
        const QUrl mintUrl(base + QStringLiteral("/admin/panel/api/mint-sso"));
        QNetworkRequest request(mintUrl);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // The token goes only to the service host itself.
        if (mayCarry(mintUrl)) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        // The manager is declared before the reply so that it is destroyed after it. Both live in
        // the coroutine's frame and so last through the wait.
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray()));
        co_await qCoro(reply.get()).waitForFinished();
        if (!self || self->disposed) co_return;
        // When no HTTP answer came at all the attribute is missing and converts to 0, which takes
        // the refusal branch below together with real error statuses.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 200) {
            // A body that is not a JSON object gives an empty object here, so the code stays empty
            // instead of an exception being thrown.
            const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
            const QJsonValue value = body.value(QStringLiteral("code"));
            // The code may arrive as text or as a number. The number goes through an integer,
            // because a double such as 12345678 would be printed by default as 1.23457e+07. A
            // value of another type counts as no code.
            code = value.isString()   ? value.toString()
                   : value.isDouble() ? QString::number(value.toInteger())
                                      : QString();
        } else {
            qCWarning(lcState) << "[AppState] staff panel sign-in refused with status" << status;
        }
    } catch (...) {
        qCWarning(lcState) << "[AppState] staff panel sign-in failed";
        code.clear();
    }
    // Needed again because the handler above may also have been reached after the wait, when this
    // object could be gone.
    if (!self || self->disposed) co_return;
    if (code.isEmpty()) {
        showToast(l10n::tr("Не удалось открыть админ-панель"));
        co_return;
    }
    // The code travels in the fragment, which a browser keeps to itself and does not put in the
    // request. Encoding keeps characters of the code from being read as part of the address: "a+b"
    // becomes "a%2Bb".
    const QString panel = base + QStringLiteral("/admin/panel#sso=") + QString::fromUtf8(QUrl::toPercentEncoding(code));
    if (!platform::UrlLauncher::instance().openExternal(
            panel, [](const QString &address) { return safeExternalUri(address); }))
        showToast(l10n::tr("Не удалось открыть админ-панель"));
}

QCoro::Task<> AppState::_giftsWarmUp() {
    QPointer self(this);
    // Runs after a successful probe. The hook and the last home are tested after this wait, since
    // both may change while the list is being read, and lastHome is dereferenced just below.
    QList<GiftItem> mine = co_await gifts().mine();
    if (!self || self->disposed || !gifts().warmUp || !gifts().lastHome) co_return;
    // The task is made before it is awaited: the hook is a plain function that starts it.
    QCoro::Task<> warm = gifts().warmUp(*gifts().lastHome, std::move(mine));
    co_await std::move(warm);
}

void AppState::setGiftWarmUp(GiftWarmUp warmUp) { gifts().warmUp = std::move(warmUp); }

QCoro::Task<> AppState::probeGifts() {
    QPointer self(this);
    const bool available = co_await gifts().probe();
    // The answer is of no use once the object is disposed, and the members read below would no
    // longer be there if it was destroyed.
    if (!self || self->disposed) co_return;
    // The own gifts are read in the background; a failure only leaves them unread.
    if (available) appstate::logged(_giftsWarmUp(), "gifts warm-up");
    // The flag shows the drawer item that opens the gifts screen.
    if (!app_state_overlays::kGiftsScreenShows) co_return;
    // Works both ways: a later probe that finds no gifts lowers the flag again. Listeners are told
    // only on a change, so repeated probes with the same answer redraw nothing. giftsOpen is left
    // alone.
    if (available != screens.giftsAvailable) {
        screens.giftsAvailable = available;
        notify();
    }
}

void AppState::closeWhatsNew(bool auction) {
    // The mark is stored first, whichever way the sheet is left. openGifts notifies by itself, so
    // the other branch needs its own call and each path notifies once.
    _prefs().setString(QLatin1String(appstate_keys::kWhatsNewSeen), QStringLiteral("gifts"));
    if (auction) openGifts();
    else notify();
}

// ---- Report drafts --------------------------------------------------------------------------------

QString AppState::_messageReportSnapshot(const Message &message) {
    // Real text wins over any label, and text of blanks counts as none. The narrow kinds are
    // tested before the broad media test, so a sticker that also counts as media is still called a
    // sticker. A message of no known kind gives an empty string.
    const QString text = message.text.value_or(QString()).trimmed();
    if (!text.isEmpty()) return text;
    if (message.sticker || message.customSticker) return l10n::tr("[стикер]");
    if (message.gif) return l10n::tr("[гиф]");
    if (message.photo || message.hasMedia() || message.attach) return l10n::tr("[фото или файл]");
    return QString();
}

void AppState::openMessageReport(const Message &message) {
    // System messages and the user's own cannot be reported, nor one without a server id, such as
    // a text still waiting in the outbox: the id is what the report points at, and it is
    // dereferenced below.
    if (message.system || message.out || !message.id || message.id->isEmpty()) return;
    closeCtx();
    const QString sender = message.sender.value_or(QString()).trimmed();
    screens.reportDraft = ReportDraft{.kind = QStringLiteral("message"),
                                      .targetId = *message.id,
                                      .chatId = openChat.activeChatId,
                                      .snapshot = _messageReportSnapshot(message),
                                      .title = sender.isEmpty() ? l10n::tr("Сообщение") : sender};
    notify();
}

void AppState::openChatReport(const QString &chatId) {
    // Saved messages are not a chat with anyone, so they are refused like an empty id. A chat that
    // is not found can still be reported: its snapshot is empty and its title falls back to the
    // general word.
    if (chatId.isEmpty() || isSaved(chatId)) return;
    closeCtx();
    const std::optional<Chat> row = _lookupChat(chatId);
    const QString name = row ? row->name.trimmed() : QString();
    screens.reportDraft = ReportDraft{.kind = QStringLiteral("chat"),
                                      .targetId = chatId,
                                      .chatId = chatId,
                                      .snapshot = name,
                                      .title = name.isEmpty() ? l10n::tr("Чат") : name};
    notify();
}

void AppState::openUserReport(const QString &userId, const QString &name) {
    if (userId.isEmpty() || userId == _myUserId()) return;
    closeCtx();
    const QString trimmed = name.trimmed();
    // The fallback word serves as both snapshot and title, unlike in a chat report, where the
    // snapshot stays empty. The chat id is empty because the report is about the person, not about
    // one conversation.
    const QString text = trimmed.isEmpty() ? l10n::tr("Человек") : trimmed;
    screens.reportDraft = ReportDraft{
        .kind = QStringLiteral("user"), .targetId = userId, .chatId = QString(), .snapshot = text, .title = text};
    notify();
}

// ---- Blocking -------------------------------------------------------------------------------------

QCoro::Task<> AppState::loadBlocked() {
    QPointer self(this);
    // The mark is taken before the wait and compared after it. Without it, an answer that comes
    // after a change of account would put one account's blocked list into the other's state. The
    // other server calls on blocking and the profile below follow the same pattern.
    const AccountMark mark = _accountMark();
    const QStringList ids = co_await auth().listBlocked();
    if (!self || !self->_sameAccount(mark)) co_return;
    // The server's list replaces the set as a whole, so an id unblocked elsewhere disappears here
    // too.
    sync.blockedIds = QSet<QString>(ids.begin(), ids.end());
    notify();
}

QCoro::Task<> AppState::blockUser(QString userId) {
    if (userId.isEmpty()) co_return;
    QPointer self(this);
    const AccountMark mark = _accountMark();
    // Shown as blocked at once, before the server answers; the answer is reconciled with the set
    // below.
    sync.blockedIds.insert(userId);
    notify();
    const std::optional<QStringList> result = co_await auth().setBlocked(userId, true);
    if (!self || !self->_sameAccount(mark)) co_return;
    // A failed call keeps the optimistic set, unless the set was replaced meanwhile.
    if ((result && !result->isEmpty()) || !sync.blockedIds.contains(userId)) {
        // An empty list from a successful call is not taken while the set still holds the user,
        // since the user just blocked ought to be in it. With the set at {a, b} and the answer {b,
        // c}, the set becomes {b, c}.
        const QStringList ids = result.value_or(QStringList());
        sync.blockedIds = QSet<QString>(ids.begin(), ids.end());
    }
    // Looks for the direct chat with this person; groups are passed over even when they carry the
    // same peer id. Without such a chat there is nothing to hide.
    const auto row =
        std::find_if(chats.cbegin(), chats.cend(), [&userId](const Chat &c) { return !c.group && c.peerId == userId; });
    if (row != chats.cend()) {
        // A copy, because `row` points into `chats`, and the calls below may change that list.
        const QString chatId = row->id;
        chatList.archivedIds.remove(chatId);
        // The id leaves the archive and joins the deleted ones, which are stored, so the chat
        // stays hidden after a restart. If it was the open chat, another has to take its place.
        chatList.deletedChatIds.insert(chatId);
        _persistDeletedChats();
        _bumpChats();
        if (openChat.activeChatId == chatId) _reassignActive(chatId);
    }
    notify();
    showToast(result ? l10n::tr("Пользователь заблокирован") : l10n::tr("Не удалось сохранить"));
}

QCoro::Task<> AppState::unblockUser(QString userId) {
    QPointer self(this);
    const AccountMark mark = _accountMark();
    // Removed before the answer, as blockUser inserts before it, and put back below when the call
    // fails.
    sync.blockedIds.remove(userId);
    notify();
    const std::optional<QStringList> result = co_await auth().setBlocked(userId, false);
    if (!self || !self->_sameAccount(mark)) co_return;
    // Here an empty list is taken as it is, unlike in blockUser: after the last unblock nobody is
    // left, and that is a valid answer.
    if (result) {
        sync.blockedIds = QSet<QString>(result->begin(), result->end());
    } else if (!userId.isEmpty()) {
        // The server still blocks the user.
        sync.blockedIds.insert(userId);
    }
    notify();
    showToast(result ? l10n::tr("Пользователь разблокирован") : l10n::tr("Не удалось сохранить"));
}

// ---- Own profile ----------------------------------------------------------------------------------

void AppState::applyOwnOverrides() {
    const QString me = _myUserId();
    // Overrides belong to an account, so without a signed-in user there is no one to compare their
    // owner with, and neither memory nor the store is touched.
    if (me.isEmpty()) return;
    auto &store = _prefs();
    const QString ownerKey = QLatin1String(appstate_keys::kOwnOverridesOwner);
    // The stored copy is read when memory holds none, e.g. right after a sign-in.
    if (settings.ownOverrides.isEmpty()) {
        const auto stored = store.getString(QLatin1String(appstate_keys::kOwnOverrides));
        if (stored) {
            const QJsonObject object = QJsonDocument::fromJson(stored->toUtf8()).object();
            // Values that are not strings are skipped, and text that is not a JSON object gives no
            // entries. The owner is read along with the overrides; when it is missing it stays
            // empty and is settled below.
            for (auto it = object.begin(); it != object.end(); ++it)
                if (it.value().isString()) settings.ownOverrides.insert(it.key(), it.value().toString());
            settings._ownOverridesOwner = store.getString(ownerKey).value_or(QString());
        }
    }
    if (settings.ownOverrides.isEmpty()) return;
    if (settings._ownOverridesOwner.isEmpty()) {
        // A copy from before overrides had an owner goes to the first account that applies it.
        settings._ownOverridesOwner = me;
        store.setString(ownerKey, me);
    } else if (settings._ownOverridesOwner != me) {
        // Another account's overrides: this one starts with none and the stored copy stays.
        settings.ownOverrides.clear();
        settings._ownOverridesOwner.clear();
        return;
    }
    OwnUser &own = overlays.own;
    // Same order as kProfileKeys, which the loop relies on. An empty stored value leaves what the
    // account already has, so an override can replace a field here but not blank it.
    QString *fields[] = {&own.name, &own.user, &own.bio, &own.av, &own.banner};
    for (size_t i = 0; i < std::size(kProfileKeys); ++i) {
        const QString value = settings.ownOverrides.value(kProfileKeys[i]);
        if (!value.isEmpty()) *fields[i] = value;
    }
    // A stored handle is one the user typed (older copies may hold the shown fallback, which is
    // nobody's name): it is the account's name from now on.
    const QString typed = atHandle(settings.ownOverrides.value(QStringLiteral("user")));
    // The fallback is "@" and the first eight characters of the user id: for the id "3f9a1c2b77" a
    // stored "@3f9a1c2b" is not taken as a name. The loop above has set only the shown handle;
    // this line also sets the account's user name.
    if (!typed.isEmpty() && typed != QStringLiteral("@") + me.left(8)) own.user = own.username = typed;
    // Tests for the key and not for a value, so a stored empty accent clears the one the account
    // came with.
    if (settings.ownOverrides.contains(kAccentKey)) own.profileAccent = settings.ownOverrides.value(kAccentKey);
}

void AppState::_persistOwnOverrides() {
    QJsonObject object;
    for (auto it = settings.ownOverrides.cbegin(); it != settings.ownOverrides.cend(); ++it)
        object.insert(it.key(), it.value());
    const QString me = _myUserId();
    // Whatever is in memory becomes the current user's from here on. Callers therefore persist
    // only overrides meant for this account.
    settings._ownOverridesOwner = me;
    auto &store = _prefs();
    // The overrides and their owner land in one rewrite: never the one without the other.
    const bool written = store.apply([&store, &object, &me] {
        store.setString(QLatin1String(appstate_keys::kOwnOverrides),
                        QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
        store.setString(QLatin1String(appstate_keys::kOwnOverridesOwner), me);
    });
    // A failed write costs only the copy on disk; the overrides in memory stay in force until the
    // next write or restart.
    if (!written) qCWarning(lcState) << "[AppState] own overrides could not be stored";
}

void AppState::importOwnOverrides(const QHash<QString, QString> &overrides) {
    settings.ownOverrides = overrides;
    // Persisting comes before applying because it makes the current user the owner. The other way
    // round, an owner left from another account would make applyOwnOverrides clear the imported
    // values.
    _persistOwnOverrides();
    applyOwnOverrides();
    notify();
}

void AppState::editOwnProfile(const QString &bio, const QString &name, const QString &username,
                              OwnProfileExtras extras) {
    // The edit is made locally first, since _sendOwnProfile builds its update from the fields this
    // call has just changed. A failed send is not shown to the user on this path: the first
    // argument turns the toast off.
    _applyOwnEdit(bio, name, username, extras);
    // An empty field is no change of the user name: the update does not touch it.
    appstate::logged(_sendOwnProfile(false, !atHandle(username).isEmpty()), "own profile update");
    notify();
}

void AppState::_applyOwnEdit(const QString &bio, const QString &name, const QString &username,
                             const OwnProfileExtras &extras) {
    OwnUser &own = overlays.own;
    const QString trimmedName = name.trimmed();
    if (!trimmedName.isEmpty()) own.name = trimmedName;
    // An empty handle changes nothing: the account keeps its name (or stays without one).
    if (const QString typed = atHandle(username); !typed.isEmpty()) own.user = own.username = typed;
    // The fields follow different rules. An empty bio is a real edit and clears the old one, while
    // an empty name, avatar or banner means no change. The accent changes whenever one is given,
    // even an empty one.
    own.bio = bio.trimmed();
    if (extras.av && !extras.av->isEmpty()) own.av = *extras.av;
    if (extras.banner && !extras.banner->isEmpty()) own.banner = *extras.banner;
    if (extras.profileAccent) own.profileAccent = extras.profileAccent->trimmed();

    // The map is replaced whole, so no key of an earlier edit lingers. Under "user" goes the
    // account's user name and not the shown handle, which may be the fallback; an account without
    // a name stores an empty value, and that is skipped when applied.
    settings.ownOverrides = {{QStringLiteral("name"), own.name},     {QStringLiteral("user"), own.username},
                             {QStringLiteral("bio"), own.bio},       {QStringLiteral("av"), own.av},
                             {QStringLiteral("banner"), own.banner}, {kAccentKey, own.profileAccent}};
    _persistOwnOverrides();
}

QCoro::Task<> AppState::_sendOwnProfile(bool reportFailure, bool withUsername) {
    QPointer self(this);
    const AccountMark mark = _accountMark();
    const OwnUser &own = overlays.own;
    // Built before the wait, so it holds the profile as it stands now; edits made while the call
    // is under way are not part of it.
    ProfileUpdate update = profileOf(own, own.avatarUrl, own.bannerUrl);
    if (!withUsername) update.username.reset();
    const std::optional<AuthUser> user = co_await auth().updateProfile(std::move(update));
    if (!self || !self->_sameAccount(mark)) co_return;
    if (!user) {
        // A taken handle or no network: only this device shows the edit, and the user hears it.
        if (reportFailure) self->showToast(l10n::tr("Не удалось сохранить"));
        co_return;
    }
    OwnUser &now = overlays.own;
    // Only what the server decides is copied back. Name, bio and accent are left alone, or the
    // answer to this update would overwrite an edit made during the wait.
    now.avatarUrl = user->avatarUrl;
    now.bannerUrl = user->bannerUrl;
    now.verified = user->verified;
    now.nameBadges = user->nameBadges;
    // A new user name replaces the old one among the account's names: the server's list is the
    // one to show, or the old name would still read as one the account also holds.
    if (withUsername) now.usernames = user->usernames;
    notify();
}

QCoro::Task<> AppState::setOwnAvatarPhoto(QByteArray bytes, QString ext) {
    // The account controller hands over the registration avatar with its extension only.
    const QString fileName = ext.contains(QLatin1Char('.')) ? ext : QStringLiteral("avatar.") + ext;
    co_await _setOwnPicture(std::move(bytes), fileName, false);
}

QCoro::Task<> AppState::setOwnBannerPhoto(QByteArray bytes, QString fileName) {
    co_await _setOwnPicture(std::move(bytes), std::move(fileName), true);
}

QCoro::Task<> AppState::_setOwnPicture(QByteArray bytes, QString fileName, bool banner) {
    QPointer self(this);
    const AccountMark mark = _accountMark();
    // Shared by avatar and banner: the bytes are uploaded, the returned path is put into a profile
    // update, and the local address changes only when that update is accepted. A failure at either
    // step leaves the shown picture as it was and ends in a toast.
    showToast(l10n::tr("Загрузка…"));
    const std::optional<QString> path = co_await uploadBytes(std::move(bytes), std::move(fileName));
    if (!self || !self->_sameAccount(mark)) co_return;
    if (!path) {
        showToast(l10n::tr("Не удалось загрузить"));
        co_return;
    }
    // Read after the upload, so edits made during it go along and are not undone by older values.
    // One address is the new path; the other is sent as held, since the update carries the whole
    // profile.
    const OwnUser &own = overlays.own;
    const ProfileUpdate update = banner ? profileOf(own, own.avatarUrl, *path) : profileOf(own, *path, own.bannerUrl);
    const std::optional<AuthUser> user = co_await auth().updateProfile(update);
    if (!self || !self->_sameAccount(mark)) co_return;
    if (!user) {
        // The account still has its old picture: keep showing that one.
        showToast(l10n::tr("Не удалось сохранить"));
        co_return;
    }
    // A reference into the state, taken after the last wait, so nothing can change between reading
    // the old address and writing the new one. The old value is copied first because the
    // assignment overwrites it.
    QString &address = banner ? overlays.own.bannerUrl : overlays.own.avatarUrl;
    const QString old = address;
    address = banner ? user->bannerUrl : user->avatarUrl;
    // The version rises even when the address comes back the same, so the change can be told apart
    // from it. Both addresses leave the pixmap cache: the old is no longer needed, and the new
    // could otherwise still bring up an earlier picture.
    ++overlays.ownMediaVersion;
    _evictPhoto(old);
    _evictPhoto(address);
    notify();
    showToast(banner ? l10n::tr("Баннер обновлён") : l10n::tr("Фото обновлено"));
}

QCoro::Task<> AppState::clearOwnBanner() {
    // Without a banner there is nothing to clear, so no request is made and no toast is shown.
    if (overlays.own.bannerUrl.isEmpty()) co_return;
    QPointer self(this);
    const AccountMark mark = _accountMark();
    const std::optional<AuthUser> user =
        co_await auth().updateProfile(profileOf(overlays.own, overlays.own.avatarUrl, QString()));
    if (!self || !self->_sameAccount(mark)) co_return;
    if (!user) {
        showToast(l10n::tr("Не удалось сохранить"));
        co_return;
    }
    const QString old = overlays.own.bannerUrl;
    overlays.own.bannerUrl.clear();
    ++overlays.ownMediaVersion;
    _evictPhoto(old);
    notify();
    showToast(l10n::tr("Баннер удалён"));
}

void AppState::_evictPhoto(const QString &path) {
    if (path.isEmpty()) return;
    // The cache is keyed by the full address, so the stored path has to be resolved first.
    // Removing a key that is not cached does nothing.
    QPixmapCache::remove(facade_rules::absoluteUploadUrl(path));
}
