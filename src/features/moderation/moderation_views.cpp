/*
 * Builds the moderation screens behind factory functions that return a plain QWidget pointer, so a
 * caller can create one without including the screen's class. Each call makes a new widget and
 * hands it `parent`; called with null, the caller has to see to its deletion.
 */
#include "features/moderation/account_limited_screen.h"
#include "features/moderation/moderation.h"
#include "features/moderation/my_reports_screen.h"
#include "features/moderation/report_sheet.h"
#include "features/moderation/staff_admin_screen.h"
#include "features/moderation/staff_notices_screen.h"

namespace moderation {

QWidget *makeReportSheet(AppState &state, QWidget *parent) { return new ReportSheet(state, parent); }
QWidget *makeStaffNoticesScreen(AppState &state, QWidget *parent) { return new StaffNoticesScreen(state, parent); }
QWidget *makeAccountLimitedScreen(AppState &state, QWidget *parent) { return new AccountLimitedScreen(state, parent); }
QWidget *makeMyReportsScreen(AppState &state, QWidget *parent) { return new MyReportsScreen(state, parent); }
QWidget *makeStaffAdminScreen(AppState &state, QWidget *parent) { return new StaffAdminScreen(state, parent); }

}  // namespace moderation
