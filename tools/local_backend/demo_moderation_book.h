#pragma once
// The local backend's moderation book: the cases that reports and support requests open, the
// notices each account gets and the live measures on each account (ban and write limit). The
// user's reports, notices and appeals are served from it, the staff desk's calls work on it, and
// the sign-in replies carry its measures. Memory only: a restart starts afresh. Thread-safe.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tolvar {
class AuthUser;
class FileReportRequest;
class MyReportView;
class StaffNotice;
}  // namespace tolvar

namespace local_backend {

class ModerationBook {
public:
    struct Case {
        std::string id, kind, targetId, chatId, category, snapshot, note, accusedId;
        int count = 1;
        std::vector<std::string> reporters;  // user ids, first filer first
        std::string status = "open";         // "open", "claimed", "appeal" or "closed"
        std::string action;                  // the measure applied; "" for none
        std::string rule;
        std::string reply;  // the close answer to the reporters
        std::int64_t createdAt = 0, updatedAt = 0;
    };
    struct Notice {
        std::string caseId, action, rule, appeal, appealReply;
        std::int64_t until = 0, at = 0;
    };
    struct Measures {
        std::int64_t banUntil = 0, writeUntil = 0;
    };
    enum class FileError { none, blank };
    struct Filed {
        FileError error = FileError::none;
        std::string caseId;
        bool merged = false;
    };
    enum class AppealError { none, empty, notFound, alreadyAppealed };

    /// Files a report of `reporter` at `nowMs`: a blank kind, target or category is refused; an
    /// open case (open, claimed or in appeal) of the same kind and target takes it (count + 1,
    /// the reporter added once); else a new case with `accusedId`.
    Filed file(const std::string &reporter, const tolvar::FileReportRequest &request, const std::string &accusedId,
               std::int64_t nowMs);
    /// The reports `account` filed, newest first.
    std::vector<tolvar::MyReportView> reportsOf(const std::string &account);
    /// The notices of `account`, newest first.
    std::vector<tolvar::StaffNotice> noticesOf(const std::string &account);
    /// Stores `text` as the appeal of `account`'s notice of `caseId` and puts the case in appeal;
    /// refused for an empty text, another's notice, an unknown case or a notice already appealed. `notice` gets
    /// the notice as it is now.
    AppealError appeal(const std::string &account, const std::string &caseId, const std::string &text,
                       std::int64_t nowMs, tolvar::StaffNotice *notice);
    /// Lays the account's live measures over `user` (ban_until, write_until).
    void applyMeasures(const std::string &account, tolvar::AuthUser &user);

    // Setting up the demo and the staff desk's calls.
    /// Adds a closed or open case as it stands; returns its id.
    std::string addCase(Case c);
    void addNotice(const std::string &account, Notice notice);
    void setMeasures(const std::string &account, Measures measures);
    /// The accounts whose sessions hear the staff queue (the staff desk's members).
    std::set<std::string> staffAccounts();
    void addStaff(const std::string &account);
    std::optional<Case> findCase(const std::string &caseId);

private:
    static bool _isOpen(const Case &c);
    static std::string _reportStatus(const Case &c);

    std::mutex _mutex;
    std::vector<Case> _cases;                                  // filing order
    std::map<std::string, std::vector<Notice>> _notices;       // account -> notices, oldest first
    std::map<std::string, Measures> _measures;                 // account -> live measures
    std::map<std::string, std::vector<std::string>> _filedBy;  // reporter -> case ids, oldest first
    std::set<std::string> _staff;
    int _next = 1;
};

/// The live envelopes the book's changes send: the staff queue's signal (`readSeq` −1 for a new
/// case, else the time the queue changes by itself), a new notice or appeal answer for the
/// person, and an answered report for the reporter. Wire bytes of tolvar.Envelope.
std::string staffQueueEnvelope(std::int64_t readSeq);
std::string staffNoticeEnvelope();
std::string staffReportEnvelope();

}  // namespace local_backend
