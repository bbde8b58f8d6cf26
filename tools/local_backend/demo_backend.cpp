#include "demo_backend.h"

#include "demo_clip_files.h"
#include "demo_clips.h"
#include "demo_files.h"
#include "demo_channel_posts.h"
#include "demo_gifs.h"
#include "demo_guilds.h"
#include "demo_profiles.h"
#include "demo_topics.h"
#include "demo_voice.h"

#include "auth.pb.h"
#include "chat.pb.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <ctime>
#include <random>
#include <utility>
#include <vector>

namespace local_backend {

namespace {
constexpr const char *kDemoSettings =
    R"({"appearance":{"profileMusic":{"url":"/media/demo_clip_evening.mp3","title":"Тёплый вечер.mp3"}}})";
}  // namespace

std::string demoAvatarPath(const std::string &userId) { return "/media/demo_" + userId + ".png"; }

fakes::FakeReply unauthenticated() {
    return fakes::FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
}

namespace {

using fakes::FakeCall;
using fakes::FakeReply;

constexpr auto kAuth = "/tolvar.AuthService/";
constexpr auto kChat = "/tolvar.ChatService/";

struct DemoUser {
    const char *id;
    const char *name;
    const char *initials;
    const char *avatar;
    const char *tag = nullptr;          // the public tag, found by search after "@"
    const char *emojiStatus = nullptr;  // a glyph, or a picture of the web half
};

constexpr DemoUser kMe{kDemoUserId, "Demo", "D", "linear-gradient(135deg,#7C5CFF,#5B3BE8)", "demo"};
constexpr std::array<DemoUser, 5> kPeople{{
    {"u_mira", "Мира", "М", "linear-gradient(135deg,#FF8A65,#F4511E)", "mira", "🎧"},
    {"u_oleg", "Олег", "О", "linear-gradient(135deg,#4DB6AC,#00897B)", "oleg", "/media/demo_sticker_sun.png"},
    {"u_team", "Команда", "К", "linear-gradient(135deg,#64B5F6,#1E88E5)"},
    {kEncryptedPeerId, "Вера", "В", "linear-gradient(135deg,#BA68C8,#8E24AA)", "vera"},
    {"u_lev", "Лев", "Л", "linear-gradient(135deg,#FFB74D,#F57C00)"},
}};
// The author of the albums' and documents' demo messages, whom search does not find.
constexpr DemoUser kNika{"u_nika", "Ника", "", "linear-gradient(135deg,#9575CD,#5E35B1)"};
// The users whom search finds: the demo account and its peers ("Команда" names the group only).
constexpr std::array<const DemoUser *, 4> kDirectory{{&kMe, &kPeople[0], &kPeople[1], &kPeople[3]}};
// The groups of the chat actions' demo (demo_chat_actions.cpp): one whose owner answers commands
// with moderation events, one in slow mode.
constexpr std::array<DemoUser, 2> kActionGroups{{
    {"g_moderated", "Модерация", "М", "linear-gradient(135deg,#F06292,#C2185B)"},
    {"g_slow", "Медленный чат", "С", "linear-gradient(135deg,#A1887F,#6D4C41)"},
}};
// The account's own channel, which posts without the author's signature.
constexpr DemoUser kOwnChannel{"ch_demo", "Hadrel Новости", "H", "linear-gradient(135deg,#4FC3F7,#0288D1)"};
// The group of the tiles' demo: voice-note tones, round notes in both shapes, a GIF and an
// equaliser link.
constexpr DemoUser kVoicesGroup{"g_voices", "Голосовые", "Г", "linear-gradient(135deg,#9575CD,#5E35B1)"};
// The public groups: the demo account is in neither, anyone finds them by name or tag.
constexpr std::array<DemoUser, 2> kPublicGroups{{
    {"g_hadrel_news", "Новости Hadrel", "Н", "linear-gradient(135deg,#FFD54F,#FFA000)", "hadrel_news"},
    {"g_photo_club", "Фотоклуб", "Ф", "linear-gradient(135deg,#81C784,#388E3C)", "photo_club"},
}};

// The channels of the suggested posts: one the account owns (posts go out unsigned), one it reads.
// The forum demo (demo_topics.cpp): a group with topics, and a channel discussed in a linked group.
constexpr DemoUser kForumGroup{kForumId, "Форум", "Ф", "linear-gradient(135deg,#4DD0E1,#00838F)"};
constexpr DemoUser kForumChannel{kForumChannelId, "Вестник форума", "В", "linear-gradient(135deg,#F48FB1,#AD1457)"};
constexpr DemoUser kForumTalk{kForumTalkId, "Вестник форума: обсуждение", "О",
                              "linear-gradient(135deg,#F48FB1,#AD1457)"};

constexpr std::array<DemoUser, 2> kChannels{{
    {"c_demo_notes", "Заметки Demo", "З", "linear-gradient(135deg,#9575CD,#5E35B1)"},
    {"c_city_news", "Городские новости", "Г", "linear-gradient(135deg,#4FC3F7,#0288D1)"},
}};

struct DemoMessage {
    bool out;
    const char *text;
    const char *time;                         // "HH:MM" local; today's are moved before the start (stampMessage)
    const char *photo = nullptr;              // a demo picture served by the web half (demo_media.cpp)
    int daysAgo = 0;                          // 0 today, 1 yesterday
    const DemoUser *from = nullptr;           // who wrote an incoming group message; the chat's peer when none
    const char *sticker = nullptr;            // the message's sticker text; "cst" names the demo pack's sticker
    const char *clip = nullptr;               // a demo clip (demo_clips.h): a voice note, a round video, a music file
    const DemoUser *forwardedFrom = nullptr;  // the author a forwarded message names as its origin
    const char *voice = nullptr;              // a voice note's server path (demo_transcribe.h) and its length
    const char *voiceDur = nullptr;
    const char *gif = nullptr;   // a GIF's emoji: the GIF tile with its favourite star
    const char *poll = nullptr;  // a demo poll by kind (demo_polls.h)
    const char *file = nullptr;  // a shared file by kind (demo_profiles.cpp): "pdf", "doc", "video"
};

// The demo pack's sticker as a message carries it: a hosted sun with three mates (a star, a
// wave and a spinner), each served by the web half (demo_sticker_files.cpp).
std::string demoCustomStickerWire() {
    return R"(cst:{"id":"st_demo_sun","format":"image","data":"/media/demo_sticker_sun.png","pack":"pack_demo",)"
           R"("emoji":"☀️","packName":"Демо","mates":[)"
           R"({"id":"st_demo_star","format":"svg","data":"/media/demo_sticker_star.svg","pack":"pack_demo","emoji":"⭐"},)"
           R"({"id":"st_demo_wave","format":"lottie","data":"/media/demo_sticker_wave.json","pack":"pack_demo","emoji":"🌊"},)"
           R"({"id":"st_demo_spin","format":"image","data":"/media/demo_sticker_spin.gif","pack":"pack_demo","emoji":"🌀"}]})";
}

// A demo sticker of each hosted kind, and one with its SVG inline.
std::string demoStickerWire(const char *name) {
    const std::string kind = name;
    if (kind == "cst") return demoCustomStickerWire();
    if (kind == "star")
        return R"(cst:{"id":"st_demo_star","format":"svg","data":"/media/demo_sticker_star.svg","pack":"pack_demo"})";
    if (kind == "wave")
        return R"(cst:{"id":"st_demo_wave","format":"lottie","data":"/media/demo_sticker_wave.json","pack":"pack_demo"})";
    if (kind == "spin")
        return R"(cst:{"id":"st_demo_spin","format":"image","data":"/media/demo_sticker_spin.gif","pack":"pack_demo"})";
    if (kind == "heart")
        return R"(cst:{"id":"st_demo_heart","format":"svg","data":"<svg xmlns='http://www.w3.org/2000/svg' )"
               R"(viewBox='0 0 24 24'><path d='M12 21s-8-5.3-8-11a4.5 4.5 0 0 1 8-2.8A4.5 4.5 0 0 1 20 10c0 5.7-8 11-8 11z' )"
               R"(fill='#ff5c8c'/></svg>"})";
    return name;  // a "tlv:" text as it stands
}

// Minutes since midnight of a demo clock time "HH:MM".
int clockMinutes(const char *time) {
    int hour = 0, minute = 0;
    std::sscanf(time, "%d:%d", &hour, &minute);
    return hour * 60 + minute;
}

struct DemoChat {
    const char *id;
    const DemoUser *peer;
    bool group;
    std::vector<DemoMessage> history;  // oldest first
    int olderCount = 0;                // numbered messages before `history`, for paging
    bool isPublic = false;             // one of the public groups: found by search, not in the list
    bool channel = false;
    int members = 0;
};

