// The account controller's staff desk calls (queue, measures, appeals, journal, dossier,
// context, appointment), the user's own reports, notices, appeals and support requests, and the
// announcements of changed cases and staff replies.

#include "state/auth_controller.h"

#include "l10n/l10n.h"
#include "models/moderation_vocabulary.h"
#include "platform/preferences/preferences_store.h"
#include "services/rpc_error.h"
#include "services/staff_calls.h"
#include "state/app_state.h"
#include "state/auth_failure_text.h"
#include "util/log.h"

#include <limits>
#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <utility>

namespace {

// These four values are passed as the limit of the matching list calls, so a desk list holds one
// bounded page and not the whole history.
constexpr int kStaffCasesLimit = 80;
constexpr int kStaffAppealsLimit = 40;
constexpr int kStaffActsLimit = 80;
constexpr int kStaffGrantsLimit = 80;
// A queue change at a given time is picked up this long after it, once the service applied it.
constexpr qint64 kStaffReloadSlackMs = 400;
// Staff replies to cases older than this are marked seen without being shown.
constexpr qint64 kReplyAnnounceWindowMs = 1'209'600'000;  // 14 days
// Caps the stored list of seen keys. The oldest keys are dropped first, so the preference value
// does not grow without end.
constexpr qsizetype kSeenRepliesKept = 200;

// One preference value holds all seen keys, joined by line breaks.
const QString kSeenRepliesKey = QStringLiteral("staff_reply_seen");
const QString kNotificationTitle = QStringLiteral("Hadrel Chat");  // the product's name, never translated

/// The result of one call, or its failure; the failure is kept so that the caller can await the
/// ban check after it (there is no co_await inside a catch block).
template <typename T>
struct Attempt {
    // Filled exactly when failure is null. Callers test failure first and may then dereference the
    // value without another check.
    std::optional<T> value;
    std::exception_ptr failure;
};
// An optional cannot hold void, so calls without a result need this form, which carries the
// failure alone.
template <>
struct Attempt<void> {
    std::exception_ptr failure;
};

// Turns an exception into data, so callers can go on awaiting after a failed call. The task is
// owned by this coroutine's parameter and lives until the call ends.
template <typename T>
QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> call) {
    Attempt<T> out;
    try {
        out.value = co_await std::move(call);
    } catch (...) {
        out.failure = std::current_exception();
    }
    co_return out;
}

// Chosen over the template for tasks without a result, because a matching plain function wins
// overload resolution.
QCoro::Task<Attempt<void>> attempt(QCoro::Task<> call) {
    Attempt<void> out;
    try {
        co_await std::move(call);
    } catch (...) {
        out.failure = std::current_exception();
    }
    co_return out;
}

// The end of the line for tasks nobody awaits: whatever they throw is logged here and goes no
// further. The label is kept as a bare pointer across the wait, so it has to be a string literal
// or something that lives as long.
QCoro::Task<> runLogged(QCoro::Task<> task, const char *what) {
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcState) << "[Auth]" << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcState) << "[Auth]" << what << "failed";
    }
}

/// The key that marks one staff reply as seen: case id, reply length and a stable hash of it.
QString seenReplyKey(const MyReport &report) {
    // A cryptographic digest gives the same value in every run, which qHash does not promise, and
    // these keys are stored between runs. Sixteen hex digits keep 64 bits of it. An edited reply
    // gives a new key and so counts as unseen.
    const QByteArray digest = QCryptographicHash::hash(report.reply.toUtf8(), QCryptographicHash::Sha256);
    return report.caseId + u':' + QString::number(report.reply.size()) + u':' +
           QString::fromLatin1(digest.toHex().left(16));
}

// Indexes a list for comparison with a later one. If a case id occurs twice, the later record
// replaces the earlier.
template <typename Record>
QHash<QString, Record> byCaseId(const QList<Record> &records) {
    QHash<QString, Record> out;
    for (const Record &record : records) out.insert(record.caseId, record);
    return out;
}

// An exception pointer can be inspected only by throwing it again. Null and any failure other than
// an RpcError give an empty result, which is how _isRpcFailure tells the two kinds apart.
std::optional<RpcCode> rpcCodeOf(const std::exception_ptr &failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const RpcError &e) {
        return e.code;
    } catch (...) {}
    return std::nullopt;
}

}  // namespace

// ---- Shared steps ------------------------------------------------------------------------------

