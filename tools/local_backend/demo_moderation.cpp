// The moderation book and the calls it serves: FileReport (support requests included),
// ListMyReports, ListMyNotices and AppealStaffCase, with the demo's notices, answered report and
// the limited account.

#include "demo_backend.h"
#include "demo_moderation_book.h"

#include "auth.pb.h"
#include "chat.pb.h"

#include <algorithm>
#include <chrono>

namespace local_backend {

namespace demo_moderation {

using fakes::FakeCall;
using fakes::FakeReply;

// Wall clock time in milliseconds since the Unix epoch, the unit the book's times are kept in. It
// can step back when the system clock is set.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// True for empty text as well, since all_of holds on an empty range. Codes 9 to 13 are tab, line
// feed, vertical tab, form feed and carriage return. Bytes of multi-byte UTF-8 characters never
// match, so Cyrillic text is not blank, and neither is a no-break space.
bool blank(const std::string &text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); });
}

constexpr std::int64_t kDayMs = 86'400'000;

}  // namespace demo_moderation

// ---- ModerationBook ------------------------------------------------------------------------------

bool ModerationBook::_isOpen(const Case &c) {
    // A case under appeal counts as open again: new reports on the same target join it, and its
    // reporters see it as "open" until its status changes.
    return c.status == "open" || c.status == "claimed" || c.status == "appeal";
}

// Folds the staff's statuses into the three a reporter sees. A closed case with action "warn"
// gives "action", a closed one without an action gives "clear", and a claimed one still reads
// "open".
std::string ModerationBook::_reportStatus(const Case &c) {
    if (_isOpen(c)) return "open";
    return c.action.empty() ? "clear" : "action";
}

// Either joins the report to an open case on the same kind and target or opens a new case, and
// says which in the result's last field. The search and the insertion share one lock, so two
// reports arriving together cannot both open a case for the same target.
ModerationBook::Filed ModerationBook::file(const std::string &reporter, const tolvar::FileReportRequest &request,
                                           const std::string &accusedId, std::int64_t nowMs) {
    using demo_moderation::blank;
    if (blank(request.kind()) || blank(request.target_id()) || blank(request.category()))
        return {FileError::blank, {}, false};
    std::lock_guard lock(_mutex);
    for (Case &c : _cases) {
        // Only kind and target decide a match. A report with another category or chat still joins,
        // and the case keeps the category, snapshot and note of the first one. Closed cases are
        // passed over, so a new report on their target opens a fresh case.
        if (!_isOpen(c) || c.kind != request.kind() || c.targetId != request.target_id()) continue;
        // Counts filings, not people: when an account repeats its own report, count grows while
        // the reporter list stays as it is.
        ++c.count;
        c.updatedAt = nowMs;
        // The case id goes into the account's list only once, otherwise reportsOf() would show the
        // same case twice.
        if (std::find(c.reporters.begin(), c.reporters.end(), reporter) == c.reporters.end()) {
            c.reporters.push_back(reporter);
            _filedBy[reporter].push_back(c.id);
        }
        return {FileError::none, c.id, true};
    }
    Case c;
    c.id = "case_" + std::to_string(_next++);
    c.kind = request.kind();
    c.targetId = request.target_id();
    c.chatId = request.chat_id();
    c.category = request.category();
    c.snapshot = request.snapshot();
    c.note = request.note();
    c.accusedId = accusedId;
    c.reporters = {reporter};
    c.createdAt = c.updatedAt = nowMs;
    // The index and the case list have to change together: reportsOf() finds an account's cases
    // only through _filedBy.
    _filedBy[reporter].push_back(c.id);
    _cases.push_back(c);
    return {FileError::none, c.id, false};
}

