/*
 * Turns a poll message into a finished geometry and later paints it. The layout step runs from top
 * to bottom through the question, the type line, the options, the box for a new option and the
 * footer, and a shared builder carries the vertical position from one to the next. Each step
 * appends text lines, marks, bars and tap areas measured from the bubble's content origin. A poll
 * that is closed or already voted in gets result rows, any other gets rows to vote on. Colours are
 * recorded as tones and resolved only when painting, so the geometry does not depend on the theme.
 */
#include "features/chat/bubble/poll_bubble.h"

#include "features/chat/bubble/poll_metrics.h"
#include "l10n/l10n.h"
#include "theme/theme_tokens.h"
#include "util/colour.h"
#include "util/text_style.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// The map is never freed, so no font is destroyed during static teardown.
const QFont &fontOf(double size, int weight) {
    // Looked up once per (size, weight): every poll row that comes into view asks.
    static auto &cache = *new QHash<quint64, QFont>;
    // The size in 64ths sits above the low 16 bits, which hold the weight: size 15 at weight 400
    // gives 960 << 16 | 400. Sizes that round to the same 64th share a font. The colour passed
    // below is empty because only the font is taken from the style.
    const quint64 key = (quint64(std::lround(size * 64)) << 16) | quint64(weight & 0xFFFF);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, ts(QColor(), {.size = size, .weight = weight}).font());
    return *it;
}

// The text layout is shared with the line stored in PollBubbleLayout, so painting draws it without
// wrapping again. Rows use the height to move down and the width to place a mark after the text.
struct Text {
    std::shared_ptr<const QTextLayout> layout;
    double height = 0;
    double width = 0;  // of the widest line
};

