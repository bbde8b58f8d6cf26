/*
 * Keeps a chat's changes as an overlay, keyed by chat id and message id, and lays it over a
 * history when one is asked for. A reaction or an edit goes into the maps first and is then
 * described in an envelope; apply() later reads the same maps, so pages and envelopes agree.
 * Reactions are stored as user ids per emoji, and the counts and the viewer's mark are worked out
 * from them on the way out. The whole state goes to JSON and back. Nothing here takes a lock, so
 * callers have to keep concurrent use apart.
 */
#include "demo_message_actions.h"

#include <QJsonArray>

#include <algorithm>

namespace local_backend {

namespace {

// The emoji without its variation selectors (U+FE0F is EF B8 8F in UTF-8).
std::string canon(std::string emoji) {
    // Without the selector both spellings of an emoji compare equal: E2 9D A4 EF B8 8F and E2 9D
    // A4 both end up as E2 9D A4.
    const std::string vs16 = "\xEF\xB8\x8F";
    for (std::size_t at = emoji.find(vs16); at != std::string::npos; at = emoji.find(vs16))
        emoji.erase(at, vs16.size());
    return emoji;
}

using Reactors = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Rebuilds the message's reactions from the stored lists, dropping whatever it carried before. An
// emoji without users is left out, so no count of 0 is shown.
void fill(tolvar::Message &message, const Reactors &reactors, const std::string &viewer) {
    message.clear_reacts();
    for (const auto &[emoji, users] : reactors) {
        if (users.empty()) continue;
        tolvar::Reaction *r = message.add_reacts();
        r->set_e(emoji);
        r->set_n(static_cast<int>(users.size()));
        r->set_me(std::find(users.begin(), users.end(), viewer) != users.end());
    }
}

}  // namespace

// Deletions come first, so the later passes only touch messages that stay. A message with no
// stored reactions keeps the ones it came with.
void MessageActionStore::apply(const std::string &chatId, std::vector<tolvar::Message> &history,
                               const std::string &viewer) const {
    if (const auto gone = deleted.find(chatId); gone != deleted.end()) {
        history.erase(std::remove_if(history.begin(), history.end(),
                                     [&gone](const tolvar::Message &m) { return gone->second.count(m.id()) > 0; }),
                      history.end());
    }
    if (const auto changed = edits.find(chatId); changed != edits.end()) {
        for (tolvar::Message &m : history) {
            const auto text = changed->second.find(m.id());
            if (text == changed->second.end()) continue;
            m.set_text(text->second);
            m.set_edited(true);
        }
    }
    const auto chat = reactions.find(chatId);
    // Reactions are the last step: anything added below this return would be skipped for chats
    // without stored reactions.
    if (chat == reactions.end()) return;
    for (tolvar::Message &m : history) {
        if (const auto found = chat->second.find(m.id()); found != chat->second.end()) fill(m, found->second, viewer);
    }
}

tolvar::Envelope MessageActionStore::react(const std::string &chatId, const tolvar::Message &message,
                                           const std::string &user, const std::string &emoji) {
    auto &byMessage = reactions[chatId];
    auto found = byMessage.find(message.id());
    // Only the first change on a message seeds the list from its counts. From then on the stored
    // list wins, even once it is empty, so a reaction taken back does not return from the message.
    if (found == byMessage.end()) {
        // The message's reactions so far, by people the demo does not name.
        Reactors seeded;
        // Runs on across the emojis to keep the ids distinct: counts of 2 and 1 give
        // demo_reactor_0 and demo_reactor_1, then demo_reactor_2.
        int k = 0;
        for (const tolvar::Reaction &r : message.reacts()) {
            std::vector<std::string> users;
            for (int i = 0; i < r.n(); ++i) users.push_back("demo_reactor_" + std::to_string(k++));
            seeded.emplace_back(canon(r.e()), users);
        }
        found = byMessage.emplace(message.id(), std::move(seeded)).first;
    }
    Reactors &reactors = found->second;
    const std::string c = canon(emoji);
    const auto mine = [&user](const std::vector<std::string> &users) {
        return std::find(users.begin(), users.end(), user) != users.end();
    };
    const auto same = std::find_if(reactors.begin(), reactors.end(), [&c](const auto &e) { return e.first == c; });
    // Has to be settled before the user is taken out of the lists; afterwards mine() would be
    // false and a repeated emoji would be added again instead of taken back.
    const bool removing = same != reactors.end() && mine(same->second);
    // One reaction per user: the same emoji again takes it back, another replaces it.
    for (auto &[e, users] : reactors) users.erase(std::remove(users.begin(), users.end(), user), users.end());
    // `same` still points at its entry, as only the inner user lists have changed. An emoji that
    // canon() leaves empty just clears the user's reaction. With two seeded users on an emoji, the
    // first call makes 3, a repeat makes 2 again, and a different emoji leaves 2 there and starts
    // its own entry with 1.
    if (!removing && !c.empty()) {
        if (same != reactors.end()) same->second.push_back(user);
        else reactors.emplace_back(c, std::vector<std::string>{user});
    }
    // Comes last because erasing from the outer vector would invalidate `same`.
    reactors.erase(std::remove_if(reactors.begin(), reactors.end(), [](const auto &e) { return e.second.empty(); }),
                   reactors.end());
    tolvar::Envelope echo;
    echo.set_type("react");
    echo.set_chat_id(chatId);
    echo.set_message_id(message.id());
    // A scratch message lets fill() do the counting, so the envelope matches what apply() shows;
    // `me` is set from the viewpoint of `user`.
    tolvar::Message shown;
    fill(shown, reactors, user);
    *echo.mutable_reacts() = shown.reacts();
    return echo;
}

tolvar::Envelope MessageActionStore::edit(const std::string &chatId, const std::string &messageId,
                                          const std::string &text) {
    // Overwrites an earlier edit. The id is not checked against a history, and an empty text is
    // stored as an edit too.
    edits[chatId][messageId] = text;
    tolvar::Envelope echo;
    echo.set_type("edit");
    echo.set_chat_id(chatId);
    echo.set_message_id(messageId);
    echo.set_edit_text(text);
    return echo;
}

QJsonObject MessageActionStore::toJson() const {
    QJsonObject out, reacts, gone, pinned, edited;
    for (const auto &[chatId, messages] : reactions) {
        QJsonObject chat;
        for (const auto &[messageId, reactors] : messages) {
            // An array, since QJsonObject sorts its keys and would lose the order in which the
            // emojis came.
            QJsonArray list;
            for (const auto &[emoji, users] : reactors) {
                QJsonArray ids;
                for (const std::string &u : users) ids.append(QString::fromStdString(u));
                list.append(
                    QJsonObject{{QStringLiteral("e"), QString::fromStdString(emoji)}, {QStringLiteral("users"), ids}});
            }
            chat.insert(QString::fromStdString(messageId), list);
        }
        reacts.insert(QString::fromStdString(chatId), chat);
    }
    for (const auto &[chatId, ids] : deleted) {
        QJsonArray list;
        for (const std::string &id : ids) list.append(QString::fromStdString(id));
        gone.insert(QString::fromStdString(chatId), list);
    }
    for (const auto &[chatId, id] : pins) pinned.insert(QString::fromStdString(chatId), QString::fromStdString(id));
    for (const auto &[chatId, texts] : edits) {
        QJsonObject chat;
        for (const auto &[messageId, text] : texts)
            chat.insert(QString::fromStdString(messageId), QString::fromStdString(text));
        edited.insert(QString::fromStdString(chatId), chat);
    }
    out.insert(QStringLiteral("reactions"), reacts);
    out.insert(QStringLiteral("deleted"), gone);
    out.insert(QStringLiteral("pins"), pinned);
    out.insert(QStringLiteral("edits"), edited);
    return out;
}

void MessageActionStore::fromJson(const QJsonObject &o) {
    // Loading replaces the whole state, it does not merge. A section that is absent or not an
    // object reads as an empty one and leaves its map empty.
    reactions.clear();
    deleted.clear();
    pins.clear();
    edits.clear();
    const QJsonObject reacts = o.value(QLatin1String("reactions")).toObject();
    for (auto chat = reacts.begin(); chat != reacts.end(); ++chat) {
        const QJsonObject messages = chat.value().toObject();
        for (auto m = messages.begin(); m != messages.end(); ++m) {
            Reactors reactors;
            for (const QJsonValue &entry : m.value().toArray()) {
                std::vector<std::string> users;
                for (const QJsonValue &u : entry.toObject().value(QLatin1String("users")).toArray())
                    users.push_back(u.toString().toStdString());
                reactors.emplace_back(entry.toObject().value(QLatin1String("e")).toString().toStdString(), users);
            }
            // Stored even when the list is empty, so that react() does not seed the message again
            // after a restart.
            reactions[chat.key().toStdString()][m.key().toStdString()] = reactors;
        }
    }
    const QJsonObject gone = o.value(QLatin1String("deleted")).toObject();
    for (auto chat = gone.begin(); chat != gone.end(); ++chat)
        for (const QJsonValue &id : chat.value().toArray())
            deleted[chat.key().toStdString()].insert(id.toString().toStdString());
    const QJsonObject pinned = o.value(QLatin1String("pins")).toObject();
    for (auto chat = pinned.begin(); chat != pinned.end(); ++chat)
        pins[chat.key().toStdString()] = chat.value().toString().toStdString();
    const QJsonObject edited = o.value(QLatin1String("edits")).toObject();
    for (auto chat = edited.begin(); chat != edited.end(); ++chat) {
        const QJsonObject texts = chat.value().toObject();
        for (auto m = texts.begin(); m != texts.end(); ++m)
            edits[chat.key().toStdString()][m.key().toStdString()] = m.value().toString().toStdString();
    }
}

}  // namespace local_backend
