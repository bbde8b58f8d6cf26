/*
 * Supplies the profile card with a status dot, a gift strip and a trade call whose use can be read
 * back as text lines from the window state. The status id goes into the record alone: the dot
 * looks the same for any status. Both widgets belong to the parent passed in, and the badge goes
 * back to the state at each paint and tap, so the state must outlive it.
 */
#include "features/modals/profile/profile_standins.h"

#include "features/modals/profile/profile_parts.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"

#include <QPainter>

namespace profilestandins {

QWidget *emojiStatusBadge(AppState &state, const QString &status, bool tappable, QWidget *parent) {
    state.standInCalls << QStringLiteral("EmojiStatusBadge:") + status;
    AppState *s = &state;
    auto *badge = new profileparts::Tap(
        [s](QPainter &p, const QRectF &r, bool) {
            const ThemeTokens &t = *s->tokens();
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            // Inset by 3 px on each side, the dot is 16 px across in the 22 px badge.
            p.drawEllipse(r.adjusted(3, 3, -3, -3));
        },
        tappable ? std::function<void()>([s] { s->openEmojiStatusPicker(); }) : std::function<void()>(), parent);
    badge->setObjectName(QStringLiteral("EmojiStatusBadge"));
    badge->setFixedSize(22, 22);
    return badge;
}

QWidget *profileGifts(AppState &state, const QString &userId, const QString &name, QWidget *parent) {
    state.standInCalls << QStringLiteral("ProfileGifts:") + userId + QLatin1Char('|') + name;
    auto *gifts = new QWidget(parent);
    gifts->setObjectName(QStringLiteral("ProfileGifts"));
    gifts->setFixedHeight(0);
    return gifts;
}

void openTradeWith(AppState &state, const QString &avatarUrl, const QString &userId, const QString &name) {
    state.standInCalls << QStringLiteral("openTradeWith:") + avatarUrl + QLatin1Char('|') + userId + QLatin1Char('|') +
                              name;
}

}  // namespace profilestandins
