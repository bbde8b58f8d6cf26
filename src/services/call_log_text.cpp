#include "services/call_log_text.h"

#include <QDateTime>
#include <QRegularExpression>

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
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    const qint64 millis = micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
    const int subMillis = static_cast<int>(micros - millis * 1000);
    QString line = QDateTime::fromMSecsSinceEpoch(millis).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (subMillis != 0) line += QStringLiteral("%1").arg(subMillis, 3, 10, QLatin1Char('0'));
    line += QStringLiteral(" [") + tag + QStringLiteral("] ");
    line += redactCallLog(text).replace(call_log_text::lineBreakPattern(), QStringLiteral(" \u23CE "));
    return line;
}

QString redactCallLog(const QString &text) {
    QString masked = text;
    masked.replace(call_log_text::jwtPattern(), QStringLiteral("<token>"));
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