const std::vector<DemoChat> &demoChats() {
    static const std::vector<DemoChat> chats{
        {"dm_u_mira",
         &kPeople[0],
         false,
         // What the profile's media browser shows: photos, a video, files, a track, a voice note.
         {{false, "Фото с выходных", "19:02", "harbour", 3},
          {false, "", "19:03", "forest", 3},
          {true, "", "19:05", "meadow", 3},
          {false, "Прогулка у моря", "19:10", nullptr, 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
           nullptr, "video"},
          {true, "План поездки", "19:20", nullptr, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
           nullptr, "pdf"},
          {false, "", "19:22", nullptr, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
           "doc"},
          {false, "Послушай", "19:30", nullptr, 2, nullptr, nullptr, "dawn"},
          {false, "Привет! Как дела?", "09:12"},
          {true, "Привет, всё хорошо", "09:14"},
          {false, "Созвонимся вечером?", "09:15"},
          {false, "", "09:16", "sunset"},
          {false, "", "09:17", nullptr, 0, nullptr, "tlv:tlv_clap"},
          {false, "", "09:18", nullptr, 0, nullptr, "cst"},
          {true, "", "09:19", nullptr, 0, nullptr, "star"},
          {false, "", "09:20", nullptr, 0, nullptr, "wave"},
          {false, "", "09:21", nullptr, 0, nullptr, "spin"},
          {true, "", "09:22", nullptr, 0, nullptr, "heart"},
          {false, "", "09:24", nullptr, 0, nullptr, nullptr, nullptr, nullptr, kDemoVoicePath, "0:09"}}},
        {"dm_u_oleg",
         &kPeople[1],
         false,
         {{true, "Файлы отправил", "18:20", nullptr, 1},
          // A handle of a person and of a public group, and a forward: each opens what it names.
          {false, "@mira выложила закаты в @photo_club", "18:22", nullptr, 1},
          // Links with previews: an article with a picture, and the public group's own link.
          {false, "Вот гид по закатам: https://sunset-notes.example/guide", "18:22", nullptr, 1},
          {false, "И заходи к нам: https://hadrel.chat/photo_club", "18:22", nullptr, 1},
          {false, "Наша рабочая группа: https://hadrel.chat/team_open", "18:22", nullptr, 1},
          {false, "Созвонимся вечером?", "18:23", nullptr, 1, nullptr, nullptr, nullptr, &kPeople[0]},
          {false, "Спасибо!", "18:25", nullptr, 1}}},
        // Clips to play: voice notes around a round video, music with and without tags, and the
        // equaliser he listens with.
        {"dm_u_lev",
         &kPeople[4],
         false,
         {{false, "", "09:24", nullptr, 0, nullptr, nullptr, "voice_lev"},
          {false, "", "09:25", nullptr, 0, nullptr, nullptr, "round_lev"},
          {true, "", "09:26", nullptr, 0, nullptr, nullptr, "voice_me"},
          {false, "Послушай подборку", "09:28"},
          {false, "", "09:28", nullptr, 0, nullptr, nullptr, "north"},
          {false, "", "09:28", nullptr, 0, nullptr, nullptr, "evening"},
          {false, "", "09:29", nullptr, 0, nullptr, nullptr, "take14"},
          {false, "", "09:29", nullptr, 0, nullptr, nullptr, "dawn"},
          {false, kDemoEqLink, "09:30"},
          {false, "С этим эквалайзером звучит лучше", "09:30"}}},
        // Voice notes of 1, 12 and 75 s (the last without levels), six round notes in both shapes,
        // a GIF to star and an equaliser to apply.
        {"g_voices",
         &kVoicesGroup,
         true,
         {{false, "", "10:40", nullptr, 0, &kPeople[4], nullptr, "tone_1s"},
          {true, "", "10:41", nullptr, 0, nullptr, nullptr, "tone_12s"},
          {false, "", "10:42", nullptr, 0, &kPeople[0], nullptr, "tone_75s"},
          {false, "", "10:43", nullptr, 0, &kPeople[4], nullptr, "round_1"},
          {false, "", "10:43", nullptr, 0, &kPeople[0], nullptr, "round_2"},
          {true, "", "10:44", nullptr, 0, nullptr, nullptr, "round_3"},
          {false, "", "10:44", nullptr, 0, &kPeople[4], nullptr, "round_4"},
          {false, "", "10:45", nullptr, 0, &kPeople[0], nullptr, "round_5"},
          {true, "", "10:45", nullptr, 0, nullptr, nullptr, "round_6"},
          {false, "", "10:46", nullptr, 0, &kPeople[4], nullptr, nullptr, nullptr, nullptr, nullptr, "🎉"},
          {false, kDemoEqLink, "10:47", nullptr, 0, &kPeople[4]}}},
        // The group's members write it, each under their own name.
        {"g_team",
         &kPeople[2],
         true,
         {{false, "Встреча в 11:00", "08:30", nullptr, 0, &kPeople[0]},
          {true, "Буду", "08:31"},
          // Polls to vote on: the account's own, shuffled days, a quiz, a public one and one
          // that closes ten minutes after the backend started.
          {true, "", "08:32", nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "single"},
          {false, "", "08:33", nullptr, 0, &kPeople[0], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "multi"},
          {false, "", "08:34", nullptr, 0, &kPeople[1], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "quiz"},
          {false, "", "08:35", nullptr, 0, &kPeople[0], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "public"},
          {false, "", "08:36", nullptr, 0, &kPeople[1], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "timed"},
          {false, "Отлично", "08:40", nullptr, 0, &kPeople[1]},
          {false, "Доска после встречи", "08:42", "board", 0, &kPeople[0]}},
         150},
        {"g_moderated",
         &kActionGroups[0],
         true,
         {{false, "Здесь решает Олег. Напишите /promote, /ban или /delete", "07:50", nullptr, 0, &kPeople[1]}}},
        {"g_slow",
         &kActionGroups[1],
         true,
         {{false, "Медленный режим: одно сообщение в 30 секунд", "07:55", nullptr, 0, &kPeople[0]}}},
        // Her encrypted message joins this chat when a device of the account registers its keys.
        {"dm_u_vera",
         &kPeople[3],
         false,
         {{false, "Дальше пишу только зашифрованно: сообщение придёт, когда твоё устройство опубликует ключи",
           "10:02"}}},
        // A channel of the account's own, without signatures: forwards into it go out unsigned.
        // Its posts are the ones its statistics list (demo_chat_info.cpp), "ch_demo_m1" oldest.
        {"ch_demo",
         &kOwnChannel,
         true,
         {{true, "Вопросы", "10:00", nullptr, 9},
          {true, "Спасибо за 1000 подписчиков", "12:30", nullptr, 8},
          {true, "Обновление приложения", "09:15", nullptr, 7},
          {true, "", "18:40", "harbour", 6},
          {true, "Анонс", "11:00", nullptr, 5},
          {true, "Фото с праздника", "19:20", "meadow", 4},
          {true, "Опрос: что дальше?", "13:05", nullptr, 3},
          {true, "Новый выпуск", "10:30", nullptr, 2},
          {true, "", "20:10", "forest", 1},
          {true, "Итоги недели", "08:05"}},
         0,
         false,
         true,
         1},
        {"g_hadrel_news",
         &kPublicGroups[0],
         true,
         {{false, "Вышла новая версия: быстрее список чатов", "12:00", nullptr, 1},
          {false, "Поиск теперь находит сообщения", "09:00"}},
         0,
         true,
         true,
         1280},
        {"g_photo_club",
         &kPublicGroups[1],
         true,
         {{false, "Тема недели: закаты", "20:10", nullptr, 1, &kPeople[0]},
          {false, "Жду ваши кадры", "20:12", nullptr, 1, &kPeople[1]}},
         0,
         true,
         false,
         42},
        // Readers suggest posts to the account's channel; the other one the account only reads.
        {"c_demo_notes",
         &kChannels[0],
         true,
         {{true, "Добро пожаловать в канал! Предлагайте посты", "09:00"}},
         0,
         false,
         true,
         12},
        {"c_city_news",
         &kChannels[1],
         true,
         {{false, "Сегодня открылся новый парк", "08:15"}, {false, "Ждём ваших предложений", "08:20"}},
         0,
         false,
         true,
         3400},
        // The forum: its general topic's messages of today; the topics' messages come before
        // them (forumTopicSeeds).
        {kForumId,
         &kForumGroup,
         true,
         {{false, "Добро пожаловать на форум! Темы — в списке выше", "09:40", nullptr, 0, &kPeople[0]},
          {false, "Вопросы задавайте в «Помощи»", "09:42", nullptr, 0, &kPeople[1]}}},
        // The channel's posts are commented in its discussion group, which the account is not in.
        {kForumChannelId,
         &kForumChannel,
         true,
         {{false, "Вышел новый выпуск вестника: что изменилось на форуме", "09:10"},
          {false, "Опрос недели: какие темы открыть следующими?", "09:30"}},
         0,
         false,
         true,
         900},
        {kForumTalkId, &kForumTalk, true, {}, 0, true, false, 40},
    };
    return chats;
}

// The clock times of the earliest and the newest of today's demo messages, over every chat.
std::pair<int, int> todaysClockSpan() {
    static const std::pair<int, int> span = [] {
        int earliest = 24 * 60, newest = 0;
        for (const DemoChat &demo : demoChats())
            for (const DemoMessage &m : demo.history)
                if (m.daysAgo == 0) {
                    earliest = std::min(earliest, clockMinutes(m.time));
                    newest = std::max(newest, clockMinutes(m.time));
                }
        return std::pair(std::min(earliest, newest), newest);
    }();
    return span;
}

// How long before the backend's start the newest of today's demo messages was written.
constexpr std::time_t kNewestBeforeStart = 120;

// The moment a demo message was written, `daysAgo` days before `start` at the clock time
// `hour`:`minute`. The older days keep their clock times. Today's messages keep their order and
// spacing but are moved so that the newest of them lies two minutes before `start`: at their fixed
// clock times some would lie in the future, and a message sent now would sort below them. When
// `start` is too early in the day for that, they are squeezed between midnight and `start`, so they
// stay today's.
std::time_t demoMoment(std::time_t start, int daysAgo, int hour, int minute) {
    std::tm local{};
    localtime_r(&start, &local);
    local.tm_sec = 0;
    local.tm_isdst = -1;
    if (daysAgo > 0) {
        local.tm_mday -= daysAgo;
        local.tm_hour = hour;
        local.tm_min = minute;
        return std::mktime(&local);
    }
    local.tm_hour = 0;
    local.tm_min = 0;
    const std::time_t midnight = std::mktime(&local);
    const auto [earliest, newest] = todaysClockSpan();
    const std::time_t after = static_cast<std::time_t>(hour * 60 + minute - earliest) * 60;
    const std::time_t span = static_cast<std::time_t>(newest - earliest) * 60 + kNewestBeforeStart;
    const std::time_t first = start - span;
    if (first >= midnight) return first + after;
    return midnight + after * (start - midnight) / span;
}