bool AuthController::_isRpcFailure(const std::exception_ptr &failure) { return rpcCodeOf(failure).has_value(); }

QString AuthController::_staffToast(const std::exception_ptr &failure) {
    return statusMessageOr(failure, l10n::tr("Не получилось"));
}

// Used for the user list and the access grants, where the text stays on the page as adminError and
// is not a passing toast. Failures without an RPC code get the generic text.
QString AuthController::_adminError(const std::exception_ptr &failure) {
    switch (rpcCodeOf(failure).value_or(RpcCode::Unknown)) {
    case RpcCode::DeadlineExceeded:
    case RpcCode::Unavailable: return authtext::noConnection();
    case RpcCode::PermissionDenied:
    case RpcCode::Unauthenticated: return l10n::tr("Недостаточно прав");
    default: return authtext::generic();
    }
}

// Asked after each staff call before its result is used. It reads the controller only through the
// guarded pointer, so it can answer for one that is already gone. A changed token means that the
// reply belongs to an earlier session.
bool AuthController::_staffCurrent(const QPointer<AuthController> &self, const StaffSession &session) {
    return self && !self->_disposed && self->token == session.token;
}

// True tells the caller to stop without showing anything: either the ban check took over or the
// controller is gone. After false the caller may go on using its members.
QCoro::Task<bool> AuthController::_staffFailed(std::exception_ptr failure) {
    QPointer self(this);
    const bool banned = co_await _ifPermanentBan(failure);
    co_return banned || !self || _disposed;
}

// Starts a task without waiting for it. The controller is only the context of the empty callback;
// its destruction does not stop the task, so each task has to check for that itself after every
// wait.
void AuthController::_startStaffTask(QCoro::Task<> task, const char *what) {
    QCoro::connect(runLogged(std::move(task), what), this, [] {});
}

// Both loads run side by side and unawaited, so a slow or failed one does not hold up the sign-in.
void AuthController::_startAccountSideLoads() {
    _startStaffTask(loadMyReports(), "loadMyReports");
    _startStaffTask(loadMyNotices(), "loadMyNotices");
}

// Empties the staff lists together with the user's own reports and notices, and stops the pending
// queue reload.
void AuthController::_clearStaffDesk() {
    staffCases.clear();
    staffAppeals.clear();
    staffActs.clear();
    staffCasesLoading = false;
    staffCasesError.reset();
    users.clear();
    staffGrants.clear();
    adminError.reset();
    myReports.clear();
    myNotices.clear();
    // The timer is created on first need, so it may still be null here.
    if (_staffTimer) _staffTimer->stop();
    // Zero means that no reload is due. Left standing, an old time could make onStaffQueue or the
    // timeout act on a reload that was called off.
    _staffDueMs = 0;
}

// The two levels of rights are handled apart: losing the queue clears cases, appeals and actions,
// while losing the administrator's rights clears users and grants. One may go while the other
// stays.
void AuthController::_dropStaffDeskWithoutRights() {
    if (!_app.canOpenStaffQueue()) {
        staffCases.clear();
        staffAppeals.clear();
        staffActs.clear();
        staffCasesLoading = false;
        staffCasesError.reset();
        // Loads still under way belong to the rights that went.
        ++_staffRounds.cases;
        ++_staffRounds.appeals;
        ++_staffRounds.acts;
        _app.closeStaffQueue();
    }
    if (!_app.isStaffAdmin()) {
        users.clear();
        // Reset by hand because the round is moved on just below: a search under way then returns
        // early and leaves this flag alone.
        usersLoading = false;
        staffGrants.clear();
        ++_staffRounds.users;
        ++_staffRounds.grants;
        _app.closeStaffDesk();
    }
}

// ---- Staff desk --------------------------------------------------------------------------------

QCoro::Task<> AuthController::loadStaffCases(bool quiet) {
    QPointer self(this);
    const StaffSession session = _staffSession();
    // Each load takes the next number and may write only while it is still the newest. If load 4
    // starts before load 3 has answered, the reply to 3 is dropped whichever comes first.
    const quint64 round = ++_staffRounds.cases;
    if (!quiet) {
        staffCasesLoading = true;
        staffCasesError.reset();
        _app.notify();
    }
    auto result = co_await attempt(staffcalls::listStaffCases(client(), kStaffCasesLimit));
    if (!_staffCurrent(self, session) || round != _staffRounds.cases) co_return;
    if (result.failure) {
        // The ban check is another wait, so the round is compared again. The order of the two
        // tests matters: the round is read only after _staffFailed has said that the controller
        // still exists.
        if (co_await _staffFailed(result.failure) || round != _staffRounds.cases) co_return;
        staffCasesError = _staffToast(result.failure);
    } else {
        staffCases = std::move(*result.value);
    }
    // Reached by the newest load alone. An overtaken one returns earlier and leaves the progress
    // flag to its successor.
    staffCasesLoading = false;
    _app.notify();
}

