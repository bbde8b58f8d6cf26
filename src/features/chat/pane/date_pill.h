#pragma once
// The day pills: the day separator drawn inside the message list (a row of its own) and the
// floating copy at the top of the list while the user scrolls back in history. Both open the
// date calendar at their day when tapped. Also the start-of-discussion pill of a thread.

#include "state/value_notifier.h"
#include "widgets/virtual_list.h"

#include <QImage>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>

class AppState;
struct ThemeTokens;

/// What a separator row keeps between layout and paint.
struct DaySeparatorPaint : RowPaintData {
    QString label;
};
/// The height of a separator row: the pill with its margins.
double daySeparatorRowHeight(bool phone = false);
/// The pill's box inside a separator row of `row` (centred, under its top margin). The phone's
/// style sets the label in the phone text style and sits 2 px higher.
QRectF daySeparatorPillRect(const QRectF &row, const QString &label, bool phone = false);
/// Paints the pill of `label` centred in `row`; `floating` draws the glass capsule form.
void paintDaySeparator(QPainter &p, const QRectF &row, const QString &label, const ThemeTokens &t,
                       bool floating = false, bool phone = false);

/// The height of the start-of-discussion marker that follows an open thread's root message.
double startOfDiscussionHeight();
/// Paints the marker's pill ("Начало обсуждения") centred in `box`, a box of that height.
void paintStartOfDiscussion(QPainter &p, const QRectF &box, const ThemeTokens &t);

/// The floating date pill: nothing without a day; fades and slides in while visible.
class FloatingDatePill : public QWidget {
    Q_OBJECT
public:
    FloatingDatePill(AppState &state, ValueNotifier<std::optional<QString>> &day, ValueNotifier<bool> &visible,
                     QWidget *parent = nullptr);
    double shown() const { return _shown; }
    QString label() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _follow();

    // The fill of the pill's plate as last painted, on whole device pixels around it: the list
    // under the pill repaints on every move, the fill only when its size, theme, fade or place
    // in the pixel changes.
    struct Kept {
        QImage image;
        QSizeF size;
        std::shared_ptr<const ThemeTokens> tokens;
        double shown = -1;
        QPointF phase;
        qreal dpr = 0;
    };

    AppState &_state;
    Kept _kept;
    ValueNotifier<std::optional<QString>> &_day;
    ValueNotifier<bool> &_visible;
    QVariantAnimation _anim;
    double _shown = 0;  // 0 hidden .. 1 shown
};