// Stamps a demo message as the service does: epoch seconds, the local "HH:MM" and the local day
// key, all of the same moment (demoMoment). A day word in the time field with no date would leave
// the client to place the message under today.
void stampMessage(tolvar::Message &message, std::time_t start, int daysAgo, int hour, int minute) {
    const std::time_t at = demoMoment(start, daysAgo, hour, minute);
    std::tm stamped{};
    localtime_r(&at, &stamped);
    char clock[6] = {};
    char day[16] = {};
    std::strftime(clock, sizeof clock, "%H:%M", &stamped);
    std::strftime(day, sizeof day, "%Y-%m-%d", &stamped);
    message.set_time_unix(static_cast<std::int64_t>(at));
    message.set_time(clock);
    message.set_date(day);
}

// The demo users' photos, served by the local backend's web half (demo_media.cpp).

std::string directChatId(const std::string &peerId) { return "dm_" + peerId; }

const DemoChat *demoChat(const std::string &chatId) {
    for (const DemoChat &demo : demoChats())
        if (demo.id == chatId) return &demo;
    return nullptr;
}

std::vector<tolvar::Message> fixedHistory(const DemoChat &demo, std::time_t start);

// The seq that the next message added to the chat takes: after the fixed history (the forum's
// topics and the discussion's copies among it) and what was added before. The fixed history's
// length does not depend on the moment it is written up to; it is counted once per chat.
std::int64_t nextSeq(const std::string &chatId, size_t added) {
    static std::mutex mutex;
    static std::map<std::string, std::int64_t> fixedLength;
    std::int64_t seq = 0;
    if (const DemoChat *demo = demoChat(chatId)) {
        std::lock_guard lock(mutex);
        const auto known = fixedLength.find(chatId);
        seq = known != fixedLength.end()
                  ? known->second
                  : fixedLength.emplace(chatId, std::int64_t(fixedHistory(*demo, 0).size())).first->second;
    }
    return seq + static_cast<std::int64_t>(added) + 1;
}

// The local day key ("yyyy-MM-dd") of a moment.
std::string dayKey(std::time_t at) {
    std::tm local{};
    localtime_r(&at, &local);
    char day[16] = {};
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    return day;
}

// Now as the message's time: seconds since the epoch, the local clock and the local day.
void stampNow(tolvar::Message &message) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[6] = {};
    std::strftime(clock, sizeof clock, "%H:%M", &local);
    message.set_time_unix(static_cast<std::int64_t>(now));
    message.set_time(clock);
    message.set_date(dayKey(now));
}

// The bearer token of a call, "" without one.
std::string bearerToken(const FakeCall &call) {
    const std::optional<std::string> header = call.header("authorization");
    const std::string prefix = "Bearer ";
    if (!header || header->compare(0, prefix.size(), prefix) != 0) return {};
    return header->substr(prefix.size());
}

// Text compared as search compares it: case folded, so that "мир" finds "Мира".
QString folded(const std::string &text) { return QString::fromStdString(text).toCaseFolded(); }

// Whether a name or tag answers a search text: the name contains it, or the tag begins with it
// (a leading "@" of the text is not part of the tag).
bool answers(const DemoUser &entry, const QString &query) {
    if (query.isEmpty()) return false;
    if (folded(entry.name).contains(query)) return true;
    QString tag = query;
    while (tag.startsWith(QLatin1Char('@'))) tag.remove(0, 1);
    return entry.tag && !tag.isEmpty() && folded(entry.tag).startsWith(tag);
}

// The search text of a request, trimmed and case folded.
QString searchText(const std::string &query) { return QString::fromStdString(query).trimmed().toCaseFolded(); }

bool isEncrypted(const tolvar::Message &message) {
    return message.enc_version() > 0 || message.text().rfind("\x01TLVE1:", 0) == 0;
}

// Whether the account is in the chat: the demo chats are the demo account's; a public group
// takes nobody in.
bool isMember(const std::string &account, const DemoChat &chat) { return !chat.isPublic && account == kMe.id; }

// Pictures of the older demo messages (served by the web half, demo_media.cpp).
const char *const kOlderPhotos[] = {"harbour", "forest", "meadow", "city", "dunes"};

// Attachments of the older demo messages by their number: files, a voice note, a music file
// and a video with a poster, so that every media kind of the profile's browser has something.
// Each names a file the web half serves.
void attachOlderMedia(tolvar::Message &message, int number) {
    const auto file = [&message](const DemoFile &demo) {
        tolvar::MediaItem *item = message.add_media();
        item->set_url(demo.path);
        item->set_name(demo.name);
        item->set_mime(demo.mime);
        item->set_kind("file");
        item->set_size(demoFileSize(demo));
        return item;
    };
    switch (number) {
    case 12: file(kDemoReport); break;
    case 47: file(kDemoEstimate); break;
    case 30: attachDemoClip(message, "tone_12s"); break;
    case 64: attachDemoClip(message, "evening"); break;
    case 88: {
        tolvar::MediaItem *video = message.add_media();
        video->set_url(kDemoSeaWalkPath);
        video->set_name("Прогулка.avi");
        video->set_mime("video/x-msvideo");
        video->set_kind("video");
        video->set_poster("/media/demo_photo_harbour.png");
        video->set_dur("0:24");
        video->set_w(1280);
        video->set_h(720);
        break;
    }
    default: break;
    }
}

// Whether a stored message belongs to a media browser's tab (`kind`); an empty kind takes every
// message.
bool ofMaterialKind(const tolvar::Message &m, const std::string &kind) {
    if (kind.empty()) return true;
    if (kind == "voice") return m.has_voice();
    if (kind == "circles") return m.has_circle();
    for (const tolvar::MediaItem &item : m.media()) {
        const bool audio = item.kind() == "audio" || item.mime().rfind("audio/", 0) == 0;
        if (kind == "media" && (item.kind() == "photo" || item.kind() == "video")) return true;
        if (kind == "music" && audio) return true;
        if (kind == "files" && item.kind() == "file" && !audio) return true;
    }
    return false;
}

// The fixed history of a demo chat as the service stores it, numbered from 1.
std::vector<tolvar::Message> fixedHistory(const DemoChat &demo, std::time_t start) {
    std::vector<tolvar::Message> all;
    const auto add = [&all, &demo, start](bool out, const std::string &text, int daysAgo, int hour, int minute,
                                          const char *photo, const DemoUser *from, const char *sticker = nullptr,
                                          const char *clip = nullptr, const DemoUser *forwardedFrom = nullptr) {
        tolvar::Message message;
        const std::int64_t seq = static_cast<std::int64_t>(all.size()) + 1;
        message.set_id(std::string(demo.id) + "_m" + std::to_string(seq));
        message.set_seq(seq);
        message.set_out(out);
        message.set_text(text);
        stampMessage(message, start, daysAgo, hour, minute);
        const DemoUser &sender = out ? kMe : from ? *from : *demo.peer;
        message.set_sender(sender.name);
        message.set_sender_id(sender.id);
        if (sticker) message.set_sticker(demoStickerWire(sticker));
        if (clip) attachDemoClip(message, clip);
        if (forwardedFrom) {
            message.mutable_forwarded()->set_from_id(forwardedFrom->id);
            message.mutable_forwarded()->set_from_name(forwardedFrom->name);
        }
        if (photo) {
            tolvar::MediaItem *item = message.add_media();
            item->set_url(std::string("/media/demo_photo_") + photo + ".png");
            item->set_name(std::string(photo) + ".png");
            item->set_kind("photo");
            item->set_mime("image/png");
            item->set_w(960);
            item->set_h(640);
        }
        all.push_back(message);
    };
    // The numbered older messages spread over the three months before yesterday, a few a day
    // from 10:00, so that the calendar has months to go back through; in a group the first two
    // members take turns. Some carry the attachments of every media kind.
    int dayOpenedBy = 1;  // the first numbered message of the current day
    for (int i = 1; i <= demo.olderCount; ++i) {
        const int daysAgo = 1 + (demo.olderCount - i) * 91 / std::max(1, demo.olderCount);
        if (i > 1 && daysAgo != 1 + (demo.olderCount - i + 1) * 91 / std::max(1, demo.olderCount)) dayOpenedBy = i;
        const int minutes = 10 * 60 + 13 * (i - dayOpenedBy);
        const DemoUser *from = demo.group ? &kPeople[i % 2] : nullptr;
        add(i % 3 == 0, "Сообщение " + std::to_string(i), daysAgo, minutes / 60 % 24, minutes % 60,
            i % 17 == 5 ? kOlderPhotos[(i / 17) % std::size(kOlderPhotos)] : nullptr, from);
        attachOlderMedia(all.back(), i);
    }
    // The forum's topics, each over the days before today, and the discussion group's copies of
    // the channel's posts with their comments.
    if (demo.id == std::string(kForumId)) {
        for (const ForumTopicSeed &seed : forumTopicSeeds()) {
            for (int n = 1; n <= seed.count; ++n) {
                const int daysAgo = seed.firstDayAgo - (n - 1) * seed.firstDayAgo / std::max(1, seed.count);
                const int minutes = 9 * 60 + (n * 7) % (12 * 60);
                add(n % 4 == 0, forumTopicText(seed, n), std::max(1, daysAgo), minutes / 60, minutes % 60,
                    n % 41 == 3 ? kOlderPhotos[(n / 41) % std::size(kOlderPhotos)] : nullptr, &kPeople[n % 2]);
                all.back().set_thread_root_id(seed.id);
                if (n % 97 == 10) {
                    tolvar::MediaItem *item = all.back().add_media();
                    item->set_url(kDemoMinutes.path);
                    item->set_name("Протокол " + std::to_string(n) + ".pdf");
                    item->set_mime(kDemoMinutes.mime);
                    item->set_kind("file");
                    item->set_size(demoFileSize(kDemoMinutes));
                }
                if (n % 113 == 7) attachDemoClip(all.back(), "tone_1s");
            }
        }
    }
    if (demo.id == std::string(kForumTalkId)) {
        const DemoChat *channel = demoChat(kForumChannelId);
        for (size_t i = 0; channel && i < channel->history.size(); ++i) {
            const DemoMessage &post = channel->history[i];
            const int minutes = clockMinutes(post.time);
            add(false, post.text, 0, minutes / 60, minutes % 60, nullptr, &kForumChannel);
            const std::string root = all.back().id();
            all.back().set_post_chat_id(kForumChannelId);
            all.back().set_post_id(std::string(kForumChannelId) + "_m" + std::to_string(i + 1));
            int offset = 1;
            for (const std::string &text : forumComments(int(i))) {
                add(false, text, 0, (minutes + offset) / 60, (minutes + offset) % 60, nullptr, &kPeople[offset % 2]);
                all.back().set_thread_root_id(root);
                ++offset;
            }
        }
    }
    if (demo.id == std::string(kForumChannelId)) {
        for (size_t i = 0; i < demo.history.size(); ++i) {
            const int minutes = clockMinutes(demo.history[i].time);
            add(false, demo.history[i].text, 0, minutes / 60, minutes % 60, nullptr, nullptr);
            all.back().set_comment_count(int(forumComments(int(i)).size()));
        }
        return all;
    }
    for (const DemoMessage &m : demo.history) {
        const int minutes = clockMinutes(m.time);
        add(m.out, m.text, m.daysAgo, minutes / 60, minutes % 60, m.photo, m.from, m.sticker, m.clip, m.forwardedFrom);
        if (m.file) attachDemoFile(all.back(), m.file);
        if (m.gif) {
            tolvar::GifData *gif = all.back().mutable_gif();
            gif->set_id(std::string("gif_") + all.back().id());
            gif->set_e(m.gif);
            gif->set_bg("linear-gradient(135deg,#FF5C8A,#7C5CFF)");
            // A service path, which the GIF tile never requests: it shows the gradient and its star.
            gif->set_url("/media/demo_gif_party.gif");
            gif->set_width(400);
            gif->set_height(300);
        }
        if (m.voice) {
            tolvar::VoiceData *voice = all.back().mutable_voice();
            voice->set_url(m.voice);
            voice->set_dur(m.voiceDur);
            for (const double level : {0.2, 0.5, 0.8, 0.4, 0.9, 0.6, 0.3, 0.7, 0.5, 0.2}) voice->add_wave(level);
        }
        if (m.poll) *all.back().mutable_poll() = demoPoll(m.poll, start);
    }
    return all;
}

}  // namespace