QCoro::Task<bool> AuthController::claimStaffCase(QString caseId) {
    QPointer self(this);
    const StaffSession session = _staffSession();
    auto result = co_await attempt(staffcalls::claimStaffCase(client(), caseId));
    // The service may have done the work even though the session changed, so the outcome is still
    // reported truthfully, but no toast or reload follows.
    if (!_staffCurrent(self, session)) co_return !result.failure;  // no effects for another session
    if (result.failure) {
        if (!co_await _staffFailed(result.failure)) _app.showToast(_staffToast(result.failure));
        co_return false;
    }
    // The queue is loaded again in place of patching the one row, so the list shows the state the
    // service holds.
    co_await loadStaffCases();
    co_return true;
}

QCoro::Task<bool> AuthController::closeStaffCase(QString caseId, QString resolution) {
    QPointer self(this);
    const StaffSession session = _staffSession();
    auto result = co_await attempt(staffcalls::closeStaffCase(client(), caseId, resolution.trimmed()));
    if (!_staffCurrent(self, session)) co_return !result.failure;  // no effects for another session
    if (result.failure) {
        if (!co_await _staffFailed(result.failure)) _app.showToast(_staffToast(result.failure));
        co_return false;
    }
    _app.showToast(l10n::tr("Дело закрыто"));
    co_await loadStaffCases();
    co_return true;
}

// Returns an empty string on success and the error text otherwise, so the caller can show the
// reason next to the form as well as in the toast.
QCoro::Task<QString> AuthController::applyStaffAction(QString caseId, QString action, qint64 durationMs, QString rule) {
    QPointer self(this);
    const StaffSession session = _staffSession();
    auto result = co_await attempt(staffcalls::applyStaffAction(client(), caseId, action, durationMs, rule.trimmed()));
    if (!_staffCurrent(self, session)) co_return result.failure ? _staffToast(result.failure) : QString();
    if (result.failure) {
        // Made before the ban check because it is returned in either case; only the toast depends
        // on that check.
        const QString text = _staffToast(result.failure);
        if (!co_await _staffFailed(result.failure)) _app.showToast(text);
        co_return text;
    }
    _app.showToast(l10n::tr("Мера применена"));
    // Quiet, so the desk stays readable while the list is refreshed behind it.
    co_await loadStaffCases(true);
    co_return QString();
}

QCoro::Task<> AuthController::loadStaffAppeals() {
    QPointer self(this);
    const StaffSession session = _staffSession();
    const quint64 round = ++_staffRounds.appeals;
    auto result = co_await attempt(staffcalls::listStaffAppeals(client(), kStaffAppealsLimit));
    if (!_staffCurrent(self, session) || round != _staffRounds.appeals) co_return;
    if (result.failure) {
        // Appeals have no error field of their own, so an RPC failure is shown as a toast. Other
        // failures end silently, and the list loaded earlier stays.
        if (!co_await _staffFailed(result.failure) && _isRpcFailure(result.failure))
            _app.showToast(_staffToast(result.failure));
        co_return;
    }
    staffAppeals = std::move(*result.value);
    _app.notify();
}

// The lift flag goes to the service together with the reply, so one call both answers the appeal
// and ends the measure. Here it only chooses the toast.
QCoro::Task<bool> AuthController::replyStaffAppeal(QString caseId, QString reply, bool lift) {
    QPointer self(this);
    const StaffSession session = _staffSession();
    auto result = co_await attempt(staffcalls::replyStaffAppeal(client(), caseId, reply.trimmed(), lift));
    if (!_staffCurrent(self, session)) co_return !result.failure;  // no effects for another session
    if (result.failure) {
        if (!co_await _staffFailed(result.failure)) _app.showToast(_staffToast(result.failure));
        co_return false;
    }
    _app.showToast(lift ? l10n::tr("Мера снята") : l10n::tr("Ответ отправлен"));
    co_await loadStaffAppeals();
    co_return true;
}

