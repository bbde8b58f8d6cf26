// Gallery views of the moderation screens every user sees: the staff kit's plates, the report
// sheet for a message and a chat, the notices, the limited-account screen and the user's
// reports, each also empty where it can be, and the empty administration overlay; wide
// (1280 x 800) and compact (600 x 900), in both themes.

#include "gallery.h"

#include "src/features/moderation/account_limited_screen.h"
#include "src/features/moderation/my_reports_screen.h"
#include "src/features/moderation/report_sheet.h"
#include "src/features/moderation/staff_admin_screen.h"
#include "src/features/moderation/staff_kit.h"
#include "src/features/moderation/staff_notices_screen.h"
#include "src/models/moderation_vocabulary.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/util/text_style.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace moderation_views {

// A host that owns a window state in the given theme and fills itself with one screen.
class Host : public QWidget {
public:
    // The state is a child of the host and lives as long as it does. Motion is reduced and the
    // theme set here, before any screen exists, so a screen built on this state finds both in
    // place from its constructor on. The zero margins let the one screen cover the whole host.
    explicit Host(AppTheme theme) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
    }
    // Adding the screen to the layout also makes the host its parent, so the host deletes it. It
    // relies on the column made in the constructor.
    void fill(QWidget *screen) { layout()->addWidget(screen); }
    AppState *state;

protected:
    // The colour is looked up on each paint from the host's own tokens, so it follows the theme
    // given to the constructor.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
};

// Counts from the current moment, so the samples keep their meaning whenever the gallery runs: 7
// is a week ahead, -3 lies three days back, 0 is now. The result is in milliseconds since the
// epoch.
qint64 daysFromNow(int days) { return QDateTime::currentDateTime().addDays(days).toMSecsSinceEpoch(); }

// Three stages of an appeal: the ban has none and ends in a week, the warning has an appeal
// without a reply and 0 for its end, and the restriction ended three days ago with both the appeal
// and its reply filled in.
QList<StaffNoticeView> sampleNotices() {
    return {
        {.caseId = "c1",
         .action = "ban",
         .until = daysFromNow(7),
         .rule = "Рассылка рекламы в личные сообщения",
         .appeal = "",
         .appealReply = ""},
        {.caseId = "c2",
         .action = "warn",
         .until = 0,
         .rule = "Без оскорблений в «Команде»",
         .appeal = "Я только цитировал",
         .appealReply = ""},
        {.caseId = "c3",
         .action = "restrict",
         .until = daysFromNow(-3),
         .rule = "Флуд",
         .appeal = "Больше не буду",
         .appealReply = "Ограничение снято, спасибо за понимание"},
    };
}

// The values are positional, so they must keep the order of MyReport's fields; two swapped strings
// would still compile. The list runs from today back to five days ago and mixes the states open,
// action and clear, with and without a reply.
QList<MyReport> sampleReports() {
    return {
        {"r1", "message", "spam", "open", "", daysFromNow(0)},
        {"r2", "user", "impersonation", "action", "", daysFromNow(-1)},
        {"r3", "chat", "illegal", "open", "Передали старшему модератору", daysFromNow(-2)},
        {"r4", "message", "abuse", "clear", "Нарушений не нашли, спасибо за сигнал", daysFromNow(-3)},
        {"r5", "support", "bug", "clear", "Исправили в версии 0.25", daysFromNow(-5)},
    };
}

QWidget *plates(AppTheme theme) {
    auto *host = new Host(theme);
    const ThemeTokens &t = *host->state->tokens();
    // The grid sits on a page of its own because the host already has its column layout, and a
    // widget can hold only one.
    auto *page = new QWidget(host);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(14);
    // Puts a plate and its label side by side into one grid cell. It captures by reference, which
    // is fine only because it is called before this function returns.
    const auto cell = [&](int row, int column, const StaffPlate &plate, double size, const QString &label) {
        auto *box = new QWidget(page);
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(staffPlateView(plate, size, box));
        auto *text = new QLabel(label, box);
        text->setTextFormat(Qt::PlainText);
        text->setFont(ts(t.text, {.size = 13}).font());
        // palette() gives a reference to the label's current palette, so a copy is changed and set
        // back for the colour to take effect.
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, t.text);
        text->setPalette(palette);
        line->addWidget(text, 1);
        grid->addWidget(box, row, column);
    };
    grid->addWidget(staffCaption(t, "Действия"), 0, 0);
    // Row 0 holds the caption, so the plates start at 1; the eleven codes fill rows 1 to 11.
    int row = 1;
    for (const char *code : {"ban", "restrict", "warn", "hide", "unlist", "close_chat", "delete_chat", "dismiss",
                             "lift", "appeal_reply", "xyz"})
        cell(row++, 0, staffActionPlate(code), 34, code);
    grid->addWidget(staffCaption(t, "Дела"), 0, 1);
    // The second column counts from 1 again under its own caption: six kinds in rows 1 to 6, then
    // the three extra plates in rows 7 to 9.
    row = 1;
    for (const char *kind : {"message", "user", "chat", "story", "support", "xyz"})
        cell(row++, 1, staffKindPlate(kind), 40, kind);
    cell(row++, 1, staffKindPlate("message", true), 40, "appeal");
    cell(row++, 1, staffCasePlate("message", "illegal"), 44, "illegal");
    cell(row++, 1, staffCasePlate("user", "bug"), 44, "bug");
    // After the last plate row is 10, so the stretch goes to row 14, below both columns (the first
    // ends at row 11). That empty row takes the spare height and the plates stay packed at the
    // top. A longer first column would need a larger offset.
    grid->setRowStretch(row + 4, 1);
    host->fill(page);
    return host;
}