// Walks the account's case ids and looks each one up, so status and reply are those of the moment.
// An account that never filed gets an empty list, and the lookup adds no entry for it. The
// accused, the note and the other reporters stay out of the view.
std::vector<tolvar::MyReportView> ModerationBook::reportsOf(const std::string &account) {
    std::lock_guard lock(_mutex);
    std::vector<tolvar::MyReportView> out;
    const auto filed = _filedBy.find(account);
    if (filed == _filedBy.end()) return out;
    for (const std::string &caseId : filed->second) {
        const auto it = std::find_if(_cases.begin(), _cases.end(), [&](const Case &c) { return c.id == caseId; });
        // An id without a case is skipped instead of yielding an empty view.
        if (it == _cases.end()) continue;
        tolvar::MyReportView view;
        view.set_case_id(it->id);
        view.set_kind(it->kind);
        view.set_category(it->category);
        view.set_status(_reportStatus(*it));
        view.set_reply(it->reply);
        view.set_created_at(it->createdAt);
        out.push_back(view);
    }
    // Newest case first, with equal times left in filing order. The time is that of the case, so a
    // report that joined an older case sorts by when that case was opened.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto &a, const auto &b) { return a.created_at() > b.created_at(); });
    return out;
}

// Copies the notices out under the lock, so the result stays valid while the book changes.
std::vector<tolvar::StaffNotice> ModerationBook::noticesOf(const std::string &account) {
    std::lock_guard lock(_mutex);
    std::vector<tolvar::StaffNotice> out;
    const auto it = _notices.find(account);
    if (it == _notices.end()) return out;
    for (const Notice &n : it->second) {
        tolvar::StaffNotice view;
        view.set_case_id(n.caseId);
        view.set_action(n.action);
        view.set_until(n.until);
        view.set_rule(n.rule);
        view.set_appeal(n.appeal);
        view.set_appeal_reply(n.appealReply);
        view.set_at(n.at);
        out.push_back(view);
    }
    // The order of adding does not matter here: the limited account's warning is added before its
    // ban, yet the ban, one day old, comes ahead of the warning, ten days old.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.at() > b.at(); });
    return out;
}

// Records the appeal on the account's own notice and puts the case back among the open ones. The
// checks run before anything is written, so a refused appeal leaves notice, case and the `notice`
// output untouched. Each notice takes one appeal; a second gets alreadyAppealed, whether or not
// the first was answered.
ModerationBook::AppealError ModerationBook::appeal(const std::string &account, const std::string &caseId,
                                                   const std::string &text, std::int64_t nowMs,
                                                   tolvar::StaffNotice *notice) {
    if (demo_moderation::blank(text)) return AppealError::empty;
    std::lock_guard lock(_mutex);
    auto &own = _notices[account];
    // Searching only this account's notices keeps one account from appealing another's case: a
    // foreign case id gives notFound, just like an unknown one.
    const auto it = std::find_if(own.begin(), own.end(), [&](const Notice &n) { return n.caseId == caseId; });
    if (it == own.end()) return AppealError::notFound;
    if (!it->appeal.empty()) return AppealError::alreadyAppealed;
    it->appeal = text;
    for (Case &c : _cases)
        if (c.id == caseId) {
            c.status = "appeal";
            c.updatedAt = nowMs;
        }
    // Filled after the appeal is stored, so the caller gets the notice with the new text in it. A
    // null pointer skips the copy.
    if (notice) {
        notice->set_case_id(it->caseId);
        notice->set_action(it->action);
        notice->set_until(it->until);
        notice->set_rule(it->rule);
        notice->set_appeal(it->appeal);
        notice->set_appeal_reply(it->appealReply);
        notice->set_at(it->at);
    }
    return AppealError::none;
}

// Writes the account's limits into the user record. Zero stands for no limit and leaves the field
// as the caller had it. End times are copied even when already past, as nothing here compares them
// with the clock.
void ModerationBook::applyMeasures(const std::string &account, tolvar::AuthUser &user) {
    std::lock_guard lock(_mutex);
    const auto it = _measures.find(account);
    if (it == _measures.end()) return;
    if (it->second.banUntil > 0) user.set_ban_until(it->second.banUntil);
    if (it->second.writeUntil > 0) user.set_write_until(it->second.writeUntil);
}