// A paragraph wrapped at `width` (one line, cut with an ellipsis, when `oneLine`).
Text makeText(const QString &text, const QFont &font, double width, bool oneLine = false) {
    const QFontMetricsF fm(font);
    auto layout = std::make_shared<QTextLayout>(oneLine ? fm.elidedText(text, Qt::ElideRight, width) : text, font);
    QTextOption option;
    option.setWrapMode(oneLine ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    Text out;
    layout->beginLayout();
    double y = 0;
    for (;;) {
        // An invalid line means the text is used up. Each line is placed under the previous one by
        // its real height, so fonts mixed by fallback do not overlap.
        QTextLine line = layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        out.width = std::max(out.width, line.naturalTextWidth());
    }
    layout->endLayout();
    // Rounded up once, after the sum: two lines of 18.4 give 37, not 38.
    out.height = std::ceil(y);
    out.width = std::ceil(out.width);
    out.layout = std::move(layout);
    return out;
}

// Collects into L while y marks the top of the next element. Neither add() nor hit() moves y; the
// row functions do that once they know their height.
struct Builder {
    PollBubbleLayout &L;
    double width;
    double scale;
    double y = 0;

    Text add(const QString &text, double px, int weight, PollBubbleLayout::Tone tone, QPointF at, double w,
             bool oneLine = false, double opacity = 1) {
        // Callers pass the unscaled size and must not multiply by scale themselves. The position
        // and the wrap width are taken as given.
        Text t = makeText(text, fontOf(px * scale, weight), w, oneLine);
        L.lines.push_back({at, t.layout, tone, opacity});
        return t;
    }
    void hit(const QRectF &r, PollTap tap, const QString &id = QString()) { L.hits.push_back({r, tap, id}); }
};

// The row is as high as the taller of mark and text plus the padding on both sides, so wrapped
// options push the following rows down.
void voteRow(Builder &b, const PollData &poll, const PollOption &o, const PollViewState &view) {
    const double textX = pollui::kMark + pollui::kMarkGap;
    const double top = b.y;
    const Text t = b.add(o.text, pollui::kOptionPx, 400, PollBubbleLayout::Tone::text,
                         QPointF(textX, top + pollui::kRowPadV), b.width - textX);
    const double h = std::max(pollui::kMark, t.height) + 2 * pollui::kRowPadV;
    // A single-choice poll never shows a tick here, even if the selection holds the option.
    const bool ticked = poll.multiple && view.selection.contains(o.id);
    b.L.marks.push_back({QRectF(0, top + (h - pollui::kMark) / 2, pollui::kMark, pollui::kMark),
                         poll.multiple ? PollBubbleLayout::MarkKind::square : PollBubbleLayout::MarkKind::circle,
                         ticked});
    // Centre the text on the mark when it is a single line.
    if (t.height < pollui::kMark) b.L.lines.back().at.ry() = top + (h - t.height) / 2;
    // The whole width takes the tap, not just the mark and the text.
    b.hit(QRectF(0, top, b.width, h), PollTap::option, o.id);
    b.y = top + h;
}

// The percent column holds "100%" on one line at the current text scale; at the smallest
// scales that is the fixed column, at larger ones it widens rather than wrapping the figure.
double percentColumn(double scale) {
    const QFont &font = fontOf(pollui::kPercentPx * scale, 700);
    // Measured for "100%" whatever the row's own figure is, so the option texts of all rows start
    // at the same x. An advance of 41.3 asks for 42 + 4 = 46.
    return std::max(pollui::kPercentColumn,
                    std::ceil(QFontMetricsF(font).horizontalAdvance(QStringLiteral("100%"))) + 4);
}

void resultRow(Builder &b, const PollData &poll, const PollOption &o) {
    const double top = b.y + pollui::kRowPadV / 2;
    // Measured against voters, not against the sum of votes, so a multiple-choice poll can pass
    // 100 in total: with 10 voters, 7 and 6 votes show 70% and 60%.
    const int pct = PollBubble::percentOf(o.votes, poll.totalVoters);
    const double column = percentColumn(b.scale);
    const Text p = b.add(QString::number(pct) + QLatin1Char('%'), pollui::kPercentPx, 700,
                         PollBubbleLayout::Tone::percent, QPointF(0, top), column, true);
    const bool hasCorrect = poll.quiz && !poll.correctId.isEmpty();
    std::optional<PollBubbleLayout::MarkKind> mark;
    PollBubbleLayout::BarTone tone = PollBubbleLayout::BarTone::accent;
    // The right answer is marked whether or not the user chose it, and a wrong one only if the
    // user did. A quiz without a known correct id falls back to the plain check on the user's own
    // choice.
    if (hasCorrect) {
        if (o.id == poll.correctId) {
            mark = PollBubbleLayout::MarkKind::right;
            tone = PollBubbleLayout::BarTone::right;
        } else if (o.me) {
            mark = PollBubbleLayout::MarkKind::wrong;
            tone = PollBubbleLayout::BarTone::wrong;
        }
    } else if (o.me) {
        mark = PollBubbleLayout::MarkKind::check;
    }
    const double textX = column;
    // Room for the mark is set aside before wrapping, since the mark is placed only after the
    // text's width is known.
    const double textW = b.width - textX - (mark ? pollui::kDot + pollui::kDotGap : 0);
    const Text t =
        b.add(o.text, pollui::kOptionPx, 400, PollBubbleLayout::Tone::text, QPointF(textX, top), std::max(20.0, textW));
    double bottom = top + std::max(t.height, p.height);
    if (mark) {
        // The mark follows the widest line but never passes the right edge. It is centred on at
        // most the first 20 of the text's height, so beside a wrapped option it stays near the top
        // line.
        const double dotX = std::min(textX + t.width + pollui::kDotGap, b.width - pollui::kDot);
        b.L.marks.push_back(
            {QRectF(dotX, top + (std::min(t.height, 20.0) - pollui::kDot) / 2, pollui::kDot, pollui::kDot), *mark,
             true});
    }
    // Taken from the raw counts, not the rounded figure: 1 of 3 prints 33% but fills 0.333 of the
    // track. The clamp holds the bar inside the track if votes exceed voters.
    const double fraction = poll.totalVoters > 0 ? std::clamp(double(o.votes) / double(poll.totalVoters), 0.0, 1.0) : 0;
    const QRectF track(textX, bottom + pollui::kBarAbove, b.width - textX, pollui::kBar);
    b.L.bars.push_back({track, fraction, tone});
    bottom = track.bottom();
    if (poll.showWhoVoted && !o.voterNames.isEmpty()) {
        const Text v = b.add(PollBubble::_votersLine(o.voterNames), pollui::kVotersPx, 400, PollBubbleLayout::Tone::dim,
                             QPointF(textX, bottom + pollui::kVotersAbove), b.width - textX, true);
        bottom += pollui::kVotersAbove + v.height;
    }
    // Half the padding here and half at the top make up one full padding per row.
    b.y = bottom + pollui::kRowPadV / 2;
}

// Laid out from the right edge inwards: the two dots have a fixed size and the field gets what is
// left. Only the placeholder is laid out here; text already typed just turns it off.
void addRow(Builder &b, const PollViewState &view) {
    const QRectF box(0, b.y, b.width, pollui::kAddBoxH);
    b.L.addBox = box;
    const double dotsW = 2 * pollui::kDot + pollui::kDotGap;
    const double fieldRight = box.right() - pollui::kAddBoxPadH - dotsW - pollui::kDotGap;
    b.L.confirmDot = QRectF(box.right() - pollui::kAddBoxPadH - dotsW, box.center().y() - pollui::kDot / 2,
                            pollui::kDot, pollui::kDot);
    b.L.cancelDot = b.L.confirmDot.translated(pollui::kDot + pollui::kDotGap, 0);
    const QFont &font = fontOf(pollui::kFieldPx * b.scale, 400);
    const double lineH = std::ceil(QFontMetricsF(font).height());
    b.L.addField = QRectF(box.left() + pollui::kAddBoxPadH, box.center().y() - lineH / 2,
                          fieldRight - box.left() - pollui::kAddBoxPadH, lineH);
    b.L.addPlaceholder = view.newText.isEmpty();
    b.L.placeholder = makeText(l10n::tr("Новый вариант"), font, b.L.addField.width(), true).layout;
    b.hit(b.L.addField, PollTap::field);
    // The tap areas reach 4 beyond the dots on each side, as the dots alone are small targets.
    b.hit(b.L.confirmDot.adjusted(-4, -4, 4, 4), PollTap::addConfirm);
    b.hit(b.L.cancelDot.adjusted(-4, -4, 4, 4), PollTap::addCancel);
    b.y = box.bottom() + pollui::kOptionGap;
}

// Expects b.y below the last row and leaves it at the bottom of the bubble, which layout() then
// takes as the height.
void footer(Builder &b, const PollData &poll, bool own, bool closed, const PollViewState &view) {
    b.y += pollui::kFooterAbove;
    const QString count = poll.totalVoters > 0
                              ? l10n::tr("Проголосовало") + QStringLiteral(": ") + QString::number(poll.totalVoters)
                              : l10n::tr("Голосов нет");
    const QFont &countFont = fontOf(pollui::kCountPx * b.scale, 400);
    // The count is measured first because it is aligned to the right and limits the room for the
    // actions on its left.
    const double countW = std::ceil(QFontMetricsF(countFont).horizontalAdvance(count));
    if (closed) {
        // One spare unit of width keeps rounding from wrapping a text measured to fit exactly; the
        // labels below get the same.
        b.add(count, pollui::kCountPx, 400, PollBubbleLayout::Tone::dim, QPointF(b.width - countW, b.y), countW + 1);
        b.y += std::ceil(QFontMetricsF(countFont).height());
        // A closed poll ends here, so it gets no vote button and no actions, not even for its
        // owner.
        return;
    }
    if (poll.multiple && !poll.iVoted) {
        const QRectF button(0, b.y, b.width, pollui::kVoteButtonH);
        b.L.voteButton = button;
        // With nothing selected the button is still laid out and painted faded, but gets no tap
        // area.
        b.L.voteEnabled = !view.selection.isEmpty();
        const QString label = l10n::tr("Голосовать");
        const QFont &font = fontOf(pollui::kVoteButtonPx * b.scale, 700);
        const QFontMetricsF fm(font);
        const double w = std::ceil(fm.horizontalAdvance(label));
        // The text layout is aligned to the left, so the label is centred by hand from its
        // measured width and height.
        b.add(label, pollui::kVoteButtonPx, 700, PollBubbleLayout::Tone::onAccent,
              QPointF(button.center().x() - w / 2, button.center().y() - std::ceil(fm.height()) / 2), w + 1, true);
        if (b.L.voteEnabled) b.hit(button, PollTap::vote);
        b.y = button.bottom() + pollui::kVoteButtonBelow;
    }
    struct Action {
        QString text;
        PollTap tap;
    };
    QList<Action> actions;
    if (PollBubble::offersAdd(poll, view.addOpen))
        actions.append({QStringLiteral("+ ") + l10n::tr("Добавить вариант"), PollTap::addOpen});
    // A vote in a quiz cannot be taken back, even when the poll allows voting again.
    if (poll.iVoted && poll.allowRevote && !poll.quiz) actions.append({l10n::tr("Отозвать голос"), PollTap::retract});
    if (own) actions.append({l10n::tr("Завершить опрос"), PollTap::close});
    const QFont &actionFont = fontOf(pollui::kActionPx * b.scale, 600);
    const QFontMetricsF afm(actionFont);
    const double lineH = std::ceil(std::max(afm.height(), QFontMetricsF(countFont).height()));
    // The count's width is kept free on each action line, not just the first, and at least 40 is
    // left in a very narrow bubble.
    const double room = std::max(40.0, b.width - countW - pollui::kActionGap);
    double x = 0;
    double y = b.y;
    for (const Action &a : std::as_const(actions)) {
        const double w = std::ceil(afm.horizontalAdvance(a.text));
        // In a room of 200, actions 120 and 90 wide do not fit together, so the second starts a
        // new line. The check on x keeps an action wider than the room from leaving an empty line
        // before it.
        if (x > 0 && x + w > room) {
            x = 0;
            y += lineH + pollui::kActionLineGap;
        }
        b.add(a.text, pollui::kActionPx, 600, PollBubbleLayout::Tone::action, QPointF(x, y), w + 1, true);
        b.hit(QRectF(x - 2, y - 3, w + 4, lineH + 6), a.tap);
        x += w + pollui::kActionGap;
    }
    // Uses b.y, not the local y, so the count stays on the first action line when the actions
    // wrap.
    b.add(count, pollui::kCountPx, 400, PollBubbleLayout::Tone::dim, QPointF(b.width - countW, b.y), countW + 1, true);
    // Without any action this still leaves one line for the count.
    b.y = y + lineH;
}

// All points are shares of the box, so the tick scales with the mark. The pen is a ninth of the
// width but at least 1.5: a box of 18 gets 2, one of 9 gets 1.5.
void strokeCheck(QPainter &p, const QRectF &box, const QColor &color) {
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.27, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.68);
    path.lineTo(box.left() + box.width() * 0.74, box.top() + box.height() * 0.34);
    p.setPen(QPen(color, std::max(1.5, box.width() / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void strokeCross(QPainter &p, const QRectF &box, const QColor &color) {
    // Cutting 32% from each side leaves a cross over the middle 36% of the box.
    const QRectF in = box.adjusted(box.width() * 0.32, box.height() * 0.32, -box.width() * 0.32, -box.height() * 0.32);
    p.setPen(QPen(color, std::max(1.5, box.width() / 9), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(in.topLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomLeft());
}

struct Palette {
    QColor text, dim, border, accent, action;
};

// An outgoing bubble takes its colours from one light colour at different strengths and ignores
// the theme; an incoming one uses the theme's tokens.
Palette paletteOf(bool out, const ThemeTokens &t) {
    if (out) {
        const QColor white = pollui::kOnMark;
        return {white, scaledAlpha(white, 0.7), scaledAlpha(white, 0.2), white, white};
    }
    return {t.text, t.dim, t.border, t.accent, t.accentText};
}

void paintMark(QPainter &p, const PollBubbleLayout::Mark &m, const Palette &c, bool out, const ThemeTokens &t) {
    using K = PollBubbleLayout::MarkKind;
    const QRectF box = m.box;
    switch (m.kind) {
    case K::circle:
    case K::square: {
        // A radius of half the width makes the rounded rect a circle, so both kinds share the code
        // below.
        const double r = m.kind == K::circle ? box.width() / 2 : pollui::kSquareRadius;
        if (m.ticked) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.text);
            p.drawRoundedRect(box, r, r);
            // On a light text fill the tick is white; on the dark theme's light text, the bubble's own colour.
            const QColor tick = out ? pollui::kOwnTick : (t.theme == AppTheme::dark ? t.bubbleIn : pollui::kOnMark);
            strokeCheck(p, box, tick);
        } else {
            p.setPen(QPen(scaledAlpha(c.dim, 0.6), 1.5));
            p.setBrush(Qt::NoBrush);
            // The inset is half the 1.5 pen, so the stroke stays inside the box and the empty mark
            // is as large as a ticked one.
            p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), r, r);
        }
        return;
    }
    case K::check:
        p.setPen(Qt::NoPen);
        // In an outgoing bubble the accent has the same colour as the tick, which would vanish on
        // it, so a faint fill stands in.
        p.setBrush(out ? scaledAlpha(pollui::kOnMark, 0.2) : c.accent);
        p.drawEllipse(box);
        strokeCheck(p, box, pollui::kOnMark);
        return;
    case K::right:
        p.setPen(Qt::NoPen);
        p.setBrush(pollui::kQuizRight);
        p.drawEllipse(box);
        strokeCheck(p, box, pollui::kOnMark);
        return;
    case K::wrong:
        p.setPen(Qt::NoPen);
        p.setBrush(pollui::kQuizWrong);
        p.drawEllipse(box);
        strokeCross(p, box, pollui::kOnMark);
        return;
    }
}

}  // namespace

double PollBubble::columnWidth(double windowWidth) {
    // The lower bound wins in a narrow window, so the column can be wider than the window less its
    // inset.
    return std::clamp(windowWidth - pollui::kWindowInset, pollui::kMinWidth, pollui::kMaxWidth);
}

// The 64-bit FNV-1a hash over the UTF-8 bytes: xor first, then multiply, wrapping at 64 bits.
// Changing the order or the constants would reorder the options of every shuffled poll.
quint64 PollBubble::shuffleSeed(const QString &text) {
    quint64 h = 0xcbf29ce484222325ULL;
    for (const char byte : text.toUtf8()) {
        // Without the unsigned cast a byte from 0x80 up could be sign-extended and flip the upper
        // bits of the hash as well.
        h ^= quint64(static_cast<unsigned char>(byte));
        h *= 0x100000001b3ULL;
    }
    return h;
}

// The order depends only on the seed, so the options of a message keep their places from one
// layout to the next instead of jumping under the finger. Result rows keep the stored order.
QList<PollOption> PollBubble::_displayOptions(const Message &m, bool voteRows) {
    if (!m.poll) return {};
    QList<PollOption> options = m.poll->options;
    if (!m.poll->shuffle || !voteRows || options.size() < 2) return options;
    const QString id = m.id.value_or(QString());
    // The xorshift runs on the bits of a 64-bit two's-complement value; unsigned arithmetic
    // gives the same bits without signed overflow.
    quint64 x = shuffleSeed(!id.isEmpty() ? id : m.poll->question);
    // A Fisher-Yates pass from the end: each step advances the xorshift once and swaps option i
    // with one at or before it. With i = 3 and a magnitude of 10, j is 10 % 4 = 2.
    for (qsizetype i = options.size() - 1; i >= 1; --i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // |x| of the signed value, as an unsigned magnitude: defined for the lowest value too.
        const quint64 magnitude = (x >> 63) ? (~x + 1) : x;
        const qsizetype j = qsizetype(magnitude % quint64(i + 1));
        options.swapItemsAt(i, j);
    }
    return options;
}

// Halves round away from zero: 1 of 8 is 12.5 and gives 13. Each option is rounded by itself, so
// three equal options show 33 each and add up to 99. Without voters the result is 0, not a
// division by zero.
int PollBubble::percentOf(qint64 votes, qint64 totalVoters) {
    if (totalVoters <= 0) return 0;
    const double exact = double(votes) * 100.0 / double(totalVoters);
    return int(exact < 0 ? -std::floor(-exact + 0.5) : std::floor(exact + 0.5));
}

QString PollBubble::_votersLine(const QStringList &names) {
    if (names.size() <= 3) return names.join(QStringLiteral(", "));
    // Five names become the first three followed by " +2".
    return names.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" +") + QString::number(names.size() - 3);
}

