/*
 * Turns model values into auth service requests and the replies back into model values. A function
 * in staffcalls fills a request, hands it to the client's unary call and wraps the resulting task
 * in one of the adapters above it, which awaits the reply and converts it through staffwire. Calls
 * whose reply holds nothing of interest go through asVoid instead. No state is kept here between
 * calls, and nothing is caught, so a failed call skips the conversion and its exception passes to
 * whoever awaits the returned task.
 */
#include "services/staff_calls.h"

#include "services/rpc_bridge.h"
#include "services/staff_wire.h"

#include "auth.grpc.pb.h"

#include <utility>

namespace {

using AuthAsync = tolvar::AuthService::StubInterface::async_interface;

// Protobuf string fields hold UTF-8, which is what toStdString produces.
std::string wire(const QString &value) { return value.toStdString(); }

// Record comes first because callers name it, while the other two types are deduced. The
// converters are passed by bare name, so giving one of them an overload would make Convert
// ambiguous and break the build.
template <typename Record, typename Repeated, typename Convert>
QList<Record> listOf(const Repeated &items, Convert convert) {
    QList<Record> out;
    // One allocation is enough, since each item yields exactly one record; order is kept and an
    // empty field gives an empty list.
    out.reserve(items.size());
    for (const auto &item : items) out.append(convert(item));
    return out;
}

// The conversions run after the call's reply arrived; they take the call's task by value.
template <typename Reply>
QCoro::Task<QList<DeskCase>> asCases(QCoro::Task<Reply> call) {
    // The reply stays in a named local because cases() refers into it and must remain valid for
    // the whole loop. Being a template, this serves both the case list and the appeal list; a
    // reply type only needs a cases() field that deskCase can read.
    const Reply reply = co_await std::move(call);
    co_return listOf<DeskCase>(reply.cases(), staffwire::deskCase);
}

QCoro::Task<QList<StaffActView>> asActs(QCoro::Task<tolvar::ListStaffActionsResponse> call) {
    const auto reply = co_await std::move(call);
    co_return listOf<StaffActView>(reply.actions(), staffwire::act);
}

QCoro::Task<StaffDossierView> asDossier(QCoro::Task<tolvar::StaffDossierResponse> call) {
    // The temporary reply lives until the end of the full expression, so the converter can read it
    // by reference; the result holds its own values.
    co_return staffwire::dossier(co_await std::move(call));
}

QCoro::Task<QList<StaffContextLineView>> asContext(QCoro::Task<tolvar::StaffContextResponse> call) {
    const auto reply = co_await std::move(call);
    co_return listOf<StaffContextLineView>(reply.lines(), staffwire::contextLine);
}

QCoro::Task<QList<AdminUser>> asUsers(QCoro::Task<tolvar::UsersResponse> call) {
    const auto reply = co_await std::move(call);
    co_return listOf<AdminUser>(reply.users(), staffwire::adminUser);
}

QCoro::Task<QList<StaffGrantView>> asGrants(QCoro::Task<tolvar::ListStaffGrantsResponse> call) {
    const auto reply = co_await std::move(call);
    co_return listOf<StaffGrantView>(reply.grants(), staffwire::grant);
}

QCoro::Task<AdminUser> asMaskedUser(QCoro::Task<tolvar::SetStaffMaskResponse> call) {
    // The user() reference points into the temporary reply, which outlasts the conversion but not
    // this statement, so don't keep that reference in a local.
    co_return staffwire::adminUser((co_await std::move(call)).user());
}

QCoro::Task<QList<MyReport>> asReports(QCoro::Task<tolvar::ListMyReportsResponse> call) {
    const auto reply = co_await std::move(call);
    co_return listOf<MyReport>(reply.reports(), staffwire::myReport);
}

QCoro::Task<QList<StaffNoticeView>> asNotices(QCoro::Task<tolvar::ListMyNoticesResponse> call) {
    const auto reply = co_await std::move(call);
    co_return listOf<StaffNoticeView>(reply.notices(), staffwire::notice);
}

QCoro::Task<bool> asMerged(QCoro::Task<tolvar::FileReportResponse> call) {
    co_return (co_await std::move(call)).merged();
}

}  // namespace

