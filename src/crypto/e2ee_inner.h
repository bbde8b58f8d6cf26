#pragma once
// E2eeInner: the plaintext of an opened encrypted message, either a bare text or the wrapped
// form "e2j:" + JSON object that also carries the parts the server must not read (reply quote
// text, poll texts, forward origin). The facade decodes every opened or cached text with it.

#include <QList>
#include <QString>

#include <optional>

struct Message;

struct E2eePollOption {
    QString id{};
    QString text{};
    bool operator==(const E2eePollOption &) const = default;
};

struct E2eeInner {
    QString body{};  // never absent; empty when the payload names none
    std::optional<QString> replyText{};
    std::optional<QString> pollQuestion{};
    std::optional<QList<E2eePollOption>> pollOptions{};
    std::optional<QString> forwardName{};
    std::optional<QString> forwardId{};

    /// The text starts with the wrapped form's prefix "e2j:".
    static bool isWrapped(const QString &text);
    /// Never fails: a bare text, or a wrapped one that does not parse or holds a member of the
    /// wrong kind, becomes a payload whose body is the whole text.
    static E2eeInner decode(const QString &plaintext);

    /// Writes the payload into `message`: its text (none for an empty body), the reply quote's
    /// text (a new quote when it had none), the question and the texts of matching poll options,
    /// and a non-empty forward origin.
    void applyTo(Message &message) const;

    bool operator==(const E2eeInner &) const = default;
};