std::string chatRowLine(const tolvar::Message &newest, bool group, bool channel) {
    std::string body = newest.text();
    if (body.empty() && newest.media_size() > 0 && newest.media(0).kind() == "photo") body = "📷 Фото";
    if (body.empty() && newest.has_sticker()) body = "Стикер";
    if (body.empty() && newest.has_voice()) body = "🎤 Голосовое сообщение";
    if (body.empty() && newest.has_circle()) body = "🎥 Видеосообщение";
    if (body.empty() && newest.has_poll()) body = "📊 " + newest.poll().question();
    if (channel) return body;
    if (newest.out()) return "Ты: " + body;
    if (group && !newest.sender().empty()) return newest.sender() + ": " + body;
    return body;
}

std::string chatRowTime(const tolvar::Message &newest) {
    return newest.date() == dayKey(std::time(nullptr)) ? newest.time() : "Вчера";
}

DemoBackend::DemoBackend(fakes::FakeBackend &backend, DemoAccount account, std::time_t startedAt)
    : _account(std::move(account)),
      _sessions(std::make_shared<Sessions>()) {
    _sessions->startedAt = startedAt > 0 ? startedAt : std::time(nullptr);
    _sessions->guilds = std::make_shared<GuildBook>(
        GuildBook::Options{.bigGuildMembers = _account.bigGuildMembers, .historyEnd = _sessions->startedAt});
    // The demo account starts with its own profile track; other accounts with an empty document.
    _sessions->settings[kDemoUserId] = kDemoSettings;
    // The demo account starts with two folders of its own, each with unread chats.
    _sessions->folders[kDemoUserId] = {
        1, R"([{"id":"all","name":"Все чаты","emoji":"💬","color":"#7C5CFF","included":[],"excluded":[],"types":[],)"
           R"("builtIn":true},)"
           R"({"id":"f_people","name":"Люди","emoji":"👥","color":"#0A84FF","included":["dm_u_mira","dm_u_oleg",)"
           R"("dm_u_lev"],"excluded":[],"types":[],"builtIn":false},)"
           R"({"id":"f_work","name":"Работа","emoji":"💼","color":"#FF9F0A","included":["g_team","docs",)"
           R"("albums"],"excluded":[],"types":["channels"],"builtIn":false}])"};
    _seedModeration(_sessions->startedAt);
    _scriptAuth(backend);
    _scriptSignIn(backend);
    _scriptChats(backend);
}

void DemoBackend::_scriptAuth(fakes::FakeBackend &backend) {
    const auto sessions = _sessions;
    // The user id of the account whose signed-in session the call's bearer token opens; "" for none.
    const auto accountOf = [sessions](const FakeCall &call) {
        const std::string token = bearerToken(call);
        std::lock_guard lock(sessions->mutex);
        if (!sessions->tokens.count(token)) return std::string();
        const auto account = sessions->accounts.find(token);
        return account == sessions->accounts.end() ? std::string(kMe.id) : account->second;
    };
    const auto signedIn = [accountOf](const FakeCall &call) { return !accountOf(call).empty(); };
    const auto path = [](const char *method) { return std::string(kAuth) + method; };

    // Sign-in and the account itself: demo_sign_in.cpp.
    backend.on(path("Logout"), [sessions](const FakeCall &call) {
        const std::string token = bearerToken(call);
        std::lock_guard lock(sessions->mutex);
        sessions->tokens.erase(token);
        sessions->accounts.erase(token);
        return FakeReply::of(tolvar::LogoutResponse());
    });

    // Empty documents and lists for the calls that follow a sign-in.
    const auto empty = [&backend, signedIn, path](const char *method, const google::protobuf::Message &reply) {
        const std::string bytes = reply.SerializeAsString();
        backend.on(path(method), [signedIn, bytes](const FakeCall &call) {
            if (!signedIn(call)) return unauthenticated();
            return FakeReply{grpc::Status::OK, bytes, {}};
        });
    };
    // One folder snapshot and one settings document per account, shared by every client signed in
    // to it; the last document uploaded is the one the next sign-in reads.
    backend.on(path("GetSettings"), [accountOf, sessions](const FakeCall &call) {
        const std::string owner = accountOf(call);
        if (owner.empty()) return unauthenticated();
        std::lock_guard lock(sessions->mutex);
        tolvar::SettingsResponse reply;
        const auto stored = sessions->settings.find(owner);
        reply.set_settings_json(stored == sessions->settings.end() ? "{}" : stored->second);
        return FakeReply::of(reply);
    });
    backend.on(path("UpdateSettings"), [accountOf, sessions](const FakeCall &call) {
        const std::string owner = accountOf(call);
        if (owner.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::UpdateSettingsRequest>();
        std::lock_guard lock(sessions->mutex);
        sessions->settings[owner] = request.settings_json();
        tolvar::SettingsResponse reply;
        reply.set_settings_json(request.settings_json());
        return FakeReply::of(reply);
    });
    backend.on(path("GetFolders"), [accountOf, sessions](const FakeCall &call) {
        const std::string owner = accountOf(call);
        if (owner.empty()) return unauthenticated();
        std::lock_guard lock(sessions->mutex);
        const FolderSnapshot &stored = sessions->folders[owner];
        tolvar::FolderSnapshot reply;
        reply.set_revision(stored.revision);
        reply.set_folders_json(stored.json);
        return FakeReply::of(reply);
    });
    backend.on(path("UpdateFolders"), [accountOf, sessions](const FakeCall &call) {
        const std::string owner = accountOf(call);
        if (owner.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::UpdateFoldersRequest>();
        std::lock_guard lock(sessions->mutex);
        FolderSnapshot &stored = sessions->folders[owner];
        tolvar::FolderSnapshot reply;
        if (request.base_revision() == stored.revision) {
            ++stored.revision;
            stored.json = request.folders_json();
            reply.set_applied(true);
        }
        reply.set_revision(stored.revision);
        reply.set_folders_json(stored.json);
        return FakeReply::of(reply);
    });
    _scriptBlocking(backend, accountOf);
    _scriptProfile(backend, accountOf);
    _scriptSecurity(backend);
}

std::vector<DemoBackend::Echo> DemoBackend::takeLiveEchoes() {
    std::lock_guard lock(_sessions->mutex);
    std::vector<Echo> due = std::exchange(_sessions->echoes, {});
    const auto now = std::chrono::steady_clock::now();
    auto &later = _sessions->due;
    const auto ready =
        std::stable_partition(later.begin(), later.end(), [now](const auto &entry) { return entry.first <= now; });
    for (auto it = later.begin(); it != ready; ++it) due.push_back(std::move(it->second));
    later.erase(later.begin(), ready);
    // A peer's answer joins the chat's history only when it is written, after the message it answers.
    auto &answers = _sessions->answers;
    const auto written = std::stable_partition(answers.begin(), answers.end(),
                                               [now](const PendingAnswer &answer) { return answer.at <= now; });
    for (auto it = answers.begin(); it != written; ++it)
        if (std::optional<Echo> echo = _storeIncoming(*_sessions, it->senderId, it->text))
            due.push_back(std::move(*echo));
    answers.erase(answers.begin(), written);
    for (PollStore::Echo &vote : _sessions->polls.takeDueVotes(now))
        due.push_back({vote.account, {}, vote.envelope.SerializeAsString()});
    for (GuildBook::Echo &guild : _sessions->guilds->takeEchoes(now))
        due.push_back({std::move(guild.account), {}, std::move(guild.envelope)});
    return due;
}

std::vector<std::string> DemoBackend::takeEchoes() {
    std::vector<std::string> envelopes;
    for (Echo &echo : takeLiveEchoes()) envelopes.push_back(std::move(echo.envelope));
    return envelopes;
}

bool DemoBackend::reaches(const Echo &echo, const fakes::FakeCall &subscribe) const {
    const std::string token = bearerToken(subscribe);
    {
        std::lock_guard lock(_sessions->mutex);
        if (!_sessions->tokens.count(token)) return false;
        const auto account = _sessions->accounts.find(token);
        const std::string owner = account == _sessions->accounts.end() ? std::string(kMe.id) : account->second;
        if (owner != echo.account) return false;
    }
    return echo.skipConnection.empty() ||
           subscribe.requestAs<tolvar::SubscribeRequest>().client_id() != echo.skipConnection;
}

bool DemoBackend::signedIn(const std::string &token) const {
    std::lock_guard lock(_sessions->mutex);
    return _sessions->tokens.count(token) > 0;
}

std::set<std::string> DemoBackend::chatsReadOrWritten() const {
    std::lock_guard lock(_sessions->mutex);
    std::set<std::string> chats;
    for (const auto &[chat, messages] : _sessions->added)
        if (!messages.empty()) chats.insert(chat);
    for (const auto &[chat, seq] : _sessions->ownRead) chats.insert(chat);
    return chats;
}

bool DemoBackend::saveState(const std::string &path) const {
    const std::string me = kMe.id;
    QJsonObject chats;
    QJsonObject drafts;
    QJsonObject state;
    {
        std::lock_guard lock(_sessions->mutex);
        for (const DemoChat &demo : demoChats()) {
            if (!isMember(me, demo)) continue;
            QJsonObject chat;
            QJsonArray messages;
            if (const auto added = _sessions->added.find(demo.id); added != _sessions->added.end())
                for (const std::string &bytes : added->second)
                    messages.append(QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64()));
            chat.insert(QStringLiteral("messages"), messages);
            if (const auto read = _sessions->ownRead.find(demo.id); read != _sessions->ownRead.end())
                chat.insert(QStringLiteral("ownRead"), static_cast<double>(read->second));
            // Reads not yet due are taken as done: the peer would have read by now.
            std::int64_t peerRead = 0;
            if (const auto reads = _sessions->peerReads.find(demo.id); reads != _sessions->peerReads.end())
                for (const auto &[when, seq] : reads->second) peerRead = std::max(peerRead, seq);
            if (peerRead > 0) chat.insert(QStringLiteral("peerRead"), static_cast<double>(peerRead));
            chats.insert(QString::fromStdString(demo.id), chat);
        }
        if (const auto own = _sessions->drafts.find(me); own != _sessions->drafts.end())
            for (const auto &[chatId, text] : own->second)
                drafts.insert(QString::fromStdString(chatId), QString::fromStdString(text));
        if (const auto settings = _sessions->settings.find(me); settings != _sessions->settings.end())
            state.insert(QStringLiteral("settings"), QString::fromStdString(settings->second));
        if (const auto folders = _sessions->folders.find(me); folders != _sessions->folders.end())
            state.insert(QStringLiteral("folders"),
                         QJsonObject{{QStringLiteral("revision"), static_cast<double>(folders->second.revision)},
                                     {QStringLiteral("json"), QString::fromStdString(folders->second.json)}});
    }
    {
        std::lock_guard lock(_sessions->mutex);
        state.insert(QStringLiteral("actions"), _sessions->actions.toJson());
    }
    state.insert(QStringLiteral("chats"), chats);
    state.insert(QStringLiteral("drafts"), drafts);
    for (const StatePart &part : _stateParts) state.insert(QString::fromStdString(part.key), part.save());
    state.insert(QStringLiteral("startedAt"), static_cast<double>(_sessions->startedAt));
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(state).toJson(QJsonDocument::Compact));
    return file.commit();
}

