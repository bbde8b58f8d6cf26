/*
 * Turns colour and gradient texts into QColor and LinearGradient values and reports no errors: a
 * part that can't be read takes a fixed fallback. Css::color picks a reader by prefix; the rgb and
 * hsl readers cut their arguments with functionArgs and parse them with readNumber. Css::linear
 * cuts the text at its outer commas, takes an optional leading angle, strips the position off each
 * piece with splitStop and hands the rest to Css::color. The pieces are views into the caller's
 * text, so that text has to stay alive during the call.
 */
#include "theme/css.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr double kDefaultAngle = 135.0;
// Numbers longer than this are not colours anyone writes; reading them as unreadable keeps the
// parser on a fixed stack buffer.
constexpr qsizetype kMaxNumberLength = 63;

const QColor kTransparent(0, 0, 0, 0);
const QColor kBlack(0, 0, 0);

bool startsWith(QStringView s, const char *prefix) { return s.startsWith(QLatin1String(prefix)); }

// Gives -1 for anything that is not a hexadecimal digit; fromHex relies on the negative value to
// reject the text.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// A decimal number: optional sign, digits with an optional fraction, optional exponent. Anything
// else (percent signs, words, infinities) is unreadable. `skip` names a substring to drop
// wherever it occurs, such as "deg" or "%". Common numbers (up to 15 significant digits, no
// exponent) are read exactly without a copy; the rest go through a stack buffer and from_chars.
std::optional<double> readNumber(QStringView s, QLatin1String skip = {}) {
    char buf[kMaxNumberLength + 1];
    qsizetype n = 0;
    bool negative = false;
    bool simple = true;  // digits and at most one point so far
    qint64 mantissa = 0;
    int significant = 0;
    int fractionDigits = 0;
    bool seenPoint = false;
    bool digits = false;
    bool exponent = false;
    bool exponentDigits = false;
    for (qsizetype i = 0; i < s.size();) {
        const char16_t u = s[i].unicode();
        // Skipped text is tested before the length check and never reaches the buffer, so "120deg"
        // with skip "deg" leaves just "120". The comparison is case-sensitive.
        if (!skip.isEmpty() && u == skip.front().unicode() && s.mid(i).startsWith(skip)) {
            i += skip.size();
            continue;
        }
        ++i;
        // Both tests must precede the store: the first makes the narrowing to char lossless, the
        // second keeps n inside buf.
        if (u > 0x7F || n == kMaxNumberLength) return std::nullopt;
        const char c = static_cast<char>(u);
        buf[n++] = c;
        if (c >= '0' && c <= '9') {
            if (exponent) {
                exponentDigits = true;
            } else {
                digits = true;
                if (seenPoint) ++fractionDigits;
                // Fifteen significant digits keep the mantissa below 10^15, which a double holds
                // exactly, and the fraction limit keeps the index within kPow10. Leading zeros
                // don't count as significant: "0.25" ends with mantissa 25 and two fraction
                // digits, so the result is 25 / 100.
                if (significant < 15 && fractionDigits <= 15) {
                    mantissa = mantissa * 10 + (c - '0');
                    if (mantissa) ++significant;
                } else {
                    simple = false;
                }
            }
        } else if (c == '.' && !seenPoint && !exponent) {
            seenPoint = true;
        } else if ((c == '+' || c == '-') && (n == 1 || (exponent && (buf[n - 2] == 'e' || buf[n - 2] == 'E')))) {
            if (n == 1) negative = c == '-';
        } else if ((c == 'e' || c == 'E') && digits && !exponent) {
            exponent = true;
            simple = false;
        } else {
            return std::nullopt;
        }
    }
    // Rejects texts that passed character by character but are no number, such as "-", "." or
    // "1e".
    if (!digits || (exponent && !exponentDigits)) return std::nullopt;
    if (simple) {
        static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        // Both operands are exact, so the one division is correctly rounded.
        const double value = static_cast<double>(mantissa) / kPow10[fractionDigits];
        return negative ? -value : value;
    }
    const char *p = buf;
    if (*p == '+') ++p;  // from_chars takes '-' but not '+'
    double value = 0;
    const auto result = std::from_chars(p, buf + n, value);
    // A value out of double's range, such as "1e400", is unreadable too, so callers receive only
    // finite numbers.
    if (result.ec != std::errc() || result.ptr != buf + n || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The text between the first "(" and the first ")" (or the end), split at commas and trimmed.
QVarLengthArray<QStringView, 4> functionArgs(QStringView s) {
    QVarLengthArray<QStringView, 4> out;
    const qsizetype open = s.indexOf(u'(');
    if (open < 0) return out;
    qsizetype close = s.indexOf(u')', open + 1);
    if (close < 0) close = s.size();
    QStringView inner = s.mid(open + 1, close - open - 1);
    // Runs at least once, so "rgb()" gives one empty argument rather than none; readNumber rejects
    // it and the caller's fallback applies.
    while (true) {
        const qsizetype comma = inner.indexOf(u',');
        out.append(inner.left(comma < 0 ? inner.size() : comma).trimmed());
        if (comma < 0) break;
        inner = inner.mid(comma + 1);
    }
    return out;
}

QColor fromHex(QStringView h) {
    char16_t digits[8];
    qsizetype n = h.size();
    // The short forms double each digit, so "#f80" reads as "ff8800". With the accepted lengths at
    // most eight digits are written.
    if (n == 3 || n == 4) {
        for (qsizetype i = 0; i < n; ++i) digits[2 * i] = digits[2 * i + 1] = h[i].unicode();
        n *= 2;
    } else if (n == 6 || n == 8) {
        for (qsizetype i = 0; i < n; ++i) digits[i] = h[i].unicode();
    } else {
        return kBlack;
    }
    // Alpha starts at 255 and is overwritten only when a fourth pair of digits exists.
    int bytes[4] = {0, 0, 0, 255};
    for (qsizetype i = 0; i < n; i += 2) {
        const int hi = hexDigit(QChar(digits[i]));
        const int lo = hexDigit(QChar(digits[i + 1]));
        if (hi < 0 || lo < 0) return kBlack;
        bytes[i / 2] = hi * 16 + lo;
    }
    return QColor(bytes[0], bytes[1], bytes[2], bytes[3]);
}

// Rounded to the nearest integer and reduced to its lowest 8 bits, as the wire data expects
// (256 reads as 0, 300 as 44, -1 as 255).
int lowByte(double v) {
    // The reduction comes before the cast because a large value would not fit an int. fmod keeps
    // the sign of its argument, hence the added 256: -1 becomes 255.
    double m = std::fmod(std::round(v), 256.0);
    if (m < 0) m += 256.0;
    return static_cast<int>(m);
}

// Clamps before scaling, so an alpha of 3 is simply opaque; 0.5 gives 128.
int alpha8(double alpha) { return static_cast<int>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0)); }

