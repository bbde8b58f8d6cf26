#include "services/call_log_text.h"

#include <QRegularExpression>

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

// A key, one separator (query "=", the JSON `":"` form, or a header colon), an optional "Bearer "
// and the value up to "&", white space or a double quote. The key and separator are kept.
const QRegularExpression &parameterPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"((access_token|token|authorization)(=|"\s*:\s*"|:\s*)(?:Bearer\s+)?[^&\s"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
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
    // Both patterns need a fixed word: texts without one (most lines) skip the matching.
    QString masked = text;
    if (masked.contains(QLatin1String("eyJ"))) masked.replace(call_log_text::jwtPattern(), QStringLiteral("<token>"));
    if (masked.contains(QLatin1String("token"), Qt::CaseInsensitive) ||
        masked.contains(QLatin1String("authorization"), Qt::CaseInsensitive))
        masked.replace(call_log_text::parameterPattern(), QStringLiteral("\\1\\2<token>"));
    return masked;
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
