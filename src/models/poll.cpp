#include "models/poll.h"

#include "models/json_read.h"
#include "models/json_write.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QJsonObject PollOption::toJson() const {
    QJsonObject o;
    json::put(o, "id"_L1, id);
    json::put(o, "text"_L1, text);
    json::putNonZero(o, "votes"_L1, votes);
    json::putTrue(o, "me"_L1, me);
    json::putNonEmpty(o, "voter_names"_L1, voterNames);
    return o;
}

PollOption PollOption::fromJson(const QJsonObject &o) {
    PollOption p;
    p.id = json::text(o, "id"_L1);
    p.text = json::text(o, "text"_L1);
    p.votes = json::truncated(o, "votes"_L1);
    p.me = json::boolean(o, "me"_L1);
    p.voterNames = json::textList(o, "voter_names"_L1);
    return p;
}

void PollData::applyUpdate(const PollData &update, bool keepMyVotes) {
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
        if (keepMyVotes) opt.me = oldMe.value(opt.id, false);
        const auto old = oldText.constFind(opt.id);
        if (old == oldText.cend()) continue;
        if (old->isEmpty() || isE2eeWireLabel(*old)) continue;
        if (opt.text.isEmpty()) continue;
        if (isE2eeWireLabel(opt.text)) opt.text = *old;
    }

    const bool keepOldQuestion = !isE2eeWireLabel(oldQuestion) && isE2eeWireLabel(update.question);
    question = keepOldQuestion ? oldQuestion : update.question;

    closed = update.closed;
    allowAdd = update.allowAdd;
    totalVoters = update.totalVoters;

    if (keepMyVotes) {
        iVoted = std::any_of(options.cbegin(), options.cend(), [](const PollOption &o) { return o.me; });
    } else {
        iVoted = update.iVoted;
    }
}

bool PollData::isClosed(qint64 nowMs) const {
    return closed || (closesAt > 0 && nowMs >= closesAt);
}

bool PollData::isClosed() const {
    return isClosed(QDateTime::currentMSecsSinceEpoch());
}

bool PollData::isE2eeWireLabel(const QString &text) {
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        if (c != QChar(0x2060) && c != QChar(0x200B)) return false;
    }
    return true;
}

QJsonObject PollData::toJson() const {
    QJsonObject o;
    json::put(o, "question"_L1, question);
    o.insert("options"_L1, json::toArray(options));
    json::putTrue(o, "show_who_voted"_L1, showWhoVoted);
    json::putTrue(o, "multiple"_L1, multiple);
    json::putTrue(o, "allow_add"_L1, allowAdd);
    json::putTrue(o, "allow_revote"_L1, allowRevote);
    json::putTrue(o, "quiz"_L1, quiz);
    json::putNonEmpty(o, "correct_id"_L1, correctId);
    json::putTrue(o, "shuffle"_L1, shuffle);
    json::putTrue(o, "closed"_L1, closed);
    json::putNonZero(o, "closes_at"_L1, closesAt);
    json::putNonZero(o, "total_voters"_L1, totalVoters);
    json::putTrue(o, "i_voted"_L1, iVoted);
    return o;
}

PollData PollData::fromJson(const QJsonObject &o) {
    PollData p;
    p.question = json::text(o, "question"_L1);
    p.options = json::objectList<PollOption>(o, "options"_L1);
    p.showWhoVoted = json::boolean(o, "show_who_voted"_L1);
    p.multiple = json::boolean(o, "multiple"_L1);
    p.allowAdd = json::boolean(o, "allow_add"_L1);
    p.allowRevote = json::boolean(o, "allow_revote"_L1);
    p.quiz = json::boolean(o, "quiz"_L1);
    p.correctId = json::text(o, "correct_id"_L1);
    p.shuffle = json::boolean(o, "shuffle"_L1);
    p.closed = json::boolean(o, "closed"_L1);
    p.closesAt = json::truncated(o, "closes_at"_L1);
    p.totalVoters = json::truncated(o, "total_voters"_L1);
    p.iVoted = json::boolean(o, "i_voted"_L1);
    return p;
}
