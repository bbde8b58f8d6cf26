#pragma once
// Conversion of the auth service's moderation messages into the moderation records. Pure; absent
// parts read as their defaults. Used by the staff calls of the auth service and their tests.

#include "models/moderation.h"

namespace tolvar {
class AdminUser;
class MyReportView;
class StaffActionEntry;
class StaffCaseView;
class StaffContextLine;
class StaffDossierResponse;
class StaffGrantEntry;
class StaffNotice;
class StaffPerson;
}  // namespace tolvar

namespace staffwire {

DeskParty party(const tolvar::StaffPerson &person);
/// The fields of a case that the desk shows; resolution, reply, times of the case, the measure's
/// end and the appeal's answer are not carried.
DeskCase deskCase(const tolvar::StaffCaseView &view);
StaffGrantView grant(const tolvar::StaffGrantEntry &entry);
StaffActView act(const tolvar::StaffActionEntry &entry);
StaffDossierView dossier(const tolvar::StaffDossierResponse &response);
StaffContextLineView contextLine(const tolvar::StaffContextLine &line);
MyReport myReport(const tolvar::MyReportView &view);
/// The notice without its time.
StaffNoticeView notice(const tolvar::StaffNotice &notice);
AdminUser adminUser(const tolvar::AdminUser &user);

}  // namespace staffwire