QCoro::Task<> AuthController::loadStaffActs() {
    QPointer self(this);
    const StaffSession session = _staffSession();
    // Has its own counter, so loading the journal does not cancel a load of cases or appeals under
    // way.
    const quint64 round = ++_staffRounds.acts;
    auto result = co_await attempt(staffcalls::listStaffActions(client(), kStaffActsLimit));
    if (!_staffCurrent(self, session) || round != _staffRounds.acts) co_return;
    if (result.failure) {
        if (!co_await _staffFailed(result.failure) && _isRpcFailure(result.failure))
            _app.showToast(_staffToast(result.failure));
        co_return;
    }
    staffActs = std::move(*result.value);
    _app.notify();
}

// The dossier goes to the caller and not into a field, so no round is counted here. An empty
// result stands for a failure as well as for a session that changed during the call.
QCoro::Task<std::optional<StaffDossierView>> AuthController::loadStaffDossier(QString userId) {
    QPointer self(this);
    const StaffSession session = _staffSession();
    auto result = co_await attempt(staffcalls::staffUserDossier(client(), userId));
    if (!_staffCurrent(self, session)) co_return std::nullopt;
    if (result.failure) {
        if (!co_await _staffFailed(result.failure) && _isRpcFailure(result.failure))
            _app.showToast(_staffToast(result.failure));
        co_return std::nullopt;
    }
    co_return std::move(result.value);
}

// Changes no list held here; on success the caller has to refresh whatever shows the mark.
QCoro::Task<bool> AuthController::setStaffVerified(QString userId, bool verified) {
    QPointer self(this);
    const StaffSession session = _staffSession();
    auto result = co_await attempt(staffcalls::setStaffVerified(client(), userId, verified));
    if (!_staffCurrent(self, session)) co_return !result.failure;  // no effects for another session
    if (result.failure) {
        if (!co_await _staffFailed(result.failure)) _app.showToast(_staffToast(result.failure));
        co_return false;
    }
    _app.showToast(verified ? l10n::tr("Галочка выдана") : l10n::tr("Галочка снята"));
    co_return true;
}

QCoro::Task<QList<StaffContextLineView>> AuthController::loadStaffContext(QString caseId) {
    QPointer self(this);
    const StaffSession session = _staffSession();
    auto result = co_await attempt(staffcalls::staffCaseContext(client(), caseId));
    // An empty list is also what a failure returns, so the caller cannot tell a case without
    // context from a call that did not succeed.
    if (!_staffCurrent(self, session)) co_return QList<StaffContextLineView>();
    if (result.failure) {
        if (!co_await _staffFailed(result.failure) && _isRpcFailure(result.failure))
            _app.showToast(_staffToast(result.failure));
        co_return QList<StaffContextLineView>();
    }
    co_return std::move(*result.value);
}

// The progress flag belongs to the newest search. The session is compared separately from the
// round, since a search of a former session must still end the progress it started.
QCoro::Task<> AuthController::loadUsers(QString query) {
    QPointer self(this);
    const StaffSession session = _staffSession();
    const quint64 round = ++_staffRounds.users;
    usersLoading = true;
    adminError.reset();
    _app.notify();
    auto result = co_await attempt(staffcalls::listUsers(client(), query));
    // A search overtaken by a later one lands nowhere and leaves the progress to the later one.
    if (!self || _disposed || round != _staffRounds.users) co_return;
    // Only the results are tied to the session. With another token the block is skipped and
    // control falls through to the end of the progress.
    if (token == session.token) {
        if (result.failure) {
            if (co_await _staffFailed(result.failure)) {
                // _staffFailed also answers true when the controller is gone, so the pointer is
                // tested before the flag is touched. On a ban with the controller still there, the
                // progress ends here.
                if (self && round == _staffRounds.users) usersLoading = false;
                co_return;
            }
            if (round != _staffRounds.users) co_return;
            adminError = _adminError(result.failure);
        } else {
            users = std::move(*result.value);
        }
    }
    // A search of another session lands nowhere; only its progress ends.
    usersLoading = false;
    _app.notify();
}

