#pragma once
// KitForm: the grouped list of the settings screens. It turns a flat list of rows, titles,
// captions, footers and spacers into rounded group cards with hairline dividers, captions above
// and footers below them, with fixed gaps between groups.

#include "widgets/text_block.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class TokenSource;

/// The base of the settings rows (title, value, link, toggle): a row of this kind brings its own
/// padding and says where the divider under it starts.
class KitRowBase : public QWidget {
public:
    using QWidget::QWidget;
    /// Left indent of the divider below this row, in logical pixels.
    virtual double dividerInset() const;
};

/// The large title at the head of a settings section; in a form it ends the current group. It
/// draws nothing and takes no room while its window is narrower than 1000 px (the phone window
/// shows the title in its bar), and re-checks that whenever the top-level window resizes.
class KitTitle : public QWidget {
public:
    KitTitle(TokenSource &tokens, QString title, QWidget *parent = nullptr);

    const QString &title() const { return _title; }
    void setTitle(const QString &title);
    /// Whether the title shows: false while the window is a phone window.
    bool isDrawn() const { return !_phone; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    /// The drawn height when shown (subclasses with a look of their own override it).
    virtual int shownHeight() const;

    TokenSource &_tokens;
    QString _title;

private:
    void _recheck();

    QPointer<QWidget> _window;  // the top level whose resizes are watched
    bool _phone = false;
};

/// Ends a group; the spacer itself is never shown.
class KitSpacer : public QWidget {
public:
    using QWidget::QWidget;
};

/// A caption above a group: upper-cased, small and soft.
class KitCaption : public TextBlock {
public:
    KitCaption(TokenSource &tokens, const QString &text, QWidget *parent = nullptr);
    void setCaption(const QString &text);
};

/// A note under a group, in `color` or the soft text colour.
class KitFooter : public TextBlock {
public:
    KitFooter(TokenSource &tokens, const QString &text, std::optional<QColor> color = std::nullopt,
              QWidget *parent = nullptr);
};

enum class KitChildKind { title, caption, footer, spacer, row };

/// One entry of a form's column.
struct KitFormItem {
    enum class Type { card, gap, child };
    Type type = Type::child;
    QList<int> rows = {};  // card: the indexes of its rows
    double gap = 0;        // gap: its height
    int child = -1;        // child: the index of the title, caption or footer

    static KitFormItem card(QList<int> rows) { return {Type::card, std::move(rows), 0, -1}; }
    static KitFormItem spacing(double height) { return {Type::gap, {}, height, -1}; }
    static KitFormItem single(int index) { return {Type::child, {}, 0, index}; }
    bool operator==(const KitFormItem &) const = default;
};

/// The column for children of the given kinds, in order.
QList<KitFormItem> kitFormPlan(const QList<KitChildKind> &kinds);
KitChildKind kitChildKind(const QWidget *child);

/// A group card: rows stacked on a rounded `kitSurface` fill, hairline dividers between them.
class KitGroupCard : public QWidget {
public:
    KitGroupCard(TokenSource &tokens, QList<QWidget *> rows, QWidget *parent = nullptr);

    const QList<QWidget *> &rows() const { return _rows; }
    /// The left indents of the dividers, one per row but the last.
    QList<double> dividerInsets() const;
    /// The card's rounded shape, for rows that paint a pressed fill.
    double radius() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QMargins _padding(qsizetype index) const;
    int _rowHeight(qsizetype index, int width) const;

    TokenSource &_tokens;
    QList<QWidget *> _rows;
    QList<bool> _ownPadding;  // per row: a settings row, which brings its own padding
};

class KitForm : public QWidget {
public:
    /// Takes ownership of `children`; spacers are deleted once they have ended their groups.
    KitForm(TokenSource &tokens, QList<QWidget *> children, QWidget *parent = nullptr);

    const QList<KitFormItem> &plan() const { return _plan; }
    QList<KitGroupCard *> cards() const;

private:
    QList<KitFormItem> _plan;
};
