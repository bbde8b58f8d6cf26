#include "services/call_log_text.h"

#include <QRegularExpression>

#include <array>

#include <cstdio>
#include <ctime>

namespace call_log_text {
namespace {

// The JSON header of every compact token starts with `{"`, which Base64url writes as "eyJ".
const QRegularExpression &jwtPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]*)"));
    return pattern;
}

// The keys whose value is masked, matched in any case and also inside a longer word.
constexpr std::array<QLatin1StringView, 3> kTokenKeys = {QLatin1StringView("access_token"), QLatin1StringView("token"),
                                                         QLatin1StringView("authorization")};

// ASCII lower case of one UTF-16 unit; the keys are ASCII, and this runs on every character.
constexpr char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Whether `word` (lower-case ASCII) stands at `at`, in any case.
bool startsWithAt(QStringView text, qsizetype at, QLatin1StringView word) {
    if (text.size() - at < word.size()) return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (asciiLower(text[at + i].unicode()) != char16_t(word[i].unicode())) return false;
    return true;
}

bool endsValue(QChar c) { return c == QLatin1Char('&') || c == QLatin1Char('"') || c.isSpace(); }

qsizetype skipSpaces(QStringView text, qsizetype at) {
    while (at < text.size() && text[at].isSpace()) ++at;
    return at;
}

qsizetype valueEnd(QStringView text, qsizetype at) {
    while (at < text.size() && !endsValue(text[at])) ++at;
    return at;
}

// Where the separator after a key ends: "=", the JSON form `"` blanks `:` blanks `"`, or a colon
// followed by any blanks; -1 when none follows.
qsizetype separatorEnd(QStringView text, qsizetype at) {
    if (at >= text.size()) return -1;
    if (text[at] == QLatin1Char('=')) return at + 1;
    if (text[at] == QLatin1Char(':')) return skipSpaces(text, at + 1);
    if (text[at] != QLatin1Char('"')) return -1;
    at = skipSpaces(text, at + 1);
    if (at >= text.size() || text[at] != QLatin1Char(':')) return -1;
    at = skipSpaces(text, at + 1);
    return at < text.size() && text[at] == QLatin1Char('"') ? at + 1 : -1;
}

// Where the masked value after a separator ends: an optional "Bearer" with at least one blank, then
// the value up to "&", white space or a double quote; -1 when the value is empty.
qsizetype maskedValueEnd(QStringView text, qsizetype at) {
    if (startsWithAt(text, at, QLatin1StringView("bearer"))) {
        const qsizetype afterBlanks = skipSpaces(text, at + 6);
        if (afterBlanks > at + 6) {
            const qsizetype end = valueEnd(text, afterBlanks);
            if (end > afterBlanks) return end;
        }
    }
    const qsizetype end = valueEnd(text, at);
    return end > at ? end : -1;
}

// Replaces each token parameter's value with "<token>", keeping its key and separator. A scan by
// hand: most lines hold none, and one that does is masked in a single pass without a regex engine.
QString maskTokenParameters(const QString &input) {
    const QStringView text(input);
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = 0; at < text.size();) {
        const char16_t first = asciiLower(text[at].unicode());
        qsizetype matchedEnd = -1, keptEnd = -1;
        if (first == u'a' || first == u't') {
            for (const QLatin1StringView key : kTokenKeys) {
                if (!startsWithAt(text, at, key)) continue;
                const qsizetype separator = separatorEnd(text, at + key.size());
                if (separator >= 0) {
                    matchedEnd = maskedValueEnd(text, separator);
                    keptEnd = separator;
                }
                break;
            }
        }
        if (matchedEnd < 0) {
            ++at;
            continue;
        }
        if (out.isEmpty()) out.reserve(text.size());
        out += text.mid(copied, keptEnd - copied);
        out += QLatin1StringView("<token>");
        copied = at = matchedEnd;
    }
    if (copied == 0) return input;
    out += text.mid(copied);
    return out;
}

const QRegularExpression &lineBreakPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(\s*\r?\n\s*)"));
    return pattern;
}

const QRegularExpression &issuerEntryPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"((?:^|[,/])\s*(CN|O)=([^,/]*))"));
    return pattern;
}

constexpr quint8 kCookie[4] = {0x21, 0x12, 0xA4, 0x42};
constexpr quint16 kBindingSuccess = 0x0101;
constexpr quint16 kBindingError = 0x0111;
constexpr quint16 kXorMappedAddress = 0x0020;

