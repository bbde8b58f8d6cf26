/*
 * Builds the two parts of a profile card that act on another user: a strip of equal tiles and a
 * card with report and block rows. Each part is a fixed picture of one ProfileFace: the widgets
 * choose their labels and handlers while being built and do not follow later changes, so the
 * caller builds them anew. Colours and font scale are the exception, read from the state's tokens
 * on each paint. The painters and tap handlers keep a plain pointer to the AppState, which must
 * therefore outlive the widgets.
 */
#include "features/modals/profile/profile_actions.h"

#include "features/modals/profile/profile_face.h"
#include "features/modals/profile/profile_metrics.h"
#include "features/modals/profile/profile_parts.h"
#include "features/modals/profile/profile_standins.h"
#include "features/modals/profile/profile_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using profileparts::Tap;

namespace {

// `icon` is kept as a bare pointer and read on each paint, so it has to point to text that lives
// as long as the tile, such as the constants passed below.
Tap *actionTile(AppState &state, const char *icon, const QString &label, std::function<void()> onTap, QWidget *parent) {
    AppState *s = &state;
    auto *tile = new Tap(
        [s, icon, label](QPainter &p, const QRectF &r, bool hovered) {
            const ThemeTokens &t = *s->tokens();
            p.setPen(Qt::NoPen);
            p.setBrush(profileparts::profileSurface(t));
            profileparts::drawBox(p, r, profilem::kTileRadius);
            if (hovered) {
                p.setBrush(t.hover);
                profileparts::drawBox(p, r, profilem::kTileRadius);
            }
            // Glyph (21), gap (5) and label (16) are centred as one block of 42: in a tile 64 high
            // the glyph starts at 11 and the label, 26 further down, at 37.
            const double glyphTop = r.center().y() - (21 + 5 + 16) / 2.0;
            profileparts::drawGlyph(p, QRectF(r.left(), glyphTop, r.width(), 21), icon, 21, t.accentText, 2);
            // One line, scaled down to fit the tile less its side padding.
            double px = 12.5 * t.fontScale;
            const QRectF box(r.left() + 4, glyphTop + 26, r.width() - 8, 16);
            QFont f = ts(t.accentText, {.size = px, .weight = 600}).font();
            const double need = QFontMetricsF(f).horizontalAdvance(label);
            // Width grows in step with the font size, so one division is enough: a label that
            // needs 90 px in a box of 72 goes from 12.5 to 10 px. Labels that fit keep their size.
            if (need > box.width() && need > 0) px *= box.width() / need;
            profileparts::drawLine(p, box, label, px, 600, t.accentText, Qt::AlignCenter);
        },
        std::move(onTap), parent);
    tile->setAccessibleName(label);
    tile->setFixedHeight(int(profilem::kTileH));
    return tile;
}

Tap *safetyRow(AppState &state, const char *icon, const QColor &plate, const QString &label,
               std::optional<QColor> labelColour, std::function<void()> onTap, QWidget *parent) {
    AppState *s = &state;
    auto *row = new Tap(
        [s, icon, plate, label, labelColour](QPainter &p, const QRectF &r, bool hovered) {
            const ThemeTokens &t = *s->tokens();
            if (hovered) p.fillRect(r, t.hover);
            profileparts::plateIcon(p, QPointF(14, r.center().y() - profilem::kPlate / 2), QString::fromLatin1(icon),
                                    plate);
            // The text starts at 14 + 30 + 14 = 58, the indent of the card's divider, and 72 off
            // the width leaves 14 free on the right.
            profileparts::drawLine(p, QRectF(14 + profilem::kPlate + 14, r.top(), r.width() - 72, r.height()), label,
                                   15 * t.fontScale, 500, labelColour.value_or(t.text));
        },
        std::move(onTap), parent);
    row->setAccessibleName(label);
    row->setFixedHeight(int(profilem::kPlate + 22));
    return row;
}

}  // namespace

