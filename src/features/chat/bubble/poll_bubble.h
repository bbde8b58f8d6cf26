#pragma once
// PollBubble: the body of a poll message inside its bubble (question, kind, vote or result rows,
// the add-option row and the footer). A pure layout step gives its size, text layouts, boxes and
// hit elements for one message and view state; paint reads only that layout.

#include "models/message.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTextLayout;
struct ThemeTokens;

/// What a poll bubble keeps of its own while its row is loaded: the options ticked before
/// voting (in tick order), whether the add row is open and what is typed in it.
struct PollViewState {
    QStringList selection;
    bool addOpen = false;
    QString newText;
    bool operator==(const PollViewState &) const = default;
};

/// What a tap on a poll element asks for.
enum class PollTap { option, vote, addOpen, retract, close, addConfirm, addCancel, field };

struct PollBubbleLayout {
    enum class Tone { text, dim, action, onAccent, percent };
    struct Line {
        QPointF at;
        std::shared_ptr<const QTextLayout> text;
        Tone tone = Tone::text;
        double opacity = 1;
    };
    enum class MarkKind { circle, square, check, right, wrong };
    struct Mark {
        QRectF box;
        MarkKind kind = MarkKind::circle;
        bool ticked = false;
    };
    enum class BarTone { accent, right, wrong };
    struct Bar {
        QRectF track;
        double fraction = 0;  // 0..1
        BarTone tone = BarTone::accent;
    };
    struct Hit {
        QRectF rect;
        PollTap tap = PollTap::option;
        QString optionId;
    };

    QSizeF size;
    bool out = false;
    bool results = false;  // result rows are shown
    bool closed = false;
    std::vector<Line> lines;
    std::vector<Mark> marks;
    std::vector<Bar> bars;
    std::optional<QRectF> voteButton;
    bool voteEnabled = false;
    std::optional<QRectF> addBox;
    QRectF addField;  // where the add row's text field lies
    bool addPlaceholder = false;
    std::shared_ptr<const QTextLayout> placeholder;
    QRectF confirmDot, cancelDot;
    std::vector<Hit> hits;
    QStringList optionOrder;  // the option ids in shown order
};

class PollBubble {
public:
    /// The column width for a window width: width - 72, clamped to 160..300.
    static double columnWidth(double windowWidth);
    /// The layout of `m`'s poll. `own` draws it as the user's own (white on the own-bubble
    /// colour) and offers closing; `nowMs` decides whether it closed by time.
    static PollBubbleLayout layout(const Message &m, bool own, const PollViewState &view, double windowWidth,
                                   double fontScale, qint64 nowMs);
    static void paint(QPainter &p, QPointF origin, const PollBubbleLayout &layout, const ThemeTokens &t);

    /// The options in shown order: shuffled (the same way for the same message) only for a
    /// shuffle poll while vote rows show, else the poll's own order.
    static QList<PollOption> _displayOptions(const Message &m, bool voteRows);
    /// The 64-bit FNV-1a hash of the UTF-8 text: the shuffle's seed, the same in every process.
    static quint64 shuffleSeed(const QString &text);
    /// round(votes x 100 / total), halves away from zero; 0 when there are no voters.
    static int percentOf(qint64 votes, qint64 totalVoters);
    /// Up to three names joined by ", ", then " +" and the number of the others.
    static QString _votersLine(const QStringList &names);
    /// "Викторина", "Публичный опрос" or "Анонимный опрос", with " · Завершён" when closed.
    static QString _typeLabel(const PollData &poll, bool closed);
    /// Whether the footer offers adding an option.
    static bool offersAdd(const PollData &poll, bool addOpen);
};