QCoro::Task<> AuthController::loadStaffGrants() {
    QPointer self(this);
    const StaffSession session = _staffSession();
    const quint64 round = ++_staffRounds.grants;
    auto result = co_await attempt(staffcalls::listStaffGrants(client(), kStaffGrantsLimit));
    if (!_staffCurrent(self, session) || round != _staffRounds.grants) co_return;
    if (result.failure) {
        // Shares adminError with the user list, so the message of whichever load failed last is
        // the one on the page.
        if (co_await _staffFailed(result.failure) || round != _staffRounds.grants) co_return;
        adminError = _adminError(result.failure);
    } else {
        staffGrants = std::move(*result.value);
    }
    _app.notify();
}

QCoro::Task<bool> AuthController::setStaffMask(QString userId, qint64 mask) {
    QPointer self(this);
    const StaffSession session = _staffSession();
    adminError.reset();
    _app.notify();
    // The service answers with the updated user, which is then put into the list without a new
    // search.
    auto result = co_await attempt(staffcalls::setStaffMask(client(), userId, mask));
    if (!_staffCurrent(self, session)) co_return !result.failure;  // no effects for another session
    if (result.failure) {
        if (co_await _staffFailed(result.failure)) co_return false;
        // This refusal gets a toast of its own in addition to adminError. An empty code compares
        // unequal, so failures that are not RPC errors skip it.
        if (rpcCodeOf(result.failure) == RpcCode::FailedPrecondition)
            _app.showToast(l10n::tr("Владельцу доступ не выдаётся"));
        adminError = _adminError(result.failure);
        _app.notify();
        co_return false;
    }
    // Refers into the result, which the coroutine frame keeps alive to the end of the function.
    const AdminUser &updated = *result.value;
    QList<AdminUser> next;
    next.reserve(users.size());
    // Replaces the row with the same id and copies the others in order. If the search has moved on
    // and the user is not listed, the list comes out unchanged and nothing is added.
    for (const AdminUser &user : std::as_const(users)) next.append(user.id == updated.id ? updated : user);
    users = std::move(next);
    _app.showToast(mask != 0 ? l10n::tr("Доступ обновлён") : l10n::tr("Доступ снят"));
    co_await loadStaffGrants();
    co_return true;
}

// The value works as a signal as well as a time. Below zero it announces a new case, above the
// current time it sets a later reload, and the rest, zero included, only causes the reload made at
// once.
void AuthController::onStaffQueue(qint64 value) {
    if (_disposed) return;
    _startStaffTask(loadStaffCases(true), "loadStaffCases");
    if (value < 0 && _app.canOpenStaffQueue()) {
        const QString text = l10n::tr("Новое обращение. Откройте очередь модерации.");
        _app.showToast(text);
        _app.showDesktopNotification(kNotificationTitle, text, QStringLiteral("route:staff-queue"));
    }
    const qint64 nowMs = _nowMs();
    // Nothing lies ahead for a past or negative value, and the reload above has already covered
    // it.
    if (value <= nowMs) return;
    const bool armed = _staffTimer && _staffTimer->isActive();
    // One timer serves all changes and keeps the earliest. With a reload due at 5000, a value of
    // 8000 is ignored, while 3000 replaces it and restarts the timer.
    if (armed && _staffDueMs != 0 && _staffDueMs <= value) return;  // the earlier reload comes first
    _staffDueMs = value;
    if (!_staffTimer) {
        _staffTimer = new QTimer(this);
        _staffTimer->setSingleShot(true);
        // The controller is both the parent of the timer and the context of the connection, so the
        // handler does not run after its destruction. When a stepped wait still has time left,
        // arming succeeds and the reload is put off.
        connect(_staffTimer, &QTimer::timeout, this, [this] {
            // A due time beyond the timer's range is reached in steps.
            if (_staffDueMs != 0 && _staffStepping && _armStaffTimer(_nowMs())) return;
            _staffDueMs = 0;
            if (!_disposed) _startStaffTask(loadStaffCases(true), "loadStaffCases");
        });
    }
    _armStaffTimer(nowMs);
}

bool AuthController::_armStaffTimer(qint64 nowMs) {
    // QTimer keeps its interval as an int: a wait past about 24.8 days is armed at the largest
    // interval and re-armed when that ends, instead of wrapping to a negative (at once) value.
    const qint64 wait = _staffDueMs - nowMs + kStaffReloadSlackMs;
    // The due time and the slack have already passed. The timeout handler takes false as the order
    // to reload now.
    if (wait <= 0) return false;
    constexpr qint64 kLongest = std::numeric_limits<int>::max();
    // For a wait of 30 days, 2,592,000,400 ms with the slack, the first step is 2,147,483,647 ms
    // and the flag is set. When it ends, about 444,516,753 ms remain, which fits, so the flag is
    // cleared and the next timeout reloads.
    _staffStepping = wait > kLongest;
    _staffTimer->start(std::chrono::milliseconds(std::min(wait, kLongest)));
    return true;
}