bool DemoBackend::loadState(const std::string &path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) return false;
    const QJsonObject state = document.object();
    const std::string me = kMe.id;
    std::lock_guard lock(_sessions->mutex);
    // The fixed history keeps the moments of the first run, before everything written since.
    if (const qint64 started = state.value(QLatin1String("startedAt")).toInteger(); started > 0)
        _sessions->startedAt = static_cast<std::time_t>(started);
    const QJsonObject chats = state.value(QLatin1String("chats")).toObject();
    for (auto it = chats.begin(); it != chats.end(); ++it) {
        const std::string chatId = it.key().toStdString();
        const DemoChat *demo = demoChat(chatId);
        if (!demo || !isMember(me, *demo)) continue;
        const QJsonObject chat = it.value().toObject();
        std::vector<std::string> &added = _sessions->added[chatId];
        added.clear();
        for (const QJsonValue &value : chat.value(QLatin1String("messages")).toArray()) {
            const std::string bytes = QByteArray::fromBase64(value.toString().toLatin1()).toStdString();
            tolvar::Message message;
            if (message.ParseFromString(bytes)) added.push_back(bytes);
        }
        if (const qint64 read = chat.value(QLatin1String("ownRead")).toInteger(); read > 0)
            _sessions->ownRead[chatId] = read;
        if (const qint64 read = chat.value(QLatin1String("peerRead")).toInteger(); read > 0)
            _sessions->peerReads[chatId] = {{std::chrono::steady_clock::time_point{}, read}};
    }
    _sessions->actions.fromJson(state.value(QLatin1String("actions")).toObject());
    const QJsonObject drafts = state.value(QLatin1String("drafts")).toObject();
    for (auto it = drafts.begin(); it != drafts.end(); ++it)
        if (const DemoChat *demo = demoChat(it.key().toStdString()); demo && isMember(me, *demo))
            _sessions->drafts[me][it.key().toStdString()] = it.value().toString().toStdString();
    if (state.contains(QLatin1String("settings")))
        _sessions->settings[me] = state.value(QLatin1String("settings")).toString().toStdString();
    if (const QJsonObject folders = state.value(QLatin1String("folders")).toObject(); !folders.isEmpty())
        _sessions->folders[me] = {folders.value(QLatin1String("revision")).toInteger(),
                                  folders.value(QLatin1String("json")).toString().toStdString()};
    for (const StatePart &part : _stateParts) part.load(state.value(QString::fromStdString(part.key)).toObject());
    return true;
}

std::string DemoBackend::accountFor(const std::string &token) const {
    std::lock_guard lock(_sessions->mutex);
    if (!_sessions->tokens.count(token)) return std::string();
    const auto account = _sessions->accounts.find(token);
    return account == _sessions->accounts.end() ? std::string(kMe.id) : account->second;
}

std::string DemoBackend::accountOf(const FakeCall &call) const { return accountFor(bearerToken(call)); }

void DemoBackend::postService(const std::string &chatId, const std::string &senderId, const std::string &kind,
                              const std::string &ref, const std::string &text) {
    std::lock_guard lock(_sessions->mutex);
    std::vector<std::string> &chat = _sessions->added[chatId];
    const std::int64_t seq = nextSeq(chatId, chat.size());
    tolvar::Message message;
    message.set_id(chatId + "_m" + std::to_string(seq));
    message.set_seq(seq);
    message.set_out(senderId == kMe.id);
    message.set_text(text);
    message.set_sender_id(senderId);
    for (const DemoUser &person : kPeople)
        if (person.id == senderId) message.set_sender(person.name);
    if (senderId == kMe.id) message.set_sender(kMe.name);
    tolvar::SystemEvent *event = message.mutable_system();
    event->set_kind(kind);
    event->set_actor(message.sender());
    event->set_detail(text);
    event->set_ref(ref);
    stampNow(message);
    chat.push_back(message.SerializeAsString());
    tolvar::Envelope echo;
    echo.set_chat_id(chatId);
    *echo.mutable_message() = message;
    _sessions->echoes.push_back({kMe.id, {}, echo.SerializeAsString()});
}

void DemoBackend::echoPaidReaction(const std::string &chatId, const std::string &messageId, std::int64_t count) {
    tolvar::Envelope echo;
    echo.set_chat_id(chatId);
    echo.set_type("paid_reaction");
    echo.mutable_message()->set_id(messageId);
    echo.mutable_message()->set_paid_reaction_count(count);
    std::lock_guard lock(_sessions->mutex);
    _sessions->echoes.push_back({kMe.id, {}, echo.SerializeAsString()});
}

void DemoBackend::addStatePart(std::string key, std::function<QJsonObject()> save,
                               std::function<void(const QJsonObject &)> load) {
    _stateParts.push_back({std::move(key), std::move(save), std::move(load)});
}

void DemoBackend::receive(const std::string &senderId, const std::string &text, std::chrono::milliseconds liveDelay) {
    std::lock_guard lock(_sessions->mutex);
    std::optional<Echo> echo = _storeIncoming(*_sessions, senderId, text);
    if (echo) _sessions->due.emplace_back(std::chrono::steady_clock::now() + liveDelay, std::move(*echo));
}

