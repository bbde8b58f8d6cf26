/*
 * Stores polls and their options as JSON, tells whether a poll is closed, and merges a newer copy
 * into one already held. The merge takes the option list from the update, then puts back by option
 * id what the update may lack: the user's own choices and texts already readable here. toJson and
 * fromJson must keep using the same keys.
 */
#include "models/poll.h"

#include "models/json_read.h"
#include "models/json_write.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QJsonObject PollOption::toJson() const {
    json::Writer writer;
    writer.put("id"_L1, id);
    writer.put("text"_L1, text);
    writer.putNonZero("votes"_L1, votes);
    writer.putTrue("me"_L1, me);
    writer.putNonEmpty("voter_names"_L1, voterNames);
    return writer.finish();
}

PollOption PollOption::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    PollOption p;
    p.id = r.text("id"_L1);
    p.me = r.boolean("me"_L1);
    p.text = r.text("text"_L1);
    p.voterNames = r.textList("voter_names"_L1);
    p.votes = r.truncated("votes"_L1);
    return p;
}

// Settings not assigned here, such as `multiple`, `quiz`, `correctId` and `closesAt`, keep their
// old values. An option missing from the update disappears.
void PollData::applyUpdate(const PollData &update, bool keepMyVotes) {
    // The old choices and texts must be copied out before `options` is overwritten below. They are
    // keyed by id because the update may order, add or drop options; with a repeated id the last
    // one wins.
    QHash<QString, bool> oldMe;
    QHash<QString, QString> oldText;
    oldMe.reserve(options.size());
    oldText.reserve(options.size());
    for (const PollOption &opt : std::as_const(options)) {
        oldMe.insert(opt.id, opt.me);
        oldText.insert(opt.id, opt.text);
    }
    const QString oldQuestion = question;

    options = update.options;
    for (PollOption &opt : options) {
        // An option new to this poll has no old choice and starts as not chosen.
        if (keepMyVotes) opt.me = oldMe.value(opt.id, false);
        const auto old = oldText.constFind(opt.id);
        if (old == oldText.cend()) continue;
        // An old text that is empty or itself a placeholder is no better than the incoming one, so
        // it is not restored.
        if (old->isEmpty() || isE2eeWireLabel(*old)) continue;
        if (opt.text.isEmpty()) continue;
        // Only a placeholder is replaced: old "Да" survives an incoming U+2060, but an incoming
        // "Нет" stands.
        if (isE2eeWireLabel(opt.text)) opt.text = *old;
    }

    const bool keepOldQuestion = !isE2eeWireLabel(oldQuestion) && isE2eeWireLabel(update.question);
    question = keepOldQuestion ? oldQuestion : update.question;

    closed = update.closed;
    allowAdd = update.allowAdd;
    totalVoters = update.totalVoters;

    // Derived from the kept choices, so it agrees with the new list: if the only chosen option was
    // dropped, iVoted becomes false.
    if (keepMyVotes) {
        iVoted = std::any_of(options.cbegin(), options.cend(), [](const PollOption &o) { return o.me; });
    } else {
        iVoted = update.iVoted;
    }
}

// The deadline itself counts as closed: with closesAt 1000 the poll is open at 999 and closed at
// 1000. Passing it does not set the `closed` field.
bool PollData::isClosed(qint64 nowMs) const { return closed || (closesAt > 0 && nowMs >= closesAt); }

bool PollData::isClosed() const { return isClosed(QDateTime::currentMSecsSinceEpoch()); }

bool PollData::isE2eeWireLabel(const QString &text) {
    // Without this test an empty text would pass the loop and count as a placeholder.
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        if (c != QChar(0x2060) && c != QChar(0x200B)) return false;
    }
    return true;
}

QJsonObject PollData::toJson() const {
    json::Writer writer;
    writer.put("question"_L1, question);
    writer.put("options"_L1, QJsonValue(json::toArray(options)));
    writer.putTrue("show_who_voted"_L1, showWhoVoted);
    writer.putTrue("multiple"_L1, multiple);
    writer.putTrue("allow_add"_L1, allowAdd);
    writer.putTrue("allow_revote"_L1, allowRevote);
    writer.putTrue("quiz"_L1, quiz);
    writer.putNonEmpty("correct_id"_L1, correctId);
    writer.putTrue("shuffle"_L1, shuffle);
    writer.putTrue("closed"_L1, closed);
    writer.putNonZero("closes_at"_L1, closesAt);
    writer.putNonZero("total_voters"_L1, totalVoters);
    writer.putTrue("i_voted"_L1, iVoted);
    return writer.finish();
}

PollData PollData::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    PollData p;
    p.allowAdd = r.boolean("allow_add"_L1);
    p.allowRevote = r.boolean("allow_revote"_L1);
    p.closed = r.boolean("closed"_L1);
    p.closesAt = r.truncated("closes_at"_L1);
    p.correctId = r.text("correct_id"_L1);
    p.iVoted = r.boolean("i_voted"_L1);
    p.multiple = r.boolean("multiple"_L1);
    p.options = r.objectList<PollOption>("options"_L1);
    p.question = r.text("question"_L1);
    p.quiz = r.boolean("quiz"_L1);
    p.showWhoVoted = r.boolean("show_who_voted"_L1);
    p.shuffle = r.boolean("shuffle"_L1);
    p.totalVoters = r.truncated("total_voters"_L1);
    return p;
}
