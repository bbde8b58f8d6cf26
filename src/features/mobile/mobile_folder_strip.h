#pragma once
// MobileFolderStrip: the phone home's row of folder tabs over the chat list. One tab per folder
// (emoji, label, unread pill) on a glass plate, a lens that glides to the selected tab, tap to
// select and long press for the folder menu. Painted in one widget: a tab is a box of the row.

#include "models/folder.h"
#include "theme/theme_tokens.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class MobileFolderStrip : public QWidget {
public:
    struct Args {
        QList<Folder> folders{};  // display order, "all" first
        QString selectedId{};
        std::function<void(const QString &)> onSelect{};
        std::function<qint64(const QString &)> unreadOf{};
        /// The folder and the global position where the long press started.
        std::function<void(const QString &, QPoint)> onFolderMenu{};
        QColor plate{};  // the theme's glass plate under the tabs
    };
    MobileFolderStrip(const ThemeTokens &tokens, Args args, QWidget *parent = nullptr);

    /// New inputs: the lens is measured after the frame, and once more after the labels'
    /// animation settled when the selection changed.
    void setArgs(Args args);
    void setTokens(const ThemeTokens &tokens);
    /// The stacked story avatars drawn left of the tabs; null for none. The strip owns it.
    void setStoriesStack(QWidget *stack);

    /// The tab boxes in this widget as they are laid out now (the label animation's state).
    QRectF tabRect(const QString &folderId) const;
    /// The measured lens in this widget; none before the first measure.
    std::optional<QRectF> lens() const;
    /// Where the lens is drawn now (it moves to the measured box).
    std::optional<QRectF> drawnLens() const;
    /// How many times the lens was measured, and how many of those stored a new box.
    int measures() const { return _measures; }
    int lensChanges() const { return _lensChanges; }
    /// The text a tab shows for its folder (the built-in names translated).
    static QString tabLabel(const Folder &folder);

    /// The strip's height: the tabs on their plate, the padding and the bottom border.
    static int stripHeight();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Tab {
        QString id;
        QString emoji;  // trimmed; empty for none
        QString label;
        bool selected = false;
        qint64 unread = 0;
        double open = 1;  // the label's share, 0 hidden .. 1 shown
        QRectF box;       // in the tabs' row (before scrolling)
    };
    void _rebuildTabs();
    void _layoutTabs();
    void _measure();
    void _scheduleMeasure(bool selectionChanged);
    double _tabsLeft() const;
    double _contentWidth() const;
    QRectF _toWidget(const QRectF &rowBox) const;
    int _tabAt(QPointF at) const;
    void _clampScroll();

    ThemeTokens _tokens;
    Args _args;
    QList<Tab> _tabs;
    QHash<QString, double> _openFrom;  // label shares when the selection changed
    QVariantAnimation _labels;         // 0 .. 1 over the labels' change
    std::optional<QRectF> _lens;       // measured, in the row
    QRectF _lensFrom;
    QVariantAnimation _lensAnim;
    QPointer<QWidget> _stack;
    double _scroll = 0;
    int _measures = 0;
    int _lensChanges = 0;
    QTimer _settle;  // the measure after the labels settled
    // The pointer.
    QTimer _longPress;
    int _pressTab = -1;
    QPoint _pressGlobal;
    QPointF _pressAt;
    double _pressScroll = 0;
    bool _dragging = false;
    bool _longFired = false;
};
