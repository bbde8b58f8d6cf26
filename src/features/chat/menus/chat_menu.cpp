/*
 * Builds the context menu of a chat and shows it as a scrolling glass panel. Each state change
 * makes ChatMenu build its row list anew, for the menu or the folder picker, and a signature of
 * the list decides whether the panel is replaced. The rows carry their own actions as closures,
 * and one widget measures, paints and hit-tests them all. Because an action may change the state
 * and so replace the panel it was clicked in, actions are run from copies and old panels are
 * deleted later.
 */
#include "features/chat/menus/chat_menu.h"

#include "features/chat/menus/chat_menu_metrics.h"
#include "features/chat/menus/folder_picker.h"
#include "features/chat/menus/menus_metrics.h"
#include "features/chat/pane/chat_pane_tokens.h"
#include "features/chat/pane/choice_card.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/guild_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/svg_icon.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStaticText>
#include <QTextLayout>

#include <cmath>

using chat_menu::Row;

namespace {

// Row icons: 24-unit outline paths.
namespace chat_menu_icon {
const char *const kOpen = "M14 4h6v6M20 4l-9 9M18 14v5a1 1 0 01-1 1H5a1 1 0 01-1-1V7a1 1 0 011-1h5";
const char *const kFolder = "M3 7a2 2 0 012-2h4l2 2h8a2 2 0 012 2v8a2 2 0 01-2 2H5a2 2 0 01-2-2z";
const char *const kPin = "M9 3h6l-1 6 4 4H6l4-4-1-6zM12 13v8";
const char *const kPulse = "M3 12h4l3-7 4 14 3-7h4";
const char *const kBox = "M3 5h18v4H3zM5 9v10h14V9M10 13h4";
const char *const kBin = "M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13";
const char *const kFlag = "M5 21V4M5 4h11l-2 4 2 4H5";
const char *const kHandset = "M5 4h4l2 5-2.5 1.5a11 11 0 005 5L15 13l5 2v4a2 2 0 01-2 2A16 16 0 013 6a2 2 0 012-2z";
const char *const kBellOff = "M6 17h12l-1.5-2V11a4.5 4.5 0 00-7.3-3.5M6.5 11v4L5 17M10 20a2 2 0 004 0M4 4l16 16";
const char *const kBlocked = "M12 3a9 9 0 100 18 9 9 0 000-18zM5.6 5.6l12.8 12.8";
const char *const kDoor = "M14 4H6v16h8M10 12h10M17 9l3 3-3 3";
const char *const kChevronRight = "M9 6l6 6-6 6";
}  // namespace chat_menu_icon

// The plain height of a kind. _measure treats it as a minimum for labels that wrap and works out
// hints by itself.
double heightOf(const Row &row) {
    switch (row.kind) {
    case Row::Kind::divider: return menus::kDividerHeight;
    case Row::Kind::folder: return chat_menu::kFolderRowHeight;
    case Row::Kind::item:
    case Row::Kind::back:
    case Row::Kind::hint: break;
    }
    return menus::kItemHeight;
}

QScrollArea *bareScroll(QWidget *content) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content is stretched to the viewport, so the rows lay out their boxes by the width they
    // really get, which may differ from the menu's nominal one.
    scroll->setWidgetResizable(true);
    // The panel under it paints the fill: the scroll area and its content stay see-through.
    for (QWidget *w : {static_cast<QWidget *>(scroll), scroll->viewport(), content}) {
        QPalette palette = w->palette();
        palette.setBrush(QPalette::Window, Qt::transparent);
        palette.setBrush(QPalette::Base, Qt::transparent);
        w->setPalette(palette);
        w->setAutoFillBackground(false);
    }
    scroll->setWidget(content);
    return scroll;
}

// Awaits a guild call whose answer the menu does not need (the guild state reports the outcome).
QCoro::Task<> settled(QCoro::Task<bool> call) {
    const bool done = co_await std::move(call);
    Q_UNUSED(done);
}

