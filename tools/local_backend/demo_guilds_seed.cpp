// The demo guilds as every account first sees them, and the guilds the create dialog's
// templates build.

#include "demo_guilds.h"

#include "state/guild_perms.h"

#include <array>
#include <utility>

namespace local_backend {

namespace demo_guilds_seed {

// Builds the guild data that the service keeps in memory, without touching any state outside the
// records it returns. Small helpers turn plain values into members, roles, categories, channels
// and histories; one seed function per guild combines them, and the two functions at the end hand
// the result out, either as a whole world or as one new guild. Records refer to each other by id
// strings, while several seed steps pick channels, messages or members by index, so reordering a
// list means adjusting those indexes. Times come in as Unix seconds; messages keep seconds, the
// other stamps are stored in milliseconds.
constexpr char kAccountName[] = "Demo";
// The @everyone rights of every demo guild: see channels, write, connect and speak.
constexpr std::int64_t kEveryone = kGuildViewChannels | kGuildSendMessages | kGuildConnect | kGuildSpeak;
// Holds no kEveryone bits and no right over roles. A member whose only role carries this mask gets
// viewing and writing from the @everyone role of the guild, so that role must stay in each role
// list.
constexpr std::int64_t kModeration = kGuildManageChannels | kGuildManageGuild | kGuildViewAuditLog | kGuildKickMembers |
                                     kGuildBanMembers | kGuildTimeoutMembers;
// The three units are seconds in 64 bits, so sums with a time stay in seconds and 64-bit
// arithmetic until the final multiplication by 1000.
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86'400;

// Both pointers refer to string literals, so a Person can be copied freely and never owns memory.
struct Person {
    const char *id;
    const char *name;
};
// The demo people of the chats, who are members of the guilds too.
constexpr Person kMira{"u_mira", "Мира"};
constexpr Person kOleg{"u_oleg", "Олег"};
constexpr Person kVera{"u_vera", "Вера"};
constexpr Person kLev{"u_lev", "Лев"};
constexpr Person kNika{"u_nika", "Ника"};

// The array size must match the number of names: a larger size would leave null pointers at the
// end, and addCrowd builds a std::string from each entry.
constexpr std::array<const char *, 24> kFirstNames{
    "Аня",  "Борис", "Вика",   "Глеб", "Даша",  "Егор",  "Женя",   "Зоя",  "Игорь", "Катя",    "Лиза", "Макс",
    "Нина", "Остап", "Полина", "Рома", "Света", "Тимур", "Ульяна", "Федя", "Юля",   "Ярослав", "Кира", "Денис"};

std::string initialOf(const std::string &name) {
    // The first letter of a Cyrillic name is two bytes in UTF-8, of a Latin one a single byte.
    if (name.empty()) return {};
    // A set high bit marks a multi-byte UTF-8 letter: "Мира" begins with the byte 0xD0, so two
    // bytes are taken and the result is "М", while "Demo" gives "D". Cutting one byte from a
    // Cyrillic name would leave invalid UTF-8, which a protobuf string field must not hold.
    return name.substr(0, (static_cast<unsigned char>(name[0]) & 0x80) ? 2 : 1);
}

// Takes joinedAt in seconds. The roles list names only the extra roles; @everyone is not listed
// for any seeded member. The owner flag and a timeout are set afterwards by the callers, through
// the member's index.
tolvar::GuildMember member(const std::string &id, const std::string &name, std::int64_t joinedAt,
                           std::vector<std::string> roles = {}) {
    tolvar::GuildMember m;
    m.set_user_id(id);
    m.set_name(name);
    m.set_initials(initialOf(name));
    // Made-up people, whose ids start with "u_gm_", get no avatar address and are left with their
    // initials. Any other id gets one, so "u_mira" becomes "/media/demo_u_mira.png"; the account
    // itself is treated the same way.
    if (id.rfind("u_gm_", 0) != 0) m.set_avatar_url("/media/demo_" + id + ".png");
    m.set_joined_at(joinedAt * 1000);
    for (std::string &role : roles) m.add_role_ids(std::move(role));
    return m;
}

// `count` made-up members after the named ones, with ids unique per guild.
void addCrowd(GuildBook::Guild &g, const std::string &prefix, int count, std::time_t now) {
    for (int i = 0; i < count; ++i) {
        // The names repeat after 24 members, so each later round adds its number: i = 0 gives
        // "Аня", i = 24 gives "Аня 2" (24 / 24 + 1) and i = 48 gives "Аня 3". This keeps the names
        // within one crowd distinct.
        const std::string name =
            std::string(kFirstNames[size_t(i) % kFirstNames.size()]) +
            (i < int(kFirstNames.size()) ? std::string() : " " + std::to_string(i / int(kFirstNames.size()) + 1));
        // Ids count from 1 and join dates go back one day per member, starting three days ago: the
        // first of the "club" crowd is "u_gm_club_1". A count of zero or less adds nobody.
        g.members.push_back(member("u_gm_" + prefix + "_" + std::to_string(i + 1), name, now - (i + 3) * kDay));
    }
}

// For the @everyone role the callers pass the guild's id as the role id too, with position 0; the
// other roles count up from 1. A hoisted role is also made mentionable, as both flags come from
// the same argument.
tolvar::Role role(const std::string &guildId, const std::string &id, const std::string &name, const std::string &color,
                  bool hoist, std::int64_t perms, int position) {
    tolvar::Role r;
    r.set_id(id);
    r.set_guild_id(guildId);
    r.set_name(name);
    r.set_color(color);
    r.set_hoist(hoist);
    r.set_mentionable(hoist);
    r.set_perms(perms);
    r.set_position(position);
    return r;
}

tolvar::GuildCategory category(const std::string &id, const std::string &name, int position) {
    tolvar::GuildCategory c;
    c.set_id(id);
    c.set_name(name);
    c.set_position(position);
    return c;
}

// An empty parentId puts the channel outside the categories; otherwise it must equal the id of a
// category of the same guild. The position counts among channels with the same parent, so it
// starts again at 0 in each category. History, overwrites and the read mark start empty.
GuildBook::Channel channel(const std::string &guildId, const std::string &id, const std::string &name,
                           const std::string &kind, const std::string &parentId, int position) {
    GuildBook::Channel c;
    c.chat.set_id(id);
    c.chat.set_name(name);
    c.chat.set_kind(kind);
    c.chat.set_guild_id(guildId);
    c.chat.set_parent_id(parentId);
    c.chat.set_position(position);
    c.chat.set_group(true);
    return c;
}

// `count` messages from `speakers` in turn, the newest a few minutes before `end`; the last
// `unread` of them are unread.
void fillHistory(GuildBook::Channel &c, const std::vector<Person> &speakers, int count, int unread, std::time_t end) {
    // Expects a channel whose id is already set, since message ids are built from it, and at least
    // one speaker, since the turn is taken modulo their number. unread must lie between 0 and
    // count.
    static const std::array<const char *, 12> lines{"Всем привет!",
                                                    "Кто сегодня вечером?",
                                                    "Смотрите, какая находка",
                                                    "Ха, отлично",
                                                    "Поддерживаю",
                                                    "Завтра в семь, как обычно",
                                                    "Я за",
                                                    "Кто-нибудь видел новость?",
                                                    "Скиньте ссылку",
                                                    "Уже иду",
                                                    "Хорошая идея",
                                                    "Спасибо всем!"};
    for (int i = 0; i < count; ++i) {
        const Person &from = speakers[size_t(i) % speakers.size()];
        tolvar::Message m;
        // Sequence numbers start at 1, so that a readSeq of 0 can mean that nothing has been read.
        const std::int64_t seq = i + 1;
        m.set_id(c.chat.id() + "_m" + std::to_string(seq));
        m.set_seq(seq);
        m.set_sender(from.name);
        m.set_sender_id(from.id);
        m.set_text(std::string(lines[size_t(i) % lines.size()]));
        // Messages are seven minutes apart and end seven minutes before `end`: with 11 messages
        // the first is 77 minutes old and the last is 7. The value stays in seconds, unlike the
        // millisecond stamps of the guild records.
        const std::int64_t at = std::int64_t(end) - (count - i) * 7 * kMinute;
        m.set_time_unix(at);
        c.messages.push_back(std::move(m));
    }
    // Everything above this sequence number is unread. With 11 messages and 3 unread it is 8,
    // leaving 9, 10 and 11; with 12 of 12 unread it is 0.
    c.readSeq = count - unread;
}

// The guild record of a seeded guild: its tag and description may be empty.
tolvar::Guild head(const std::string &id, const std::string &name, const std::string &tag, const std::string &accent,
                   const std::string &ownerId, std::int64_t createdAt, const std::string &description = {}) {
    // The member count is not set here, because the members are added later; seedGuildWorld and
    // newGuild fill it in once the list is complete.
    tolvar::Guild g;
    g.set_id(id);
    g.set_name(name);
    g.set_username(tag);
    g.set_accent(accent);
    g.set_owner_id(ownerId);
    g.set_created_at(createdAt * 1000);
    g.set_description(description);
    return g;
}

// The "gch_" prefix is what marks a chat id as a guild channel, so it has to stay:
// channelId("club", "general") gives "gch_club_general". Voice states use the same call to point
// at their channel.
std::string channelId(const std::string &guildKey, const std::string &name) { return "gch_" + guildKey + "_" + name; }

// Here the account is the owner. The text and news channels must come first in the channel list,
// because the histories and the later edits reach them by index.
void seedClub(GuildBook::Guild &g, const std::string &account, std::time_t now) {
    const std::string id = kClubGuildId;
    // The other seeded guilds and the ones from newGuild keep the default, true.
    g.deletable = false;
    g.guild = head(id, "Клуб Hadrel", "hadrel_club", "#8B77F0", account, now - 400 * kDay,
                   "Всё о Hadrel: новости, вопросы и просто общение");
    g.guild.set_icon_url("/media/demo_photo_club.png");
    g.roles = {role(id, id, "@everyone", "", false, kEveryone, 0),
               role(id, "gr_club_mod", "Модератор", "#5B8DEF", true, kModeration | kGuildManageMessages, 4),
               role(id, "gr_club_vet", "Ветеран", "#C9A227", true, kEveryone | kGuildCreateInvite, 3),
               role(id, "gr_club_art", "Художник", "#D65C9E", false, kEveryone | kGuildAttachFiles, 2),
               role(id, "gr_club_bot", "Бот", "", false, kEveryone, 1)};
    // The channels below name these ids as their parents, so an id changed here must change there
    // as well.
    g.categories = {category("gcat_club_info", "Информация", 0), category("gcat_club_talk", "Общение", 1),
                    category("gcat_club_voice", "Голос", 2)};
    g.channels = {
        channel(id, channelId("club", "welcome"), "добро-пожаловать", "guild_text", "", 0),
        channel(id, channelId("club", "rules"), "правила", "guild_text", "gcat_club_info", 0),
        channel(id, channelId("club", "news"), "анонсы", "guild_news", "gcat_club_info", 1),
        channel(id, channelId("club", "general"), "общий", "guild_text", "gcat_club_talk", 0),
        channel(id, channelId("club", "flood"), "флудилка", "guild_text", "gcat_club_talk", 1),
        channel(id, channelId("club", "memes"), "мемы", "guild_text", "gcat_club_talk", 2),
        channel(id, channelId("club", "mods"), "модераторская", "guild_text", "gcat_club_talk", 3),
        channel(id, channelId("club", "voice"), "Общий", "guild_voice", "gcat_club_voice", 0),
        channel(id, channelId("club", "cinema"), "Кино", "guild_voice", "gcat_club_voice", 1),
    };
    const std::vector<Person> talkers{kMira, kOleg, kVera, kLev};
    const std::array<int, 7> counts{8, 9, 10, 11, 12, 10, 8};
    const std::array<int, 7> unread{0, 0, 0, 3, 12, 2, 0};
    // Covers the first seven channels only, which leaves the two voice channels without messages.
    // It has to run before the edits below, which replace the text of messages that must already
    // exist.
    for (size_t i = 0; i < counts.size(); ++i) fillHistory(g.channels[i], talkers, counts[i], unread[i], now);
    g.channels[0].chat.set_description("Начните отсюда: правила и кто есть кто");
    g.channels[3].chat.set_description("Обо всём");
    // Index 5 is sequence number 6, below this channel's read mark of 8, so the changed line is
    // among the messages already read.
    g.channels[3].messages[5].set_text("Общий сбор в голосовом сегодня в восемь");
    // One of the unread messages of "флудилка" mentions the account.
    g.channels[4].messages[8].set_text("@demo, заглянешь сегодня в голосовой?");
    // This channel also has two unread messages, so the seed includes a muted chat with something
    // unread in it.
    g.channels[5].chat.set_mute(true);
    tolvar::OverwritePb closed;
    // The @everyone role shares the guild's id, so a "role" overwrite with this target applies to
    // everyone: it denies viewing the channel "модераторская".
    closed.set_target_id(id);
    closed.set_target_type("role");
    closed.set_allow(0);
    closed.set_deny(kGuildViewChannels);
    g.channels[6].overwrites.push_back(closed);

    g.members = {member(account, kAccountName, now - 400 * kDay),
                 member(kMira.id, kMira.name, now - 380 * kDay, {"gr_club_mod"}),
                 member(kOleg.id, kOleg.name, now - 350 * kDay, {"gr_club_vet", "gr_club_art"}),
                 member(kVera.id, kVera.name, now - 300 * kDay, {"gr_club_vet"}),
                 member(kLev.id, kLev.name, now - 100 * kDay)};
    // Index 0 is the account and index 4 is "Лев", by the order of the list above. The crowd is
    // appended afterwards, so it does not shift them.
    g.members[0].set_owner(true);
    // The end of the timeout lies one hour after the time the seed was given, not after the moment
    // a client reads it.
    g.members[4].set_timeout_until((now + kHour) * 1000);
    addCrowd(g, "club", 35, now);

    tolvar::VoiceState vera;
    vera.set_guild_id(id);
    vera.set_channel_id(channelId("club", "voice"));
    vera.set_user_id(kVera.id);
    vera.set_present(true);
    vera.set_name(kVera.name);
    vera.set_initials(initialOf(kVera.name));
    vera.set_avatar_url("/media/demo_u_vera.png");
    // Copying the first state carries over the guild, the channel and the present flag, so both
    // people sit in the same voice channel. Each personal field has to be replaced afterwards.
    tolvar::VoiceState oleg = vera;
    oleg.set_user_id(kOleg.id);
    oleg.set_name(kOleg.name);
    oleg.set_initials(initialOf(kOleg.name));
    oleg.set_avatar_url("/media/demo_u_oleg.png");
    oleg.set_muted(true);
    g.voice = {vera, oleg};

    tolvar::GuildBan spammer;
    spammer.set_user_id("u_gm_spam");
    spammer.set_name("Спамер");
    spammer.set_initials("С");
    spammer.set_reason("Реклама в каждом канале");
    spammer.set_by(kMira.name);
    spammer.set_at((now - 5 * kDay) * 1000);
    // Leaves reason, author and time unset, which protobuf reads back as empty strings and 0, so
    // the list also holds a ban with only an id and a name.
    tolvar::GuildBan bare;
    bare.set_user_id("u_gm_gone");
    bare.set_name("Аноним");
    g.bans = {spammer, bare};

    // The journal: every kind of entry the audit page reads, oldest first.
    const std::vector<std::array<const char *, 3>> journal{
        {"guild_update", "Клуб Hadrel", "описание"},
        {"category_create", "Информация", ""},
        {"category_create", "Общение", ""},
        {"category_update", "Голос", "Голосовые → Голос"},
        {"channel_create", "#правила", ""},
        {"channel_create", "#анонсы", ""},
        {"channel_update", "#общий", "тема"},
        {"channel_delete", "#старый-чат", ""},
        {"category_delete", "Архив", ""},
        {"role_create", "Модератор", ""},
        {"role_create", "Ветеран", ""},
        {"role_update", "Модератор", "права"},
        {"role_delete", "Гость", ""},
        {"member_roles", "Мира", "+Модератор"},
        {"member_roles", "Олег", "+Ветеран +Художник"},
        {"overwrite_set", "#модераторская", "@everyone"},
        {"overwrite_delete", "#мемы", "@everyone"},
        {"username", "hadrel_club", ""},
        {"invite_create", "club_1", ""},
        {"invite_revoke", "club_0", ""},
        {"webhook_create", "Новости", "#анонсы"},
        {"kick", "Гость 7", "флуд"},
        {"ban", "Спамер", "Реклама в каждом канале"},
        {"ban", "Аноним", ""},
        {"unban", "Борис", ""},
        {"timeout", "Лев", "1 час"},
        {"timeout_lift", "Аня", ""},
        {"timeout", "Лев", "1 час"},
        {"member_roles", "Вера", "+Ветеран"},
        {"channel_update", "#флудилка", "медленный режим"},
    };
    for (size_t i = 0; i < journal.size(); ++i) {
        tolvar::AuditEntry entry;
        // Every third entry, starting with the second (i = 1, 4, 7), is attributed to "Мира" and
        // the rest to the account's name.
        entry.set_actor(i % 3 == 1 ? kMira.name : kAccountName);
        entry.set_action(journal[i][0]);
        entry.set_target(journal[i][1]);
        entry.set_detail(journal[i][2]);
        // Entries are nine hours apart and the list runs from old to new, as Guild::audit
        // requires. With 30 entries the first is 270 hours old and the last 9. The spacing follows
        // the journal's size, so adding a row moves the older ones further back.
        entry.set_at((now - std::int64_t(journal.size() - i) * 9 * kHour) * 1000);
        g.audit.push_back(std::move(entry));
    }
}

// The account is a plain member here: it has no extra role, and its rights come from @everyone,
// which in this guild also includes streaming.
void seedDesign(GuildBook::Guild &g, const std::string &account, std::time_t now) {
    const std::string id = kDesignGuildId;
    g.guild = head(id, "Дизайн-студия", "", "#E0785A", kNika.id, now - 200 * kDay);
    g.roles = {role(id, id, "@everyone", "", false, kEveryone | kGuildStream, 0),
               role(id, "gr_design_lead", "Арт-директор", "#E0785A", true, kEveryone | kGuildAdministrator, 1)};
    g.categories = {category("gcat_design_work", "Работа", 0)};
    g.channels = {channel(id, channelId("design", "brief"), "брифы", "guild_text", "gcat_design_work", 0),
                  channel(id, channelId("design", "review"), "ревью", "guild_text", "gcat_design_work", 1),
                  channel(id, channelId("design", "call"), "Созвон", "guild_voice", "gcat_design_work", 2)};
    fillHistory(g.channels[0], {kNika, kMira}, 9, 1, now);
    fillHistory(g.channels[1], {kMira, kNika}, 10, 0, now);
    g.members = {member(kNika.id, kNika.name, now - 200 * kDay, {"gr_design_lead"}),
                 member(kMira.id, kMira.name, now - 150 * kDay), member(account, kAccountName, now - 90 * kDay)};
    g.members[0].set_owner(true);
    addCrowd(g, "design", 9, now);
    // The person sharing is the first of the crowd. Three named members come before it, so its
    // index is 3, and addCrowd must have run before its name and initials are read. Another named
    // member would shift that index.
    tolvar::VoiceState sharing;
    sharing.set_guild_id(id);
    sharing.set_channel_id(channelId("design", "call"));
    sharing.set_user_id("u_gm_design_1");
    sharing.set_present(true);
    sharing.set_streaming(true);
    sharing.set_name(g.members[3].name());
    sharing.set_initials(g.members[3].initials());
    g.voice = {sharing};
}

// The account holds only "gr_games_mod", so it can manage channels, kick, ban and time out, but
// has no right over roles.
void seedGames(GuildBook::Guild &g, const std::string &account, std::time_t now) {
    const std::string id = kGamesGuildId;
    g.guild = head(id, "Игровая", "hadrel_games", "#3FB97A", kOleg.id, now - 120 * kDay);
    g.roles = {role(id, id, "@everyone", "", false, kEveryone, 0),
               role(id, "gr_games_admin", "Админ", "#FF5A5F", true, kGuildAdministrator, 3),
               role(id, "gr_games_mod", "Модератор", "#3FB97A", true, kModeration, 2),
               role(id, "gr_games_pro", "Про", "#F5A623", true, kEveryone, 1)};
    g.categories = {category("gcat_games_talk", "Чаты", 0), category("gcat_games_voice", "Голос", 1)};
    g.channels = {channel(id, channelId("games", "lobby"), "лобби", "guild_text", "gcat_games_talk", 0),
                  channel(id, channelId("games", "clips"), "клипы", "guild_text", "gcat_games_talk", 1),
                  channel(id, channelId("games", "ranked"), "Рейтинг", "guild_voice", "gcat_games_voice", 0)};
    fillHistory(g.channels[0], {kOleg, kLev}, 11, 2, now);
    fillHistory(g.channels[1], {kLev, kOleg, kMira}, 8, 0, now);
    g.members = {member(kOleg.id, kOleg.name, now - 120 * kDay, {"gr_games_admin"}),
                 member(account, kAccountName, now - 60 * kDay, {"gr_games_mod"}),
                 member(kLev.id, kLev.name, now - 50 * kDay, {"gr_games_pro"})};
    g.members[0].set_owner(true);
    addCrowd(g, "games", 17, now);
}

// Takes no account, because the account is not among the members until it joins. With the owner
// and a crowd of 127 the guild starts at 128 members.
void seedOpen(GuildBook::Guild &g, std::time_t now) {
    const std::string id = kOpenGuildId;
    g.joined = false;
    g.guild =
        head(id, "Открытый клуб", "open_club", "#4FA3E0", kVera.id, now - 30 * kDay, "Клуб, куда может зайти каждый");
    g.roles = {role(id, id, "@everyone", "", false, kEveryone, 0)};
    g.channels = {channel(id, channelId("open", "hall"), "холл", "guild_text", "", 0),
                  channel(id, channelId("open", "voice"), "Голосовой", "guild_voice", "", 1)};
    fillHistory(g.channels[0], {kVera, kMira}, 10, 0, now);
    g.members = {member(kVera.id, kVera.name, now - 30 * kDay)};
    g.members[0].set_owner(true);
    addCrowd(g, "open", 127, now);
}

// Fills a guild for load: 500 channels in 25 categories, 1000 bans, 500 audit entries and as many
// members as asked for.
void seedBig(GuildBook::Guild &g, const std::string &account, int members, std::time_t now) {
    const std::string id = kBigGuildId;
    g.guild = head(id, "Большой сервер", "", "#C06BE0", kLev.id, now - 500 * kDay);
    g.roles = {role(id, id, "@everyone", "", false, kEveryone, 0)};
    static const std::array<const char *, 6> roleNames{"Основатели", "Админы",   "Модераторы",
                                                       "Спонсоры",   "Активные", "Новички"};
    // Runs parallel to roleNames: the loop below reads both at the same index, so the two arrays
    // and its limit of 6 must change together.
    static const std::array<const char *, 6> colours{"#FF5A5F", "#F5A623", "#3FB97A", "#4FA3E0", "#C06BE0", "#8E8E93"};
    // Positions fall from 6 to 1 as r rises, leaving 0 to @everyone. Only r = 1, "Админы", gets
    // administrator rights, and the account is given that role below.
    for (int r = 0; r < 6; ++r)
        g.roles.push_back(role(id, "gr_big_" + std::to_string(r), roleNames[size_t(r)], colours[size_t(r)], true,
                               r == 1 ? kGuildAdministrator : kEveryone, 6 - r));
    for (int c = 0; c < 25; ++c) {
        const std::string cat = "gcat_big_" + std::to_string(c);
        g.categories.push_back(category(cat, "Раздел " + std::to_string(c + 1), c));
        for (int k = 0; k < 20; ++k) {
            // Numbers the channels across all categories: c = 2 and k = 3 give 43, so the id is
            // "gch_big_43" and the name "канал-44". The factor must equal the inner loop's limit,
            // or ids would repeat.
            const int n = c * 20 + k;
            // The last three of each 20 are voice channels, which makes 425 text and 75 voice
            // channels in all.
            const bool voice = k >= 17;
            g.channels.push_back(channel(id, "gch_big_" + std::to_string(n),
                                         (voice ? "Голос " : "канал-") + std::to_string(n + 1),
                                         voice ? "guild_voice" : "guild_text", cat, k));
            // Only the first two channels of a category get messages, 50 channels with 8 each; the
            // other text channels stay empty.
            if (!voice && k < 2) fillHistory(g.channels.back(), {kLev, kMira}, 8, 0, now);
        }
    }
    g.members.push_back(member(kLev.id, kLev.name, now - 500 * kDay, {"gr_big_0"}));
    g.members.front().set_owner(true);
    g.members.push_back(member(account, kAccountName, now - 10 * kDay, {"gr_big_1"}));
    // The two named members count towards the requested number, so 5000 adds a crowd of 4998. The
    // lower bound of 0 means that a request for 1 still gives two members.
    addCrowd(g, "big", std::max(0, members - 2), now);
    // Starts at 2 because the owner and the account already have a role, and i % 6 would give them
    // the same one a second time. The crowd then cycles through the six roles: index 6 gets
    // "gr_big_0", index 7 "gr_big_1".
    for (size_t i = 2; i < g.members.size(); ++i) g.members[i].add_role_ids("gr_big_" + std::to_string(i % 6));
    for (int b = 0; b < 1000; ++b) {
        tolvar::GuildBan ban;
        ban.set_user_id("u_gm_bigban_" + std::to_string(b));
        ban.set_name("Нарушитель " + std::to_string(b + 1));
        // Every second ban has no reason, so both forms occur in a long list.
        if (b % 2 == 0) ban.set_reason("Спам");
        ban.set_by(kLev.name);
        // The newest ban comes first here, each one an hour older than the one before, whereas the
        // audit list below runs from old to new.
        ban.set_at((now - b * kHour) * 1000);
        g.bans.push_back(std::move(ban));
    }
    for (int a = 0; a < 500; ++a) {
        tolvar::AuditEntry entry;
        entry.set_actor(kLev.name);
        entry.set_action(a % 2 ? "channel_update" : "ban");
        entry.set_target(a % 2 ? "#канал-" + std::to_string(a + 1) : "Нарушитель " + std::to_string(a + 1));
        // The 500 repeats the loop's limit, which keeps the entries in the past and in order: the
        // first is 500 hours old, the last one hour. Change both together.
        entry.set_at((now - (500 - a) * kHour) * 1000);
        g.audit.push_back(std::move(entry));
    }
}

}  // namespace demo_guilds_seed

// The result depends on the arguments alone, since no clock is read. historyEnd serves as the
// current time for each guild and is used as given, so a 0 that stands for "now" must be replaced
// before the call. The large guild is added only when bigGuildMembers is above 0.
GuildBook::World seedGuildWorld(const std::string &account, int bigGuildMembers, std::time_t historyEnd) {
    GuildBook::World world;
    world.guilds.resize(4);
    demo_guilds_seed::seedClub(world.guilds[0], account, historyEnd);
    demo_guilds_seed::seedDesign(world.guilds[1], account, historyEnd);
    demo_guilds_seed::seedGames(world.guilds[2], account, historyEnd);
    demo_guilds_seed::seedOpen(world.guilds[3], historyEnd);
    if (bigGuildMembers > 0)
        demo_guilds_seed::seedBig(world.guilds.emplace_back(), account, bigGuildMembers, historyEnd);
    // Runs after all the seeds, because each of them is still adding members until it returns.
    for (GuildBook::Guild &g : world.guilds) g.guild.set_member_count(int(g.members.size()));
    return world;
}

// Unlike the seeded guilds, this one takes its dates from the clock. The account becomes owner and
// sole member, and the guild starts without categories, messages or an audit trail. The id needs a
// three-character prefix such as "gd_", which is cut off to build the channel ids.
GuildBook::Guild newGuild(const std::string &account, const std::string &id, const std::string &name,
                          const std::string &templateId, const std::string &iconUrl) {
    using demo_guilds_seed::channel;
    GuildBook::Guild g;
    g.guild = demo_guilds_seed::head(id, name, "", "", account, std::time(nullptr));
    g.guild.set_icon_url(iconUrl);
    g.roles = {demo_guilds_seed::role(id, id, "@everyone", "", false, demo_guilds_seed::kEveryone, 0)};
    // Each template's channels: (name, kind).
    static const std::map<std::string, std::vector<std::pair<const char *, const char *>>> templates{
        {"scratch", {{"общий", "guild_text"}, {"Голосовой", "guild_voice"}}},
        {"friends", {{"чат", "guild_text"}, {"мемы", "guild_text"}, {"киновечер", "guild_voice"}}},
        {"gaming", {{"лобби", "guild_text"}, {"катки", "guild_voice"}, {"клипы", "guild_text"}}},
        {"community", {{"правила", "guild_text"}, {"анонсы", "guild_news"}, {"флудилка", "guild_text"}}},
    };
    // An unknown template id falls back to "scratch", so that entry must stay in the map: at()
    // throws when the key is absent.
    const auto found = templates.find(templateId);
    const auto &channels = found == templates.end() ? templates.at("scratch") : found->second;
    for (const auto &[channelName, kind] : channels) {
        // Counting in g.made rather than in a local variable leaves the guild's counter past the
        // numbers used here, so ids taken from it later do not collide with these channels.
        const int n = ++g.made;
        // For the id "gd_x" the first channel becomes "gch_x_1". The position is the list's size
        // before the push, so positions run from 0 while the numbers in the ids start at 1.
        g.channels.push_back(channel(id, "gch_" + id.substr(3) + "_" + std::to_string(n), channelName, kind, "",
                                     int(g.channels.size())));
    }
    g.members = {demo_guilds_seed::member(account, demo_guilds_seed::kAccountName, std::time(nullptr))};
    g.members[0].set_owner(true);
    g.guild.set_member_count(1);
    return g;
}

}  // namespace local_backend