// Takes a ready-made case, for example a closed one, without looking for an open case to join. An
// empty id is numbered from the same counter as file(), so generated ids do not repeat; an id
// given by the caller is kept unchecked.
std::string ModerationBook::addCase(Case c) {
    std::lock_guard lock(_mutex);
    if (c.id.empty()) c.id = "case_" + std::to_string(_next++);
    // Needs the final id, so it comes after the numbering. Without it the reporters would not find
    // the case among their reports.
    for (const std::string &reporter : c.reporters) _filedBy[reporter].push_back(c.id);
    _cases.push_back(c);
    return c.id;
}

// Does not check that the notice's case exists; a notice without one can still be appealed, but no
// case then changes status.
void ModerationBook::addNotice(const std::string &account, Notice notice) {
    std::lock_guard lock(_mutex);
    _notices[account].push_back(std::move(notice));
}

// Replaces both limits at once: to change one, pass the other along, or its zero lifts it.
void ModerationBook::setMeasures(const std::string &account, Measures measures) {
    std::lock_guard lock(_mutex);
    _measures[account] = measures;
}

// Returns a copy, so callers can loop over it without holding the book's lock.
std::set<std::string> ModerationBook::staffAccounts() {
    std::lock_guard lock(_mutex);
    return _staff;
}

void ModerationBook::addStaff(const std::string &account) {
    std::lock_guard lock(_mutex);
    _staff.insert(account);
}

// Hands out a copy: changing it does not change the book, and later changes do not show in it.
std::optional<ModerationBook::Case> ModerationBook::findCase(const std::string &caseId) {
    std::lock_guard lock(_mutex);
    for (const Case &c : _cases)
        if (c.id == caseId) return c;
    return std::nullopt;
}

// Returns the serialized bytes, ready to be queued as an echo. The calls below pass -1 as readSeq.
std::string staffQueueEnvelope(std::int64_t readSeq) {
    tolvar::Envelope envelope;
    envelope.set_type("staff_queue");
    envelope.set_read_seq(readSeq);
    return envelope.SerializeAsString();
}

// Carries nothing but its type; the notices themselves come from ListMyNotices.
std::string staffNoticeEnvelope() {
    tolvar::Envelope envelope;
    envelope.set_type("staff_notice");
    return envelope.SerializeAsString();
}

std::string staffReportEnvelope() {
    tolvar::Envelope envelope;
    envelope.set_type("staff_report");
    return envelope.SerializeAsString();
}

// ---- The calls -----------------------------------------------------------------------------------