namespace staffcalls {

// This function and the ones below are plain functions, not coroutines: the reference arguments
// are read into the request before the return, so the caller's strings needn't outlive the call.
// Making one a coroutine that reads them after a suspension would lose that.
QCoro::Task<QList<DeskCase>> listStaffCases(AuthServiceClient &client, int limit) {
    tolvar::ListStaffCasesRequest request;
    request.set_limit(limit);
    // The stub method and its name are passed separately and nothing here ties them together, so
    // change both when copying a call.
    return asCases(client.unary(&AuthAsync::ListStaffCases, "ListStaffCases", std::move(request)));
}

QCoro::Task<> claimStaffCase(AuthServiceClient &client, const QString &caseId) {
    tolvar::ClaimStaffCaseRequest request;
    request.set_case_id(wire(caseId));
    return asVoid(client.unary(&AuthAsync::ClaimStaffCase, "ClaimStaffCase", std::move(request)));
}

QCoro::Task<> closeStaffCase(AuthServiceClient &client, const QString &caseId, const QString &reply) {
    tolvar::CloseStaffCaseRequest request;
    request.set_case_id(wire(caseId));
    request.set_reply(wire(reply));
    return asVoid(client.unary(&AuthAsync::CloseStaffCase, "CloseStaffCase", std::move(request)));
}

// All four values are sent for each action, with no check here that a duration or rule suits it;
// the duration goes out in milliseconds as given.
QCoro::Task<> applyStaffAction(AuthServiceClient &client, const QString &caseId, const QString &action,
                               qint64 durationMs, const QString &rule) {
    tolvar::ApplyStaffActionRequest request;
    request.set_case_id(wire(caseId));
    request.set_action(wire(action));
    request.set_duration_ms(durationMs);
    request.set_rule(wire(rule));
    return asVoid(client.unary(&AuthAsync::ApplyStaffAction, "ApplyStaffAction", std::move(request)));
}

QCoro::Task<QList<DeskCase>> listStaffAppeals(AuthServiceClient &client, int limit) {
    tolvar::ListStaffAppealsRequest request;
    request.set_limit(limit);
    // Appeals arrive as the same case records as the desk's list, so they share its adapter.
    return asCases(client.unary(&AuthAsync::ListStaffAppeals, "ListStaffAppeals", std::move(request)));
}

QCoro::Task<> replyStaffAppeal(AuthServiceClient &client, const QString &caseId, const QString &reply, bool lift) {
    tolvar::ReplyStaffAppealRequest request;
    request.set_case_id(wire(caseId));
    request.set_reply(wire(reply));
    // The flag travels with the text in one request, so the answer and the decision can't be sent
    // separately.
    request.set_lift(lift);
    return asVoid(client.unary(&AuthAsync::ReplyStaffAppeal, "ReplyStaffAppeal", std::move(request)));
}

QCoro::Task<QList<StaffActView>> listStaffActions(AuthServiceClient &client, int limit) {
    tolvar::ListStaffActionsRequest request;
    request.set_limit(limit);
    return asActs(client.unary(&AuthAsync::ListStaffActions, "ListStaffActions", std::move(request)));
}

QCoro::Task<StaffDossierView> staffUserDossier(AuthServiceClient &client, const QString &userId) {
    tolvar::StaffDossierRequest request;
    request.set_user_id(wire(userId));
    return asDossier(client.unary(&AuthAsync::StaffUserDossier, "StaffUserDossier", std::move(request)));
}

QCoro::Task<> setStaffVerified(AuthServiceClient &client, const QString &userId, bool verified) {
    tolvar::SetStaffVerifiedRequest request;
    request.set_user_id(wire(userId));
    // One call covers both directions: false is sent as the new state just as true is.
    request.set_verified(verified);
    return asVoid(client.unary(&AuthAsync::SetStaffVerified, "SetStaffVerified", std::move(request)));
}

QCoro::Task<QList<StaffContextLineView>> staffCaseContext(AuthServiceClient &client, const QString &caseId) {
    tolvar::StaffContextRequest request;
    request.set_case_id(wire(caseId));
    return asContext(client.unary(&AuthAsync::StaffCaseContext, "StaffCaseContext", std::move(request)));
}

QCoro::Task<QList<AdminUser>> listUsers(AuthServiceClient &client, const QString &query) {
    tolvar::ListUsersRequest request;
    request.set_query(wire(query));
    return asUsers(client.unary(&AuthAsync::ListUsers, "ListUsers", std::move(request)));
}

QCoro::Task<QList<StaffGrantView>> listStaffGrants(AuthServiceClient &client, int limit) {
    tolvar::ListStaffGrantsRequest request;
    request.set_limit(limit);
    return asGrants(client.unary(&AuthAsync::ListStaffGrants, "ListStaffGrants", std::move(request)));
}

// The mask is sent as a whole number, not as a change to single bits, so a caller altering one bit
// must supply the others too.
QCoro::Task<AdminUser> setStaffMask(AuthServiceClient &client, const QString &userId, qint64 mask) {
    tolvar::SetStaffMaskRequest request;
    request.set_user_id(wire(userId));
    request.set_mask(mask);
    return asMaskedUser(client.unary(&AuthAsync::SetStaffMask, "SetStaffMask", std::move(request)));
}

QCoro::Task<QList<MyReport>> listMyReports(AuthServiceClient &client) {
    // The request has no fields to fill, so a default one is sent.
    return asReports(client.unary(&AuthAsync::ListMyReports, "ListMyReports", tolvar::ListMyReportsRequest()));
}

QCoro::Task<QList<StaffNoticeView>> listMyNotices(AuthServiceClient &client) {
    return asNotices(client.unary(&AuthAsync::ListMyNotices, "ListMyNotices", tolvar::ListMyNoticesRequest()));
}

QCoro::Task<bool> fileReport(AuthServiceClient &client, const ReportFiling &filing) {
    tolvar::FileReportRequest request;
    request.set_kind(wire(filing.kind));
    request.set_target_id(wire(filing.targetId));
    // Without a chat the field stays untouched; a chat given as an empty string is still set.
    if (filing.chatId) request.set_chat_id(wire(*filing.chatId));
    request.set_category(wire(filing.category));
    request.set_snapshot(wire(filing.snapshot));
    request.set_note(wire(filing.note));
    // Addresses are appended in list order, and an empty list adds none.
    for (const QString &address : filing.media) request.add_media(wire(address));
    return asMerged(client.unary(&AuthAsync::FileReport, "FileReport", std::move(request)));
}

QCoro::Task<> appealStaffCase(AuthServiceClient &client, const QString &caseId, const QString &text) {
    tolvar::AppealStaffCaseRequest request;
    request.set_case_id(wire(caseId));
    request.set_text(wire(text));
    return asVoid(client.unary(&AuthAsync::AppealStaffCase, "AppealStaffCase", std::move(request)));
}

}  // namespace staffcalls