// The label stays in its source language here and is translated when it is laid out, so boxOf,
// drawnText and chooseRow all look a row up by the untranslated text.
Row item(const char *path, const char *label, std::function<void()> act) {
    return Row{.icon = QString::fromLatin1(path), .label = QString::fromUtf8(label), .act = std::move(act)};
}

}  // namespace

// ---- The rows -----------------------------------------------------------------------------------

namespace chat_menu {

// The action of the last row for a group or channel, and of "Удалить чат" in the archive: a
// deletion that reaches everyone (the user owns the chat, or no owner is known, so the server
// decides) asks first; direct chats and leaving go at once.
std::function<void()> deleteAction(AppState &state, const QString &chatId, QWidget *context) {
    // The closure can outlive both the menu and the state, so it holds guarded pointers and tests
    // them when it runs.
    QPointer<AppState> s(&state);
    QPointer<QWidget> where(context);
    return [s, chatId, where] {
        if (!s) return;
        // The row is looked up at the click, not when the menu was built, so the ownership it
        // tests is current. A chat that is no longer in the list counts as not reaching everyone
        // and is deleted without a question.
        const Chat *row = s->_chatListRow(chatId);
        const bool forEveryone =
            row && !AppState::_isDirectRow(*row) && (s->iAmOwnerOf(*row) || row->ownerId.isEmpty());
        if (!forEveryone || !where) {
            s->deleteChat(chatId);
            return;
        }
        const bool channel = row->kind == QLatin1String("channel");
        // The menu is closed before the card opens. The card's own action tests the state again,
        // since the answer may come much later.
        s->closeCtx();
        showChoiceCard(where, s.data(), channel ? l10n::tr("Удалить канал?") : l10n::tr("Удалить группу?"),
                       {{l10n::tr("Удалить"), QStringLiteral("ConfirmDelete"), DialogButton::Look::danger,
                         [s, chatId] {
                             if (s) s->deleteChat(chatId);
                         }},
                        {l10n::tr("Отмена"), QStringLiteral("ConfirmCancel"), DialogButton::Look::plain, {}}});
    };
}

// A guild channel's deletion, behind the same confirmation; the menu then stays as it was.
std::function<void()> deleteChannelAction(AppState &state, const QString &guildId, const QString &chatId,
                                          QWidget *context) {
    QPointer<AppState> s(&state);
    QPointer<QWidget> where(context);
    return [s, guildId, chatId, where] {
        if (!s) return;
        // One closure serves both ways: run at once when there is no widget left to ask over, or
        // handed to the confirming button.
        const auto run = [s, guildId, chatId] {
            if (s) appstate::logged(settled(s->guilds().deleteChannel(guildId, chatId)), "deleteChannel");
        };
        if (!where) {
            run();
            return;
        }
        s->closeCtx();
        showChoiceCard(where, s.data(), l10n::tr("Удалить канал?"),
                       {{l10n::tr("Удалить"), QStringLiteral("ConfirmDelete"), DialogButton::Look::danger, run},
                        {l10n::tr("Отмена"), QStringLiteral("ConfirmCancel"), DialogButton::Look::plain, {}}});
    };
}

// Falls back to the active chat when the id has no row in the list. The result is a copy, so later
// changes to the list do not reach it.
Chat _shownChat(AppState &state, const QString &chatId) {
    if (const Chat *row = state._chatListRow(chatId)) return *row;
    return state.activeChat();
}

QList<Row> _menuItems(AppState &state, const Chat &chat, const QString &chatId, std::function<void()> openPicker,
                      QWidget *context) {
    // The actions hold the state by a plain pointer and the id by value, so the rows must not be
    // used after the state is gone.
    AppState *s = &state;
    const QString id = chatId;
    QList<Row> rows;
    const Row divider{.kind = Row::Kind::divider};
    const Row open = item(chat_menu_icon::kOpen, "Открыть в новом окне", [s, id] { s->openMini(id); });
    bool inAFolder = false;
    // Being in the "all" folder does not count, or the label would speak of changing folders for a
    // chat that was never put in one.
    for (const Folder &f : state.folders)
        if (f.id != QLatin1String("all") && state.folderContainsChat(f.id, id)) inAFolder = true;
    Row folders =
        item(chat_menu_icon::kFolder, inAFolder ? "Изменить папки" : "Добавить в папку", std::move(openPicker));
    folders.chevron = folders.keepsOpen = true;
    const Row pin = item(chat_menu_icon::kPin, chat.pin ? "Открепить" : "Закрепить", [s, id] { s->togglePinChat(id); });
    const Row unread = item(chat_menu_icon::kPulse, "Пометить непрочитанным", [s, id] { s->markUnread(id); });
    const Row archive = item(chat_menu_icon::kBox, "Архивировать", [s, id] { s->archiveChat(id); });
    const Row clear = item(chat_menu_icon::kBin, "Очистить историю", [s, id] { s->clearHistory(id); });
    const Row report = item(chat_menu_icon::kFlag, "Пожаловаться", [s, id] { s->openChatReport(id); });

    // Tested before the saved chat, so an archived saved chat gets the archive's rows, without the
    // one for reporting.
    if (state.chatList.archivedIds.contains(id)) {
        rows << open << item(chat_menu_icon::kBox, "Вернуть из архива", [s, id] { s->unarchiveChat(id); }) << divider
             << pin << clear;
        if (!state.isSaved(id)) rows << report;
        Row remove = item(chat_menu_icon::kBin, "Удалить чат", deleteAction(state, id, context));
        remove.destructive = true;
        rows << remove;
        return rows;
    }
    if (state.isSaved(id)) {
        rows << open << divider << folders << pin << unread << archive << clear;
        return rows;
    }

    rows << open;
    // Offered for the active chat alone, since restorePinnedBar takes no id.
    if (id == state.active() && state.pinnedDismissed()) {
        Row restore = item(chat_menu_icon::kPin, "Показать закреплённое", [s] { s->restorePinnedBar(); });
        restore.keepsOpen = true;
        rows << restore;
    }
    if (chat.allowsCalls()) {
        rows << item(chat_menu_icon::kHandset, "Позвонить", [s, id] {
            s->openChatWith(id);
            s->startVoiceCall(id);
        });
    }
    rows << divider << folders << pin
         << item(chat_menu_icon::kBellOff, chat.mute ? "Включить уведомления" : "Отключить уведомления",
                 [s, id] { s->toggleMuteChat(id); })
         << unread << archive << clear << report;

    const bool channel = chat.kind == QLatin1String("channel");
    if (!chat.group && !channel && !chat.peerId.isEmpty()) {
        const QString peer = chat.peerId;
        const bool blocked = state.sync.blockedIds.contains(peer);
        // The blocked state is captured along with the label, so a click does what the row says
        // even if the list of blocked ids has changed in the meantime.
        Row block = item(chat_menu_icon::kBlocked, blocked ? "Разблокировать" : "Заблокировать", [s, peer, blocked] {
            if (blocked) appstate::logged(s->unblockUser(peer), "unblockUser");
            else appstate::logged(s->blockUser(peer), "blockUser");
        });
        block.destructive = !blocked;
        block.keepsOpen = true;
        rows << block;
    }

    const bool guildChannel = chat.isGuildChannel();
    Row last;
    if (!chat.group && !channel && !guildChannel) {
        last = item(chat_menu_icon::kBin, "Удалить чат", [s, id] { s->deleteChat(id); });
    } else {
        // The last row depends on ownership and kind. The owner of a group sees "Удалить группу"
        // with the bin, a reader of a channel sees "Отписаться" with the door, and a guild
        // channel's member sees "Выйти из сервера". The guild is tested before the channel, so a
        // chat that is both offers to leave the server.
        const bool owner = state.iAmOwnerOf(chat);
        const char *label = owner ? (channel || guildChannel ? "Удалить канал" : "Удалить группу")
                            : guildChannel ? "Выйти из сервера"
                            : channel      ? "Отписаться"
                                           : "Выйти из группы";
        last = item(owner ? chat_menu_icon::kBin : chat_menu_icon::kDoor, label, {});
        // A guild channel without a guild id cannot be named to the guild calls, so it takes the
        // ordinary branches below.
        if (guildChannel && !chat.guildId.isEmpty()) {
            const QString guild = chat.guildId;
            last.keepsOpen = true;
            // The owner's deletion asks first, while leaving the guild goes at once and concerns
            // the whole guild, not this one channel.
            last.act = owner ? deleteChannelAction(state, guild, id, context) : std::function<void()>([s, guild] {
                appstate::logged(settled(s->guilds().leaveGuild(guild)), "leaveGuild");
            });
        } else if (owner) {
            last.act = deleteAction(state, id, context);
        } else {
            last.act = [s, id] { appstate::logged(s->leaveChat(id), "leaveChat"); };
        }
    }
    last.destructive = true;
    rows << last;
    return rows;
}

}  // namespace chat_menu