QWidget *buildProfileActions(AppState &state, const ProfileFace &face, QWidget *parent) {
    auto *strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("ProfileActions"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(int(profilem::kCardSide), 0, int(profilem::kCardSide), 8);
    row->setSpacing(int(profilem::kTileGap));
    AppState *s = &state;
    // The stretch of 1 gives the tiles equal widths. In a strip 420 wide, less 16 on each side and
    // gaps of 10, three tiles get about 122 px each and four about 89.
    const auto add = [&](const char *name, const char *icon, const QString &label, std::function<void()> onTap) {
        Tap *tile = actionTile(state, icon, label, std::move(onTap), strip);
        tile->setObjectName(QLatin1String(name));
        row->addWidget(tile, 1);
    };
    add("actionMessage", profileparts::kIconBubble, l10n::tr("Написать"), [s] { s->messageProfileUser(); });
    add("actionCall", profileparts::kIconPhone, l10n::tr("Позвонить"), [s] { s->callProfileUser(false); });
    add("actionVideo", profileparts::kIconVideo, l10n::tr("Видео"), [s] { s->callProfileUser(true); });
    if (face.tradeShown) {
        const QString id = face.profileUserId.value_or(QString());
        add("actionTrade", profileparts::kIconTrade, l10n::tr("Обмен"), [s, id] {
            // Looked up at the tap, not at the build, so the trade opens with the name and picture
            // cached by then. A user who has left the cache gives empty ones, while the id is
            // still the right one.
            const UserResult u = s->paging.users.value(id);
            profilestandins::openTradeWith(*s, u.avatarUrl, id, u.name);
        });
    }
    return strip;
}

QWidget *buildProfileSafety(AppState &state, const ProfileFace &face, QWidget *parent) {
    const QString target = face.profileUserId.value_or(QString());
    const bool report = !face.userId.isEmpty();
    const bool block = !target.isEmpty();
    // The rows depend on different ids: reporting uses the resolved `userId`, blocking the id the
    // profile was opened with. A caller must be ready for nullptr when both are empty.
    if (!report && !block) return nullptr;
    AppState *s = &state;
    auto *card = new Tap(
        [s, report, block](QPainter &p, const QRectF &r, bool) {
            const ThemeTokens &t = *s->tokens();
            p.setPen(Qt::NoPen);
            p.setBrush(profileparts::profileSurface(t));
            p.drawRoundedRect(r, profilem::kCardRadius, profilem::kCardRadius);
            if (report && block) {
                // This is the height safetyRow() gives a row (30 + 22 = 52), so the half-pixel
                // line is centred on the border between the two rows. A change to the row height
                // has to be made in both places.
                const double y = profilem::kPlate + 22;
                p.fillRect(
                    QRectF(profilem::kSafetyDividerIndent, y - 0.25, r.width() - profilem::kSafetyDividerIndent, 0.5),
                    profileparts::profileHairline(t));
            }
        },
        nullptr, parent);
    card->setObjectName(QStringLiteral("ProfileSafety"));
    card->setProperty("divider", report && block);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (report) {
        // Copied into the handler, because `face` is only a reference of the caller's and may be
        // gone or changed when the row is tapped.
        const QString id = face.userId, name = face.name;
        Tap *row = safetyRow(
            state, profileparts::kIconFlag, profilet::kPlateReport, l10n::tr("Пожаловаться"), std::nullopt,
            [s, id, name] { s->openUserReport(id, name); }, card);
        row->setObjectName(QStringLiteral("safetyReport"));
        column->addWidget(row);
    }
    if (block) {
        // The row's label, icon and handler are chosen from `face.blocked` once. The tap does not
        // alter the row; it turns into its opposite when the state's blocked ids change and the
        // card is rebuilt from a new face.
        Tap *row =
            face.blocked
                ? safetyRow(
                      state, profileparts::kIconUnlock, profilet::kDanger, l10n::tr("Разблокировать"), std::nullopt,
                      [s, target] { appstate::logged(s->unblockUser(target), "unblock user"); }, card)
                : safetyRow(
                      state, profileparts::kIconBlock, profilet::kDanger, l10n::tr("Заблокировать"), profilet::kDanger,
                      [s, target] { appstate::logged(s->blockUser(target), "block user"); }, card);
        row->setObjectName(face.blocked ? QStringLiteral("safetyUnblock") : QStringLiteral("safetyBlock"));
        column->addWidget(row);
    }
    // Rounded corners clip the rows' hover fill.
    card->setAttribute(Qt::WA_StyledBackground, false);
    return card;
}
