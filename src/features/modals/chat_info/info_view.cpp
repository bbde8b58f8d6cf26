// The info page of the chat info modal: the chat's card (photo, name, counts, public link,
// description), the rows that lead to the other pages behind their gates, and the leave row.

#include "app/window_media.h"
#include "features/modals/chat_admin/chat_admin_tokens.h"
#include "features/modals/chat_admin/round_btn.h"
#include "features/modals/chat_info/chat_info_metrics.h"
#include "features/modals/chat_info/chat_info_pages.h"
#include "features/modals/chat_info/chat_info_standins.h"
#include "features/modals/chat_info/chat_info_tokens.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/guild_state.h"
#include "theme/watch_tokens.h"
#include "util/tolvar_links.h"
#include "widgets/grad_avatar.h"
#include "widgets/kit_rows.h"
#include "widgets/name_cluster.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace chatinfo {

namespace {

// A press-and-release on the widget calls `onTap`; without one the widget ignores the pointer.
class Tappable : public QWidget {
public:
    Tappable(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _onTap(std::move(onTap)) {
        // An empty callback leaves the usual cursor, so an avatar without a photo does not look
        // clickable.
        if (_onTap) setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        // Only a left press over a widget with a callback arms the tap. The event is accepted in
        // every case, so neither a right press nor a press without a callback travels on to the
        // parent.
        _pressed = _onTap && event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The release must fall inside the widget, so dragging off before letting go cancels the
        // tap.
        const bool tap = _pressed && rect().contains(event->position().toPoint());
        _pressed = false;
        event->accept();
        // The callback runs last, after the pressed flag is cleared, because it may change the
        // page this widget belongs to; no member is read once it returns.
        if (tap) _onTap();
    }

private:
    std::function<void()> _onTap;
    bool _pressed = false;
};

class AvatarBox : public Tappable {
public:
    AvatarBox(GradAvatarArgs args, std::function<void()> onTap, QWidget *parent)
        : Tappable(std::move(onTap), parent) {
        setObjectName(u"chatPhoto"_s);
        auto *avatar = new GradAvatar(std::move(args), this);
        // Without this the avatar, which covers the whole box, would be the one to receive the
        // press and the box would see no tap.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar->setGeometry(0, 0, int(kAvatarSize), int(kAvatarSize));
        setFixedSize(int(kAvatarSize), int(kAvatarSize));
    }
};

class LinkPill : public Tappable {
public:
    LinkPill(AppState &state, QString shortLink, std::function<void()> onTap, QWidget *parent)
        : Tappable(std::move(onTap), parent),
          _state(state),
          _text(std::move(shortLink)) {
        setObjectName(u"linkPill"_s);
        setAccessibleName(_text);
        // Two paddings, two icons, two gaps and the text. With a padding of 10, icons of 14, gaps
        // of 6 and a text of 80.2, the text rounds up to 81 and the pill is 20 + 28 + 12 + 81 =
        // 141 wide. The size is fixed here, so a new font scale needs a new pill, which
        // InfoView::_build makes.
        const double w = 2 * kPillPadX + 2 * kPillIcon + 2 * kPillGap + _textWidth();
        setFixedSize(int(std::ceil(w)), int(kPillHeight));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft);
        // A radius of half the height makes both ends full half circles.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const double iconY = (height() - kPillIcon) / 2;
        SvgIcon::paint(p, QRectF(kPillPadX, iconY, kPillIcon, kPillIcon),
                       {.path = QString::fromLatin1(kLinkIcon), .size = kPillIcon, .color = t.accentText});
        const TextStyle style = _style(t);
        p.setFont(style.font());
        p.setPen(style.color);
        const double textX = kPillPadX + kPillIcon + kPillGap;
        p.drawText(QRectF(textX, 0, _textWidth(), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   _text);
        // Placed from the right edge. As the constructor sized the pill from the same terms, one
        // gap remains between the text and this icon.
        SvgIcon::paint(p, QRectF(width() - kPillPadX - kPillIcon, iconY, kPillIcon, kPillIcon),
                       {.path = QString::fromLatin1(kCopyIcon), .size = kPillIcon, .color = t.dim});
    }

private:
    // Measuring and painting both take the font from here; if they used different sizes or
    // weights, the text would no longer fit the width reserved for it.
    TextStyle _style(const ThemeTokens &t) const {
        return ts(t.accentText, {.size = kPillTextSize * t.fontScale, .weight = 600});
    }
    double _textWidth() const {
        return std::ceil(QFontMetricsF(_style(*_state.tokens()).font()).horizontalAdvance(_text));
    }

