/*
 * Shows users to pick as rows with a check circle, and the picked ones as chips that wrap over
 * several lines. HitRows owns no users: it reads the caller's hit list and picked set through
 * pointers, measures a row in layoutRow and hands the shaped name to paintRow. With no hits it
 * presents one status row instead. ChipFlow keeps its own copy of the users and derives size, hit
 * testing and painting from one cached layout per width, so the three agree on where a chip is.
 */
#include "features/modals/chat_admin/picker_parts.h"

#include "features/modals/chat_admin/admin_metrics.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace chatadmin {

namespace {

constexpr auto kCheckIcon = "M20 6 9 17l-5-5";
constexpr auto kDefaultGradient = "linear-gradient(135deg,#7C5CFF,#5B3BE8)";

// Travels from layoutRow to paintRow in RowLayout::data. paintRow casts it back unchecked, so
// layoutRow must store no other type there.
struct HitPaint : RowPaintData {
    QStaticText name;  // elided to its box and shaped once, so a frame only draws its glyphs
    double lineHeight = 0;
};

QFont hitNameFont() { return ts(QColor(), {.size = kHitNameSize, .weight = 600}).font(); }
// Measuring and painting both build the font here, with the same scale; a difference between them
// would make names overrun their boxes.
QFont chipFont(double scale) { return ts(QColor(), {.size = kChipNameSize * scale, .weight = 600}).font(); }

void paintAvatar(QPainter &p, const UserResult &u, QPointF topLeft, double size) {
    GradAvatarArgs args;
    args.av = u.avatar.isEmpty() ? QString::fromLatin1(kDefaultGradient) : u.avatar;
    args.txt = u.initials;
    args.size = size;
    GradAvatar::paintFallback(p, topLeft, args);
}

// The page asks for the chips' height at a few widths (its own, the size hints'), over and over.
constexpr qsizetype kChipLayoutsKept = 4;

// Folds one more value into a running hash. The order of the calls counts, because the seed is
// shifted and the value is not; overflow simply wraps.
quint64 mix(quint64 seed, quint64 value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

}  // namespace

// ---- HitRows ----------------------------------------------------------------------------------

void HitRows::setData(const std::vector<const UserResult *> *hits, const PickedUsers *picked, QString status) {
    // Both pointers are borrowed and may be null, so what they point to must stay alive while rows
    // are asked for. Nothing here announces the change.
    _hits = hits;
    _picked = picked;
    _status = std::move(status);
}

// Null means the status row. The other methods use this one test to tell the two kinds of row
// apart.
const UserResult *HitRows::hitAt(int row) const {
    if (!_hits || row < 0 || size_t(row) >= _hits->size()) return nullptr;
    return (*_hits)[size_t(row)];
}

// Never 0: with no list, or an empty one, row 0 is the status text.
int HitRows::rowCount() const { return _hits && !_hits->empty() ? int(_hits->size()) : 1; }

// Must equal the sum of the heights layoutRow gives; hits share one height, so a product is
// enough.
double HitRows::contentHeight() const {
    return _hits && !_hits->empty() ? double(_hits->size()) * kHitRowHeight : kStatusHeight;
}

// The prefix keeps a user whose id is "status" from sharing the status row's key.
QString HitRows::rowKey(int row) const {
    if (const UserResult *u = hitAt(row)) return u"u:"_s + u->id;
    return u"status"_s;
}

// Covers what a row shows: name, avatar, initials and the picked mark, or the status text.
// Anything new that a row paints from its data belongs in here too.
quint64 HitRows::rowVersion(int row) const {
    const UserResult *u = hitAt(row);
    if (!u) return qHash(_status);
    quint64 v = mix(qHash(u->name), qHash(u->avatar) ^ qHash(u->initials));
    return mix(v, _picked && _picked->contains(u->id) ? 1 : 2);
}

double HitRows::estimateHeight(int row, double) const { return hitAt(row) ? kHitRowHeight : kStatusHeight; }

RowLayout HitRows::layoutRow(int row, double width) {
    RowLayout layout;
    const UserResult *u = hitAt(row);
    layout.height = u ? kHitRowHeight : kStatusHeight;
    if (!u) return layout;
    // One element spans the whole row, so a hit counts anywhere on it; the status row returned
    // above has none.
    layout.elements = {{kHitElement, QRectF(0, 0, width, kHitRowHeight)}};
    auto paint = std::make_shared<HitPaint>();
    const double textX = kHitPadX + kHitAvatar + kHitGap;
    // What is left between the avatar and the check circle, with a gap on both sides. A very
    // narrow row gives 0 instead of a negative width.
    const double textW = std::max(0.0, width - kHitPadX - kCheckSize - kHitGap - textX);
    const QFont font = hitNameFont();
    const QFontMetricsF metrics(font);
    // Without this a name containing markup could be taken for rich text.
    paint->name.setTextFormat(Qt::PlainText);
    paint->name.setText(metrics.elidedText(u->name, Qt::ElideRight, textW));
    paint->name.prepare(QTransform(), font);
    paint->lineHeight = metrics.height();
    layout.data = paint;
    return layout;
}

void HitRows::paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &layout, const RowPaintState &state) {
    const ThemeTokens &t = state.tokens;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const UserResult *u = hitAt(row);
    if (!u) {
        p.setFont(ts(QColor(), {.size = kStatusTextSize}).font());
        p.setPen(t.dim);
        p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, _status);
        p.restore();
        return;
    }
    if (state.hovered) p.fillRect(rect, t.hover);
    paintAvatar(p, *u, rect.topLeft() + QPointF(kHitPadX, (kHitRowHeight - kHitAvatar) / 2), kHitAvatar);
    const double textX = kHitPadX + kHitAvatar + kHitGap;
    p.setFont(hitNameFont());
    p.setPen(t.text);
    // Without layout data the full name is drawn in the same box, not elided.
    if (const auto *paint = static_cast<const HitPaint *>(layout.data.get())) {
        // Static text is placed by its top-left corner, not its baseline, so half of the spare
        // height goes above it.
        p.drawStaticText(QPointF(rect.left() + textX, rect.top() + (kHitRowHeight - paint->lineHeight) / 2),
                         paint->name);
    } else {
        p.drawText(QRectF(rect.left() + textX, rect.top(), rect.width() - textX - kHitPadX - kCheckSize - kHitGap,
                          kHitRowHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, u->name);
    }
    const QRectF check(rect.right() - kHitPadX - kCheckSize, rect.top() + (kHitRowHeight - kCheckSize) / 2, kCheckSize,
                       kCheckSize);
    // Looked up in the caller's set at paint time, not stored in the layout.
    if (_picked && _picked->contains(u->id)) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawEllipse(check);
        const double icon = kCheckSize * 0.7;
        SvgIcon::paint(
            p, QRectF(check.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
            {.path = QString::fromLatin1(kCheckIcon), .size = icon, .color = fixed::kOnColor, .strokeWidth = 2.6});
    } else {
        // The 0.8 inset is half the 1.6 pen, so the ring's outer edge matches the filled circle's.
        p.setPen(QPen(t.dim, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(check.adjusted(0.8, 0.8, -0.8, -0.8));
    }
    p.restore();
}

QString HitRows::rowAccessibleName(int row) const {
    if (const UserResult *u = hitAt(row)) return u->name;
    return _status;
}

// ---- ChipFlow ---------------------------------------------------------------------------------

ChipFlow::ChipFlow(TokenSource &tokens, std::function<void(const QString &)> onTap, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _onTap(std::move(onTap)) {
    setObjectName(u"pickerChips"_s);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height depends on how the chips wrap, so the parent layout has to ask for it by width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    // A new font scale changes the chips' height; _layoutFor drops the stale measurements when
    // next asked.
    watchTokens(this, tokens, [this](const ThemeTokens &) { updateGeometry(); });
}

void ChipFlow::setUsers(const QList<UserResult> &users) {
    _users = users;
    _layouts.clear();
    // Names no longer picked let go of their measured widths; the others keep theirs.
    QHash<QString, double> kept;
    for (const UserResult &u : _users)
        if (const auto it = _advances.constFind(u.name); it != _advances.cend()) kept.insert(u.name, *it);
    _advances = std::move(kept);
    // The index pointed into the old list; kept, a release could report a different user.
    _pressed = -1;
    updateGeometry();
    update();
}

// Wraps the chips for a width, or returns the cached result. The reference holds only until a
// later call clears or grows the cache, so use it at once or copy it.
const ChipFlow::Layout &ChipFlow::_layoutFor(int width) const {
    const double scale = _tokens.tokens()->fontScale;
    // Cached widths were measured in the old font, so both caches go.
    if (_scale != scale) {
        _layouts.clear();
        _advances.clear();
        _scale = scale;
    }
    if (const auto it = _layouts.constFind(width); it != _layouts.cend()) return *it;
    // A full cache is emptied whole; rebuilding stays cheap because the name widths are kept
    // apart.
    if (_layouts.size() >= kChipLayoutsKept) _layouts.clear();
    const QFontMetricsF metrics(chipFont(scale));
    const double h = kChipHeightPx * scale;
    const double avatar = h - 2 * kChipPadLeft;
    const double cross = metrics.horizontalAdvance(u"×"_s);
    Layout layout;
    layout.rects.reserve(_users.size());
    layout.names.reserve(_users.size());
    double x = 0;
    double y = 0;
    for (const UserResult &u : _users) {
        auto advance = _advances.constFind(u.name);
        if (advance == _advances.cend()) advance = _advances.insert(u.name, metrics.horizontalAdvance(u.name));
        const double textW = std::min(*advance, kChipMaxText);
        const double w = std::ceil(kChipPadLeft + avatar + kChipGapIn + textW + kChipGapIn + cross + kChipPadRight);
        // A chip is never wider than the widget, and at least 1 wide even when the width is 0.
        const double cw = std::min(w, double(std::max(1, width)));
        // With a width of 100, a chip of 60 followed by one of 50 wraps. The x > 0 test keeps a
        // chip as wide as the widget from leaving an empty line above it.
        if (x > 0 && x + cw > width) {
            x = 0;
            y += h + kChipSpacing;
        }
        const QRectF box(x, y, cw, h);
        layout.rects.append(box);
        // Takes the parts around the name back off the final box, which may have been narrowed to
        // the widget, and elides only a name that does not fit.
        const double room =
            std::max(0.0, box.width() - kChipPadLeft - avatar - kChipGapIn - kChipGapIn - cross - kChipPadRight);
        layout.names.append(*advance <= room ? u.name : metrics.elidedText(u.name, Qt::ElideRight, room));
        x += cw + kChipSpacing;
    }
    return *_layouts.insert(width, std::move(layout));
}

QList<QRectF> ChipFlow::chipRects(int width) const { return _layoutFor(width).rects; }

int ChipFlow::heightForWidth(int width) const {
    // Also guards last() below, which needs at least one chip. The last chip sits on the lowest
    // line, so its bottom is the full height.
    if (_users.isEmpty()) return 0;
    return int(std::ceil(_layoutFor(width).rects.last().bottom()));
}

QSize ChipFlow::sizeHint() const { return {320, heightForWidth(320)}; }

// Gives -1 for the gaps between chips and the space after them.
int ChipFlow::_chipAt(QPointF pos) const {
    const QList<QRectF> rects = _layoutFor(width()).rects;
    for (int i = 0; i < rects.size(); ++i)
        if (rects.at(i).contains(pos)) return i;
    return -1;
}

void ChipFlow::mousePressEvent(QMouseEvent *event) {
    _pressed = event->button() == Qt::LeftButton ? _chipAt(event->position()) : -1;
    event->accept();
}

void ChipFlow::mouseReleaseEvent(QMouseEvent *event) {
    const int at = _chipAt(event->position());
    // A tap needs press and release on the same chip; the whole chip counts, not just the cross.
    const bool tap = _pressed >= 0 && at == _pressed;
    _pressed = -1;
    event->accept();
    if (tap && _onTap) _onTap(_users.at(at).id);
}

void ChipFlow::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = chipFont(t.fontScale);
    const double cross = QFontMetricsF(font).horizontalAdvance(u"×"_s);
    const Layout layout = _layoutFor(width());  // shares the lists; the hash may change under a reference
    p.setFont(font);
    for (int i = 0; i < layout.rects.size(); ++i) {
        const QRectF box = layout.rects.at(i);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const double avatar = box.height() - 2 * kChipPadLeft;
        paintAvatar(p, _users.at(i), box.topLeft() + QPointF(kChipPadLeft, kChipPadLeft), avatar);
        const double textX = box.left() + kChipPadLeft + avatar + kChipGapIn;
        // Mirrors the room computed in _layoutFor, so the name elided there fits here.
        const double textW = std::max(0.0, box.right() - kChipPadRight - cross - kChipGapIn - textX);
        p.setPen(t.accentText);
        p.drawText(QRectF(textX, box.top(), textW, box.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   layout.names.at(i));
        p.drawText(QRectF(box.right() - kChipPadRight - cross, box.top(), cross, box.height()),
                   Qt::AlignCenter | Qt::TextSingleLine, u"×"_s);
    }
}

}  // namespace chatadmin