// ---- ChatMenu ----------------------------------------------------------------------------------

// The rows of one page, painted by one widget: the pointer's row gets the hover fill, and a
// press and release on one row runs its action.
class ChatMenu::Rows : public QWidget {
public:
    Rows(AppState &state, QList<Row> rows, double width, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state),
          _rows(std::move(rows)),
          _width(width) {
        setMouseTracking(true);
        // Needs the rows, the width and the tokens, and gives the height used on the next line and
        // by sizeHint.
        _measure();
        setMinimumHeight(int(std::ceil(_height)));
    }
    QSize sizeHint() const override { return QSize(int(_width), int(std::ceil(_height))); }
    /// The box of the first row labelled `label`; empty when none.
    QRectF boxOf(const QString &label) const {
        for (int i = 0; i < _rows.size(); ++i)
            if (_rows[i].kind != Row::Kind::divider && _rows[i].label == label) return _box(i);
        return {};
    }
    QString drawnText(const QString &label) {
        // Lays the texts out if nothing has been painted yet, so the answer is what a paint would
        // show, with a long folder name already elided.
        if (_texts.size() != _rows.size()) _prepareTexts(*_state.tokens());
        for (int i = 0; i < _rows.size(); ++i)
            if (_rows[i].kind != Row::Kind::divider && _rows[i].label == label) return _texts[i].text();
        return {};
    }

protected:
    void mouseMoveEvent(QMouseEvent *e) override { _hover(_rowAt(e->position())); }
    void leaveEvent(QEvent *) override { _hover(-1); }
    void mousePressEvent(QMouseEvent *e) override {
        // A press with another button forgets the row, so a left release after it does nothing.
        _pressed = e->button() == Qt::LeftButton ? _rowAt(e->position()) : -1;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        const int at = e->button() == Qt::LeftButton ? _rowAt(e->position()) : -1;
        // Pressing one row and letting go on another runs neither. The pressed row is cleared in
        // every case, so the next release needs a press of its own.
        const bool tapped = at >= 0 && at == _pressed;
        _pressed = -1;
        e->accept();
        if (!tapped) return;
        // The action may rebuild the menu and with it this widget: run a copy.
        const std::function<void()> act = _rows[at].act;
        if (act) act();
    }
    // Emptying the list is the sign that the texts are out of date: the next paint sees that the
    // counts differ and lays them out for the new width.
    void resizeEvent(QResizeEvent *) override { _texts.clear(); }
    void paintEvent(QPaintEvent *event) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_texts.size() != _rows.size()) _prepareTexts(t);
        for (int i = 0; i < _rows.size(); ++i) {
            const QRectF box = _box(i);
            // The box is widened to whole pixels before the test, so a row touched by a fraction
            // of a pixel is still repainted.
            if (event->rect().intersects(box.toAlignedRect())) _paintRow(p, i, box, t);
        }
    }