// Missing or unreadable channels count as 0 and a missing or unreadable alpha as 1; arguments
// after the fourth are ignored. The fourth argument counts whether the name is rgb or rgba.
QColor fromRgb(QStringView s) {
    const auto args = functionArgs(s);
    int c[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < args.size(); ++i) c[i] = lowByte(readNumber(args[i]).value_or(0));
    const double alpha = args.size() >= 4 ? readNumber(args[3]).value_or(1.0) : 1.0;
    return QColor(c[0], c[1], c[2], alpha8(alpha));
}

// One channel of the HSL conversion: p is the lowest level, q the highest, t the channel's place
// on the hue circle. It climbs over the first sixth, stays at q up to a half, falls until two
// thirds and then stays at p. One wrap each way is enough because the caller shifts a hue of 0 to
// 1 by at most a third.
double hueToChannel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 1.0 / 2) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// For "hsl(120deg, 100%, 50%)" h is 1/3, q is 1 and p is 0; red falls at 2/3, green at 1/3 and
// blue at 0, which gives (0, 255, 0).
QColor fromHsl(QStringView s) {
    const auto args = functionArgs(s);
    const auto part = [&](int i, QLatin1String skip, double fallback) {
        return i < args.size() ? readNumber(args[i], skip).value_or(fallback) : fallback;
    };
    // Brings any angle into one turn, so -30 becomes 330.
    double hue = std::fmod(part(0, QLatin1String("deg"), 0), 360.0);
    if (hue < 0) hue += 360.0;
    const double sat = std::clamp(part(1, QLatin1String("%"), 0) / 100.0, 0.0, 1.0);
    const double light = std::clamp(part(2, QLatin1String("%"), 0) / 100.0, 0.0, 1.0);
    const double alpha = std::clamp(part(3, {}, 1.0), 0.0, 1.0);

    const double h = hue / 360.0;
    double r = light, g = light, b = light;
    // Without saturation the colour is a grey of the given lightness and the hue has no effect.
    if (sat > 0) {
        const double q = light < 0.5 ? light * (1 + sat) : light + sat - light * sat;
        const double p = 2 * light - q;
        r = hueToChannel(p, q, h + 1.0 / 3);
        g = hueToChannel(p, q, h);
        b = hueToChannel(p, q, h - 1.0 / 3);
    }
    const auto to8 = [](double v) { return std::clamp(static_cast<int>(std::lround(v * 255.0)), 0, 255); };
    return QColor(to8(r), to8(g), to8(b), alpha8(alpha));
}

