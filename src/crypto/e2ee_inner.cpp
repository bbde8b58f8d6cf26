/*
 * Turns the plaintext of an opened message into an E2eeInner and writes that payload into a
 * Message. decode strips the prefix and parses the rest as JSON; a syntax error, or a WrongKind
 * thrown by optionalText, ends in bare, which keeps the whole text as the body. applyTo replaces
 * the message text in each case, but changes reply, poll and forward data only where the payload
 * carries them.
 */
#include "crypto/e2ee_inner.h"

#include "models/message.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

constexpr QLatin1StringView kWrapPrefix("e2j:");

// A member of the wrong kind where a text is required makes the whole payload unreadable.
struct WrongKind {};

// An empty string is kept as a value, distinct from an absent one: applyTo still writes a quote
// for an empty reply text.
std::optional<QString> optionalText(const QJsonObject &object, QLatin1StringView name) {
    const QJsonValue value = object.value(name);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) throw WrongKind{};
    return value.toString();
}

// An option's id or text: absent or null is empty, any other value its text form.
QString looseText(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Lets an id sent as the number 12 become "12" and match an option's text id. The bound
        // keeps the cast to qint64 in range; a fraction such as 2.5 takes the 17-digit form below.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default: return QString();
    }
}

E2eeInner bare(const QString &text) {
    E2eeInner inner;
    inner.body = text;
    return inner;
}

}  // namespace

bool E2eeInner::isWrapped(const QString &text) { return text.startsWith(kWrapPrefix); }

E2eeInner E2eeInner::decode(const QString &plaintext) {
    if (!isWrapped(plaintext)) return bare(plaintext);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(plaintext.mid(kWrapPrefix.size()).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return bare(plaintext);
    const QJsonObject object = document.object();
    try {
        E2eeInner inner;
        const QJsonValue poll = object.value(QLatin1StringView("p"));
        // A "p" that is no object is skipped, while a "q" of the wrong kind inside it throws and
        // drops everything read so far.
        if (poll.isObject()) {
            const QJsonObject p = poll.toObject();
            inner.pollQuestion = optionalText(p, QLatin1StringView("q"));
            const QJsonValue options = p.value(QLatin1StringView("o"));
            if (options.isArray()) {
                QList<E2eePollOption> list;
                for (const QJsonValue &element : options.toArray()) {
                    if (!element.isObject()) continue;
                    const QJsonObject o = element.toObject();
                    list.append(
                        {looseText(o.value(QLatin1StringView("i"))), looseText(o.value(QLatin1StringView("t")))});
                }
                inner.pollOptions = std::move(list);
            }
        }
        const QJsonValue forward = object.value(QLatin1StringView("f"));
        if (forward.isObject()) {
            inner.forwardName = optionalText(forward.toObject(), QLatin1StringView("n"));
            inner.forwardId = optionalText(forward.toObject(), QLatin1StringView("i"));
        }
        inner.body = optionalText(object, QLatin1StringView("b")).value_or(QString());
        inner.replyText = optionalText(object, QLatin1StringView("r"));
        return inner;
    } catch (const WrongKind &) {
        return bare(plaintext);
    }
}

void E2eeInner::applyTo(Message &message) const {
    message.text = body.isEmpty() ? std::nullopt : std::optional<QString>(body);
    if (replyText) {
        ReplyQuote quote;
        // The payload holds no name or message id for the quote, so both are carried over from the
        // one already there.
        if (message.reply) {
            quote.name = message.reply->name;
            quote.msgId = message.reply->msgId;
        }
        quote.text = *replyText;
        message.reply = std::move(quote);
    }
    // Option texts are applied only together with a question, and no poll is created here.
    if (pollQuestion && message.poll) {
        PollData &poll = *message.poll;
        poll.question = *pollQuestion;
        QHash<QString, QString> texts;
        // For duplicate ids the last text wins, since insert replaces; options without a match
        // keep the text they had.
        for (const E2eePollOption &option : pollOptions.value_or(QList<E2eePollOption>()))
            texts.insert(option.id, option.text);
        for (PollOption &option : poll.options) {
            const auto found = texts.constFind(option.id);
            if (found != texts.constEnd()) option.text = *found;
        }
    }
    // A forward id without a name has no effect.
    if (forwardName && !forwardName->isEmpty()) message.forwarded = ForwardInfo{*forwardName, forwardId};
}
