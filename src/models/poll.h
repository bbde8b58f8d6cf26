#pragma once
// A poll of a message and its options, with the merge of a newer copy of the same poll.

#include "models/json_type_error.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct PollOption {
    QString id{};
    QString text{};
    qint64 votes = 0;
    bool me = false;  // the signed-in user chose it
    QStringList voterNames{};

    QJsonObject toJson() const;
    static PollOption fromJson(const QJsonObject &o);

    bool operator==(const PollOption &) const = default;
};

struct PollData {
    QString question{};
    QList<PollOption> options{};
    bool showWhoVoted = false;
    bool multiple = false;
    bool allowAdd = false;
    bool allowRevote = false;
    bool quiz = false;
    QString correctId{};  // the correct option of a quiz; empty = none
    bool shuffle = false;
    bool closed = false;
    qint64 closesAt = 0;  // Unix milliseconds; 0 = open-ended
    qint64 totalVoters = 0;
    bool iVoted = false;

    /// Merges a newer copy of this poll in place. With `keepMyVotes` the user's own choices are
    /// kept (live updates carry counts only); texts opened locally survive an update that carries
    /// only encrypted placeholders.
    void applyUpdate(const PollData &update, bool keepMyVotes);

    bool isClosed(qint64 nowMs) const;
    bool isClosed() const;

    /// True for the placeholder texts that stand in an encrypted chat's wire poll: not empty and
    /// made only of U+2060 and U+200B.
    static bool isE2eeWireLabel(const QString &text);

    QJsonObject toJson() const;
    static PollData fromJson(const QJsonObject &o);

    bool operator==(const PollData &) const = default;
};
