// Support messages of the demo: a report of the kind "support" is kept per account and listed
// back by ListMyReports, so that a sent form shows as an open request.

#include "demo_backend.h"

#include "auth.pb.h"

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

namespace local_backend {

using fakes::FakeCall;
using fakes::FakeReply;

// Both handlers share one Book through a shared_ptr they capture, so it outlives this call and is
// kept in memory only. FileReport stores a report of whatever kind was sent, already in the
// serialized form that ListMyReports parses back into its reply.
void DemoBackend::_scriptSupport(fakes::FakeBackend &backend, std::function<std::string(const FakeCall &)> accountOf) {
    struct Book {
        std::mutex mutex;
        std::map<std::string, std::vector<std::string>> reports;  // user id -> wire bytes of MyReportView
        // One counter serves all accounts, so case ids do not repeat between them: if one account
        // files "case_1", the next report from any account is "case_2".
        int next = 1;
    };
    const auto book = std::make_shared<Book>();
    const std::string auth = "/tolvar.AuthService/";
    backend.on(auth + "FileReport", [accountOf, book](const FakeCall &call) {
        const std::string owner = accountOf(call);
        if (owner.empty()) return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
        const auto request = call.requestAs<tolvar::FileReportRequest>();
        std::lock_guard lock(book->mutex);
        tolvar::MyReportView report;
        report.set_case_id("case_" + std::to_string(book->next++));
        report.set_kind(request.kind());
        report.set_category(request.category());
        report.set_status("open");
        // Milliseconds since the epoch, not seconds.
        report.set_created_at(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
        book->reports[owner].push_back(report.SerializeAsString());
        tolvar::FileReportResponse reply;
        reply.set_case_id(report.case_id());
        return FakeReply::of(reply);
    });
    backend.on(auth + "ListMyReports", [accountOf, book](const FakeCall &call) {
        const std::string owner = accountOf(call);
        if (owner.empty()) return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
        std::lock_guard lock(book->mutex);
        tolvar::ListMyReportsResponse reply;
        // Reports come back in the order they were filed. An account without reports gets an empty
        // list, and the lookup leaves an empty entry for it in the map.
        for (const std::string &bytes : book->reports[owner]) reply.add_reports()->ParseFromString(bytes);
        return FakeReply::of(reply);
    });
}

}  // namespace local_backend
