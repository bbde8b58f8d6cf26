/*
 * Builds the phone's guild member screen: a header row with a back button and a title, and the
 * member list below it. The constructor creates the three parts and registers a theme callback
 * that restyles the chevron and the title; resizeEvent then places them by hand, without a layout.
 * Going back only tells the guild state to close the sheet; nothing here hides or deletes the
 * widget.
 */
#include "features/mobile/mobile_member_sheet.h"

#include "app/view_table.h"
#include "features/mobile/mobile_kit.h"
#include "features/mobile/mobile_shell_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QLabel>
#include <QPainter>

namespace mobile_member_sheet {

// The stroke runs from (15,18) to (9,12) to (15,6), an arrowhead pointing left.
constexpr const char *kChevron = "M15 18l-6-6 6-6";
constexpr double kChevronStroke = 2;

}  // namespace mobile_member_sheet

MobileMemberSheet::MobileMemberSheet(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("GuildMemberSheet"));
    auto *chevron = new SvgIcon({.path = QString::fromLatin1(mobile_member_sheet::kChevron),
                                 .size = mobileshell::kSheetChevron,
                                 .color = state.tokens()->dim,
                                 .strokeWidth = mobile_member_sheet::kChevronStroke});
    const int box = mobileshell::kSheetChevron + 2 * mobileshell::kSheetChevronPad;
    // The tap handler holds a guarded pointer, so a tap after the state is destroyed does nothing.
    QPointer<AppState> guard(&state);
    auto *back = new TapFill(chevron,
                             {.onTap =
                                  [guard] {
                                      if (guard) guard->guilds().closeMembersSheet();
                                  },
                              .fill = MobileTokens(*state.tokens()).mHover,
                              .radius = 12,
                              .width = box,
                              .height = box},
                             this);
    back->setObjectName(QStringLiteral("MemberSheetBack"));
    // The button shows only an icon, so this name is what a screen reader can announce.
    back->setAccessibleName(l10n::tr("Назад"));
    _back = back;
    _title = new QLabel(this);
    _title->setTextFormat(Qt::PlainText);
    _list = views::make("GuildMemberList", state, this);
    // The title gets its text, font and colour only in this callback and is blank until it first
    // runs. The label must be created earlier, because the callback writes to it.
    watchTokens(this, state, [this, chevron](const ThemeTokens &t) {
        chevron->setArgs({.path = QString::fromLatin1(mobile_member_sheet::kChevron),
                          .size = mobileshell::kSheetChevron,
                          .color = t.dim,
                          .strokeWidth = mobile_member_sheet::kChevronStroke});
        _title->setText(l10n::tr("Участники"));
        _title->setFont(mtsH(t.text, mobileshell::kSheetTitleWeight, mobileshell::kSheetTitleSize).font());
        QPalette palette = _title->palette();
        palette.setColor(QPalette::WindowText, t.text);
        _title->setPalette(palette);
    });
}

void MobileMemberSheet::resizeEvent(QResizeEvent *) {
    const int top = qRound(mobileTopInset(this));
    // The button's fixed width sets the header's height and the title's left edge. With a box of
    // 40 and no inset, a 390 × 800 sheet gives the title 350 × 40 and the list 760 below it.
    const int box = _back->width();
    _back->setGeometry(0, top, box, box);
    _title->setGeometry(box, top, std::max(0, width() - box), box);
    // The floor at 0 keeps the height from going negative when the sheet is shorter than its
    // header.
    _list->setGeometry(0, top + box, width(), std::max(0, height() - top - box));
}

// The colour is read from the state at each paint, so a repaint is enough to show a new theme.
void MobileMemberSheet::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), _state.tokens()->panelStrong); }
