#include "features/gifts/gift_kit.h"

#include "features/gifts/gift_tokens.h"
#include "l10n/l10n.h"
#include "models/gifts.h"

#include <QWidget>

#include <QRegularExpression>

#include <algorithm>
#include <QStringList>

GiftTier GiftTier::of(const QString &key) {
    if (key == QLatin1String("leg"))
        return {l10n::tr("Легендарный"), l10n::tr("Легендарные"), QColor::fromRgba(0xFFFBBF24),
                QColor::fromRgba(0x26FBBF24), QColor::fromRgba(0xFFFBBF24)};
    if (key == QLatin1String("epic"))
        return {l10n::tr("Эпический"), l10n::tr("Эпические"), QColor::fromRgba(0xFFE879F9),
                QColor::fromRgba(0x26E879F9), QColor::fromRgba(0xFFE879F9)};
    if (key == QLatin1String("rare"))
        return {l10n::tr("Редкий"), l10n::tr("Редкие"), QColor::fromRgba(0xFF60A5FA), QColor::fromRgba(0x2660A5FA),
                QColor::fromRgba(0x9960A5FA)};
    return {l10n::tr("Обычный"), l10n::tr("Обычные"), QColor::fromRgba(0xFFC4C4D0), QColor::fromRgba(0x269D9DAC),
            QColor::fromRgba(0xFF3A3A4A)};
}

QString fmtFeathers(qint64 amount) {
    // The magnitude as unsigned, so that the lowest int64 has one too.
    const quint64 magnitude = amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
    const QString digits = QString::number(magnitude);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (amount < 0) out += QChar(0x2212);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += QChar(0x202F);
        out += digits[i];
    }
    return out;
}

QString fmtPermille(int permille) {
    if (permille % 10 == 0) return QString::number(permille / 10) + QLatin1Char('%');
    return QString::number(permille / 10.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) + QLatin1Char('%');
}

QString giftName(const QString &name) { return name.isEmpty() ? name : l10n::tr(name); }

QString giftLedgerTitle(const QString &title) {
    static const QRegularExpression feathers(QStringLiteral("^(\\d+) перьев( Hadrel)?$"));
    const QString separator = QStringLiteral(" · ");
    QStringList parts = title.split(separator);
    for (QString &part : parts) {
        const QRegularExpressionMatch match = feathers.match(part);
        part = match.hasMatch() ? match.captured(1) + QLatin1Char(' ') + l10n::tr("перьев") + match.captured(2)
                                : l10n::tr(part);
    }
    return parts.join(separator);
}

QColor giftHex(const QString &text, const QColor &fallback) {
    QString digits = text;
    if (const qsizetype hash = digits.indexOf(QLatin1Char('#')); hash >= 0) digits.remove(hash, 1);
    if (digits.size() == 6) digits.prepend(QLatin1String("FF"));
    // One to eight hex digits only: a sign or a longer text would wrap instead of failing.
    if (digits.isEmpty() || digits.size() > 8) return fallback;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex) return fallback;
    }
    bool ok = false;
    const uint argb = digits.toUInt(&ok, 16);
    return ok ? QColor::fromRgba(argb) : fallback;
}

QRadialGradient GiftBackdrop::gradient(const QRectF &box) const {
    // Alignment units: -1 is the left (top) edge, 1 the right (bottom); the radius is a share of
    // the box's shorter side.
    const QPointF c(box.center().x() + center.x() * box.width() / 2, box.center().y() + center.y() * box.height() / 2);
    QRadialGradient gradient(c, 0.85 * std::min(box.width(), box.height()));
    gradient.setStops(stops);
    return gradient;
}

GiftBackdrop giftBackdrop(const GiftAttr *attr, qreal radius, const QColor &neutral, QPointF center) {
    static constexpr qreal kStops[4] = {0, 0.34, 0.62, 1};
    GiftBackdrop backdrop{radius, center, {}};
    const bool own = attr && attr->colors.size() == 4;
    for (int i = 0; i < 4; ++i) {
        const QColor colour =
            own ? giftHex(attr->colors[i], neutral) : QColor::fromRgba(gift_tokens::kDefaultBackdrop[i]);
        backdrop.stops.append({kStops[i], colour});
    }
    return backdrop;
}

bool giftWide(const QWidget *widget) { return widget && widget->window()->width() >= 900; }