QString PollBubble::_typeLabel(const PollData &poll, bool closed) {
    // Being a quiz comes first, so a quiz that shows its voters is still labelled as a quiz.
    QString label = poll.quiz           ? l10n::tr("Викторина")
                    : poll.showWhoVoted ? l10n::tr("Публичный опрос")
                                        : l10n::tr("Анонимный опрос");
    if (closed) label += QStringLiteral(" · ") + l10n::tr("Завершён");
    return label;
}

// Does not look at whether the poll is closed: footer() has already returned by then for a closed
// one.
bool PollBubble::offersAdd(const PollData &poll, bool addOpen) {
    return poll.allowAdd && !addOpen && poll.options.size() < pollui::kMaxOptions;
}

PollBubbleLayout PollBubble::layout(const Message &m, bool own, const PollViewState &view, double windowWidth,
                                    double fontScale, qint64 nowMs) {
    PollBubbleLayout L;
    // A message without a poll yields an empty layout that has no tap areas.
    if (!m.poll) return L;
    const PollData &poll = *m.poll;
    L.out = m.out;
    // Depends on the time passed in, so the same poll can come out open in one layout and closed
    // in a later one.
    L.closed = poll.isClosed(nowMs);
    L.results = poll.iVoted || L.closed;
    // The builder writes straight into L by reference. A font scale of zero or less counts as 1.
    Builder b{L, columnWidth(windowWidth), fontScale > 0 ? fontScale : 1.0};
    const Text q = b.add(poll.question, pollui::kQuestionPx, 600, PollBubbleLayout::Tone::text, QPointF(0, 0), b.width);
    b.y = q.height + pollui::kTypeAbove;
    const Text type = b.add(_typeLabel(poll, L.closed), pollui::kTypePx, 400, PollBubbleLayout::Tone::dim,
                            QPointF(0, b.y), b.width, true);
    b.y += type.height + pollui::kOptionsAbove;
    for (const PollOption &o : _displayOptions(m, !L.results)) {
        // Records the ids in the order shown, which differs from the stored order when the poll is
        // shuffled.
        L.optionOrder.append(o.id);
        if (L.results) resultRow(b, poll, o);
        else voteRow(b, poll, o, view);
        b.y += pollui::kOptionGap;
    }
    // An add box still open when the poll closes is left out.
    if (view.addOpen && !L.closed) addRow(b, view);
    footer(b, poll, own, L.closed, view);
    L.size = QSizeF(b.width, std::ceil(b.y));
    return L;
}