    AppState &_state;
    QString _text;
};

struct RowLook {
    const char *icon;
    QColor color;
};

RowLook lookOf(InfoRow row) {
    switch (row) {
    case InfoRow::media: return {kPhotoLibraryIcon, kPlateMedia};
    case InfoRow::members: return {kGroupIcon, kPlateMembers};
    case InfoRow::invites: return {kLinkIcon, kPlateLink};
    case InfoRow::stats: return {kBarChartIcon, kPlateStats};
    case InfoRow::admins: return {kShieldIcon, kPlateAdmins};
    case InfoRow::permissions: return {kTuneIcon, kPlatePermissions};
    case InfoRow::settings: return {kSettingsIcon, kPlateSettings};
    case InfoRow::banned: return {kBlockIcon, kPlateBanned};
    case InfoRow::recent: return {kHistoryIcon, kPlateRecent};
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point to a row added without a look.
    return {kGroupIcon, kPlateSettings};
}

// Runs a guild call without waiting; its true or false result is not shown here.
QCoro::Task<> runGuildCall(QCoro::Task<bool> call) {
    // The call is a by-value parameter and so lives in the coroutine frame, past the statement in
    // _onLeave that starts it. An exception ends here, since _onLeave does not await the task and
    // could not receive it.
    try {
        co_await std::move(call);
    } catch (...) {}
}

}  // namespace

InfoView::InfoView(AppState &state, Chat chat, QWidget *parent)
    : ChatInfoPage(state, std::move(chat), parent) {
    setObjectName(u"InfoView"_s);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    // The card's colours and texts are built in: a theme or language change builds it again.
    watchTokens(this, state, [this](const ThemeTokens &) {
        // A token notice that comes before the first build is skipped, because _model still holds
        // its defaults then. Later ones go straight to _build, past the comparison in refresh,
        // which would find an unchanged model and do nothing.
        if (_built) _build();
    });
    // The first build. It has to follow the creation of the scroll area, which _build hands the
    // finished column to.
    refresh(_chat);
}

void InfoView::refresh(const Chat &chat) {
    _chat = chat;
    InfoModel next = infoModel(_state, chat);
    // A state change that leaves the model equal keeps the widgets and the scroll position. A
    // count going from 41 to 42 makes it differ and rebuilds the whole column. Whatever _build
    // comes to show must therefore be in the model, or a change to it would not appear here.
    if (_built && next == _model) return;
    _model = std::move(next);
    _build();
}

// Null for a row that its gate left out. The pointer holds only until the next build, which
// replaces the rows.
QWidget *InfoView::rowView(InfoRow row) const { return _rows.value(int(row)); }

void InfoView::_build() {
    _built = true;
    const ThemeTokens &t = *_state.tokens();
    const InfoModel &m = _model;
    const Chat &chat = m.chat;
    // The column starts without a parent and is filled completely before the scroll area takes it
    // over, so the old content stays in place until the swap at the end.
    auto *column = new QWidget;
    column->setObjectName(u"infoColumn"_s);
    auto *lines = new QVBoxLayout(column);
    lines->setContentsMargins(int(kInfoPadX), int(kInfoPadTop), int(kInfoPadX), int(kInfoPadBottom));
    lines->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(6);
    bar->addStretch(1);
    if (m.mayEdit) {
        auto *edit = new modkit::RoundBtn(
            _state, QString::fromLatin1(kPencilIcon), [this] { _state.setChatInfoView(u"editInfo"_s); }, column);
        edit->setObjectName(u"edit"_s);
        edit->setAccessibleName(l10n::tr("Изменить"));
        bar->addWidget(edit);
    }
    auto *close = new modkit::RoundBtn(
        _state, QString::fromLatin1(kCloseIcon), [this] { _state.closeModal(); }, column);
    close->setObjectName(u"close"_s);
    close->setAccessibleName(l10n::tr("Закрыть"));
    bar->addWidget(close);
    lines->addLayout(bar);

    GradAvatarArgs avatar{.av = chat.av, .txt = chat.txt, .size = kAvatarSize, .photos = avatarPhotosFor(this)};
    if (!chat.avatarUrl.isEmpty()) avatar.avatarUrl = chat.avatarUrl;
    std::function<void()> openPhoto;
    if (!chat.avatarUrl.isEmpty()) {
        // The address and name are captured by value, so the tap does not depend on the model,
        // which refresh may replace.
        openPhoto = [this, url = chat.avatarUrl, name = chat.name] { _state.openImageViewer(url, name); };
    }
    lines->addWidget(new AvatarBox(avatar, std::move(openPhoto), column), 0, Qt::AlignHCenter);
    lines->addSpacing(int(kAvatarGap));

    // A group is marked as a community and gets an empty badge list, even when its record carries
    // badges. The text size takes in the font scale at build time, which is one reason a token
    // change builds the column again.
    auto *name = new NameCluster(_state,
                                 {.name = chat.name,
                                  .style = ts(t.text, {.size = kNameSize * t.fontScale, .weight = 700}),
                                  .verified = chat.verified,
                                  .nameBadges = chat.group ? QStringList() : chat.nameBadges,
                                  .community = chat.group,
                                  .badgeSize = kBadgeSize,
                                  .interactive = true},
                                 column);
    name->setObjectName(u"chatName"_s);
    lines->addWidget(name);
    lines->addSpacing(int(kSubtitleGap));
    auto *subtitle = new TextBlock(column);
    subtitle->setObjectName(u"subtitle"_s);
    // The model's subtitle is already translated, unlike the row titles and the leave label, which
    // are passed through l10n::tr below.
    subtitle->setText(m.subtitle);
    subtitle->setStyle(ts(modkit::secondaryText(t), {.size = kSubtitleSize * t.fontScale}));
    subtitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lines->addWidget(subtitle);

    // Without a public name both the pill and the space above it are left out. This test also
    // means that _copyLink runs only for a chat with a username.
    if (!chat.username.isEmpty()) {
        lines->addSpacing(int(kPillTop));
        lines->addWidget(new LinkPill(
                             _state, tolvarLinkShort(chat.username), [this] { _copyLink(); }, column),
                         0, Qt::AlignHCenter);
    }
    lines->addSpacing(int(kFormTop));

    if (m.showGifts) lines->addWidget(makeProfileGifts(_state, u"channel:"_s + chat.id, chat.name, column));
    if (m.showWallet) lines->addWidget(makeChannelWalletButton(_state, chat.id, column));

    // The old entries point into the column about to be replaced, and a row whose gate has closed
    // would otherwise still be found by rowView.
    _rows.clear();
    QList<QWidget *> items;
    if (!chat.description.isEmpty()) {
        items << new KitCaption(_state, l10n::tr("Описание"));
        auto *text = new TextBlock;
        text->setObjectName(u"description"_s);
        text->setText(chat.description);
        text->setStyle(ts(t.text, {.size = kDescriptionSize * t.fontScale, .height = 1.35}));
        items << new KitFlushRow(QMarginsF(16, 12, 16, 12), text);
    }
    items << new KitSpacer;
    // Runs only during this build, so it may capture by reference. The tap handler inside it lives
    // as long as the row and must copy `row` instead.
    const auto addRow = [&](InfoRow row) {
        const RowLook look = lookOf(row);
        QString value;
        // A count of 0 leaves the value blank, in line with subtitleFor, which then drops the
        // number too.
        if (row == InfoRow::members && m.count >= 1) value = QString::number(m.count);
        auto *view = new KitValueRow(_state, {.title = l10n::tr(rowTitle(row, m.isChannel)),
                                              .value = value,
                                              .onTap = [this, row] { _onRow(row); },
                                              .icon = QString::fromLatin1(look.icon),
                                              .iconColor = look.color});
        view->setObjectName(u"row"_s);
        // infoModel adds each kind at most once over both lists, so no insert replaces an earlier
        // row.
        _rows.insert(int(row), view);
        items << view;
    };
    for (InfoRow row : m.mainRows) addRow(row);
    // The caption depends on the list, so a user who may not manage the chat does not see a
    // heading with nothing under it.
    if (!m.manageRows.isEmpty()) {
        items << new KitCaption(_state, l10n::tr("Управление"));
        for (InfoRow row : m.manageRows) addRow(row);
    }
    items << new KitSpacer;
    // Both kinds of leave row are red; only the icon tells deleting from leaving. The handler
    // looks up the action when tapped.
    _leave = new KitLinkRow(
        _state, l10n::tr(m.leave.label), [this] { _onLeave(); },
        QString::fromLatin1(m.leave.deletes ? kDeleteIcon : kLogOutIcon), kRed, true);
    _leave->setObjectName(u"leave"_s);
    items << _leave;
    lines->addWidget(new KitForm(_state, items, column));
    lines->addStretch(1);

    // The old column goes once the tap that rebuilt it has returned.
    if (QWidget *old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // setWidget deletes a widget that is still in the area at once, which is why the old column is
    // taken out first. It also becomes the owner of the new one.
    _scroll->setWidget(column);
    // Has to follow setWidget, which switches the fill on.
    column->setAutoFillBackground(false);  // the panel's glass shows through
    _column = column;
}

// Four rows (invites, admins, banned, recent) start a fetch for their page before switching to it;
// the other five only switch. The view names must be among the keys pageFor knows, as an unknown
// one leads back to "info": the settings row, for example, opens "chatSettings".
void InfoView::_onRow(InfoRow row) {
    const QString id = _chat.id;
    switch (row) {
    case InfoRow::media: _state.setChatInfoView(u"materials"_s); break;
    case InfoRow::members: _state.setChatInfoView(u"members"_s); break;
    case InfoRow::invites:
        appstate::logged(_state.fetchInviteLinks(id), "fetchInviteLinks");
        _state.setChatInfoView(u"invites"_s);
        break;
    case InfoRow::stats: _state.setChatInfoView(u"stats"_s); break;
    case InfoRow::admins:
        appstate::logged(_state.fetchMembers(id, u"admins"_s), "fetchMembers");
        _state.setChatInfoView(u"admins"_s);
        break;
    case InfoRow::permissions: _state.setChatInfoView(u"permissions"_s); break;
    case InfoRow::settings: _state.setChatInfoView(u"chatSettings"_s); break;
    case InfoRow::banned:
        appstate::logged(_state.fetchMembers(id, u"banned"_s), "fetchMembers");
        _state.setChatInfoView(u"banned"_s);
        break;
    case InfoRow::recent:
        appstate::logged(_state.fetchRecentActions(id), "fetchRecentActions");
        _state.setChatInfoView(u"recent"_s);
        break;
    }
}

void InfoView::_onLeave() {
    // A copy, so the ids stay the same for the calls below even if the state refreshes this page
    // meanwhile.
    const Chat chat = _chat;
    // The action comes from the model the row was built from, so a tap does what its label says.
    // Leaving from a guild channel passes the guild's id alone and so concerns the guild, not just
    // this channel.
    switch (_model.leave.action) {
    case LeaveAction::deleteChannel: runGuildCall(_state.guilds().deleteChannel(chat.guildId, chat.id)); break;
    case LeaveAction::leaveGuild: runGuildCall(_state.guilds().leaveGuild(chat.guildId)); break;
    case LeaveAction::deleteChat: _state.deleteChat(chat.id); break;
    case LeaveAction::leaveChat: appstate::logged(_state.leaveChat(chat.id), "leaveChat"); break;
    }
}

void InfoView::_copyLink() {
    // The pill shows the short form of the link, while the clipboard gets the one from tolvarLink.
    platform::Clipboard::instance().setText(tolvarLink(_chat.username));
    _state.showToast(l10n::tr("Ссылка скопирована"));
}

int InfoView::preferredHeight(int width) const {
    // There is no column before the first build, hence no height to ask for.
    if (!_column) return 0;
    QLayout *layout = _column->layout();
    // Wrapped text makes the height depend on the width, so the layout is asked for that width
    // when it supports this; otherwise its size hint serves. Margins are included both ways. No
    // header is added, because the button bar is part of the column.
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

// The area covers the whole page, so the edit and close buttons scroll along with the card.
void InfoView::resizeEvent(QResizeEvent *) { _scroll->setGeometry(rect()); }

}  // namespace chatinfo
