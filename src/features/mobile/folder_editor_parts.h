#pragma once
// The pieces of MobileFolderEditor: its header, the main view's column (name box, emoji picker,
// included and excluded cards), the search field of the add-chats view and the row source of its
// list. Inside features/mobile only.

#include "models/chat.h"
#include "models/folder.h"
#include "widgets/virtual_list.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <vector>

class AppState;
class GradAvatar;
class PickerEmoji;
class QVBoxLayout;
class SelectableEditableText;
class TextBlock;

namespace foldered {

/// The chat types a folder can take in, in the editor's order: type, label source, tile colour,
/// icon path.
struct ChatTypeEntry {
    const char *type;
    const char *label;
    const char *color;
    const char *icon;
};
const QList<ChatTypeEntry> &chatTypes();

/// Whether `name` passes the add-chats search: an empty trimmed query passes everything, else the
/// lower-cased name holds the lower-cased trimmed query.
bool chatMatchesQuery(const QString &name, const QString &query);

/// A round button of the header: a filled circle with a glyph, scaled while pressed.
QWidget *roundGlyphButton(AppState &state, const char *glyph, bool accent, std::function<void()> onTap,
                          QWidget *parent);

/// The bar at the editor's top: close (left), title (centre), check (right), a border below.
class EditorHeader : public QWidget {
public:
    EditorHeader(AppState &state, std::function<void()> onClose, std::function<void()> onDone, QWidget *parent);
    void setTitle(const QString &title);
    const QString &title() const { return _title; }
    void setTopInset(double inset);
    QWidget *closeButton() const { return _close; }
    QWidget *doneButton() const { return _done; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AppState &_state;
    QString _title;
    double _topInset = 0;
    QWidget *_close;
    QWidget *_done;
};

/// How one chat id of a folder's list is shown: its chat, or a placeholder named by the id.
struct ListedChat {
    QString id;
    QString name;
    QString av;
    QString initials;
    QString avatarUrl;
    bool bookmark = false;
    bool operator==(const ListedChat &) const = default;
};
/// The chats of `ids` in their order, each looked up in the chat list.
QList<ListedChat> listedChats(const AppState &state, const QStringList &ids);

/// The main view: the folder's name and emoji, the picker, and the included and excluded cards.
class MainColumn : public QWidget {
public:
    struct Actions {
        std::function<void(const QString &)> rename;
        std::function<void()> toggleEmoji;
        std::function<void(const QString &)> pickEmoji;
        std::function<void(bool excluding)> openAdding;
        std::function<void(const QString &chatId, bool excluded)> removeChat;
    };
    MainColumn(AppState &state, Actions actions, QWidget *parent = nullptr);

    /// Fills the name field; done once, when the editor opens.
    void setName(const QString &name);
    void refresh(const Folder &folder, bool emojiOpen);
    SelectableEditableText *nameField() const { return _name; }
    QWidget *emojiButton() const { return _emojiButton; }
    QWidget *emojiGrid() const { return _grid; }
    const QList<ListedChat> &listed(bool excluded) const { return excluded ? _excludedShown : _includedShown; }
    /// The cross of a listed chat, for tests and the gallery.
    QWidget *crossOf(const QString &chatId, bool excluded) const;

private:
    void _fillCard(QWidget *card, const QList<ListedChat> &chats, bool excluded);

    AppState &_state;
    Actions _actions;
    SelectableEditableText *_name;
    QWidget *_emojiButton;
    PickerEmoji *_emojiFace;
    QWidget *_grid;
    QWidget *_included;
    QWidget *_excluded;
    QList<ListedChat> _includedShown;
    QList<ListedChat> _excludedShown;
    bool _filled = false;
};

/// The add-chats view's search field: a hint while empty over a one-line text field that keeps
/// its own text; every change shows or hides the hint, then goes to `onChanged`.
class EditorSearchField : public QWidget {
public:
    EditorSearchField(AppState &state, QString hint, std::function<void(const QString &)> onChanged,
                      QWidget *parent = nullptr);
    SelectableEditableText *field() const { return _field; }
    bool showsHint() const;
    /// Empties the field without reporting a change.
    void clear();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AppState &_state;
    QString _hint;
    SelectableEditableText *_field;
    std::function<void(const QString &)> _onChanged;
};

/// The rows of the add-chats list: the type card (not for the excluded list), then the chat card,
/// or "Ничего не найдено" when no chat passes the search. Rows read what they paint from here.
class PickRows : public RowSource {
public:
    enum class Kind { label, type, chat, empty, gap };
    struct Row {
        Kind kind = Kind::gap;
        QString key;
        QString text;  // label text, type label or chat name, as painted
        bool ticked = false;
        bool first = false;  // first row of its card
        bool last = false;   // last row of its card
        int type = -1;       // index into chatTypes()
        ListedChat chat;
    };

    /// Builds the rows for `folder`: types unless `excluding`, then the non-archived chats of
    /// `chats` that pass `query`, ticked when on the list being edited.
    void rebuild(const AppState &state, const Folder &folder, bool excluding, const QString &query);
    const std::vector<Row> &rows() const { return _rows; }
    /// The ids of the chats offered, in order.
    QStringList chatIds() const;

    /// The photo of an avatar address when it is at hand (a null image while it loads).
    std::function<QImage(const QString &url)> photoOf;

    int rowCount() const override { return int(_rows.size()); }
    QString rowKey(int row) const override { return _rows[size_t(row)].key; }
    quint64 rowVersion(int) const override { return 1; }
    double estimateHeight(int row, double width) const override;
    RowLayout layoutRow(int row, double width) override;
    void paintRow(QPainter &painter, int row, const QRectF &rect, const RowLayout &layout,
                  const RowPaintState &state) override;
    QString rowAccessibleName(int row) const override;

private:
    double layoutRowHeight(int row, double width) const;
    void _paintCard(QPainter &p, const Row &r, const QRectF &box, const RowPaintState &state) const;
    std::vector<Row> _rows;
};

/// The check circle: filled accent with a white check when ticked, else a faint ring.
void paintCheckCircle(QPainter &p, const QRectF &box, bool ticked, const ThemeTokens &tokens);

}  // namespace foldered
