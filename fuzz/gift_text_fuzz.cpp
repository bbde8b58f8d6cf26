// Fuzz entry of the gift texts the service sends: colours (giftHex), ledger titles
// (giftLedgerTitle), asset names (giftAssetUrl, giftAnimAsset) and the disk keys of any address.
// An address never leaves the asset folder nor carries a query, fragment, backslash or control
// character of the name; a disk key is always a store name; a colour is the fallback exactly
// when the text is not one to eight hex digits. The normal build replays the checked-in corpus.

#include "features/gifts/gift_kit.h"
#include "services/gift_assets.h"
#include "services/grpc_channel.h"
#include "services/media_store_io.h"

#include <QColor>
#include <QStringList>
#include <QUrl>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gift_text_fuzz {

// Ends the process instead of returning an error, so libFuzzer keeps the input as a crash and a
// replay stops at the first broken rule.
[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "gift text fuzz check failed: %s\n", what);
    std::abort();
}

// Tells whether the text is one to eight ASCII hex digits, which is at most 32 bits. The ranges
// are spelled out because Unicode digit tests would also accept other scripts' digits.
bool hexDigits(const QString &text) {
    if (text.isEmpty() || text.size() > 8) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))) return false;
    }
    return true;
}

void checkHex(const QString &text) {
    // The fallback's alpha is 0x12, so a six-digit colour wrongly answered with the fallback also
    // fails the opacity check below.
    const QColor fallback = QColor::fromRgba(0x12345678);
    QString digits = text;
    // Only the first '#' goes, wherever it stands: "#1A2B3C" becomes "1A2B3C" and is judged as
    // "FF1A2B3C", while "##12" keeps a '#' and is unreadable.
    if (const qsizetype hash = digits.indexOf(QLatin1Char('#')); hash >= 0) digits.remove(hash, 1);
    const bool readable = hexDigits(digits.size() == 6 ? QStringLiteral("FF") + digits : digits);
    const QColor colour = giftHex(text, fallback);
    if (!readable && colour != fallback) fail("an unreadable colour was read");
    if (readable && digits.size() == 6 && colour.alpha() != 255) fail("six digits not opaque");
}

// Compares only the number of parts, so wording may change: "a · b" has two parts and must come
// back with at least two.
void checkLedger(const QString &title) {
    const QString separator = QStringLiteral(" · ");
    if (giftLedgerTitle(title).split(separator).size() < title.split(separator).size())
        fail("a ledger title lost a part");
}

// A refused name is a valid outcome; the address rules then don't apply, but the disk key rules
// still do.
void checkAsset(const QString &name) {
    const std::optional<QString> url = giftAssetUrl(name);
    if (url) {
        // The closing slash matters: without it a sibling folder whose name merely begins the same
        // would pass the prefix test.
        const QString folder = serverHttpBase() + QStringLiteral("/gift-assets/");
        if (!url->startsWith(folder)) fail("an address outside the asset folder");
        const QString path = url->mid(folder.size());
        if (path.startsWith(QLatin1Char('/'))) fail("an absolute name in an address");
        if (path.contains(QLatin1Char('?')) || path.contains(QLatin1Char('#')) || path.contains(QLatin1Char('\\')))
            fail("an address whose name changes the request");
        for (const QString &segment : path.split(QLatin1Char('/'))) {
            // Decoding each segment first catches an escaped climb such as "%2e%2e", which reads
            // as "..".
            const QString plain = QUrl::fromPercentEncoding(segment.toLatin1());
            if (plain == QLatin1String(".") || plain == QLatin1String("..")) fail("an address that leaves the folder");
            for (const QChar c : segment)
                if (c.unicode() < 0x21 || c.unicode() > 0x7E) fail("an address with a raw character");
        }
        const std::optional<QString> versioned = giftAsset(name);
        if (!versioned || !versioned->endsWith(QStringLiteral("?v=3"))) fail("the versioned address");
    }
    // The raw name is tried as an address too, so keys must hold for arbitrary text, even where no
    // address was made.
    for (const QString &address : {url.value_or(name), name}) {
        const QString key = GiftAssetImage{address}.diskKey();
        if (!key.startsWith(QLatin1String("gift_")) || key.size() > kMediaStoreNameMaxLength ||
            !media_store_io::_safeId(key))
            fail("a disk key the store refuses");
    }
}

void checkVariant(const QString &name, double px, bool still) {
    const QString variant = giftAnimAsset(name, px, still);
    // The suffix test is case-sensitive, so "a.WEBP" must come back unchanged.
    if (!name.endsWith(QLatin1String(".webp"))) {
        if (variant != name) fail("a name that is no WebP changed");
        return;
    }
    if (!variant.endsWith(QLatin1String(".webp"))) fail("a WebP variant that is no WebP");
    // Five is the length of ".webp": "a.webp" gives the stem "a", and a still must then be
    // "a.p.webp".
    const QString stem = name.chopped(5);
    const bool known = variant == name || variant == stem + QLatin1String(".s.webp") ||
                       variant == stem + QLatin1String(".m.webp") || variant == stem + QLatin1String(".p.webp");
    if (!known) fail("an unknown variant");
    if (still && variant != stem + QLatin1String(".p.webp")) fail("a still that is not the still variant");
}

}  // namespace gift_text_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    double px = 0;
    bool still = false;
    if (size >= sizeof(double) + 1) {
        // Copied bytewise because the input may be unaligned; any bit pattern can result,
        // including NaN, infinities and negative sizes.
        std::memcpy(&px, data, sizeof(double));
        still = data[sizeof(double)] & 1;
        data += sizeof(double) + 1;
        size -= sizeof(double) + 1;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    gift_text_fuzz::checkHex(text);
    gift_text_fuzz::checkLedger(text);
    gift_text_fuzz::checkAsset(text);
    gift_text_fuzz::checkVariant(text, px, still);
    // Lets one input carry many names; empty lines are kept, so the empty name is tried as well.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        gift_text_fuzz::checkHex(line);
        gift_text_fuzz::checkAsset(line);
        gift_text_fuzz::checkVariant(line, px, still);
    }
    return 0;
}
