// AppState: the chat list as the views show it (hidden chats left out, pinned chats first in
// this device's pin order, the rest newest first), the chats of each folder, the pin order's
// store and the story rail. Views never sort chats themselves.

#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "state/story_state.h"
#include "state/app_state_prefs.h"
#include "state/auth_controller.h"

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Pinned chats missing from the pin order rank after every listed one.
constexpr qint64 kUnrankedPin = 1 << 20;
// A chat without any known time (made on this device a moment ago) sorts above every real time.
constexpr qint64 kNoTimeScore = 10'000'000'000;

}  // namespace

void AppState::_restorePinOrder() {
    // Only a stored order can change the lists derived so far.
    const auto stored = _prefs().getStringList(QString::fromLatin1(appstate_keys::kPinOrder));
    if (!stored) return;
    folderState.pinOrder = *stored;
    _bumpChats();
}

void AppState::_persistPinOrder() {
    _prefs().setStringList(QString::fromLatin1(appstate_keys::kPinOrder), folderState.pinOrder);
}

qint64 AppState::_pinRank(const QString &chatId) const {
    const qsizetype i = folderState.pinOrder.indexOf(chatId);
    return i < 0 ? kUnrankedPin : i;
}

namespace {

/// Where a chat ranks among the unpinned ones, newest first: its last activity, else that of its
/// newest loaded message with a time, else above every real time.
qint64 recencyScore(const Chat &chat, const QHash<QString, QList<Message>> &msgs) {
    qint64 score = chat.timeUnix > 0 ? chat.timeUnix : 0;
    if (score == 0) {
        const auto timeline = msgs.constFind(chat.id);
        if (timeline != msgs.constEnd()) {
            for (auto it = timeline->crbegin(); it != timeline->crend(); ++it) {
                if (it->timeUnix > 0) {
                    score = it->timeUnix;
                    break;
                }
            }
        }
    }
    return score > 0 ? score : kNoTimeScore;
}

}  // namespace

QList<Chat> AppState::_byRecency(const QList<Chat> &rows) const {
    struct Scored {
        qint64 score;
        qsizetype index;
    };
    std::vector<Scored> order;
    order.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) order.push_back({recencyScore(rows[i], msgs), i});
    std::stable_sort(order.begin(), order.end(), [](const Scored &a, const Scored &b) { return a.score > b.score; });
    QList<Chat> out;
    out.reserve(rows.size());
    for (const Scored &s : order) out.append(rows[s.index]);
    return out;
}

namespace {

// Moved rows are placed one by one while there are few of them; more go to a full ordering.
constexpr qsizetype kMostFollowedMoves = 64;
// Rows read from the head of the ordered list to find moved ones, beyond those asked for, before
// every place is indexed instead.
constexpr qsizetype kNearHeadWalk = 256;

void indexVisible(appstate::NotificationFields &memo) {
    if (memo._visiblePosValid) return;
    memo._visiblePos.clear();
    memo._visiblePos.reserve(memo._visibleChats.size());
    for (qsizetype i = memo._visibleChats.size() - 1; i >= 0; --i) memo._visiblePos.insert(memo._visibleChats[i].id, i);
    memo._visiblePosValid = true;
}

}  // namespace

bool AppState::_shownInList(const Chat &chat) const {
    if (chatList.archivedIds.contains(chat.id) || chatList.deletedChatIds.contains(chat.id)) return false;
    return !(isSaved(chat.id) && chat.prev.isEmpty() && chat.id != openChat.activeChatId &&
             msgs.value(chat.id).isEmpty());
}