quint16 be16(const QByteArray &bytes, qsizetype at) {
    return static_cast<quint16>((static_cast<quint8>(bytes[at]) << 8) | static_cast<quint8>(bytes[at + 1]));
}

}  // namespace
}  // namespace call_log_text

QString callLogLine(std::chrono::system_clock::time_point time, const QString &tag, const QString &text) {
    // Formatted by hand: the locale-aware QDateTime formatting cost more than the file write.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    const qint64 seconds = micros >= 0 ? micros / 1000000 : (micros - 999999) / 1000000;
    const int fraction = static_cast<int>(micros - seconds * 1000000);
    const std::time_t at = static_cast<std::time_t>(seconds);
    std::tm local{};
#ifdef Q_OS_WIN
    localtime_s(&local, &at);
#else
    localtime_r(&at, &local);
#endif
    char stamp[40];
    int length =
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, fraction / 1000);
    if (fraction % 1000 != 0 && length > 0)
        length += std::snprintf(stamp + length, sizeof stamp - size_t(length), "%03d", fraction % 1000);
    QString masked = redactCallLog(text);
    if (masked.contains(QLatin1Char('\n')))
        masked.replace(call_log_text::lineBreakPattern(), QStringLiteral(" \u23CE "));
    QString line;
    line.reserve(length + tag.size() + masked.size() + 4);
    line += QLatin1String(stamp, length);
    line += QStringLiteral(" [") + tag + QStringLiteral("] ");
    line += masked;
    return line;
}

QString redactCallLog(const QString &text) {
    // The token pattern needs a fixed word: texts without one (most lines) skip the matching.
    QString masked = text;
    if (masked.contains(QLatin1String("eyJ"))) masked.replace(call_log_text::jwtPattern(), QStringLiteral("<token>"));
    return call_log_text::maskTokenParameters(masked);
}

std::optional<StunAnswer> parseStun(const QByteArray &bytes) {
    using call_log_text::be16;
    if (bytes.size() < 20) return std::nullopt;
    for (int k = 0; k < 4; ++k) {
        if (static_cast<quint8>(bytes[4 + k]) != call_log_text::kCookie[k]) return std::nullopt;
    }
    StunAnswer answer;
    const quint16 type = be16(bytes, 0);
    if (type == call_log_text::kBindingSuccess) {
        answer.success = true;
    } else if (type != call_log_text::kBindingError) {
        return std::nullopt;
    }
    qsizetype offset = 20;
    while (bytes.size() - offset >= 4) {
        const quint16 attribute = be16(bytes, offset);
        const qsizetype length = be16(bytes, offset + 2);
        if (offset + 4 + length > bytes.size()) break;
        if (attribute == call_log_text::kXorMappedAddress && length >= 8 &&
            static_cast<quint8>(bytes[offset + 5]) == 1) {
            const int port = be16(bytes, offset + 6) ^ 0x2112;
            QStringList octets;
            for (int k = 0; k < 4; ++k)
                octets << QString::number(static_cast<quint8>(bytes[offset + 8 + k]) ^ call_log_text::kCookie[k]);
            answer.mapped = octets.join(QLatin1Char('.')) + QLatin1Char(':') + QString::number(port);
        }
        offset += 4 + length + (4 - length % 4) % 4;
    }
    return answer;
}

QByteArray stunBindingRequest(const QByteArray &transactionId) {
    QByteArray request(8, '\0');
    request[1] = 0x01;  // binding request, message length 0
    for (int k = 0; k < 4; ++k) request[4 + k] = static_cast<char>(call_log_text::kCookie[k]);
    request += transactionId.left(12);
    return request;
}

QString issuerShortName(const QString &issuer) {
    const QRegularExpressionMatch match = call_log_text::issuerEntryPattern().match(issuer);
    return match.hasMatch() ? match.captured(2).trimmed() : issuer;
}

QString maskProxyCredentials(const QString &value) {
    const qsizetype scheme = value.indexOf(QStringLiteral("://"));
    if (scheme < 0) return value;
    const qsizetype start = scheme + 3;
    const qsizetype at = value.indexOf(QLatin1Char('@'), start);
    if (at < 0) return value;
    return value.left(start) + QStringLiteral("<token>") + value.mid(at);
}