void DemoBackend::_seedModeration(std::time_t startedAt) {
    using demo_moderation::kDayMs;
    ModerationBook &book = *_sessions->moderation;
    // Seconds to milliseconds. Widening to 64 bits before the multiplication avoids overflow where
    // time_t is narrower. Every seeded time is counted from this start, so the ages stay the same
    // whenever the backend is launched.
    const std::int64_t start = std::int64_t(startedAt) * 1000;
    // The demo account: a warning two days old without an appeal, and a report answered three
    // days ago, whose answer the client announces once.
    const std::string warned = book.addCase({.id = {},
                                             .kind = "message",
                                             .targetId = "m_demo_warned",
                                             .chatId = "g_team",
                                             .category = "abuse",
                                             .snapshot = "",
                                             .note = "",
                                             .accusedId = kDemoUserId,
                                             .count = 1,
                                             .reporters = {"u_oleg"},
                                             .status = "closed",
                                             .action = "warn",
                                             .rule = "Без оскорблений в «Команде»",
                                             .reply = "",
                                             .createdAt = start - 2 * kDayMs,
                                             .updatedAt = start - 2 * kDayMs});
    // The case goes in first because its generated id links the notice to it; appeal() looks up
    // both by that id. The empty appeal leaves the demo account free to file one.
    book.addNotice(kDemoUserId, {.caseId = warned,
                                 .action = "warn",
                                 .rule = "Без оскорблений в «Команде»",
                                 .appeal = "",
                                 .appealReply = "",
                                 .until = 0,
                                 .at = start - 2 * kDayMs});
    // Listing the demo account as reporter is what puts this case into its reports. Closed without
    // an action, it reads "clear". It was opened 73 hours before the start (3 days and 3,600,000
    // ms) and answered 72 hours before it.
    book.addCase({.id = {},
                  .kind = "message",
                  .targetId = "m_spam_old",
                  .chatId = "g_team",
                  .category = "spam",
                  .snapshot = "Заработай за день, пиши в личку",
                  .note = "",
                  .accusedId = "u_spammer",
                  .count = 1,
                  .reporters = {kDemoUserId},
                  .status = "closed",
                  .action = "",
                  .rule = "",
                  .reply = "Нарушений не нашли, спасибо за сигнал",
                  .createdAt = start - 3 * kDayMs - 3'600'000,
                  .updatedAt = start - 3 * kDayMs});
    // The limited account: banned until seven days after the start, with the ban's notice and an
    // older answered warning.
    const std::string ban = book.addCase({.id = {},
                                          .kind = "user",
                                          .targetId = kLimitedUserId,
                                          .chatId = "",
                                          .category = "spam",
                                          .snapshot = "Ян",
                                          .note = "",
                                          .accusedId = kLimitedUserId,
                                          .count = 3,
                                          .reporters = {"u_mira"},
                                          .status = "closed",
                                          .action = "ban",
                                          .rule = "Рассылка рекламы в личные сообщения",
                                          .reply = "",
                                          .createdAt = start - kDayMs,
                                          .updatedAt = start - kDayMs});
    // No chat is given here, and the ten-day-old case was closed a day after it was opened.
    const std::string older = book.addCase({.id = {},
                                            .kind = "message",
                                            .targetId = "m_limited_old",
                                            .chatId = "",
                                            .category = "spam",
                                            .snapshot = "",
                                            .note = "",
                                            .accusedId = kLimitedUserId,
                                            .count = 1,
                                            .reporters = {"u_oleg"},
                                            .status = "closed",
                                            .action = "warn",
                                            .rule = "Без рекламы",
                                            .reply = "",
                                            .createdAt = start - 10 * kDayMs,
                                            .updatedAt = start - 9 * kDayMs});
    // With an appeal already in place, another one on this notice is refused as already filed,
    // while the ban's notice below can still be appealed.
    book.addNotice(kLimitedUserId, {.caseId = older,
                                    .action = "warn",
                                    .rule = "Без рекламы",
                                    .appeal = "Это было объявление для друзей",
                                    .appealReply = "Предупреждение остаётся: ссылки ушли незнакомым людям",
                                    .until = 0,
                                    .at = start - 10 * kDayMs});
    // `until` has to equal the banUntil set below, or the notice and the user record would name
    // different ends. Both are the start plus 604,800,000 ms; as the ban began a day before the
    // start, it spans eight days.
    book.addNotice(kLimitedUserId, {.caseId = ban,
                                    .action = "ban",
                                    .rule = "Рассылка рекламы в личные сообщения",
                                    .appeal = "",
                                    .appealReply = "",
                                    .until = start + 7 * kDayMs,
                                    .at = start - kDayMs});
    // The notice only tells of the ban; this entry is what applyMeasures() writes into the user
    // record. A writeUntil of 0 sets no separate writing limit.
    book.setMeasures(kLimitedUserId, {.banUntil = start + 7 * kDayMs, .writeUntil = 0});
}