// The draft is stored in the state before the sheet is built, since the sheet is handed only the
// state and the parent. A message draft has its own target inside the chat and a snapshot of the
// text; a chat draft names the same id as target and chat and has no snapshot.
QWidget *reportSheet(AppTheme theme, bool message) {
    auto *host = new Host(theme);
    if (message)
        host->state->screens.reportDraft = ReportDraft{.kind = "message",
                                                       .targetId = "m1",
                                                       .chatId = "g_team",
                                                       .snapshot =
                                                           "Кто не скинет отчёт до вечера — тот лентяй и позор "
                                                           "команды, так и знайте.",
                                                       .title = "Олег"};
    else
        host->state->screens.reportDraft =
            ReportDraft{.kind = "chat", .targetId = "g_team", .chatId = "g_team", .snapshot = "", .title = "Чат"};
    host->fill(new ReportSheet(*host->state, host));
    return host;
}

// With `empty` set, the list is left as a new AppState has it.
QWidget *notices(AppTheme theme, bool empty) {
    auto *host = new Host(theme);
    if (!empty) host->state->auth().myNotices = sampleNotices();
    host->fill(new StaffNoticesScreen(*host->state, host));
    return host;
}

// Uses the same three notices as the notices view, so a change to sampleNotices() shows in both.
QWidget *limited(AppTheme theme, bool empty) {
    auto *host = new Host(theme);
    if (!empty) host->state->auth().myNotices = sampleNotices();
    host->fill(new AccountLimitedScreen(*host->state, host));
    return host;
}

QWidget *reports(AppTheme theme, bool empty) {
    auto *host = new Host(theme);
    if (!empty) host->state->auth().myReports = sampleReports();
    host->fill(new MyReportsScreen(*host->state, host));
    return host;
}

QWidget *adminEmpty(AppTheme theme) {
    auto *host = new Host(theme);
    host->state->screens.staffAdminUrl = QString();
    host->fill(new StaffAdminScreen(*host->state, host));
    return host;
}

// Every view wide and compact, dark and with its "_light" twin.
struct Registrations {
    // Ten views in two themes give 20 wide entries, and all but the plates add a compact one, 18
    // more, so 38 in all.
    Registrations() {
        const std::pair<const char *, std::function<QWidget *(AppTheme)>> views[] = {
            {"staff_kit_plates", [](AppTheme t) { return plates(t); }},
            {"report_sheet_message", [](AppTheme t) { return reportSheet(t, true); }},
            {"report_sheet_chat", [](AppTheme t) { return reportSheet(t, false); }},
            {"staff_notices", [](AppTheme t) { return notices(t, false); }},
            {"staff_notices_empty", [](AppTheme t) { return notices(t, true); }},
            {"account_limited", [](AppTheme t) { return limited(t, false); }},
            {"account_limited_empty", [](AppTheme t) { return limited(t, true); }},
            {"my_reports", [](AppTheme t) { return reports(t, false); }},
            {"my_reports_empty", [](AppTheme t) { return reports(t, true); }},
            {"staff_admin_empty", [](AppTheme t) { return adminEmpty(t); }},
        };
        for (const auto &[name, make] : views) {
            for (const AppTheme theme : {AppTheme::dark, AppTheme::light}) {
                const QString base = QString::fromLatin1(name) + (theme == AppTheme::light ? "_light" : "");
                // The table is local to this constructor, so each entry captures its own copy of
                // the function, which still works once the table is gone.
                const auto build = make;
                Gallery::add({base, {1280, 800}, [build, theme] { return build(theme); }});
                // Compared as text, not as pointers, so the name here must match the one in the
                // table. In compact names the theme comes last, as in "my_reports_compact_light".
                if (QLatin1String(name) != QLatin1String("staff_kit_plates"))
                    Gallery::add({QString::fromLatin1(name) + "_compact" + (theme == AppTheme::light ? "_light" : ""),
                                  {600, 900},
                                  [build, theme] { return build(theme); }});
            }
        }
    }
};

// Constructing this object during static initialisation is what registers the views. Only
// functions are handed over, because no QWidget may be created before the QApplication exists.
const Registrations kModerationViews;

}  // namespace moderation_views