// Draws the fills first and the text lines last, so the vote button's label lands on top of its
// button. The painter's state is saved and restored around it all.
void PollBubble::paint(QPainter &p, QPointF origin, const PollBubbleLayout &L, const ThemeTokens &t) {
    const Palette c = paletteOf(L.out, t);
    p.save();
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);
    for (const PollBubbleLayout::Bar &bar : L.bars) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.border);
        p.drawRoundedRect(bar.track, pollui::kBar / 2, pollui::kBar / 2);
        if (bar.fraction <= 0) continue;
        const QColor fill = bar.tone == PollBubbleLayout::BarTone::right   ? pollui::kQuizRight
                            : bar.tone == PollBubbleLayout::BarTone::wrong ? pollui::kQuizWrong
                                                                           : c.accent;
        p.setBrush(fill);
        QRectF filled = bar.track;
        // A fill is at least as wide as the bar is high, so its round ends keep their shape. One
        // vote in a thousand therefore shows as a dot, while zero votes leave the bare track.
        filled.setWidth(std::max(pollui::kBar, bar.track.width() * bar.fraction));
        p.drawRoundedRect(filled, pollui::kBar / 2, pollui::kBar / 2);
    }
    for (const PollBubbleLayout::Mark &m : L.marks) paintMark(p, m, c, L.out, t);
    if (L.voteButton) {
        p.setOpacity(L.voteEnabled ? 1.0 : pollui::kDisabledOpacity);
        p.setPen(Qt::NoPen);
        p.setBrush(L.out ? scaledAlpha(pollui::kOnMark, 0.2) : t.accent);
        p.drawRoundedRect(*L.voteButton, pollui::kVoteButtonRadius, pollui::kVoteButtonRadius);
        p.setOpacity(1.0);
    }
    if (L.addBox) {
        p.setPen(QPen(c.border, 1));
        p.setBrush(L.out ? scaledAlpha(pollui::kOnMark, 0.15) : t.cardBg);
        // Inset by half the 1-wide pen, so the border falls inside the box.
        p.drawRoundedRect(L.addBox->adjusted(0.5, 0.5, -0.5, -0.5), pollui::kAddBoxRadius, pollui::kAddBoxRadius);
        if (L.addPlaceholder && L.placeholder) {
            p.setPen(c.dim);
            L.placeholder->draw(&p, L.addField.topLeft());
        }
        p.setPen(Qt::NoPen);
        p.setBrush(L.out ? scaledAlpha(pollui::kOnMark, 0.2) : c.accent);
        p.drawEllipse(L.confirmDot);
        strokeCheck(p, L.confirmDot, pollui::kOnMark);
        p.setBrush(c.border);
        p.drawEllipse(L.cancelDot);
        strokeCross(p, L.cancelDot, c.text);
    }
    for (const PollBubbleLayout::Line &line : L.lines) {
        QColor color = c.text;
        switch (line.tone) {
        case PollBubbleLayout::Tone::text:
        case PollBubbleLayout::Tone::percent: color = c.text; break;
        case PollBubbleLayout::Tone::dim: color = c.dim; break;
        case PollBubbleLayout::Tone::action: color = c.action; break;
        case PollBubbleLayout::Tone::onAccent: color = pollui::kOnMark; break;
        }
        // The label fades together with the button, which was drawn earlier under its own opacity.
        const bool dimmed = line.tone == PollBubbleLayout::Tone::onAccent && L.voteButton && !L.voteEnabled;
        // Set anew for each line, so the fading of one does not carry over to the next.
        p.setOpacity(dimmed ? pollui::kDisabledOpacity : line.opacity);
        p.setPen(color);
        line.text->draw(&p, line.at);
    }
    p.setOpacity(1.0);
    p.restore();
}
