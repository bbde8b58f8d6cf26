#include "services/gift_assets.h"

#include "services/grpc_channel.h"
#include "services/media_store_io.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QUrl>

#include <cmath>

namespace giftassets {

/// Whether a service-supplied name can stand in the asset path as it is meant to.
bool safeName(const QString &name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control) return false;
    for (const QString &segment : name.split(QLatin1Char('/')))
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) return false;
    return true;
}

std::optional<int> _decodeBucket(double px) {
    for (const int width : kDecodeWidths)
        if (width >= px) return width;
    return std::nullopt;
}

}  // namespace giftassets

std::optional<QString> giftAssetUrl(const QString &name) {
    if (!giftassets::safeName(name)) return std::nullopt;
    QStringList segments;
    for (const QString &segment : name.split(QLatin1Char('/')))
        segments.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    return serverHttpBase() + QStringLiteral("/gift-assets/") + segments.join(QLatin1Char('/'));
}

std::optional<QString> giftAsset(const QString &name) {
    const std::optional<QString> url = giftAssetUrl(name);
    if (!url) return std::nullopt;
    return *url + QStringLiteral("?v=") + QString::number(kGiftAssetVersion);
}

QString giftAnimAsset(const QString &name, double px, bool still) {
    const QLatin1String webp(".webp");
    if (!name.endsWith(webp)) return name;
    const QString stem = name.chopped(webp.size());
    if (still) return stem + QStringLiteral(".p.webp");
    if (std::isnan(px) || px > 340) return name;
    return stem + (px <= 210 ? QStringLiteral(".s.webp") : QStringLiteral(".m.webp"));
}

QString GiftAssetImage::diskKey() const {
    const QLatin1String folder("/gift-assets/");
    const qsizetype at = url.indexOf(folder);
    QString rest = at < 0 ? url : url.mid(at + folder.size());
    rest.replace(QLatin1Char('/'), QLatin1Char('_'));
    rest.replace(QLatin1String("?v="), QLatin1String("_v"));
    const QString key = QStringLiteral("gift_") + rest;
    if (key.size() <= kMediaStoreNameMaxLength && media_store_io::_safeId(key)) return key;
    return QStringLiteral("gift_") +
           QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}