QList<Chat> AppState::visibleChats() {
    _placeLiveRows();
    auto &memo = notifications;
    const QVariantList key{msgsVersion, openChat.activeChatId};
    if (memo._visibleChatsKey == key) {
        if (memo._visibleChatsVersion == chatsVersion) return memo._visibleChats;
        // Rows changed in place keep their places: copy them over, without sorting again.
        if (const std::optional<QSet<QString>> touched = chatsTouchedSince(memo._visibleChatsVersion)) {
            indexVisible(memo);
            for (const QString &id : *touched) {
                const qsizetype at = memo._visiblePos.value(id, -1);
                const Chat *row = _chatListRow(id);
                if (at >= 0 && row) memo._visibleChats[at] = *row;
            }
            memo._visibleChatsVersion = chatsVersion;
            return memo._visibleChats;
        }
    }
    if (memo._visibleChatsKey && _followVisibleChats()) {
        memo._visibleChatsKey = key;
        memo._visibleChatsVersion = chatsVersion;
        memo._visibleMsgsVersion = msgsVersion;
        return memo._visibleChats;
    }

    // The order is worked out on positions in `chats`, and each shown row copied once.
    std::vector<std::pair<qint64, qsizetype>> pinned;
    std::vector<std::pair<qint64, qsizetype>> rest;
    for (qsizetype i = 0; i < chats.size(); ++i) {
        const Chat &chat = chats[i];
        if (!_shownInList(chat)) continue;
        if (chat.pin) pinned.emplace_back(_pinRank(chat.id), i);
        else rest.emplace_back(recencyScore(chat, msgs), i);
    }
    std::stable_sort(pinned.begin(), pinned.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::stable_sort(rest.begin(), rest.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<Chat> result;
    result.reserve(qsizetype(pinned.size() + rest.size()));
    for (const auto &[rank, i] : pinned) result.append(chats[i]);
    for (const auto &[score, i] : rest) result.append(chats[i]);

    memo._visibleChats = std::move(result);
    memo._visiblePosValid = false;
    memo._visibleChatsKey = key;
    memo._visibleChatsVersion = chatsVersion;
    memo._visibleMsgsVersion = msgsVersion;
    return memo._visibleChats;
}

bool AppState::_followVisibleChats() {
    auto &memo = notifications;
    const QString &open = openChat.activeChatId;
    if (memo._visibleChatsKey->size() != 2) return false;
    const QString wasOpen = memo._visibleChatsKey->at(1).toString();
    const auto rows = chatsChangedSince(memo._visibleChatsVersion);
    const auto timelines = timelinesTouchedSince(memo._visibleMsgsVersion);
    if (!rows || !timelines) return false;
    // A timeline ranks a row without a time of its own and shows or hides an empty saved chat:
    // its row is placed again like a moved one. So are the chats opened and left, as the open
    // chat decides whether an empty saved chat shows.
    QSet<QString> moving = rows->reordered;
    moving.unite(*timelines);
    if (wasOpen != open) {
        if (!wasOpen.isEmpty()) moving.insert(wasOpen);
        if (!open.isEmpty()) moving.insert(open);
    }
    if (moving.size() > kMostFollowedMoves) return false;
    QList<Chat> &list = memo._visibleChats;

    // Where the rows read below stand in the list: by the index of every place while it is kept;
    // else by a walk from the head that ends once each of them is found, as the rows of chats
    // with new activity stand near the head. A walk that would go far builds the index instead.
    // Only rows of `chats` can stand in the list (a row leaving `chats` is no change followed).
    QHash<QString, qsizetype> nearHead;
    if (!memo._visiblePosValid) {
        QSet<QString> wanted;
        const auto want = [&](const QString &id) {
            if (_chatIndex.find(chats, id) >= 0) wanted.insert(id);
        };
        for (const QString &id : rows->ids) want(id);
        for (const QString &id : std::as_const(moving)) want(id);
        const qsizetype reach = std::min(list.size(), kNearHeadWalk + 4 * wanted.size());
        nearHead.reserve(wanted.size());
        for (qsizetype i = 0; i < reach && nearHead.size() < wanted.size(); ++i)
            if (wanted.contains(list[i].id) && !nearHead.contains(list[i].id)) nearHead.insert(list[i].id, i);
        if (nearHead.size() < wanted.size() && reach < list.size()) indexVisible(memo);
    }
    const bool indexed = memo._visiblePosValid;
    const auto placeOf = [&](const QString &id) {
        return indexed ? memo._visiblePos.value(id, -1) : nearHead.value(id, -1);
    };

    // Rows changed in place keep their places.
    for (const QString &id : rows->ids) {
        if (moving.contains(id)) continue;
        const qsizetype at = placeOf(id);
        const Chat *row = _chatListRow(id);
        if (at >= 0 && row) list[at] = *row;
    }
    if (moving.isEmpty()) return true;

    // The moved rows that show, with their rank among the unpinned ones and their place in `chats`.
    struct Moved {
        qint64 score;
        qsizetype at;
    };
    std::vector<Moved> shown;
    qsizetype windowEnd = 0;  // one past the farthest place a moved row held
    QSet<QString> placed;     // moved rows that keep their place: pinned ones with a rank of their own
    for (const QString &id : std::as_const(moving)) {
        const qsizetype was = placeOf(id);
        const qsizetype at = _chatIndex.find(chats, id);
        if (was >= 0 && list[was].pin) {
            if (at < 0 || !chats[at].pin || _pinRank(id) == kUnrankedPin) return false;
            list[was] = chats[at];
            placed.insert(id);
            continue;
        }
        // A row moved in `chats` whose own time stayed keeps its place unless a neighbour ties
        // with it (ties go by the place in `chats`): a draft begun in a chat, say.
        if (was >= 0 && at >= 0 && !chats[at].pin && list[was].timeUnix > 0 &&
            chats[at].timeUnix == list[was].timeUnix && _shownInList(chats[at])) {
            const qint64 score = list[was].timeUnix;
            const bool tiesBefore = was > 0 && !list[was - 1].pin && recencyScore(list[was - 1], msgs) == score;
            const bool tiesAfter = was + 1 < list.size() && recencyScore(list[was + 1], msgs) == score;
            if (!tiesBefore && !tiesAfter) {
                list[was] = chats[at];
                placed.insert(id);
                continue;
            }
        }
        if (was >= 0) windowEnd = std::max(windowEnd, was + 1);
        if (at < 0) continue;  // a guild channel's timeline, or a row that left
        const Chat &chat = chats[at];
        if (!_shownInList(chat)) continue;
        if (chat.pin) return false;
        shown.push_back({recencyScore(chat, msgs), at});
    }
    std::sort(shown.begin(), shown.end(),
              [](const Moved &a, const Moved &b) { return a.score != b.score ? a.score > b.score : a.at < b.at; });

    // The pinned block leads; the moved rows go to the head of the rest only when they all rank
    // above the first row that stays, as rows with new activity do.
    qsizetype firstRest = 0;
    while (firstRest < list.size() && list[firstRest].pin) ++firstRest;
    windowEnd = std::max(windowEnd, firstRest);
    for (const QString &id : std::as_const(placed)) moving.remove(id);
    qsizetype stay = firstRest;
    while (stay < list.size() && moving.contains(list[stay].id)) ++stay;
    if (stay < list.size() && !shown.empty()) {
        const Chat &first = list[stay];
        const qint64 firstScore = recencyScore(first, msgs);
        const Moved &last = shown.back();
        if (last.score < firstScore) return false;
        if (last.score == firstScore) {
            const qsizetype firstAt = _chatIndex.find(chats, first.id);
            if (firstAt < 0 || last.at > firstAt) return false;
        }
    }

    // Only the rows from the head of the rest to the farthest moved one change places.
    QList<Chat> window;
    window.reserve(qsizetype(shown.size()) + (windowEnd - firstRest));
    for (const Moved &m : shown) window.append(chats[m.at]);
    for (qsizetype i = firstRest; i < windowEnd; ++i)
        if (!moving.contains(list[i].id)) window.append(std::move(list[i]));
    const qsizetype span = windowEnd - firstRest;
    if (window.size() == span) {
        for (qsizetype i = 0; i < span; ++i) {
            list[firstRest + i] = std::move(window[i]);
            if (indexed) memo._visiblePos.insert(list[firstRest + i].id, firstRest + i);
        }
    } else {
        // A row came into view or left it: the rows behind shift, and their places are read again.
        list.remove(firstRest, span);
        list.insert(firstRest, window.size(), Chat());
        for (qsizetype i = 0; i < window.size(); ++i) list[firstRest + i] = std::move(window[i]);
        memo._visiblePosValid = false;
    }
    return true;
}

bool AppState::_matchesTypes(const Folder &folder, const Chat &chat) {
    for (const QString &type : folder.types) {
        if (type == "groups"_L1 && chat.group && chat.kind != "channel"_L1) return true;
        if (type == "channels"_L1 && chat.kind == "channel"_L1) return true;
        if (type == "bots"_L1 && chat.bot) return true;
        if (type == "contacts"_L1 && !chat.group && !chat.bot) return true;
        // "nonContacts" and "unreadOnly" match no chat by themselves.
    }
    return false;
}

QList<Chat> AppState::chatsForFolder(const QString &folderId) {
    const QList<Chat> visible = visibleChats();
    if (folderId == "all"_L1) return visible;
    const auto folder = folderById(folderId);
    if (!folder) return visible;
    const bool unreadOnly = folder->types.contains("unreadOnly"_L1);
    const QString &open = openChat.activeChatId;
    QList<Chat> out;
    for (const Chat &chat : visible) {
        if (folder->excluded.contains(chat.id)) continue;
        // The open chat stays while it is read, so it does not vanish under the reader.
        if (unreadOnly && chat.unread < 1 && chat.id != open) continue;
        if (folder->included.contains(chat.id) || _matchesTypes(*folder, chat)) out.append(chat);
    }
    return out;
}

QList<Chat> AppState::folderChats() {
    _placeLiveRows();
    auto &memo = folderState;
    if (openChat.chatSearch.isEmpty() && (openChat.folderId == "all"_L1 || !folderById(openChat.folderId))) {
        // The whole visible list: no second copy, which would keep the visible list's rows
        // shared and make every change in place copy all of them.
        memo._folderChats = {};
        memo._folderChatsKey.reset();
        return visibleChats();
    }
    const QVariantList key{chatsVersion, msgsVersion, openChat.folderId, openChat.chatSearch, openChat.activeChatId};
    if (memo._folderChatsKey == key) return memo._folderChats;
    QList<Chat> list = chatsForFolder(openChat.folderId);
    const QString &search = openChat.chatSearch;
    if (!search.isEmpty()) {
        const QString needle = search.toLower();
        list.removeIf([&needle](const Chat &chat) { return !chat.name.toLower().contains(needle); });
    }
    memo._folderChats = std::move(list);
    memo._folderChatsKey = key;
    return memo._folderChats;
}

void AppState::reorderPins(const QString &chatId, qsizetype newIndex) {
    QStringList order;
    for (const Chat &chat : visibleChats()) {
        if (chat.pin && chat.id != chatId) order << chat.id;
    }
    order.insert(std::clamp<qsizetype>(newIndex, 0, order.size()), chatId);
    folderState.pinOrder = order;
    _persistPinOrder();
    _bumpChats();
    notify();
}

bool AppState::storySlideSeen(const StorySlide &slide) const {
    return _stories ? _stories->storySlideSeen(slide) : slide.seen;
}

QList<StoryRailItem> AppState::storyRail() const {
    const QString ownId = _myUserId();
    const StoryAuthor *mine = nullptr;
    QList<const StoryAuthor *> unseen;
    QList<const StoryAuthor *> seen;
    const QList<StoryAuthor> noAuthors;
    for (const StoryAuthor &author : _stories ? _stories->storyAuthors : noAuthors) {
        if (!ownId.isEmpty() && author.id == ownId) {
            mine = &author;  // the last match counts
            continue;
        }
        const bool anyUnseen = std::any_of(author.slides.begin(), author.slides.end(),
                                           [this](const StorySlide &s) { return !storySlideSeen(s); });
        (anyUnseen ? unseen : seen).append(&author);
    }

    QList<StoryRailItem> rail;
    StoryRailItem own;
    own.id = mine ? mine->id : u"add"_s;
    own.label = l10n::tr("Моя история");
    own.initials = overlays.own.initials;
    own.av = overlays.own.av;
    own.ring = mine ? QString(kStoryRingUnseen) : QString(kStoryRingNone);
    own.isMine = true;
    own.hasStory = mine != nullptr;
    rail << own;
    for (const StoryAuthor *author : std::as_const(unseen)) {
        StoryRailItem item = StoryRailItem::forAuthor(*author);
        item.ring = QString(kStoryRingUnseen);
        rail << item;
    }
    for (const StoryAuthor *author : std::as_const(seen)) {
        StoryRailItem item = StoryRailItem::forAuthor(*author);
        item.ring = QString(kStoryRingSeen);
        rail << item;
    }
    return rail;
}
