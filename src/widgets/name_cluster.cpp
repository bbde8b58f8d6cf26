/*
 * Lays out a name followed by its marks, centred as one group. The marks are child widgets, while
 * paintEvent draws the name into _nameRect, which _layout computes on construction, on resize and
 * on setName. The size hints and _layout share _marksWidth and _lineHeight, so the gaps counted in
 * _marksWidth must match those _layout places the marks with.
 */
#include "widgets/name_cluster.h"

#include "widgets/kept_lines.h"
#include "widgets/name_badge_icons.h"
#include "widgets/verified_badge.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A ready view that gives no size hint counts at its fixed size.
QSize markSize(const QWidget *w) {
    const QSize hint = w->sizeHint();
    return hint.isValid() ? hint : w->size();
}

}  // namespace

NameCluster::NameCluster(TokenSource &tokens, NameClusterArgs args, QWidget *parent)
    : QWidget(parent),
      _args(std::move(args)) {
    if (!_args.style.height) _args.style.height = kDefaultLineHeight;
    if (_args.verified)
        _verified = new VerifiedBadge(tokens, _args.badgeSize, _args.community, _args.interactive, this);
    if (!_args.nameBadges.isEmpty()) {
        _badges = new NameBadgeIcons(tokens, _args.nameBadges, _args.badgeSize + 2, _args.animated, this);
        // Unknown ids only: nothing to show and no room taken.
        if (_badges->badgeCount() == 0) {
            delete _badges;
            _badges = nullptr;
        }
    }
    if (_args.emojiStatus) _args.emojiStatus->setParent(this);
    setAccessibleName(_args.name);
    _layout();
}

void NameCluster::setName(const QString &name, const TextStyle &style) {
    _args.name = name;
    _args.style = style;
    // The new style replaces the one completed in the constructor, so the default is filled in
    // again.
    if (!_args.style.height) _args.style.height = kDefaultLineHeight;
    setAccessibleName(name);
    updateGeometry();
    // A new name may leave the widget's size unchanged, and then no resizeEvent comes to redo the
    // layout.
    _layout();
    update();
}

// The tallest part wins: size 14 at 1.25 gives 17.5, but a row of 18 pixel badges raises the line
// to 18.
double NameCluster::_lineHeight() const {
    const double fromStyle = _args.style.size * _args.style.height.value_or(kDefaultLineHeight);
    const double marks = std::max({_verified ? double(markSize(_verified).height()) : 0.0,
                                   _badges ? double(markSize(_badges).height()) : 0.0,
                                   _args.emojiStatus ? double(markSize(_args.emojiStatus).height()) : 0.0});
    return std::max(fromStyle, marks);
}

double NameCluster::_marksWidth() const {
    double w = 0;
    if (_verified) w += kVerifiedIndent + markSize(_verified).width();
    // The row's width already includes a gap before each badge, so no indent is added.
    if (_badges) w += markSize(_badges).width();
    if (_args.emojiStatus) w += kStatusIndent + markSize(_args.emojiStatus).width();
    return w;
}

QSize NameCluster::sizeHint() const {
    return {int(std::ceil(keptAdvance(_args.style.font(), _args.name) + _marksWidth())), int(std::ceil(_lineHeight()))};
}

QSize NameCluster::minimumSizeHint() const {
    // The marks always keep their room; the name may shrink to an ellipsis.
    return {int(std::ceil(keptAdvance(_args.style.font(), QStringLiteral("…")) + _marksWidth())),
            int(std::ceil(_lineHeight()))};
}

QString NameCluster::shownName() const {
    // A fitting name's box is exactly as wide as its advance, and the half pixel of slack keeps a
    // tiny measuring difference from eliding it. paintEvent must use the same slack, or this would
    // report other text than is drawn.
    return keptElidedLine(_args.style.font(), _args.name, _nameRect.width() + 0.5).text;
}

// The marks keep their full width and the name takes what is left, down to 0. With 42 of marks and
// a name 80 wide, a width of 200 starts the name at 39 and the marks at 119; a width of 100 cuts
// the name to 58 and starts it at 0. Below 42, x turns negative and the group overflows both sides
// equally.
void NameCluster::_layout() {
    const double marks = _marksWidth();
    const double nameW = std::max(0.0, std::min(keptAdvance(_args.style.font(), _args.name), width() - marks));
    const double lineH = _lineHeight();
    const double top = (height() - lineH) / 2;
    const double midY = top + lineH / 2;
    double x = (width() - nameW - marks) / 2;
    _nameRect = QRectF(x, top, nameW, lineH);
    x += nameW;
    const auto place = [&](QWidget *w, double indent) {
        const QSize s = markSize(w);
        x += indent;
        w->setGeometry(int(std::round(x)), int(std::round(midY - s.height() / 2.0)), s.width(), s.height());
        x += s.width();
    };
    if (_verified) place(_verified, kVerifiedIndent);
    if (_badges) place(_badges, 0);
    if (_args.emojiStatus) place(_args.emojiStatus, kStatusIndent);
}

void NameCluster::resizeEvent(QResizeEvent *) { _layout(); }

void NameCluster::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QFont font = _args.style.font();
    const KeptLine &line = keptElidedLine(font, _args.name, _nameRect.width() + 0.5);
    p.setFont(font);
    p.setPen(_args.style.color);
    // Where a single left-aligned line centred in the name's box lands, cut to the box only when
    // it overflows it.
    const QSizeF size = line.shaped.size();
    if (_nameRect.width() < size.width() || _nameRect.height() < size.height())
        p.setClipRect(_nameRect, Qt::IntersectClip);
    p.drawStaticText(QPointF(_nameRect.left(), _nameRect.top() + (_nameRect.height() - line.height) / 2), line.shaped);
}
