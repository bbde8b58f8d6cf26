#pragma once
// The moderation screens every user sees, as the root's layers make them: the report sheet, the
// notices, the limited-account screen and the user's reports, and the staff administration
// overlay. Each follows the window's AppState.

class AppState;
class QWidget;

namespace moderation {

QWidget *makeReportSheet(AppState &state, QWidget *parent);
QWidget *makeStaffNoticesScreen(AppState &state, QWidget *parent);
QWidget *makeAccountLimitedScreen(AppState &state, QWidget *parent);
QWidget *makeMyReportsScreen(AppState &state, QWidget *parent);
QWidget *makeStaffAdminScreen(AppState &state, QWidget *parent);

}  // namespace moderation
