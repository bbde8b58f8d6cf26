/*
 * Builds a row of badge widgets from a list of ids. Each id is looked up in a static catalogue,
 * and a match becomes a still image or a shining sheen, with a hover tip and an accessible name.
 * The constructor collects the badges first and then fixes the row's size from them; resizeEvent
 * sets them out from left to right.
 */
#include "widgets/name_badge_icons.h"

#include "l10n/l10n.h"
#include "theme/fixed_tokens.h"
#include "widgets/asset_image.h"
#include "widgets/badge_sheen.h"
#include "widgets/hover_tip.h"

#include <QPainter>

#include <cmath>

namespace {

// A still badge image.
class BadgeImage : public QWidget {
public:
    // The widget is rounded up to whole pixels while the image keeps its exact size: 17.5 gives an
    // 18 pixel square with the picture drawn 17.5 wide.
    BadgeImage(QString asset, double size)
        : _image(assetImage(asset)),
          _size(size) {
        setAttribute(Qt::WA_TranslucentBackground);
        const int side = int(std::ceil(size));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, _size, _size), _image);
    }

private:
    QImage _image;
    double _size;
};

}  // namespace

const QList<NameBadge> &nameBadgeCatalogue() {
    // The hover texts are looked up when shown; their English entries are in the catalogue.
    static const QList<NameBadge> list = {
        {QStringLiteral("identity"), QStringLiteral("Подтвержденная личность"),
         QStringLiteral("assets/badges/identity.png"), fixed::kBadgeIdentity},
        {QStringLiteral("notable"), QStringLiteral("Известная личность"), QStringLiteral("assets/badges/notable.png"),
         fixed::kBadgeNotable},
        {QStringLiteral("sponsor"), QStringLiteral("Спонсор"), QStringLiteral("assets/badges/sponsor.png"),
         fixed::kBadgeSponsor},
        {QStringLiteral("moderator"), QStringLiteral("Официальный аккаунт Администрации"),
         QStringLiteral("assets/badges/moderator.png"), fixed::kBadgeModerator},
        {QStringLiteral("partner"), QStringLiteral("За сотрудничество"), QStringLiteral("assets/badges/partner.png"),
         fixed::kBadgePartner},
        {QStringLiteral("owner"), QStringLiteral("Владелец"), QStringLiteral("assets/badges/owner.png"),
         fixed::kBadgeOwner},
    };
    return list;
}

// The pointer leads into the static list, so it stays valid after the call and must not be
// deleted.
const NameBadge *findNameBadge(const QString &id) {
    for (const NameBadge &b : nameBadgeCatalogue()) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

NameBadgeIcons::NameBadgeIcons(TokenSource &tokens, QStringList nameBadges, double size, bool animated, QWidget *parent,
                               SheenClock *clock)
    : QWidget(parent),
      _size(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    for (const QString &id : nameBadges) {
        const NameBadge *badge = findNameBadge(id);
        if (!badge) continue;
        QWidget *view = nullptr;
        if (animated) {
            auto *sheen = new BadgeSheen(
                {.asset = badge->asset, .size = size, .glow = badge->shine, .phase = std::nullopt, .clock = clock},
                this);
            _sheens.append(sheen);
            view = sheen;
        } else {
            view = new BadgeImage(badge->asset, size);
            view->setParent(this);
        }
        // The tip's lambda outlives this loop pass, so it captures its own copy of the text and
        // translates it on each call; the accessible name is translated once, here.
        const QString hover = badge->hoverText;
        new HoverTip(view, tokens, [hover] { return l10n::tr(hover); });
        view->setAccessibleName(l10n::tr(hover));
        _badges.append(view);
    }
    // Has to follow the loop, because sizeHint counts the badges added so far.
    setFixedSize(sizeHint());
}

void NameBadgeIcons::setMotionReduced(bool reduced) {
    for (BadgeSheen *sheen : _sheens) sheen->setMotionReduced(reduced);
}

QSize NameBadgeIcons::sizeHint() const {
    // Without this an empty row would still claim a badge's height.
    if (_badges.isEmpty()) return {0, 0};
    const double w = _badges.size() * (kIndent + _size);
    return {int(std::ceil(w)), int(std::ceil(_size))};
}

void NameBadgeIcons::resizeEvent(QResizeEvent *) {
    double x = 0;
    for (QWidget *badge : _badges) {
        // x stays fractional and only the position is rounded, so errors don't add up: size 17.5
        // puts badges at 3, 24 (from 23.5) and 44.
        x += kIndent;
        badge->move(int(std::lround(x)), 0);
        x += _size;
    }
}