std::optional<DemoBackend::Echo> DemoBackend::_storeIncoming(Sessions &sessions, const std::string &senderId,
                                                             const std::string &text) {
    const DemoUser *sender = nullptr;
    for (const DemoUser &person : kPeople)
        if (person.id == senderId) sender = &person;
    if (!sender) return std::nullopt;
    const std::string chatId = directChatId(senderId);
    std::vector<std::string> &chat = sessions.added[chatId];
    const std::int64_t seq = nextSeq(chatId, chat.size());
    tolvar::Message message;
    message.set_id(chatId + "_m" + std::to_string(seq));
    message.set_seq(seq);
    message.set_out(false);
    message.set_text(text);
    message.set_sender(sender->name);
    message.set_sender_id(sender->id);
    if (text.rfind("\x01TLVE1:", 0) == 0) message.set_enc_version(1);
    stampNow(message);
    chat.push_back(message.SerializeAsString());
    tolvar::Envelope echo;
    echo.set_chat_id(chatId);
    *echo.mutable_message() = message;
    return Echo{kMe.id, {}, echo.SerializeAsString()};
}

void DemoBackend::_scriptChats(fakes::FakeBackend &backend) {
    const auto sessions = _sessions;
    // As in _scriptAuth: the account of the call's session, "" for none.
    const auto accountOf = [sessions](const FakeCall &call) {
        const std::string token = bearerToken(call);
        std::lock_guard lock(sessions->mutex);
        if (!sessions->tokens.count(token)) return std::string();
        const auto account = sessions->accounts.find(token);
        return account == sessions->accounts.end() ? std::string(kMe.id) : account->second;
    };
    const auto signedIn = [accountOf](const FakeCall &call) { return !accountOf(call).empty(); };
    const auto path = [](const char *method) { return std::string(kChat) + method; };
    const auto notMember = [] { return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not a member"); };
    // The chat's whole history: the fixed one, then what was written since. The mutex is held.
    const auto historyOf = [sessions](const std::string &chatId) {
        std::vector<tolvar::Message> all;
        if (const DemoChat *demo = demoChat(chatId)) all = fixedHistory(*demo, sessions->startedAt);
        const auto added = sessions->added.find(chatId);
        if (added != sessions->added.end()) {
            for (const std::string &bytes : added->second) all.emplace_back().ParseFromString(bytes);
        }
        sessions->actions.apply(chatId, all, kMe.id);
        sessions->polls.apply(all, kMe.id);
        return all;
    };
    {
        std::lock_guard lock(sessions->mutex);
        sessions->polls.names[kMe.id] = kMe.name;
        for (const DemoUser &person : kPeople) sessions->polls.names[person.id] = person.name;
    }

    _scriptActivity(backend, accountOf);
    _scriptLinks(backend, accountOf, [](const std::string &tag) -> std::optional<PublicChat> {
        for (const DemoChat &demo : demoChats())
            if (demo.isPublic && demo.peer->tag && tag == demo.peer->tag)
                return PublicChat{demo.peer->name, demo.channel, demo.members};
        return _invitedChat(tag);
    });
    backend.on(path("GetChats"), [accountOf, sessions, historyOf](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(sessions->mutex);
        _queuePeerActivities(*sessions, account, bearerToken(call));
        tolvar::ChatList list;
        const std::map<std::string, std::string> &drafts = sessions->drafts[account];
        for (const DemoChat &demo : demoChats()) {
            if (!isMember(account, demo)) continue;
            tolvar::Chat *chat = list.add_chats();
            chat->set_id(demo.id);
            chat->set_name(demo.peer->name);
            chat->set_av(demo.peer->avatar);
            if (!demo.group) chat->set_avatar_url(demoAvatarPath(demo.peer->id));
            chat->set_txt(demo.peer->initials);
            chat->set_group(demo.group && !demo.channel);
            chat->set_kind(demo.channel ? "channel" : demo.group ? "group" : "dm");
            if (!demo.group) chat->set_peer_id(demo.peer->id);
            if (!demo.group && demo.peer->emojiStatus) chat->set_emoji_status(demo.peer->emojiStatus);
            if (demo.id == std::string(kForumId)) {
                chat->set_topics_enabled(true);
                chat->set_owner_id(kMe.id);
            }
            if (demo.id == std::string(kForumChannelId)) {
                const auto linked = sessions->topics->linked.find(demo.id);
                chat->set_linked_chat_id(linked == sessions->topics->linked.end() ? kForumTalkId : linked->second);
            }
            if (demo.peer == &kOwnChannel) {
                chat->set_owner_id(kMe.id);
                chat->set_sign_messages(false);
            } else if (demo.channel) {
                chat->set_owner_id(demo.id == std::string(kChannels[0].id) ? kMe.id : kPeople[2].id);
            }
            // The row's tail is the newest message: its line, its moment (which orders the list),
            // its seq and whether it is the account's own, so that the list shows "Ты: " and the
            // check marks before the chat's history is loaded.
            const std::vector<tolvar::Message> all = historyOf(demo.id);
            if (all.empty()) continue;
            const tolvar::Message &newest = all.back();
            if (const auto pin = sessions->actions.pins.find(demo.id); pin != sessions->actions.pins.end()) {
                chat->set_pinned_message_id(pin->second);
                // The bar's quote: who wrote the pinned message and a line of it.
                for (const tolvar::Message &m : all) {
                    if (m.id() != pin->second) continue;
                    tolvar::ReplyQuote *quote = chat->mutable_pinned();
                    quote->set_msg_id(m.id());
                    quote->set_name(m.out() ? std::string(kMe.name) : m.sender());
                    quote->set_text(!m.text().empty() ? m.text() : m.media_size() > 0 ? "📷 Фото" : "Сообщение");
                }
            }
            chat->set_prev(chatRowLine(newest, demo.group, demo.channel));
            chat->set_time(chatRowTime(newest));
            chat->set_time_unix(newest.time_unix());
            chat->set_last_seq(newest.seq());
            chat->set_last_out(newest.out());
            // The received messages after the account's own read mark are unread (the fixed
            // history counts as read).
            const auto ownRead = sessions->ownRead.find(demo.id);
            const std::int64_t readUpTo = std::max<std::int64_t>(
                ownRead == sessions->ownRead.end() ? 0 : ownRead->second, nextSeq(demo.id, 0) - 1);
            int unread = 0;
            for (const tolvar::Message &message : all)
                if (!message.out() && message.seq() > readUpTo) ++unread;
            chat->set_unread(unread);
            // How far the peer has read, once the read has happened.
            std::int64_t peerRead = 0;
            const auto reads = sessions->peerReads.find(demo.id);
            if (reads != sessions->peerReads.end()) {
                for (const auto &[when, seq] : reads->second)
                    if (when <= now) peerRead = std::max(peerRead, seq);
            }
            if (peerRead > 0) chat->set_peer_read_seq(peerRead);
            if (const auto draft = drafts.find(demo.id); draft != drafts.end()) chat->set_draft(draft->second);
        }
        // The account's saved-messages chat, once it has been opened or something was saved there.
        const std::string savedId = "dm_" + account + "_" + account;
        const std::vector<tolvar::Message> saved = historyOf(savedId);
        if (!saved.empty() || sessions->savedOpened.count(account) > 0) {
            tolvar::Chat *chat = list.add_chats();
            chat->set_id(savedId);
            chat->set_kind("dm");
            chat->set_peer_id(account);
            chat->set_name(std::string(kMe.name));
        }
        if (!saved.empty()) {
            tolvar::Chat *chat = list.mutable_chats(list.chats_size() - 1);
            const tolvar::Message &newest = saved.back();
            chat->set_prev(!newest.text().empty() ? newest.text() : "📷 Фото");
            chat->set_time(chatRowTime(newest));
            chat->set_time_unix(newest.time_unix());
            chat->set_last_seq(newest.seq());
            chat->set_last_out(true);
        }
        return FakeReply::of(list);
    });
    backend.on(path("SendMessage"), [accountOf, sessions](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::SendRequest>();
        const DemoChat *demo = demoChat(request.chat_id());
        // Anyone may comment in the channel's discussion group.
        if (demo && !isMember(account, *demo) && request.chat_id() != kForumTalkId)
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not a member");
        std::lock_guard lock(sessions->mutex);
        // The same client message id is stored once; a repeat gets the stored copy back.
        if (!request.client_msg_id().empty()) {
            const auto known = sessions->sentByKey.find(request.client_msg_id());
            if (known != sessions->sentByKey.end()) {
                tolvar::Message stored;
                stored.ParseFromString(known->second);
                return FakeReply::of(stored);
            }
        }
        std::vector<std::string> &chat = sessions->added[request.chat_id()];
        const std::int64_t seq = nextSeq(request.chat_id(), chat.size());
        tolvar::Message message;
        message.set_id(request.chat_id() + "_m" + std::to_string(seq));
        message.set_seq(seq);
        message.set_out(true);
        message.set_text(request.text());
        message.set_sender(kMe.name);
        message.set_sender_id(kMe.id);
        stampNow(message);
        if (request.has_reply()) *message.mutable_reply() = request.reply();
        message.set_thread_root_id(request.thread_root_id());
        // Media, voice and round notes are kept, echoed and returned by the history.
        *message.mutable_media() = request.media();
        if (request.has_voice()) *message.mutable_voice() = request.voice();
        if (request.has_circle()) *message.mutable_circle() = request.circle();
        if (request.has_attach()) *message.mutable_attach() = request.attach();
        if (request.has_photo()) message.set_photo(request.photo());
        if (!request.sticker().empty()) message.set_sticker(request.sticker());
        if (request.has_gif()) *message.mutable_gif() = request.gif();
        if (request.has_poll()) *message.mutable_poll() = request.poll();
        std::string bytes = message.SerializeAsString();
        chat.push_back(bytes);
        if (!request.client_msg_id().empty()) sessions->sentByKey[request.client_msg_id()] = bytes;
        tolvar::Envelope echo;
        echo.set_chat_id(request.chat_id());
        *echo.mutable_message() = message;
        sessions->echoes.push_back({account, {}, echo.SerializeAsString()});
        // The sent message is the chat's draft no more; a sticker or a GIF is picked from the
        // panel and leaves the text in the composer, so the draft stays.
        if (request.sticker().empty() && !request.has_gif()) sessions->drafts[account].erase(request.chat_id());
        // The other side of a demo chat reads it a moment later, so both check marks show.
        if (demo) {
            tolvar::Envelope read;
            read.set_type("read");
            read.set_chat_id(request.chat_id());
            read.set_read_user_id(demo->peer->id);
            read.set_read_seq(seq);
            const auto readAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
            sessions->due.emplace_back(readAt, Echo{account, {}, read.SerializeAsString()});
            sessions->peerReads[request.chat_id()].emplace_back(readAt, seq);
            // In the forum a member reads the topic the message went to.
            if (request.chat_id() == kForumId) {
                tolvar::Envelope topicRead;
                topicRead.set_type("topic_read");
                topicRead.set_chat_id(kForumId);
                topicRead.set_topic_id(request.thread_root_id());
                topicRead.set_read_user_id(kPeople[0].id);
                topicRead.set_read_seq(seq);
                sessions->due.emplace_back(readAt, Echo{account, {}, topicRead.SerializeAsString()});
            }
        }
        // Мира answers a text a few seconds later, so that a new user sees a desktop notification
        // after switching to another chat or minimising the window.
        if (demo && demo->peer == &kPeople[0] && !request.text().empty()) {
            const auto answerAt = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            sessions->answers.push_back({answerAt, kPeople[0].id, "👍"});
            // She types first: from a moment after the text, repeated every 2 s as a client does.
            for (auto at = std::chrono::milliseconds(600); at < std::chrono::seconds(3);
                 at += std::chrono::seconds(2)) {
                tolvar::Envelope typing;
                typing.set_type("typing");
                typing.set_chat_id(request.chat_id());
                typing.set_typing_user(kPeople[0].name);
                typing.set_typing_user_id(kPeople[0].id);
                sessions->due.emplace_back(std::chrono::steady_clock::now() + at,
                                           Echo{account, {}, typing.SerializeAsString()});
            }
        }
        return FakeReply::of(message);
    });
    // A page is the newest `limit` messages before `before_seq` (0: the newest of all). A public
    // group shows its history to anyone, as a preview.
    backend.on(path("GetHistory"), [accountOf, sessions, historyOf, notMember](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::HistoryRequest>();
        const DemoChat *demo = demoChat(request.chat_id());
        if (demo && !demo->isPublic && !isMember(account, *demo)) return notMember();
        std::vector<tolvar::Message> all;
        {
            std::lock_guard lock(sessions->mutex);
            all = historyOf(request.chat_id());
        }
        // A lookup keeps the messages whose text holds the query (case-blind) and that belong to
        // the asked media kind; pages then run over what is kept.
        const QString query = searchText(request.query());
        if (!query.isEmpty() || !request.material_kind().empty()) {
            std::vector<tolvar::Message> kept;
            for (tolvar::Message &m : all) {
                if (!query.isEmpty() && (isEncrypted(m) || !folded(m.text()).contains(query))) continue;
                if (!ofMaterialKind(m, request.material_kind())) continue;
                kept.push_back(std::move(m));
            }
            all = std::move(kept);
        }
        tolvar::MessageList list;
        std::size_t end = all.size();
        if (request.before_seq() > 0) {
            end = 0;
            while (end < all.size() && all[end].seq() < request.before_seq()) ++end;
        }
        const std::size_t limit = request.limit() > 0 ? static_cast<std::size_t>(request.limit()) : end;
        const std::size_t begin = end > limit ? end - limit : 0;
        for (std::size_t i = begin; i < end; ++i) *list.add_messages() = all[i];
        list.set_has_more(begin > 0);
        return FakeReply::of(list);
    });
    // The message actions change the stored history in place and tell the account's streams.
    const auto findMessage = [historyOf](const std::string &chatId, const std::string &id) {
        for (const tolvar::Message &m : historyOf(chatId))
            if (m.id() == id) return std::optional<tolvar::Message>(m);
        return std::optional<tolvar::Message>();
    };
    _scriptPolls(backend, accountOf, findMessage);
    _scriptModeration(backend, accountOf, findMessage);
    _scriptTopics(backend, accountOf, historyOf);
    _scriptSuggestions(backend, accountOf);
    backend.on(path("DeleteMessage"), [accountOf, sessions, findMessage](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::DeleteMessageRequest>();
        std::lock_guard lock(sessions->mutex);
        if (!findMessage(request.chat_id(), request.message_id()))
            return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such message");
        sessions->actions.deleted[request.chat_id()].insert(request.message_id());
        tolvar::Envelope echo;
        echo.set_type("delete");
        echo.set_chat_id(request.chat_id());
        echo.set_message_id(request.message_id());
        sessions->echoes.push_back({account, {}, echo.SerializeAsString()});
        return FakeReply::of(tolvar::Empty());
    });
    // Only the author edits a message; the new text reaches the account's other connections and
    // every later history page.
    backend.on(path("EditMessage"), [accountOf, sessions, findMessage, notMember](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::EditMessageRequest>();
        const DemoChat *demo = demoChat(request.chat_id());
        if (demo && !isMember(account, *demo)) return notMember();
        if (QString::fromStdString(request.text()).trimmed().isEmpty())
            return FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "empty text");
        std::lock_guard lock(sessions->mutex);
        const std::optional<tolvar::Message> message = findMessage(request.chat_id(), request.message_id());
        if (!message) return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such message");
        if (message->sender_id() != account)
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not the author");
        const tolvar::Envelope echo = sessions->actions.edit(request.chat_id(), request.message_id(), request.text());
        sessions->echoes.push_back({account, request.client_id(), echo.SerializeAsString()});
        return FakeReply::of(tolvar::Empty());
    });
    backend.on(path("ReactMessage"), [accountOf, sessions, findMessage](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::ReactMessageRequest>();
        std::lock_guard lock(sessions->mutex);
        const std::optional<tolvar::Message> message = findMessage(request.chat_id(), request.message_id());
        if (!message) return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such message");
        const tolvar::Envelope echo = sessions->actions.react(request.chat_id(), *message, account, request.emoji());
        sessions->echoes.push_back({account, {}, echo.SerializeAsString()});
        return FakeReply::of(tolvar::Empty());
    });
    backend.on(path("PinMessage"), [accountOf, sessions, findMessage](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::PinMessageRequest>();
        std::lock_guard lock(sessions->mutex);
        if (!findMessage(request.chat_id(), request.message_id()))
            return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such message");
        sessions->actions.pins[request.chat_id()] = request.message_id();
        tolvar::Envelope echo;
        echo.set_type("pin");
        echo.set_chat_id(request.chat_id());
        echo.set_message_id(request.message_id());
        sessions->echoes.push_back({account, {}, echo.SerializeAsString()});
        return FakeReply::of(tolvar::Empty());
    });
    backend.on(path("UnpinMessage"), [accountOf, sessions](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::UnpinMessageRequest>();
        std::lock_guard lock(sessions->mutex);
        sessions->actions.pins.erase(request.chat_id());
        tolvar::Envelope echo;
        echo.set_type("unpin");
        echo.set_chat_id(request.chat_id());
        sessions->echoes.push_back({account, {}, echo.SerializeAsString()});
        return FakeReply::of(tolvar::Empty());
    });
    // The direct chat with a user: the demo account's existing one when there is one, else a new
    // one under the usual id; with the own id the saved-messages chat.
    backend.on(path("CreateChat"), [accountOf, sessions](const FakeCall &call) {
        const std::string me = accountOf(call);
        if (me.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::CreateChatRequest>();
        const std::string peer = request.user_id();
        tolvar::CreateChatResponse created;
        tolvar::Chat *chat = created.mutable_chat();
        const DemoUser *user = nullptr;
        for (const DemoUser *person : kDirectory)
            if (person->id == peer) user = person;
        // Any account may open its own saved-messages chat, registered ones too.
        if (!user && peer != me) return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such user");
        if (peer == me) {
            std::lock_guard lock(sessions->mutex);
            sessions->savedOpened.insert(me);
        }
        const DemoChat *existing = nullptr;
        for (const DemoChat &demo : demoChats())
            if (!demo.group && demo.peer->id == peer && isMember(me, demo)) existing = &demo;
        chat->set_id(existing ? existing->id : "dm_" + std::min(me, peer) + "_" + std::max(me, peer));
        created.set_already_exists(existing != nullptr);
        chat->set_peer_id(peer);
        chat->set_kind("dm");
        if (user) {
            chat->set_name(user->name);
            chat->set_av(user->avatar);
            chat->set_txt(user->initials);
        }
        return FakeReply::of(created);
    });
    // The demo group is the user's own: every right, members who may write, send media,
    // stickers and add others.
    backend.on(path("GetChatAdminState"), [signedIn](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const auto request = call.requestAs<tolvar::ChatIdRequest>();
        tolvar::ChatAdminState state;
        const bool ownChannel = request.chat_id() == kChannels[0].id || request.chat_id() == kOwnChannel.id;
        const bool own = request.chat_id() == "g_team" || ownChannel;
        const DemoChat *demo = demoChat(request.chat_id());
        state.set_kind(demo && demo->channel ? "channel" : "group");
        state.set_owner_id(own ? kMe.id : kPeople[2].id);
        state.set_my_role(own ? "owner" : "member");
        state.set_my_rights(own ? 0x3f : 0);
        state.set_default_perms(1 | 2 | 4 | 32 | 64);
        state.set_history_visible(true);
        // Who read a message is open in the demo group.
        state.set_readers_visible(request.chat_id() == "g_team");
        return FakeReply::of(state);
    });
    // The group's members are the ones who write in it.
    backend.on(path("GetChatMembers"), [signedIn](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const auto request = call.requestAs<tolvar::GetChatMembersRequest>();
        tolvar::ChatMembersResponse members;
        if (request.chat_id() != "g_team" || request.filter() == "banned") return FakeReply::of(members);
        const auto add = [&members](const DemoUser &user, const char *role) {
            tolvar::ChatMember *member = members.add_members();
            member->set_id(user.id);
            member->set_name(user.name);
            member->set_avatar(user.avatar);
            member->set_initials(user.initials);
            if (&user != &kMe) member->set_avatar_url(demoAvatarPath(user.id));
            member->set_role(role);
        };
        add(kMe, "owner");
        if (request.filter() != "admins") {
            add(kPeople[0], "member");
            add(kPeople[1], "member");
        }
        return FakeReply::of(members);
    });
    backend.on(path("GetUser"), [signedIn](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const auto request = call.requestAs<tolvar::GetUserRequest>();
        // The account itself is a user too: its own messages name it as their author.
        std::vector<const DemoUser *> known{&kMe};
        for (const DemoUser &person : kPeople) known.push_back(&person);
        for (const DemoUser *found : known) {
            const DemoUser &person = *found;
            if (request.user_id() != person.id) continue;
            tolvar::UserResult user;
            user.set_id(person.id);
            user.set_name(person.name);
            user.set_avatar(person.avatar);
            user.set_initials(person.initials);
            if (person.tag) {
                user.set_username(person.tag);
                user.add_usernames(person.tag);
            }
            // The same photo as the person's chat row, so that one person has one picture (the
            // account has none).
            if (&person != &kMe) user.set_avatar_url(demoAvatarPath(person.id));
            if (person.emojiStatus) user.set_emoji_status(person.emojiStatus);
            addDemoProfile(user);
            return FakeReply::of(user);
        }
        // The author of the albums' and documents' messages (demo_albums.cpp, demo_documents.cpp),
        // without a photo, as her messages show her.
        if (request.user_id() == kNika.id) {
            tolvar::UserResult user;
            user.set_id(kNika.id);
            user.set_name(kNika.name);
            user.set_avatar(kNika.avatar);
            return FakeReply::of(user);  // no initials: the client makes them from the name, as for her messages
        }
        return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such user");
    });
    // The users whose name contains the text or whose tag begins with it, the caller left out.
    backend.on(path("SearchUsers"), [accountOf](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const QString query = searchText(call.requestAs<tolvar::SearchUsersRequest>().query());
        tolvar::SearchUsersResponse found;
        for (const DemoUser *person : kDirectory) {
            if (person->id == account || !answers(*person, query)) continue;
            tolvar::UserResult *user = found.add_users();
            user->set_id(person->id);
            user->set_name(person->name);
            user->set_avatar(person->avatar);
            user->set_initials(person->initials);
            if (person->tag) {
                user->set_username(person->tag);
                user->add_usernames(person->tag);
            }
            if (person != &kMe) user->set_avatar_url(demoAvatarPath(person->id));
        }
        return FakeReply::of(found);
    });
    // The public groups and channels whose name contains the text or whose tag begins with it.
    backend.on(path("SearchGroups"), [signedIn](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const QString query = searchText(call.requestAs<tolvar::SearchGroupsRequest>().query());
        tolvar::SearchGroupsResponse found;
        for (const DemoChat &demo : demoChats()) {
            if (!demo.isPublic || !answers(*demo.peer, query)) continue;
            tolvar::GroupResult *group = found.add_groups();
            group->set_id(demo.id);
            group->set_name(demo.peer->name);
            group->set_username(demo.peer->tag);
            group->set_av(demo.peer->avatar);
            group->set_txt(demo.peer->initials);
            group->set_members(demo.members);
            group->set_channel(demo.channel);
        }
        return FakeReply::of(found);
    });
    // One invite link works: "photo-club", the public photo club, which the demo account has not
    // joined. Any other token names nothing.
    backend.on(path("PreviewInvite"), [signedIn](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const std::string token = call.requestAs<tolvar::PreviewInviteRequest>().token();
        for (const DemoChat &demo : demoChats()) {
            if (token != "photo-club" || std::string(demo.id) != "g_photo_club") continue;
            tolvar::InvitePreview preview;
            tolvar::Chat *chat = preview.mutable_chat();
            chat->set_id(demo.id);
            chat->set_name(demo.peer->name);
            chat->set_av(demo.peer->avatar);
            chat->set_txt(demo.peer->initials);
            chat->set_group(true);
            chat->set_kind(demo.channel ? "channel" : "group");
            chat->set_username(demo.peer->tag);
            preview.set_member_count(demo.members);
            preview.set_already_member(false);
            return FakeReply::of(preview);
        }
        return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such invite");
    });
    // The account's messages whose text contains the search text, newest first, at most `limit`
    // (50 when not given, never more than 100). Encrypted texts are closed to the service.
    backend.on(path("SearchMessages"), [accountOf, sessions, historyOf](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::SearchMessagesRequest>();
        const QString query = searchText(request.query());
        const int limit = request.limit() > 0 ? std::min(request.limit(), 100) : 50;
        std::vector<std::pair<std::string, tolvar::Message>> hits;
        if (!query.isEmpty()) {
            std::lock_guard lock(sessions->mutex);
            for (const DemoChat &demo : demoChats()) {
                if (!isMember(account, demo)) continue;
                for (tolvar::Message &message : historyOf(demo.id))
                    if (!isEncrypted(message) && folded(message.text()).contains(query))
                        hits.emplace_back(demo.id, std::move(message));
            }
        }
        std::stable_sort(hits.begin(), hits.end(),
                         [](const auto &a, const auto &b) { return a.second.time_unix() > b.second.time_unix(); });
        tolvar::SearchMessagesResponse found;
        for (std::size_t i = 0; i < hits.size() && i < static_cast<std::size_t>(limit); ++i) {
            tolvar::MessageHit *hit = found.add_hits();
            hit->set_chat_id(hits[i].first);
            *hit->mutable_message() = hits[i].second;
        }
        return FakeReply::of(found);
    });
    // The account's read mark moves forward only; the demo has one device, so it is echoed to
    // nobody. Unread marks are accepted and kept nowhere.
    backend.on(path("MarkRead"), [signedIn, sessions](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const auto request = call.requestAs<tolvar::MarkReadRequest>();
        std::lock_guard lock(sessions->mutex);
        std::int64_t upTo = request.up_to_seq();
        if (upTo <= 0) {
            // No seq: everything the chat holds now.
            const auto added = sessions->added.find(request.chat_id());
            upTo = nextSeq(request.chat_id(), added == sessions->added.end() ? 0 : added->second.size()) - 1;
        }
        std::int64_t &mark = sessions->ownRead[request.chat_id()];
        mark = std::max(mark, upTo);
        return FakeReply::of(tolvar::Empty());
    });
    backend.on(path("MarkUnread"), [signedIn](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        return FakeReply::of(tolvar::Empty());
    });
    // The account's draft of a chat, until it is replaced, cleared or sent; the account's other
    // connections hear of each change.
    backend.on(path("SetDraft"), [accountOf, sessions, notMember](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::SetDraftRequest>();
        const DemoChat *demo = demoChat(request.chat_id());
        if (demo && !isMember(account, *demo)) return notMember();
        std::lock_guard lock(sessions->mutex);
        std::map<std::string, std::string> &drafts = sessions->drafts[account];
        if (request.draft().empty()) drafts.erase(request.chat_id());
        else drafts[request.chat_id()] = request.draft();
        tolvar::Envelope event;
        event.set_type("draft");
        event.set_chat_id(request.chat_id());
        event.set_draft(request.draft());
        sessions->echoes.push_back({account, request.client_id(), event.SerializeAsString()});
        return FakeReply::of(tolvar::Empty());
    });
    // Typing reaches the chat's other members; the demo users have no streams to tell, so it is
    // only checked and accepted.
    backend.on(path("SendTyping"), [accountOf, notMember](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const DemoChat *demo = demoChat(call.requestAs<tolvar::TypingRequest>().chat_id());
        if (demo && !isMember(account, *demo)) return notMember();
        return FakeReply::of(tolvar::Empty());
    });
    // Stores a message of the account as the newest of a chat, numbered and stamped now, and
    // echoes it on the account's streams. The mutex is held.
    const auto storeOwn = [sessions](const std::string &account, const std::string &chatId, tolvar::Message message) {
        std::vector<std::string> &chat = sessions->added[chatId];
        const std::int64_t seq = nextSeq(chatId, chat.size());
        message.set_id(chatId + "_m" + std::to_string(seq));
        message.set_seq(seq);
        message.set_out(true);
        message.set_sender(kMe.name);
        message.set_sender_id(kMe.id);
        stampNow(message);
        chat.push_back(message.SerializeAsString());
        tolvar::Envelope echo;
        echo.set_chat_id(chatId);
        *echo.mutable_message() = message;
        sessions->echoes.push_back({account, {}, echo.SerializeAsString()});
    };
    // Where a forwarded message of a chat comes from: a channel's posts from the channel, any
    // other message from its sender.
    const auto originOf = [](const std::string &chatId, const tolvar::Message &m) {
        const DemoChat *demo = demoChat(chatId);
        if (demo && demo->channel) return std::make_pair(std::string(demo->peer->name), std::string(demo->id));
        return std::make_pair(m.sender(), m.sender_id());
    };
    _scriptForward(backend, accountOf, historyOf, storeOwn, originOf);
    _scriptChatActions(backend, accountOf);
    _scriptChatMembers(backend, accountOf);
    _scriptChatInfo(backend, accountOf);
    _scriptScheduled(backend, accountOf);
    _scriptInvites(backend, accountOf, historyOf);
    _scriptGuilds(backend, accountOf);
    scriptFavoriteGifs(backend, accountOf);
    scriptUnsignedChannelPosts(backend);
}

std::int64_t demoNextSeq(const std::string &chatId, size_t added) { return nextSeq(chatId, added); }

}  // namespace local_backend