// ---- Own reports, notices and support ------------------------------------------------------------

QCoro::Task<> AuthController::loadMyReports(bool announce) {
    // Own reports exist only for an open session. The same status is checked again after the wait,
    // since it can change while the token stays the same.
    if (_disposed || !token || status != AuthStatus::signedIn) co_return;
    QPointer self(this);
    const StaffSession session = _staffSession();
    // Loads may overlap; each compares with the list it found when it started.
    const QHash<QString, MyReport> before = byCaseId(myReports);
    auto result = co_await attempt(staffcalls::listMyReports(client()));
    if (!_staffCurrent(self, session) || status != AuthStatus::signedIn) co_return;
    if (result.failure) {
        co_await _staffFailed(result.failure);
        co_return;
    }
    myReports = std::move(*result.value);
    _app.notify();
    if (announce) {
        for (const MyReport &report : std::as_const(myReports)) {
            const auto known = before.constFind(report.caseId);
            // Status changes are announced only for cases that were already in the earlier list
            // and still have no reply.
            if (known == before.cend()) continue;   // new cases are not announced
            if (!report.reply.isEmpty()) continue;  // a reply is announced on its own below
            if (report.status == known->status) continue;
            const QString label = myReportStatusLabel(report.status);
            // A label equal to the raw status means the vocabulary offered no text of its own, so
            // the status itself goes through translation.
            _app.showToast(label == report.status ? l10n::tr(report.status) : label);
        }
    }
    // Runs even when announce is false: replies have their own stored record of what was shown, so
    // they do not depend on comparing two lists.
    _surfaceStaffReplies(myReports);
}

// Shows each new reply and stores its key, so it stays quiet on later loads and after a restart.
void AuthController::_surfaceStaffReplies(const QList<MyReport> &reports) {
    platform::PreferencesStore &prefs = *_env.preferences;
    if (prefs.loadFailed()) return;  // an unreadable store would announce every reply again
    QStringList seen;
    for (const QString &key : prefs.getString(kSeenRepliesKey).value_or(QString()).split(u'\n'))
        if (!key.isEmpty()) seen.append(key);
    // The list keeps the order needed to drop the oldest keys, and the set makes the lookups fast.
    // Both have to be extended together.
    QSet<QString> seenSet(seen.cbegin(), seen.cend());
    const qint64 nowMs = _nowMs();
    bool added = false;
    for (const MyReport &report : reports) {
        if (report.reply.isEmpty()) continue;
        const QString key = seenReplyKey(report);
        if (seenSet.contains(key)) continue;
        // A case exactly 14 days old, 1,209,600,000 ms, is already too old, and so is one without
        // a creation time. Both still get their key stored below, so they are not looked at again.
        if (report.createdAt > 0 && nowMs - report.createdAt < kReplyAnnounceWindowMs) {
            const QString text = l10n::tr("Вам ответили") + QStringLiteral(": ") + report.reply;
            _app.showToast(text);
            _app.showDesktopNotification(kNotificationTitle, text, QStringLiteral("route:support"));
        }
        seen.append(key);
        seenSet.insert(key);
        added = true;
    }
    // Without a new key the preferences are not written, which spares a write on most quiet
    // reloads.
    if (!added) return;
    // New keys are added at the end, so the cut falls on the front: of 205 keys the first 5 go and
    // 200 stay.
    if (seen.size() > kSeenRepliesKept) seen = seen.mid(seen.size() - kSeenRepliesKept);
    if (!prefs.setString(kSeenRepliesKey, seen.join(u'\n')))
        qCWarning(lcState) << "[Auth] seen staff replies not saved; they may be announced again";
}

