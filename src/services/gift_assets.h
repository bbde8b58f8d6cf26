#pragma once
// Addresses of the gift asset files (covers, models, pattern motifs, the feather icon) that the
// service publishes under "/gift-assets/", which size variant of an animated model to ask for,
// the disk key each file is stored under and the few decode widths that views share.
//
// Asset names come from the service: each path segment is percent-encoded, and a name that could
// leave the asset folder or change the request (empty, absolute, a "." or ".." segment, a
// backslash or a control character) has no address at all.

#include <QHashFunctions>
#include <QString>

#include <optional>

/// The version that every asset address carries ("?v=3"); a new one gives new addresses and keys.
inline constexpr int kGiftAssetVersion = 3;

/// The server's web base, "/gift-assets/" and the encoded name; none for a name that is not safe.
std::optional<QString> giftAssetUrl(const QString &name);
/// giftAssetUrl with "?v=" and the asset version: the form every gift image loads.
std::optional<QString> giftAsset(const QString &name);
/// The variant of an animated model drawn at `px` device pixels: ".s.webp" up to 210, ".m.webp"
/// up to 340, the full file above (and for a size that is not a number); ".p.webp" (one still
/// frame) when `still`. A name that does not end in ".webp" comes back unchanged.
QString giftAnimAsset(const QString &name, double px, bool still = false);

/// One gift asset image, known by its address.
struct GiftAssetImage {
    QString url;

    /// The media store's key of the address: "gift_", the part after "/gift-assets/" (the whole
    /// address without one) with "/" as "_" and "?v=" as "_v"; "gift_" and the SHA-256 of the
    /// address in hex when that would be longer than the store takes.
    QString diskKey() const;

    bool operator==(const GiftAssetImage &) const = default;
};

inline size_t qHash(const GiftAssetImage &image, size_t seed = 0) { return qHash(image.url, seed); }

namespace giftassets {

/// The widths images are decoded at.
inline constexpr int kDecodeWidths[] = {96, 256, 512, 960};
/// The first decode width that is at least `px`; none above 960 (the image's own size).
std::optional<int> _decodeBucket(double px);

}  // namespace giftassets
