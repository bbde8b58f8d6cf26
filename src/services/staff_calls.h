#pragma once
// The auth service's moderation calls with model values in and out: the staff desk, the user's
// own reports and notices, complaints, support requests and appeals. Each function starts its
// call at once on the given client and converts the reply; an RPC failure reaches the caller as
// RpcError. UI thread only.

#include "models/moderation.h"
#include "services/rpc_clients.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// One complaint or support request as "FileReport" sends it.
struct ReportFiling {
    QString kind{};
    QString targetId{};
    std::optional<QString> chatId{};  // sent only when given
    QString category{};
    QString snapshot{};
    QString note{};
    QStringList media{};  // attachment addresses
};

namespace staffcalls {

QCoro::Task<QList<DeskCase>> listStaffCases(AuthServiceClient &client, int limit);
QCoro::Task<> claimStaffCase(AuthServiceClient &client, const QString &caseId);
QCoro::Task<> closeStaffCase(AuthServiceClient &client, const QString &caseId, const QString &reply);
QCoro::Task<> applyStaffAction(AuthServiceClient &client, const QString &caseId, const QString &action,
                               qint64 durationMs, const QString &rule);
QCoro::Task<QList<DeskCase>> listStaffAppeals(AuthServiceClient &client, int limit);
QCoro::Task<> replyStaffAppeal(AuthServiceClient &client, const QString &caseId, const QString &reply, bool lift);
QCoro::Task<QList<StaffActView>> listStaffActions(AuthServiceClient &client, int limit);
QCoro::Task<StaffDossierView> staffUserDossier(AuthServiceClient &client, const QString &userId);
QCoro::Task<> setStaffVerified(AuthServiceClient &client, const QString &userId, bool verified);
QCoro::Task<QList<StaffContextLineView>> staffCaseContext(AuthServiceClient &client, const QString &caseId);
QCoro::Task<QList<AdminUser>> listUsers(AuthServiceClient &client, const QString &query);
QCoro::Task<QList<StaffGrantView>> listStaffGrants(AuthServiceClient &client, int limit);
/// The user as the service now has them.
QCoro::Task<AdminUser> setStaffMask(AuthServiceClient &client, const QString &userId, qint64 mask);

QCoro::Task<QList<MyReport>> listMyReports(AuthServiceClient &client);
QCoro::Task<QList<StaffNoticeView>> listMyNotices(AuthServiceClient &client);
/// Whether the complaint joined a case that was already open.
QCoro::Task<bool> fileReport(AuthServiceClient &client, const ReportFiling &filing);
QCoro::Task<> appealStaffCase(AuthServiceClient &client, const QString &caseId, const QString &text);

}  // namespace staffcalls