QCoro::Task<> AuthController::loadMyNotices(bool announce) {
    if (_disposed || !token || status != AuthStatus::signedIn) co_return;
    QPointer self(this);
    const StaffSession session = _staffSession();
    // Taken before the call, because the list is replaced by the reply and the old appeal answers
    // would be lost for the comparison.
    const QHash<QString, StaffNoticeView> before = byCaseId(myNotices);
    auto result = co_await attempt(staffcalls::listMyNotices(client()));
    if (!_staffCurrent(self, session) || status != AuthStatus::signedIn) co_return;
    if (result.failure) {
        co_await _staffFailed(result.failure);
        co_return;
    }
    myNotices = std::move(*result.value);
    _app.notify();
    if (!announce) co_return;
    for (const StaffNoticeView &notice : std::as_const(myNotices)) {
        const auto known = before.constFind(notice.caseId);
        if (known != before.cend()) {
            // An appeal answer is announced when it goes from empty to filled. A later edit of an
            // answer already present makes no toast.
            if (known->appealReply.isEmpty() && !notice.appealReply.isEmpty()) _app.showToast(notice.appealReply);
        } else if (!notice.rule.isEmpty()) {
            _app.showToast(notice.rule);
        }
    }
}

// The common path for complaints and support messages. An empty success text means that the toast
// is chosen from the service's answer.
QCoro::Task<bool> AuthController::_sendReport(ReportFiling filing, QString successToast) {
    QPointer self(this);
    const StaffSession session = _staffSession();
    auto result = co_await attempt(staffcalls::fileReport(client(), filing));
    if (!_staffCurrent(self, session)) co_return !result.failure;  // no effects for another session
    if (result.failure) {
        if (!co_await _staffFailed(result.failure)) _app.showToast(_staffToast(result.failure));
        co_return false;
    }
    // The value is true when the complaint was joined to a case already open, and false when it
    // was filed as a new one.
    _app.showToast(successToast.isEmpty()
                       ? (*result.value ? l10n::tr("Жалоба добавлена к уже открытому делу")
                                        : l10n::tr("Жалоба отправлена. Статус — в меню, «Мои жалобы»"))
                       : successToast);
    // Started without waiting, so the form gets its answer before the list of own reports is
    // refreshed.
    _startStaffTask(loadMyReports(), "loadMyReports");
    co_return true;
}

QCoro::Task<bool> AuthController::fileReport(QString kind, QString targetId, std::optional<QString> chatId,
                                             QString category, QString snapshot, QString note) {
    // Not a coroutine itself: it builds the filing and hands back the task of _sendReport. The
    // empty text selects the toasts for complaints.
    return _sendReport(ReportFiling{.kind = std::move(kind),
                                    .targetId = std::move(targetId),
                                    .chatId = std::move(chatId),
                                    .category = std::move(category),
                                    .snapshot = std::move(snapshot),
                                    .note = std::move(note)},
                       QString());
}

QCoro::Task<bool> AuthController::submitSupport(QString message, QStringList media, QString name, QString topic) {
    const QString text = message.trimmed();
    // A message of blanks alone is refused here, before any call is made.
    if (text.isEmpty()) {
        _app.showToast(l10n::tr("Напишите сообщение"));
        co_return false;
    }
    QString sender = name.trimmed();
    // A typed name wins over the account's. With neither, the snapshot holds the bare text without
    // a prefix.
    if (sender.isEmpty() && user) sender = user->name;
    // A support request travels as a report of its own kind. It has no reported object, so the
    // target id is built from the current time in milliseconds, and the chat is left unset. With
    // the name " Guest " and the message " Help ", the snapshot is "Guest: Help" and the note
    // "Help".
    ReportFiling filing{
        .kind = QStringLiteral("support"),
        .targetId = QStringLiteral("sup_") + QString::number(_nowMs()),
        .category = std::move(topic),
        .snapshot = sender.isEmpty() ? text : sender + QStringLiteral(": ") + text,
        .note = text,
        .media = std::move(media),
    };
    co_return co_await _sendReport(std::move(filing), l10n::tr("Сообщение отправлено. Ответ придёт уведомлением."));
}

QCoro::Task<bool> AuthController::appealStaffCase(QString caseId, QString text) {
    QPointer self(this);
    const StaffSession session = _staffSession();
    auto result = co_await attempt(staffcalls::appealStaffCase(client(), caseId, text.trimmed()));
    if (!_staffCurrent(self, session)) co_return !result.failure;  // no effects for another session
    if (result.failure) {
        if (!co_await _staffFailed(result.failure)) _app.showToast(_staffToast(result.failure));
        co_return false;
    }
    _app.showToast(l10n::tr("Апелляция отправлена"));
    // The notice holds the state of the appeal, so the notices are reloaded before the caller
    // learns of the success. A failure of that reload does not change the result.
    co_await loadMyNotices();
    co_return true;
}
