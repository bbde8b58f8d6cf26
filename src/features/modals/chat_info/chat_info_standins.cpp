#include "features/modals/chat_info/chat_info_standins.h"

#include "features/modals/chat_info/chat_info_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/kit_style.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace chatinfo {

namespace {

class Invisible : public QWidget {
public:
    Invisible(const char *name, QWidget *parent)
        : QWidget(parent) {
        setObjectName(QLatin1String(name));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(0);
    }
};

TextStyle tagStyle(const ThemeTokens &t, const QColor &color) {
    return ts(color, {.size = kTagTextSize * t.fontScale, .weight = 600});
}

QString tagText(const MemberTag &tag) {
    if (!tag.label.isEmpty()) return tag.label;
    if (tag.role == "owner"_L1) return l10n::tr("Владелец");
    if (tag.role == "admin"_L1) return l10n::tr("Админ");
    return l10n::tr("Участники");
}

}  // namespace

QWidget *makeProfileGifts(AppState &state, const QString &ownerKey, const QString &name, QWidget *parent) {
    state.standInCalls.append(u"ProfileGifts:"_s + ownerKey + u'|' + name);
    return new Invisible("ProfileGifts", parent);
}

QWidget *makeChannelWalletButton(AppState &state, const QString &chatId, QWidget *parent) {
    state.standInCalls.append(u"ChannelWalletButton:"_s + chatId);
    return new Invisible("ChannelWalletButton", parent);
}

QSizeF memberTagSize(const MemberTag &tag, double fontScale) {
    const QFont font = ts(QColor(), {.size = kTagTextSize * fontScale, .weight = 600}).font();
    return {std::ceil(QFontMetricsF(font).horizontalAdvance(tagText(tag)) + 2 * kTagPadX), kTagHeight * fontScale};
}

void paintMemberTag(QPainter &painter, QPointF topLeft, const ThemeTokens &tokens, const MemberTag &tag) {
    const QColor color = tag.rgb ? QColor::fromRgb(QRgb(0xFF000000u | quint32(tag.rgb & 0xFFFFFF))) : tokens.accentText;
    QColor fill = color;
    fill.setAlphaF(0.16f);
    const QRectF box(topLeft, memberTagSize(tag, tokens.fontScale));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const TextStyle style = tagStyle(tokens, color);
    painter.setFont(style.font());
    painter.setPen(style.color);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, tagText(tag));
    painter.restore();
}

void editMemberTag(AppState &state, const QString &chatId, const ChatMember &member) {
    state.standInCalls.append(u"editMemberTag:"_s + chatId + u'|' + member.id);
}

}  // namespace chatinfo
