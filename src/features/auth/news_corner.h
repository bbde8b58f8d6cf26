#pragma once
// The sign-in card's news corner: the side panel of release-note cards, the card with its hover
// look and context menu, the article view that grows out of a clicked card, and the two small
// buttons the sign-in screens share (an icon button and a text action). The menu and the article
// are popup routes over the window, closed by Escape, a tap outside or their own controls.

#include "features/news/news.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace newscorner {

/// "3 фев" for "2026-02-03"; the month names are Russian in every language. Unparsable or empty
/// texts come back unchanged.
QString fmtDate(const QString &date);
/// "3 февраля 2026" for "2026-02-03"; unparsable or empty texts unchanged.
QString fmtFull(const QString &date);

/// The top-left corner of a context menu of `itemCount` rows asked for at `pointer` in a view of
/// `screen`: opens left of / above the pointer when it would not fit, then kept 4 from every edge.
QPoint contextMenuPosition(QPoint pointer, QSize screen, int itemCount);
/// The menu's size for `itemCount` rows: 220 × (44·n + 16).
QSize contextMenuSize(int itemCount);

/// The article's resting rectangle in a view of `view`: centred, 0.75 of the width within
/// 500..900, 0.85 of the height.
QRectF articleTargetRect(QSizeF view);
/// The panel's rectangle at morph value t: `origin` (t = 0) to `target` (t = 1), side by side.
QRectF articleRectAt(const QRectF &origin, const QRectF &target, double t);

/// Shows `route` as a transparent popup over the window of `from` (taken over).
void pushPopupRoute(QWidget *from, QWidget *route);

/// Whether motion counts as reduced for `view` (its window state's setting).
bool motionReducedFor(const QWidget *view);

}  // namespace newscorner

/// A 32-pixel square icon button: a faint fill and a white icon while hovered, half-white at rest.
class IconBtn : public QWidget {
public:
    IconBtn(QString iconPath, std::function<void()> onTap, QWidget *parent = nullptr);
    bool isHovered() const { return _hover; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _icon;
    std::function<void()> _onTap;
    bool _hover = false;
    QVariantAnimation _fade;
};

/// A bordered text action whose faint fill doubles while hovered.
class ModalAction : public QWidget {
public:
    ModalAction(QString label, std::function<void()> onTap, QWidget *parent = nullptr);
    bool isHovered() const { return _hover; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _label;
    std::function<void()> _onTap;
    bool _hover = false;
    QVariantAnimation _fade;
};

/// One entry of a card's context menu.
struct CtxItem {
    QString label;  // already translated
    QString icon;   // SVG path
    std::function<void()> onTap;
};

/// The card menu: a full-window transparent route whose tap outside the menu closes it; choosing a
/// row closes the menu first, then runs the row's action.
class ContextMenuRoute : public QWidget {
public:
    ContextMenuRoute(QPoint position, QSize screenSize, QList<CtxItem> items, QWidget *parent = nullptr);
    QRect menuRect() const { return _menu; }
    /// The rectangle of row `index`, in route coordinates.
    QRect rowRect(int index) const;
    void close();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int _rowAt(QPoint point) const;

    QList<CtxItem> _items;
    QRect _menu;
    int _hover = -1;
    bool _closing = false;
    bool _started = false;
    double _shown = 0;         // the route's value: 0 gone, 1 in place
    QVariantAnimation _route;  // 0 → 1 in, back to 0 out
    QVariantAnimation _rowFade;
};

/// The article's column: a header (title, full date, "На сайте", close) over the scrolling body.
class ArticleContent : public QWidget {
public:
    ArticleContent(NewsItem item, std::function<void()> onClose, QWidget *parent = nullptr);
};

/// The article view: grows from the card's rectangle into the centred reading panel over 400 ms,
/// shrinks back into it over 350 ms when closed.
class ArticleMorphRoute : public QWidget {
public:
    ArticleMorphRoute(NewsItem item, QRectF originRect, QWidget *parent = nullptr);
    /// The morph value now: 0 at the card, 1 open.
    double t() const;
    QRectF panelRect() const;
    QWidget *content() const { return _content; }
    void close();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _apply();

    NewsItem _item;
    QRectF _origin;
    QVariantAnimation _route;
    bool _closing = false;
    bool _started = false;
    double _t = 0;
    ArticleContent *_content = nullptr;
};

/// One release-note card: title, short date and a four-line preview; hover look, a tap opens the
/// article from the card's rectangle, a right click opens its menu.
class NewsCard : public QWidget {
public:
    NewsCard(NewsItem item, std::function<void(QRect)> onOpen, QWidget *parent = nullptr);
    const NewsItem &item() const { return _item; }
    bool isHovered() const { return _hover; }
    /// The card's rectangle in global coordinates (the zero rectangle while not laid out).
    QRect cardRect() const;
    /// Opens the menu at `globalPos`; returns the route.
    ContextMenuRoute *showContextMenu(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    NewsItem _item;
    std::function<void(QRect)> _onOpen;
    bool _hover = false;
    QVariantAnimation _fade;
};

/// The news side panel: a header row (refresh or, while loading, a spinner; close) over the
/// scrolling cards.
class NewsPanel : public QWidget {
public:
    using OpenArticle = std::function<void(QWidget *context, const NewsItem &item, QRect rect)>;
    NewsPanel(QList<NewsItem> items, bool loading, std::function<void()> onClose, std::function<void()> onRefresh,
              OpenArticle onOpenArticle, QWidget *parent = nullptr);
    /// Rebuilds with new items and loading flag.
    void setState(QList<NewsItem> items, bool loading);
    QList<NewsCard *> cards() const;
    QWidget *refreshButton() const { return _refresh; }
    QWidget *spinner() const { return _spinner; }

private:
    void _refreshCards();

    QList<NewsItem> _items;
    std::function<void()> _onClose, _onRefresh;
    OpenArticle _onOpenArticle;
    QWidget *_refresh = nullptr;
    QWidget *_spinner = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    QList<NewsCard *> _cards;  // children of _list, in order
};

/// Opens the article of `item` from `rect` (global) over the window of `context`; the default
/// action of a panel's cards.
ArticleMorphRoute *showArticle(QWidget *context, const NewsItem &item, QRect rect);