private:
    void _paintRow(QPainter &p, int i, const QRectF &box, const ThemeTokens &t) {
        const Row &row = _rows[i];
        if (row.kind == Row::Kind::divider) {
            p.fillRect(QRectF(box.left() + menus::kItemPadX, box.center().y(), box.width() - 2 * menus::kItemPadX, 1),
                       t.border);
            return;
        }
        if (i == _hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(row.destructive ? chat_menu::kDangerHover : t.hover);
            p.drawRoundedRect(box, menus::kItemRadius, menus::kItemRadius);
        }
        if (row.kind == Row::Kind::folder) {
            // Must be the font that _prepareTexts elided the name with, or the shortened text
            // would not fit its room.
            p.setFont(textFont(chat_menu::kFolderName * t.fontScale));
            chat_menu::paintFolderPickRow(p, box, row.folder, _texts[i].text(), row.ticked, t);
            return;
        }
        if (row.kind == Row::Kind::hint) {
            p.setFont(_fonts[2]);
            p.setPen(t.dim);
            p.drawStaticText(QPointF(box.left() + menus::kItemPadX, box.top() + chat_menu::kHintPadY), _texts[i]);
            return;
        }
        const QColor colour = row.destructive ? pane::kDanger : t.text;
        const QRectF iconBox(box.left() + menus::kItemPadX, box.top() + (box.height() - menus::kItemIcon) / 2,
                             menus::kItemIcon, menus::kItemIcon);
        SvgIcon::paint(p, iconBox,
                       SvgIconArgs{.path = row.icon, .size = menus::kItemIcon, .color = colour, .strokeWidth = 1.8});
        // Items and the back row share this last part and differ in the font, which has to be the
        // one _label measured with.
        const bool back = row.kind == Row::Kind::back;
        p.setFont(_fonts[back ? 1 : 0]);
        p.setPen(colour);
        const QStaticText &text = _texts[i];
        p.drawStaticText(
            QPointF(iconBox.right() + menus::kItemIconGap, box.top() + (box.height() - text.size().height()) / 2),
            text);
        if (row.chevron) {
            const double side = chat_menu::kChevron;
            SvgIcon::paint(p, QRectF(box.right() - menus::kItemPadX - side, box.center().y() - side / 2, side, side),
                           SvgIconArgs{.path = QString::fromLatin1(chat_menu_icon::kChevronRight),
                                       .size = side,
                                       .color = t.faint,
                                       .strokeWidth = 1.8});
        }
    }
    // The hint wraps, and so does a label too long for its row (the menu's width is fixed), which
    // then grows; every other row has its kind's height.
    void _measure() {
        const ThemeTokens &t = *_state.tokens();
        _setFonts(t);
        // Collects the top of each row from a running sum. With a pad of 6 and rows 36 and 9 high,
        // the tops are 6 and 42 and the whole height is 57.
        double y = menus::kPanelPad;
        _tops.clear();
        for (const Row &row : _rows) {
            _tops << y;
            if (row.kind == Row::Kind::hint) y += _hintHeight(row);
            else if (_wraps(row)) y += std::max(heightOf(row), _label(row).size().height() + 2 * menus::kItemWrapPadY);
            else y += heightOf(row);
        }
        _height = y + menus::kPanelPad;
    }
    static bool _wraps(const Row &row) { return row.kind == Row::Kind::item || row.kind == Row::Kind::back; }
    double _labelRoom(const Row &row) const {
        double room = _width - 2 * menus::kPanelPad - 2 * menus::kItemPadX - menus::kItemIcon - menus::kItemIconGap;
        if (row.chevron) room -= chat_menu::kChevron + menus::kItemIconGap;
        // Kept at 1 or more, because QStaticText takes a negative width as no limit and would stop
        // wrapping in a very narrow menu.
        return std::max(1.0, room);
    }
    // An action's label, broken into lines where it does not fit its row.
    QStaticText _label(const Row &row) const {
        const QFont &f = _fonts[row.kind == Row::Kind::back ? 1 : 0];
        QStaticText text(l10n::tr(row.label));
        text.setTextFormat(Qt::PlainText);
        text.setTextWidth(_labelRoom(row));
        // Laid out with the font right away, since the callers ask for the size, which depends on
        // it.
        text.prepare(QTransform(), f);
        return text;
    }
    double _hintRoom() const { return _width - 2 * menus::kPanelPad - 2 * menus::kItemPadX; }
    double _hintHeight(const Row &row) const {
        QStaticText text(l10n::tr(row.label));
        text.setTextFormat(Qt::PlainText);
        text.setTextWidth(_hintRoom());
        text.prepare(QTransform(), _fonts[2]);
        return text.size().height() + 2 * chat_menu::kHintPadY;
    }
    // The rows are set in the window's text face, as every other panel is.
    void _setFonts(const ThemeTokens &t) {
        _fonts[0] = textFont(menus::kItemText * t.fontScale);
        _fonts[1] = textFont(chat_menu::kBackTitle * t.fontScale, QFont::DemiBold);
        _fonts[2] = textFont(chat_menu::kHintText * t.fontScale);
    }
    QRectF _box(int i) const {
        // A row reaches to the top of the next one, and the last to the lower pad. In the example
        // of tops 6 and 42 and height 57, the rows come out 36 and 9 high, as measured.
        const double h = i + 1 < _tops.size() ? _tops[i + 1] - _tops[i] : _height - menus::kPanelPad - _tops[i];
        return QRectF(menus::kPanelPad, _tops[i], width() - 2 * menus::kPanelPad, h);
    }
    // Dividers and hints are passed over, so they neither light up nor take a click. Hover, press
    // and release all ask here and agree on the row.
    int _rowAt(QPointF at) const {
        for (int i = 0; i < _rows.size(); ++i) {
            const Row::Kind kind = _rows[i].kind;
            if (kind != Row::Kind::divider && kind != Row::Kind::hint && _box(i).contains(at)) return i;
        }
        return -1;
    }
    void _hover(int at) {
        if (at == _hovered) return;
        // Just the row left and the row entered are repainted; -1 stands for no row and has no
        // box.
        if (_hovered >= 0) update(_box(_hovered).toAlignedRect());
        _hovered = at;
        if (_hovered >= 0) update(_box(_hovered).toAlignedRect());
        setCursor(at >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // The labels laid out once per width: folder names elided, the hint and long labels wrapped.
    void _prepareTexts(const ThemeTokens &t) {
        _setFonts(t);
        _texts.clear();
        for (int i = 0; i < _rows.size(); ++i) {
            const Row &row = _rows[i];
            const QRectF box = _box(i);
            QStaticText text;
            text.setTextFormat(Qt::PlainText);
            if (row.kind == Row::Kind::hint) {
                text.setText(l10n::tr(row.label));
                text.setTextWidth(_hintRoom());
                text.prepare(QTransform(), _fonts[2]);
            } else if (row.kind == Row::Kind::folder) {
                const QFont name = textFont(chat_menu::kFolderName * t.fontScale);
                // A folder's name is the user's own text and is not translated, unlike the hint
                // and the labels of actions.
                text.setText(QFontMetrics(name).elidedText(row.label, Qt::ElideRight,
                                                           int(chat_menu::folderNameRoom(box.width()))));
            } else if (_wraps(row)) {
                text = _label(row);
            }
            // Each row adds one entry, a divider an empty one, so the index fits both lists and
            // equal counts mean that the texts are ready.
            _texts << text;
        }
    }

    AppState &_state;
    QList<Row> _rows;
    double _width;
    QList<double> _tops;
    double _height = 0;
    int _hovered = -1;
    int _pressed = -1;
    QFont _fonts[3];  // items, the back row's title, the hint
    QList<QStaticText> _texts;
};

ChatMenu::ChatMenu(AppState &state, QString chatId, double width, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _chatId(std::move(chatId)),
      _width(width) {
    setObjectName(QStringLiteral("ChatMenu"));
    // The signal does not say what changed, so refresh runs for each one and finds out by itself
    // whether the menu looks different.
    connect(&state, &AppState::changed, this, &ChatMenu::refresh);
    refresh();
}

QList<Row> ChatMenu::_rows() {
    // The picker's back row returns through the same _showPage that opened it, so both pages live
    // in one ChatMenu.
    if (_picker) return chat_menu::_folderPickerPage(_state, _chatId, [this] { _showPage(false); });
    const Chat chat = chat_menu::_shownChat(_state, _chatId);
    return chat_menu::_menuItems(
        _state, chat, _chatId, [this] { _showPage(true); }, this);
}

// Sums up what the rows show, joined by a control character that ordinary labels do not contain.
// The locale and the tokens' address are included because a new language or theme alters the
// drawing while the labels stay the same. The actions cannot be compared and are left out, so an
// unchanged signature keeps the earlier closures in use.
QString ChatMenu::_signature(const QList<Row> &rows) const {
    QStringList parts{QString::number(_picker), QString::number(_state.localeVersion()),
                      QString::number(qintptr(_state.tokens().get()))};
    for (const Row &r : rows) {
        parts << QString::number(int(r.kind)) + r.label + QString::number(r.destructive) + QString::number(r.ticked) +
                     r.folder.emoji + r.folder.color;
    }
    return parts.join(QChar(0x1F));
}

void ChatMenu::_showPage(bool picker) {
    if (_picker == picker) return;
    _picker = picker;
    refresh();
}

void ChatMenu::refresh() {
    QList<Row> rows = _rows();
    const QString signature = _signature(rows);
    // Leaving the panel alone keeps its scroll position, hover and pressed row through state
    // changes that do not concern this chat. Muting the chat, for one, changes a label and passes.
    if (signature == _built) return;
    _built = signature;
    // A row's own click may be running: the old panel goes later.
    if (_panel) {
        // Hidden at once, since the deletion waits for the event loop and the old panel would
        // otherwise stay visible until then.
        _panel->hide();
        _panel->deleteLater();
    }
    // Copied before the list is moved into the view; rowLabels and chooseRow read this copy.
    _shown = rows;
    _rowsView = new Rows(_state, std::move(rows), _width);
    _scroll = bareScroll(_rowsView);
    _panel = new GlassPanel(GlassPanelArgs{.color = _state.tokens()->cardBg,
                                           .radius = menus::kPanelRadius,
                                           .borderColor = _state.tokens()->border,
                                           .shadows = _state.tokens()->shadow},
                            _scroll, this);
    _panel->setObjectName(QStringLiteral("ChatMenuPanel"));
    _panel->setGeometry(rect());
    // A child added to a parent that is already visible stays hidden until it is shown.
    _panel->show();
    updateGeometry();
    // Sent last, so a listener that asks for the size or a row's place gets the new panel's
    // answer.
    Q_EMIT rebuilt();
}

QSize ChatMenu::sizeHint() const {
    if (!_scroll) return QSize(0, 0);
    // The panel's border takes room on both sides. Content 300 high under a limit of 200 gives a
    // hint of 200, and the scroll area handles the rest.
    const double h = _scroll->widget()->sizeHint().height() + 2 * GlassPanel::kBorderWidth;
    return QSize(int(std::min(_width, _limit.width())), int(std::ceil(std::min(h, _limit.height()))));
}

void ChatMenu::setLimit(QSizeF limit) {
    if (limit == _limit) return;
    _limit = limit;
    updateGeometry();
}

void ChatMenu::resizeEvent(QResizeEvent *) {
    if (_panel) _panel->setGeometry(rect());
}

// Stops a press that no row took from travelling on to the widget behind the menu.
void ChatMenu::mousePressEvent(QMouseEvent *event) { event->accept(); }

QStringList ChatMenu::rowLabels() const {
    QStringList labels;
    for (const Row &r : _shown) labels << (r.kind == Row::Kind::divider ? QStringLiteral("—") : r.label);
    return labels;
}

bool ChatMenu::chooseRow(const QString &label) {
    for (const Row &r : _shown) {
        if (r.kind == Row::Kind::divider || r.label != label || !r.act) continue;
        // The action may refresh the menu and replace _shown, which would destroy the function
        // while it runs, so a copy is called and the loop is left right after it.
        const std::function<void()> act = r.act;
        act();
        return true;
    }
    return false;
}

QString ChatMenu::rowText(const QString &label) { return _rowsView ? _rowsView->drawnText(label) : QString(); }

QRect ChatMenu::rowRect(const QString &label) const {
    if (!_rowsView) return {};
    const QRectF box = _rowsView->boxOf(label);
    if (box.isEmpty()) return {};
    // The mapping goes through the scroll area, so the place follows the scrolling and may lie
    // outside the visible part.
    return QRect(_rowsView->mapTo(this, box.topLeft().toPoint()), box.size().toSize());
}
