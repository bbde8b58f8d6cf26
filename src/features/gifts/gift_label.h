#pragma once
// GiftLabel: a painted text of the gift pages in a palette role, read from the window's gift
// palette at paint time so that a theme flip repaints it; one line with an ellipsis, or wrapped.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

enum class GiftTextRole { strong, dim, accentText, purple, green, fixed };

class GiftLabel : public QWidget {
public:
    GiftLabel(QString text, int px, int weight, GiftTextRole role = GiftTextRole::strong,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, QWidget *parent = nullptr);

    void setText(QString text);
    const QString &text() const { return _text; }
    /// The colour of the `fixed` role (texts on the dark hero cards and the gradients).
    void setColour(QColor colour);
    void setWrap(bool wrap);
    void setStrikeOut(bool strike);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return _wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _text;
    QFont _font;
    GiftTextRole _role;
    Qt::Alignment _align;
    QColor _colour;
    bool _wrap = false;
};
