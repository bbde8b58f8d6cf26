#pragma once
// ForwardPicker: the window-wide dialog in which the user picks the chat a prepared forward goes
// to. A dimmed backdrop (a tap cancels the forward) under a centred panel: the title and the
// author, the search field, the chats as rows of one painted list (the saved-messages entry
// first) and "Отмена". Shown while the state's picker flag is set; made afresh for each opening.

#include "models/chat.h"
#include "widgets/virtual_list.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <vector>

class AppState;
class AvatarPhotoSource;
class GlassPanel;
class HoverButton;
class QLabel;
class SelectableEditableText;

/// One row of the picker: a chat of the list by its index, or the stand-alone saved entry.
struct ForwardPickRow {
    int chat = -1;  // index into the state's chat list; -1 for the stand-alone saved entry
    bool saved = false;
};

/// The picker's rows over the state's chat list, measured and painted by the list.
class ForwardPickerRows : public RowSource {
public:
    explicit ForwardPickerRows(const AppState &state)
        : _state(state) {}

    std::vector<ForwardPickRow> rows;
    Chat standalone;  // what the stand-alone saved entry shows
    /// The avatar photo of `url` for a `size` square, or a null image while it is not at hand.
    std::function<QImage(const QString &url, double size)> photoOf;

    /// The chat a row shows (the stand-alone saved entry is made up); null for a stale index.
    const Chat *chatOf(const ForwardPickRow &row) const;

    int rowCount() const override { return int(rows.size()); }
    QString rowKey(int row) const override;
    quint64 rowVersion(int row) const override;
    double estimateHeight(int row, double width) const override;
    RowLayout layoutRow(int row, double width) override;
    void paintRow(QPainter &painter, int row, const QRectF &rect, const RowLayout &layout,
                  const RowPaintState &state) override;
    QString rowAccessibleName(int row) const override;
    QString rowAccessibleText(int row) const override;

private:
    /// The line under the name: "группа", "бот", the last-seen line or the preview.
    QString _subtitle(const Chat &chat, bool saved) const;

    const AppState &_state;
};

class ForwardPicker : public QWidget {
    Q_OBJECT
public:
    explicit ForwardPicker(AppState &state, QWidget *parent = nullptr);
    ~ForwardPicker() override;

    SelectableEditableText *searchField() const { return _field; }
    VirtualList *list() const { return _list; }
    QWidget *panel() const;
    /// Puts `text` into the field as if it was typed (the gallery's pictures).
    void setQuery(const QString &text);
    /// The trimmed text of the field, as the rows were last filtered by.
    const QString &query() const { return _query; }
    /// The chat ids of the rows, in order.
    QStringList rowIds() const;
    /// "Ничего не найдено" shows instead of the rows.
    bool showsEmpty() const;
    /// Replaces where avatar photos come from (tests, the gallery); by default the window's.
    void setPhotoSource(AvatarPhotoSource *source);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Slice;
    void _refresh(const Slice &slice);
    void _onQueryEdited(const QString &text);
    /// Enter in the field: picks the one row the query left, if it left one.
    void _pickOnlyRow();
    /// Filters the chat list by the query into the rows, and lays the panel out for them.
    void _rebuildRows();
    /// The lower-cased names, made again only when the chat list's version moved.
    const QStringList &_loweredNames();
    void _layoutPanel();
    QImage _photo(const QString &url, double size);
    void _photoArrived(const QString &url);

    AppState &_state;
    ForwardPickerRows _rows;
    GlassPanel *_panel = nullptr;
    QWidget *_body = nullptr;
    QLabel *_title = nullptr;
    QLabel *_from = nullptr;
    HoverButton *_close = nullptr;
    QWidget *_searchBox = nullptr;
    SelectableEditableText *_field = nullptr;
    VirtualList *_list = nullptr;
    QLabel *_empty = nullptr;
    HoverButton *_cancel = nullptr;
    QLabel *_cancelLabel = nullptr;
    QString _query;
    QString _fromText;  // "Переслать от" and the author, before eliding
    QStringList _lowered;
    qint64 _loweredVersion = -1;
    qsizetype _loweredCount = -1;
    bool _pressOutside = false;
    AvatarPhotoSource *_photoSource = nullptr;
    bool _photoSourceSet = false;
    QHash<QString, QImage> _photos;  // url@width -> photo
    QSet<QString> _photosAsked;
};

/// The view table's factory of "ForwardPicker".
QWidget *makeForwardPicker(AppState &state, QWidget *parent);