// Registers the four calls. Each one resolves the account first and refuses the call when
// accountOf gives an empty one. Where both locks are needed, sessions->mutex is taken before the
// book's own; book methods must therefore never take sessions->mutex, or two calls could block
// each other.
void DemoBackend::_scriptModeration(
    fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf,
    std::function<std::optional<tolvar::Message>(const std::string &, const std::string &)> findMessage) {
    using demo_moderation::FakeCall;
    using demo_moderation::FakeReply;
    // The handlers capture this copy and not `this`.
    const auto sessions = _sessions;
    const std::string auth = "/tolvar.AuthService/";

    backend.on(auth + "FileReport", [accountOf, sessions, findMessage](const FakeCall &call) {
        const std::string owner = accountOf(call);
        if (owner.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::FileReportRequest>();
        // The accused: the reported message's sender in the demo history, the reported person.
        std::string accused;
        {
            // findMessage runs with the session lock held. The block ends before file() is called,
            // so the report itself is filed without it. A message that is not found leaves the
            // accused empty, and the report is still accepted.
            std::lock_guard lock(sessions->mutex);
            if (request.kind() == "message")
                if (const auto message = findMessage(request.chat_id(), request.target_id()))
                    accused = message->sender_id();
        }
        // Other kinds, support requests among them, name no accused.
        if (request.kind() == "user") accused = request.target_id();
        const ModerationBook::Filed filed =
            sessions->moderation->file(owner, request, accused, demo_moderation::nowMs());
        if (filed.error == ModerationBook::FileError::blank)
            return FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "Укажите, на что и почему жалоба");
        // Staff hear only of a new case; a report that joined an open one adds nothing to the
        // queue. The lock guards echoes, which other calls fill too.
        if (!filed.merged) {
            std::lock_guard lock(sessions->mutex);
            for (const std::string &staff : sessions->moderation->staffAccounts())
                sessions->echoes.push_back({staff, "", staffQueueEnvelope(-1)});
        }
        tolvar::FileReportResponse reply;
        // On a merge this is the id of the case that was already open, so several reporters can
        // hold the same one.
        reply.set_case_id(filed.caseId);
        reply.set_merged(filed.merged);
        return FakeReply::of(reply);
    });
    backend.on(auth + "ListMyReports", [accountOf, sessions](const FakeCall &call) {
        const std::string owner = accountOf(call);
        if (owner.empty()) return unauthenticated();
        tolvar::ListMyReportsResponse reply;
        for (const tolvar::MyReportView &view : sessions->moderation->reportsOf(owner)) *reply.add_reports() = view;
        return FakeReply::of(reply);
    });
    backend.on(auth + "ListMyNotices", [accountOf, sessions](const FakeCall &call) {
        const std::string owner = accountOf(call);
        if (owner.empty()) return unauthenticated();
        tolvar::ListMyNoticesResponse reply;
        for (const tolvar::StaffNotice &view : sessions->moderation->noticesOf(owner)) *reply.add_notices() = view;
        return FakeReply::of(reply);
    });
    backend.on(auth + "AppealStaffCase", [accountOf, sessions](const FakeCall &call) {
        const std::string owner = accountOf(call);
        if (owner.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::AppealStaffCaseRequest>();
        tolvar::AppealStaffCaseResponse reply;
        // The book writes the updated notice straight into the reply. On an error the handler
        // returns a failure, and the half-built reply is dropped.
        switch (sessions->moderation->appeal(owner, request.case_id(), request.text(), demo_moderation::nowMs(),
                                             reply.mutable_notice())) {
        case ModerationBook::AppealError::empty:
            return FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "Напишите, с чем не согласны");
        case ModerationBook::AppealError::notFound:
            return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "Дело не найдено");
        case ModerationBook::AppealError::alreadyAppealed:
            return FakeReply::failure(grpc::StatusCode::FAILED_PRECONDITION, "Апелляция уже подана");
        case ModerationBook::AppealError::none: break;
        }
        // Reached only after a successful appeal. The account itself is told along with the staff,
        // as its notice has changed and the case is back in the queue.
        std::lock_guard lock(sessions->mutex);
        sessions->echoes.push_back({owner, "", staffNoticeEnvelope()});
        for (const std::string &staff : sessions->moderation->staffAccounts())
            sessions->echoes.push_back({staff, "", staffQueueEnvelope(-1)});
        return FakeReply::of(reply);
    });
}

}  // namespace local_backend
