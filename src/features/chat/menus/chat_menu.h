#pragma once
// The chat menu of the context-menu overlay: the actions on one chat, chosen by where the chat is
// (archive, saved messages, anywhere else) and what it is (direct chat, group, channel, guild
// channel), in a glass panel that scrolls when cut; its folders row turns the panel into the
// folder picker (folder_picker.h).

#include "models/chat.h"
#include "models/folder.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class AppState;
class GlassPanel;
class QScrollArea;

namespace chat_menu {

/// One row of the chat menu's panel.
struct Row {
    enum class Kind { item, divider, back, hint, folder };
    Kind kind = Kind::item;
    QString icon{};   // 24-unit outline path of items and the back row
    QString label{};  // source text of items, the back row and the hint (translated when drawn)
    std::function<void()> act{};
    bool destructive = false;
    bool chevron = false;    // a trailing chevron: the row opens the folder page
    bool keepsOpen = false;  // the menu stays open after the row acts
    Folder folder{};         // folder rows: the folder, and whether it holds the chat
    bool ticked = false;
};

/// The deletion of a group or channel (or, in the archive, any chat): one that reaches everyone
/// (the user owns the chat, or no owner is known) asks first with the confirmation card shown
/// over `context`'s window; direct chats go at once, and so does everything without a context.
std::function<void()> deleteAction(AppState &state, const QString &chatId, QWidget *context);
/// A guild channel's deletion, behind the same confirmation.
std::function<void()> deleteChannelAction(AppState &state, const QString &guildId, const QString &chatId,
                                          QWidget *context);

/// The chat the menu of `chatId` describes: its row of the chat list, else the open chat.
Chat _shownChat(AppState &state, const QString &chatId);
/// The action rows for `chat` in order; every action acts on `chatId`. `openPicker` shows the
/// folder page; `context` is where the confirmation card of a deletion for everyone shows.
QList<Row> _menuItems(AppState &state, const Chat &chat, const QString &chatId, std::function<void()> openPicker,
                      QWidget *context);

}  // namespace chat_menu

/// The menu for chat `chatId`; its one flag (the folder page is shown) lives as long as it does.
/// It reads the chat again at every change of the state, so rows that keep it open show their
/// new label ("Заблокировать" becomes "Разблокировать").
class ChatMenu : public QWidget {
    Q_OBJECT
public:
    ChatMenu(AppState &state, QString chatId, double width, QWidget *parent = nullptr);

    /// The largest box the overlay allows; the panel scrolls when cut to it.
    void setLimit(QSizeF limit);
    QSize sizeHint() const override;
    /// The rows' labels in order as the source texts (a folder row by its folder's name, the
    /// divider as "—"), for tests and the gallery.
    QStringList rowLabels() const;
    /// Chooses the row labelled `label` as a click would; false when none shows.
    bool chooseRow(const QString &label);
    /// The box of the row labelled `label` in the menu's coordinates; empty when none shows.
    QRect rowRect(const QString &label) const;
    /// The text the row labelled `label` draws (whole, or as cut to its room); empty when none
    /// shows.
    QString rowText(const QString &label);
    bool pickerShown() const { return _picker; }
    QScrollArea *panelScroll() const { return _scroll; }
    const QString &chatId() const { return _chatId; }

    void refresh();

Q_SIGNALS:
    /// The menu's size hint changed (rows rebuilt, the page switched).
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A press on the menu's own gaps is the menu's: it neither closes it nor reaches the barrier.
    void mousePressEvent(QMouseEvent *event) override;

private:
    class Rows;
    QList<chat_menu::Row> _rows();
    QString _signature(const QList<chat_menu::Row> &rows) const;
    void _showPage(bool picker);

    AppState &_state;
    QString _chatId;
    double _width;
    QSizeF _limit{10000, 10000};
    bool _picker = false;
    QString _built;
    GlassPanel *_panel = nullptr;
    QScrollArea *_scroll = nullptr;
    Rows *_rowsView = nullptr;
    QList<chat_menu::Row> _shown;
};