// A trailing "<whitespace><digits>[.<digits>]%" gives the stop's position; the colour is the
// text before the whitespace.
std::optional<double> splitStop(QStringView piece, QStringView &colour) {
    // Scans backwards from the end, so the colour may itself contain commas, digits and
    // parentheses. `colour` is written only on success; the caller has to preset it with the whole
    // piece.
    qsizetype i = piece.size();
    if (i == 0 || piece[i - 1] != u'%') return std::nullopt;
    const qsizetype numberEnd = --i;
    while (i > 0 && piece[i - 1].isDigit() && piece[i - 1].unicode() < 0x80) --i;
    if (i > 0 && piece[i - 1] == u'.') {
        if (i == numberEnd) return std::nullopt;  // "30.%": a fraction needs digits
        --i;
        const qsizetype fractionStart = i;
        while (i > 0 && piece[i - 1].isDigit() && piece[i - 1].unicode() < 0x80) --i;
        if (i == fractionStart) return std::nullopt;  // ".5%": digits must come first
    }
    const qsizetype numberStart = i;
    // "#fff 30%" splits into "#fff" and 0.3, while "#fff30%" and a lone "30%" are left whole for
    // Css::color. Positions above 100 % pass through here and are clamped in LinearGradient::toQt.
    if (numberStart == numberEnd || numberStart == 0 || !piece[numberStart - 1].isSpace()) return std::nullopt;
    const auto value = readNumber(piece.mid(numberStart, numberEnd - numberStart));
    if (!value) return std::nullopt;
    colour = piece.left(numberStart).trimmed();
    return *value / 100.0;
}

}  // namespace

QColor Css::color(QStringView text) {
    const QStringView s = text.trimmed();
    if (startsWith(s, "#")) return fromHex(s.mid(1));
    // The prefix test also takes the "rgba" form, as the next one does "hsla". Case matters.
    if (startsWith(s, "rgb")) return fromRgb(s);
    if (startsWith(s, "hsl")) return fromHsl(s);
    return kTransparent;
}

LinearGradient Css::linear(QStringView text) {
    const QStringView s = text.trimmed();
    if (!startsWith(s, "linear-gradient")) return LinearGradient::flat(color(s));

    LinearGradient g;
    const qsizetype open = s.indexOf(u'(');
    QVarLengthArray<QStringView, 8> pieces;
    if (open >= 0) {
        // The last ")" closes the gradient, since the colours inside bring their own. If the
        // gradient is left unclosed, this cuts the ")" of a final rgb(…), which functionArgs can
        // do without.
        qsizetype close = s.lastIndexOf(u')');
        if (close <= open) close = s.size();
        pieces = _splitTopLevel(s.mid(open + 1, close - open - 1));
    }

    double angle = kDefaultAngle;
    qsizetype first = 0;
    if (!pieces.isEmpty()) {
        const QStringView head = pieces[0].trimmed();
        // Only a first piece ending in "deg" is the angle, and it is used up even when its number
        // is unreadable. Any other first piece is read as a colour.
        if (head.endsWith(QLatin1String("deg"))) {
            angle = readNumber(head.chopped(3).trimmed()).value_or(kDefaultAngle);
            first = 1;
        }
    }

    // Positions are collected first because an even share depends on the number of colours, known
    // only after the loop.
    QVarLengthArray<std::optional<double>, 4> given;
    for (qsizetype k = first; k < pieces.size(); ++k) {
        const QStringView piece = pieces[k].trimmed();
        QStringView colourText = piece;
        const auto position = splitStop(piece, colourText);
        g.colors.append(color(colourText));
        given.append(position);
    }

    const qsizetype n = g.colors.size();
    if (n == 0) {
        g.colors.append(kTransparent);
    } else {
        // A missing position depends on the index alone, not on its neighbours: "#000, #fff 20%,
        // #f00" gets 0, 0.2 and 1.
        for (qsizetype k = 0; k < n; ++k)
            g.stops.append(given[k].value_or(n > 1 ? static_cast<double>(k) / static_cast<double>(n - 1) : 0.0));
    }

    const auto [begin, end] = _alignFromDeg(angle);
    g.begin = begin;
    g.end = end;
    return g;
}

// Tracks the parenthesis depth so that "90deg, rgb(1, 2, 3), #fff" gives three pieces and not
// five.
QVarLengthArray<QStringView, 8> Css::_splitTopLevel(QStringView text) {
    QVarLengthArray<QStringView, 8> out;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 0) {
            out.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    out.append(text.mid(start));
    return out;
}

// CSS measures angles clockwise from straight up, while cos and sin start at the right, hence the
// 90 taken off. Both points lie on the unit circle and mirror each other through the centre: 135
// ends near (0.71, 0.71), not in the corner.
std::pair<QPointF, QPointF> Css::_alignFromDeg(double degrees) {
    const double r = (degrees - 90.0) * std::numbers::pi / 180.0;
    const QPointF end(std::cos(r), std::sin(r));
    return {-end, end};
}
