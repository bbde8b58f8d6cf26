#pragma once
// SharedMediaBrowser: the tabbed view of what was shared in one chat (photos and videos, files,
// music, voice notes, round videos), read from the window state's shared-media fields, with its
// search pill, tab chips, painted grid and rows, the load button and the tab cross-fade; and
// ProfileSelBar, the selection bar the profile card shows while items are being selected.
// Hosted by the profile card and by the chat information's "materials" page.

#include "features/modals/profile/shared_media_items.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class QVariantAnimation;
class QLabel;
class SelectableEditableText;
class SystemAwareHorizontalDrag;

namespace profileparts {
class Tap;
}

class SharedMediaBrowser : public QWidget {
    Q_OBJECT
public:
    /// Secondary clicks on an item: the pointer's global position and the item's message.
    using OnContext = std::function<void(QPointF globalPos, const Message &message)>;

    /// `title` is drawn as a header when not empty; without `onContext` secondary clicks do
    /// nothing. The window state is found through `parent`, which must be given and already
    /// belong to the window.
    SharedMediaBrowser(QString title, OnContext onContext, QWidget *parent);
    /// The same for a host that holds the state itself and may not be in the window yet.
    SharedMediaBrowser(AppState &state, QString title, OnContext onContext, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    /// Lays the chips and the items out for the browser at `width` (the width it is about to
    /// get), so that a host can take the browser's height before the browser is resized.
    void layoutForWidth(int width);

    // What a test reads.
    QString emptyShown() const;  // "" while the tab has items
    const QList<sharedmedia::Item> &items() const { return _items; }
    const QList<Message> &messages() const { return _messages; }
    QString contentKey() const { return _contentKey; }
    bool directionForward() const { return _forward; }
    bool fading() const;
    /// The search editor; null until the search pill is first pressed or focused (or a query
    /// is already set when the browser is made).
    SelectableEditableText *searchField() const { return _field; }
    /// The item rectangles in the content's coordinates, in item order.
    const QList<QRectF> &itemRects() const { return _rects; }
    /// The grid tiles whose pictures were asked for.
    const QSet<QString> &requestedPictures() const { return _requested; }
    QWidget *content() const { return _content; }
    /// Ends a horizontal drag over the content at `velocityX` (px/s).
    void endSwipe(double velocityX);
    void tapItem(int index);
    void contextItem(int index, QPointF globalPos);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class SharedMediaContent;
    struct Slice {
        QString tab, query;
        bool selecting = false;
        QSet<QString> selection;
        bool loading = false, failed = false, more = false;
        qint64 msgsVersion = 0;
        qsizetype msgCount = 0;
        bool operator==(const Slice &) const = default;
    };
    static Slice _select(const AppState &s);
    void _build(const Slice &slice);
    void _layoutContent();
    void _requestVisible();
    SelectableEditableText *_ensureField();
    QString _pictureOf(const sharedmedia::Item &item) const;

    AppState &_state;
    QString _title;
    OnContext _onContext;
    Slice _slice;
    QList<Message> _messages;
    QList<sharedmedia::Item> _items;
    QList<QRectF> _rects;
    quint64 _builtSerial = 0;  // counts the builds; a layout is kept for one build and width
    std::optional<std::pair<quint64, int>> _laidOut;
    std::optional<QString> _seenTab;
    bool _forward = true;
    QString _contentKey;
    QLabel *_header = nullptr;
    profileparts::Tap *_pill = nullptr;
    SelectableEditableText *_field = nullptr;
    profileparts::Tap *_chips = nullptr;
    QList<QRectF> _chipRects;
    SystemAwareHorizontalDrag *_drag = nullptr;
    QWidget *_content = nullptr;
    profileparts::Tap *_more = nullptr;
    QVariantAnimation *_fade = nullptr;
    QPixmap _outgoing;  // the content before a tab change, while it fades out
    QHash<QString, QImage> _pictures;
    QSet<QString> _requested;
    QSet<QString> _failed;
    QPointer<QObject> _scrollBar;
};

/// The selection bar: close, the count label, "Переслать" and "Удалить".
class ProfileSelBar : public QWidget {
public:
    explicit ProfileSelBar(AppState &state, QWidget *parent = nullptr);
    QString label() const;
    void pressClose();
    void pressForward();
    void pressDelete();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    AppState &_state;
};
