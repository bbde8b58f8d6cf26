/*
 * Keeps the stories of the local backend in memory and answers the story calls of the gRPC service
 * on them. The constructor seeds demo slides; after that the calls registered by scriptStories
 * resolve the account, parse the request, take the book's mutex and read or change the shared
 * Data. What a reader sees is worked out at reading time by readAs from the stored slide plus the
 * per-account marks. Changes that others should hear of are queued as serialized envelopes, which
 * the host has to collect with takeEchoes. toJson and fromJson carry the changes over a restart,
 * while the seeded slides are built anew.
 */
#include "demo_stories.h"

#include "demo_backend.h"

#include "chat.pb.h"
#include "stories.pb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace local_backend {

namespace demo_stories {

using Clock = std::chrono::steady_clock;

// The one channel the demo account may publish to. The feed also shows its slides to other
// accounts, whoever published them.
constexpr char kChannel[] = "ch_demo";
constexpr char kMira[] = "u_mira";
constexpr std::int64_t kDefaultTtlHours = 24;
// The heart is followed by the variation selector that asks for its emoji form. Reactions are kept
// as plain strings, so both code points belong to the value.
const std::string kHeart = "\u2764\uFE0F";

struct Person {
    const char *id;
    const char *name;
    const char *initials;
    const char *avatar;
};
constexpr Person kPeople[] = {
    {"u_mira", "Мира", "М", "linear-gradient(135deg,#FF8A65,#F4511E)"},
    {"u_oleg", "Олег", "О", "linear-gradient(135deg,#4DB6AC,#00897B)"},
    {"ch_demo", "Hadrel Новости", "H", "linear-gradient(135deg,#4FC3F7,#0288D1)"},
    {"u_lev", "Лев", "Л", "linear-gradient(135deg,#FFB74D,#F57C00)"},
    {"u_vera", "Вера", "В", "linear-gradient(135deg,#BA68C8,#8E24AA)"},
    {"u_demo", "Demo", "D", "linear-gradient(135deg,#7C5CFF,#5B3BE8)"},
};

// Looks a demo person up by id. The result points into the static table, so it stays valid, and it
// is null for made-up authors and unknown accounts.
const Person *person(const std::string &id) {
    for (const Person &p : kPeople)
        if (id == p.id) return &p;
    return nullptr;
}

// Two strokes and two placed texts on a gradient, in the drawing payload's compact form.
const char kDrawing[] =
    R"([{"c":"#FFFFFF","w":0.012,"p":[0.2,0.3,0.35,0.35,0.5,0.3,0.65,0.36]},)"
    R"({"c":"#FFD54F","w":0.02,"p":[0.25,0.7,0.5,0.78,0.75,0.7]},)"
    R"({"te":"[{\"text\":\"Доброе утро!\",\"x\":0.5,\"y\":0.45,\"scale\":1.4,\"rotation\":0,\"align\":\"center\",)"
    R"(\"style\":\"bold\",\"bgColor\":0,\"textColor\":4294967295},{\"text\":\"☕ кофе и горы\",\"x\":0.5,)"
    R"(\"y\":0.58,\"scale\":1,\"rotation\":-0.1,\"align\":\"center\",\"style\":\"classic\",\"bgColor\":2147483648,)"
    R"(\"textColor\":4294967295}]"}])";

// One entry in a slide's viewer list. A viewer can have liked without an emoji, as u_vera does in
// the seed, so readers of this list count either liked or a non-empty reaction.
struct Viewer {
    std::string id;
    std::string reaction;
    bool liked = false;
    std::int64_t viewedAt = 0;
};

// A stored slide with what the wire message does not tell. Author and owner differ when an account
// publishes to the channel: the feed groups by author, while the rights to delete, pin and list
// viewers follow owner.
struct Slide {
    std::string author;  // the user or channel shown as its author
    std::string owner;   // the account that published it; "" for a demo person's
    std::string clientId;
    tolvar::StorySlide wire;  // what every reader sees, before their own marks
    bool seenByAll = false;   // seen from the start (Лев's, half the made-up ones)
    std::vector<Viewer> viewers;
    std::int64_t baseViews = 0;  // views from before the start
};

}  // namespace demo_stories

// The whole state of the book. The public methods lock the mutex for their full run; the helpers
// that take Data or Slide expect it to be held and must not lock it again, as std::mutex is not
// recursive. Deleted slides stay in the vector and are hidden by their id in the deleted set.
struct StoryBook::Data {
    Options options;
    mutable std::mutex mutex;
    std::vector<demo_stories::Slide> slides;                                       // oldest first
    std::set<std::string> deleted;                                                 // slide ids
    std::map<std::string, std::set<std::string>> seen;                             // account -> slide ids
    std::map<std::string, std::map<std::string, std::string>> reactions;           // account -> slide -> emoji
    std::map<std::string, std::vector<std::string>> closeFriends;                  // account -> user ids
    std::map<std::string, bool> pinned;                                            // slide -> pinned, set since
    std::vector<std::pair<demo_stories::Clock::time_point, StoryBook::Echo>> due;  // envelopes to come
    std::vector<std::pair<demo_stories::Clock::time_point, std::pair<std::string, std::string>>> miraActs;
    int published = 0;

    // Wall-clock seconds, replaceable through the options. Creation and expiry times use this
    // clock, whereas the two queues above run on the steady clock, so a replaced now does not move
    // them.
    std::int64_t now() const { return options.now ? options.now() : std::int64_t(std::time(nullptr)); }
};

namespace demo_stories {

// The path serves both as background and as media. Expiry is 24 * 3600 = 86400 seconds after
// creation.
tolvar::StorySlide photo(const std::string &id, const std::string &path, std::int64_t created) {
    tolvar::StorySlide s;
    s.set_id(id);
    s.set_bg(path);
    s.set_kind(tolvar::STORY_KIND_IMAGE);
    s.set_media_url(path);
    s.set_created_at(created);
    s.set_expires_at(created + kDefaultTtlHours * 3600);
    s.set_privacy(tolvar::STORY_PRIVACY_EVERYONE);
    return s;
}

// The background is a CSS gradient and no media URL is set, though the kind is still image.
tolvar::StorySlide gradient(const std::string &id, const std::string &bg, std::int64_t created) {
    tolvar::StorySlide s;
    s.set_id(id);
    s.set_bg(bg);
    s.set_kind(tolvar::STORY_KIND_IMAGE);
    s.set_created_at(created);
    s.set_expires_at(created + kDefaultTtlHours * 3600);
    s.set_privacy(tolvar::STORY_PRIVACY_EVERYONE);
    return s;
}

// An empty thumb leaves the field unset, which gives a video slide without a preview; st_own_old4
// is seeded that way.
tolvar::StorySlide video(const std::string &id, const std::string &thumb, std::int64_t created) {
    tolvar::StorySlide s;
    s.set_id(id);
    s.set_bg("/media/demo_story_clip.mp4");
    s.set_kind(tolvar::STORY_KIND_VIDEO);
    s.set_media_url("/media/demo_story_clip.mp4");
    if (!thumb.empty()) s.set_thumb_url(thumb);
    s.set_duration_ms(6000);
    s.set_created_at(created);
    s.set_expires_at(created + kDefaultTtlHours * 3600);
    s.set_privacy(tolvar::STORY_PRIVACY_EVERYONE);
    return s;
}

// Wraps a wire slide for the seed. The owner stays empty, which marks it as a demo person's: it
// passes the owner filter of the feed for any account, and viewing it records no viewer.
Slide of(const std::string &author, tolvar::StorySlide wire, std::int64_t baseViews = 0) {
    Slide s;
    s.author = author;
    s.wire = std::move(wire);
    s.baseViews = baseViews;
    return s;
}

// Fills a new book. It takes no lock, since it runs inside the constructor before others can reach
// the book. The order of the pushes matters: feed lists authors in the order in which it first
// meets them here.
void seed(StoryBook::Data &d) {
    const std::int64_t now = d.now();
    const auto ago = [now](int minutes) { return now - std::int64_t(minutes) * 60; };
    // Мира: a photo, a drawn gradient and the video.
    tolvar::StorySlide mountains = photo("st_mira_1", "/media/demo_story_mountains.jpg", ago(180));
    mountains.set_caption("Утро в горах");
    d.slides.push_back(of("u_mira", mountains, 41));
    tolvar::StorySlide drawn = gradient("st_mira_2", "linear-gradient(160deg, #FF8A65, #7C5CFF)", ago(150));
    drawn.set_drawing(kDrawing);
    d.slides.push_back(of("u_mira", drawn, 37));
    d.slides.push_back(of("u_mira", video("st_mira_3", "/media/demo_story_clip_thumb.jpg", ago(120)), 29));
    // Олег: a photo with a mention and a link, and a gradient with a caption.
    tolvar::StorySlide hike = photo("st_oleg_1", "/media/demo_story_trail.jpg", ago(95));
    tolvar::StoryArea *mention = hike.add_areas();
    mention->set_kind("mention");
    mention->set_x(0.1f), mention->set_y(0.7f), mention->set_w(0.35f), mention->set_h(0.06f);
    mention->set_user_id(kMira);
    mention->set_label("Мира");
    tolvar::StoryArea *link = hike.add_areas();
    link->set_kind("link");
    link->set_x(0.55f), link->set_y(0.82f), link->set_w(0.4f), link->set_h(0.06f);
    link->set_url("https://example.com/hike");
    d.slides.push_back(of("u_oleg", hike, 18));
    tolvar::StorySlide note = gradient("st_oleg_2", "linear-gradient(135deg, #4DB6AC, #1E88E5)", ago(40));
    note.set_caption("Собираемся в субботу?");
    d.slides.push_back(of("u_oleg", note, 12));
    // The channel: one gradient with text.
    tolvar::StorySlide news = gradient("st_news_1", "linear-gradient(135deg, #4FC3F7, #0288D1)", ago(25));
    news.set_caption("Вышла новая версия Hadrel");
    d.slides.push_back(of(kChannel, news, 230));
    // Лев: one photo, seen by everyone already.
    Slide lev = of("u_lev", photo("st_lev_1", "/media/demo_story_city.jpg", ago(300)), 9);
    lev.seenByAll = true;
    d.slides.push_back(lev);

    // The demo account: one active photo, 2 h old, with its viewers; four expired in its archive.
    const std::int64_t day = 86'400;
    // Moves a slide into the past by overwriting both times, so the zero handed to photo, gradient
    // and video below never remains. A slide created 9 days ago thus expired 8 days ago and shows
    // up in the archive but not in the feed.
    const auto expired = [&](tolvar::StorySlide s, std::int64_t created) {
        s.set_created_at(created);
        s.set_expires_at(created + day);
        return s;
    };
    tolvar::StorySlide pinnedOld = expired(photo("st_own_old1", "/media/demo_story_lake.jpg", 0), now - 9 * day);
    pinnedOld.set_pinned(true);
    tolvar::StorySlide textOld =
        expired(gradient("st_own_old3", "linear-gradient(135deg,#7C5CFF,#5B3BE8)", 0), now - 5 * day);
    textOld.set_caption("Первая история");
    const std::vector<std::pair<tolvar::StorySlide, std::int64_t>> own = {
        {pinnedOld, 12},
        {expired(video("st_own_old2", "/media/demo_story_clip_thumb.jpg", 0), now - 7 * day), 5},
        {textOld, 3},
        {expired(video("st_own_old4", "", 0), now - 3 * day), 2},
        {photo("st_own_1", "/media/demo_story_own.jpg", ago(120)), 0},
    };
    // The owner is what turns these into the account's own slides. Without it archive would pass
    // them over and viewers would refuse them.
    for (const auto &[wire, views] : own) {
        Slide s = of(kDemoUserId, wire, views);
        s.owner = kDemoUserId;
        d.slides.push_back(s);
    }
    // The active slide has to stay last in the list above for this to pick it. The reference
    // points into the vector and must not be used after the next push_back, which may move the
    // slides.
    Slide &active = d.slides.back();
    // With no base views this slide reads as 4 views and 3 likes: two viewers have an emoji, one
    // only liked and one only looked.
    active.viewers = {{"u_mira", kHeart, true, ago(100)},
                      {"u_oleg", "🔥", true, ago(90)},
                      {"u_lev", "", false, ago(60)},
                      {"u_vera", "", true, ago(30)}};

    // Made-up authors for long feeds, one slide each. The ages run from 10 to 609 minutes and then
    // repeat, so however many are asked for, none starts out expired. Odd indices are seen from
    // the start.
    for (int i = 0; i < d.options.manyAuthors; ++i) {
        Slide s = of("u_story_" + std::to_string(i + 1),
                     gradient("st_many_" + std::to_string(i + 1),
                              i % 3 == 0   ? "linear-gradient(135deg, #FF8A65, #F4511E)"
                              : i % 3 == 1 ? "linear-gradient(135deg, #64B5F6, #1E88E5)"
                                           : "linear-gradient(135deg, #81C784, #388E3C)",
                              ago(10 + i % 600)),
                     i);
        s.seenByAll = i % 2 == 1;
        d.slides.push_back(s);
    }
    d.closeFriends[kDemoUserId] = {kMira};
}

// Turns an age into the short label beside an author. Division rounds down, so 5400 seconds read
// as one hour. A creation time ahead of now counts as age zero, and anything of a day or more gets
// the same last label.
std::string whenText(std::int64_t now, std::int64_t created) {
    const std::int64_t age = std::max<std::int64_t>(0, now - created);
    if (age < 60) return "только что";
    if (age < 3600) return std::to_string(age / 60) + " мин";
    if (age < 86'400) return std::to_string(age / 3600) + " ч";
    return "вчера";
}

// Fills in how an author is shown, from the table, from the made-up pattern or, for other ids,
// from the id itself. The id is set first in every case, and feed relies on that to tell a filled
// author from a new one.
void nameAuthor(tolvar::StoryAuthor &author, const std::string &id) {
    author.set_id(id);
    if (const Person *p = person(id)) {
        author.set_name(p->name);
        author.set_initials(p->initials);
        author.set_avatar(p->avatar);
        // The channel gets no picture address and is left with its gradient and initials.
        if (id != kChannel) author.set_avatar_url(demoAvatarPath(id));
    } else if (id.rfind("u_story_", 0) == 0) {
        // The prefix is 8 characters long, so u_story_12 keeps the 12 as its number.
        author.set_name("Автор" + id.substr(8));
        author.set_initials("А");
        author.set_avatar("linear-gradient(135deg,#90A4AE,#546E7A)");
    } else {
        author.set_name(id);
        author.set_initials("?");
    }
}

}  // namespace demo_stories

namespace demo_stories {

// The slide as `me` reads it: seen, liked and reaction by `me`; views and reactions counted.
tolvar::StorySlide readAs(const StoryBook::Data &d, const Slide &s, const std::string &me) {
    // The marks go on a copy. The stored slide must stay neutral, because the next reader may be
    // another account.
    tolvar::StorySlide wire = s.wire;
    const std::string &id = wire.id();
    const auto seen = d.seen.find(me);
    // Both lookups use find, so reading neither adds empty entries nor needs a mutable book.
    wire.set_seen(s.seenByAll || (seen != d.seen.end() && seen->second.count(id)));
    std::string mine;
    if (const auto r = d.reactions.find(me); r != d.reactions.end())
        if (const auto e = r->second.find(id); e != r->second.end()) mine = e->second;
    if (!mine.empty()) wire.set_my_reaction(mine);
    wire.set_liked(!mine.empty());
    // The reader's own reaction comes from the reactions map and is added to those on the viewer
    // list. On the seeded active slide that gives 3, or 4 once the owner has reacted too.
    std::int64_t reacted = mine.empty() ? 0 : 1;
    for (const Viewer &v : s.viewers) reacted += (v.liked || !v.reaction.empty()) ? 1 : 0;
    // Views from before the start are a bare number; those since then are counted from the viewer
    // list.
    wire.set_views(int(s.baseViews + std::int64_t(s.viewers.size())));
    wire.set_likes(int(reacted));
    wire.set_reactions(int(reacted));
    // A pin set later overrides the one in the wire message, in both directions. Without an entry
    // the message's own value stands.
    if (const auto p = d.pinned.find(id); p != d.pinned.end()) wire.set_pinned(p->second);
    // A slide counts as expired from the very second of its expiry, the same boundary the feed
    // uses to drop it.
    wire.set_expired(wire.expires_at() <= d.now());
    return wire;
}

// An account may publish as itself, and the demo account also as the channel.
bool mayPublishAs(const std::string &me, const std::string &author) {
    return author == me || (me == kDemoUserId && author == kChannel);
}

// Builds the envelope telling an account of a story event. publish and remove pass the calling
// session's token as skip; viewer events pass an empty one.
StoryBook::Echo storyEcho(const std::string &account, const std::string &skip, const std::string &event,
                          const std::string &author, const std::string &slideId) {
    tolvar::Envelope e;
    e.set_type("story");
    e.set_story_event(event);
    e.set_story_author_id(author);
    e.set_story_slide_id(slideId);
    return StoryBook::Echo{account, skip, e.SerializeAsString()};
}

// A success carries the serialized reply and no message; a refusal below carries a code and a
// message but no body.
StoryBook::Answer ok(const google::protobuf::Message &reply) {
    return {grpc::StatusCode::OK, {}, reply.SerializeAsString()};
}
StoryBook::Answer refused(grpc::StatusCode code, std::string message) { return {code, std::move(message), {}}; }

// Finds a slide by id, or null if it is unknown or deleted. Expired slides are still found, so the
// owner can delete or pin them from the archive. The pointer leads into the vector and is good
// only while the lock is held and no slide is added.
Slide *findSlide(StoryBook::Data &d, const std::string &id) {
    if (d.deleted.count(id)) return nullptr;
    for (Slide &s : d.slides)
        if (s.wire.id() == id) return &s;
    return nullptr;
}

}  // namespace demo_stories

StoryBook::StoryBook(Options options)
    : _data(std::make_unique<Data>()) {
    // The options have to be in place before seeding, which reads the clock and the number of
    // made-up authors from them.
    _data->options = std::move(options);
    demo_stories::seed(*_data);
}

// Defined here because the owning pointer needs the complete Data type to delete it.
StoryBook::~StoryBook() = default;

// Groups the live slides by author in one pass and then builds the reply from the recorded order.
// Walking the map directly would sort the authors by id instead.
StoryBook::Answer StoryBook::feed(const std::string &me) {
    std::lock_guard lock(_data->mutex);
    Data &d = *_data;
    const std::int64_t now = d.now();
    // The authors in the demo's order (the demo people first, then the made-up ones), each with
    // its slides oldest first.
    std::map<std::string, tolvar::StoryAuthor> byAuthor;
    std::map<std::string, std::int64_t> newest;
    std::vector<std::string> order;
    for (const demo_stories::Slide &s : d.slides) {
        // Expiry is checked on each read; no step removes old slides from the book, which is what
        // keeps them available to archive.
        if (d.deleted.count(s.wire.id()) || s.wire.expires_at() <= now) continue;
        // Another account's own stories are not in this demo's feed; the channel's are.
        if (!s.owner.empty() && s.owner != me && s.author != demo_stories::kChannel) continue;
        tolvar::StoryAuthor &author = byAuthor[s.author];
        // An empty id means the map has just created this entry, so the author is named and given
        // its place in the order exactly once.
        if (author.id().empty()) {
            demo_stories::nameAuthor(author, s.author);
            order.push_back(s.author);
        }
        *author.add_slides() = demo_stories::readAs(d, s, me);
        // Takes the maximum rather than the last slide, because slides are stored in the order
        // they were added, which need not be by time.
        newest[s.author] = std::max(newest[s.author], s.wire.created_at());
    }
    tolvar::StoriesResponse reply;
    for (const std::string &id : order) {
        tolvar::StoryAuthor author = byAuthor[id];
        author.set_when(demo_stories::whenText(now, newest[id]));
        bool unseen = false;
        // One unseen slide is enough to mark the author as having something new.
        for (const tolvar::StorySlide &s : author.slides()) unseen = unseen || !s.seen();
        author.set_has_unseen(unseen);
        *reply.add_authors() = author;
    }
    reply.set_enabled(true);
    // Tells the client which channel it may publish to. It has to agree with mayPublishAs, which
    // makes the actual decision.
    if (me == kDemoUserId) reply.add_publish_channel_ids(demo_stories::kChannel);
    return demo_stories::ok(reply);
}

// Marks a slide as seen by the caller. If it belongs to another account, the caller also joins its
// viewer list and the owner is told.
StoryBook::Answer StoryBook::view(const std::string &me, const std::string &request) {
    tolvar::ViewStoryRequest r;
    r.ParseFromString(request);
    std::lock_guard lock(_data->mutex);
    demo_stories::Slide *slide = demo_stories::findSlide(*_data, r.slide_id());
    if (!slide) return demo_stories::refused(grpc::StatusCode::NOT_FOUND, "История не найдена");
    _data->seen[me].insert(r.slide_id());
    if (!slide->owner.empty() && slide->owner != me) {
        const bool known = std::any_of(slide->viewers.begin(), slide->viewers.end(),
                                       [&](const demo_stories::Viewer &v) { return v.id == me; });
        // Repeated views change nothing further: one list entry and one event per viewer, with the
        // time of the first view kept.
        if (!known) {
            slide->viewers.push_back({me, "", false, _data->now()});
            // Due at once, which means it goes out with the next takeEchoes.
            _data->due.emplace_back(demo_stories::Clock::now(),
                                    demo_stories::storyEcho(slide->owner, "", "viewed", slide->author, r.slide_id()));
        }
    }
    return demo_stories::ok(tolvar::Empty());
}

// The live slides of one author, matched by author and not by owner, so the channel's id works
// here too. An id without slides gets an author with an empty list, not an error.
StoryBook::Answer StoryBook::userStories(const std::string &me, const std::string &request) {
    tolvar::UserStoriesRequest r;
    r.ParseFromString(request);
    std::lock_guard lock(_data->mutex);
    const std::int64_t now = _data->now();
    tolvar::StoryAuthor author;
    demo_stories::nameAuthor(author, r.user_id());
    std::int64_t newest = 0;
    for (const demo_stories::Slide &s : _data->slides) {
        if (s.author != r.user_id() || _data->deleted.count(s.wire.id()) || s.wire.expires_at() <= now) continue;
        *author.add_slides() = demo_stories::readAs(*_data, s, me);
        newest = std::max(newest, s.wire.created_at());
    }
    // Zero means no slide was found, and the age label is then left unset.
    if (newest) author.set_when(demo_stories::whenText(now, newest));
    return demo_stories::ok(author);
}

// Everything the account published and has not deleted, expired slides included; readAs flags
// those. Matching by owner also brings in what it published to the channel.
StoryBook::Answer StoryBook::archive(const std::string &me) {
    std::lock_guard lock(_data->mutex);
    tolvar::StoryAuthor author;
    demo_stories::nameAuthor(author, me);
    for (const demo_stories::Slide &s : _data->slides)
        if (s.owner == me && !_data->deleted.count(s.wire.id()))
            *author.add_slides() = demo_stories::readAs(*_data, s, me);
    return demo_stories::ok(author);
}

StoryBook::Answer StoryBook::closeFriends(const std::string &me) {
    std::lock_guard lock(_data->mutex);
    tolvar::CloseFriends reply;
    // The subscript creates an empty list for an account that has none yet, so the reply is simply
    // empty.
    for (const std::string &id : _data->closeFriends[me]) reply.add_user_ids(id);
    return demo_stories::ok(reply);
}

// Replaces the whole list; ids missing from the request are dropped, and an empty request clears
// it.
StoryBook::Answer StoryBook::setCloseFriends(const std::string &me, const std::string &request) {
    tolvar::CloseFriends r;
    r.ParseFromString(request);
    std::lock_guard lock(_data->mutex);
    _data->closeFriends[me] = std::vector<std::string>(r.user_ids().begin(), r.user_ids().end());
    return demo_stories::ok(tolvar::Empty());
}

// Stores a new slide, queues the event for the account and schedules a viewer's visit to it. The
// checks run before anything is changed, so a refused request leaves no trace and uses up no id.
StoryBook::Answer StoryBook::publish(const std::string &me, const std::string &session, const std::string &request) {
    tolvar::CreateStoryRequest r;
    r.ParseFromString(request);
    std::lock_guard lock(_data->mutex);
    Data &d = *_data;
    // A repeated request with the same client id gets the slide that was already made, with no
    // second copy and no second event. Ids are compared per owner, so two accounts may use the
    // same one. Without a client id each request makes a new slide.
    if (!r.client_story_id().empty()) {
        for (const demo_stories::Slide &s : d.slides) {
            if (s.owner != me || s.clientId != r.client_story_id()) continue;
            tolvar::CreateStoryResponse again;
            *again.mutable_slide() = demo_stories::readAs(d, s, me);
            return demo_stories::ok(again);
        }
    }
    // No channel id means the account publishes as itself.
    const std::string author = r.channel_id().empty() ? me : r.channel_id();
    if (!demo_stories::mayPublishAs(me, author))
        return demo_stories::refused(grpc::StatusCode::PERMISSION_DENIED, "Нет прав на публикацию в канале");
    // The default applies only when the field is absent. An explicit 0 is kept as 0 and refused by
    // the range check, which admits 1 to 48 hours.
    const std::int64_t ttl = r.has_ttl_hours() ? r.ttl_hours() : demo_stories::kDefaultTtlHours;
    if (ttl < 1 || ttl > 48)
        return demo_stories::refused(grpc::StatusCode::INVALID_ARGUMENT, "Недопустимый срок истории");

    const std::int64_t now = d.now();
    demo_stories::Slide slide;
    slide.author = author;
    slide.owner = me;
    slide.clientId = r.client_story_id();
    tolvar::StorySlide &w = slide.wire;
    // The counter keeps ids apart within the same second: the third slide at second 1000 becomes
    // st_pub_3_1000. toJson recognises published slides by this prefix, so the two have to change
    // together.
    w.set_id("st_pub_" + std::to_string(++d.published) + "_" + std::to_string(now));
    w.set_bg(r.bg());
    w.set_caption(r.caption());
    w.set_drawing(r.drawing());
    w.set_kind(r.kind());
    w.set_media_url(r.media());
    if (!r.thumb().empty()) w.set_thumb_url(r.thumb());
    w.set_duration_ms(r.duration_ms());
    w.set_created_at(now);
    w.set_expires_at(now + ttl * 3600);
    w.set_privacy(r.privacy());
    *w.mutable_areas() = r.areas();
    w.set_pinned(r.pinned());
    // The vector takes a copy. The reference w still belongs to the local slide and stays valid
    // when the vector grows.
    d.slides.push_back(slide);
    const std::string id = w.id();
    d.due.emplace_back(demo_stories::Clock::now(), demo_stories::storyEcho(me, session, "published", author, id));
    // Both entries are the same apart from their time. takeEchoes decides what each does: the
    // first to come due adds a view, the next turns it into a reaction.
    d.miraActs.push_back({demo_stories::Clock::now() + d.options.miraViews, {me, id}});
    d.miraActs.push_back({demo_stories::Clock::now() + d.options.miraReacts, {me, id}});
    tolvar::CreateStoryResponse reply;
    *reply.mutable_slide() = demo_stories::readAs(d, d.slides.back(), me);
    return demo_stories::ok(reply);
}

// Hides a slide from then on by noting its id. An unknown, an already deleted and a foreign slide
// get the same answer.
StoryBook::Answer StoryBook::remove(const std::string &me, const std::string &session, const std::string &request) {
    tolvar::DeleteStoryRequest r;
    r.ParseFromString(request);
    std::lock_guard lock(_data->mutex);
    demo_stories::Slide *slide = demo_stories::findSlide(*_data, r.slide_id());
    if (!slide || slide->owner != me) return demo_stories::refused(grpc::StatusCode::NOT_FOUND, "История не найдена");
    _data->deleted.insert(r.slide_id());
    // The slide itself is still in the vector, so its author can be read after the deletion.
    _data->due.emplace_back(demo_stories::Clock::now(),
                            demo_stories::storyEcho(me, session, "deleted", slide->author, r.slide_id()));
    return demo_stories::ok(tolvar::Empty());
}

// Lists who viewed a slide, for its owner only. An unknown id gets the same refusal as a foreign
// slide.
StoryBook::Answer StoryBook::viewers(const std::string &me, const std::string &request) {
    tolvar::StoryViewersRequest r;
    r.ParseFromString(request);
    std::lock_guard lock(_data->mutex);
    const demo_stories::Slide *slide = demo_stories::findSlide(*_data, r.slide_id());
    if (!slide || slide->owner != me)
        return demo_stories::refused(grpc::StatusCode::PERMISSION_DENIED, "Это не ваша история");
    tolvar::StoryViewersResponse reply;
    // Viewers are appended as they come, so walking backwards puts the latest first.
    for (auto it = slide->viewers.rbegin(); it != slide->viewers.rend(); ++it) {
        tolvar::StoryViewerInfo *v = reply.add_viewers();
        // A scratch author lets viewers share the naming rules of the feed.
        tolvar::StoryAuthor named;
        demo_stories::nameAuthor(named, it->id);
        v->set_id(it->id);
        v->set_name(named.name());
        v->set_avatar(named.avatar());
        v->set_initials(named.initials());
        if (!named.avatar_url().empty()) v->set_avatar_url(named.avatar_url());
        v->set_liked(it->liked || !it->reaction.empty());
        if (!it->reaction.empty()) v->set_reaction(it->reaction);
        v->set_viewed_at(it->viewedAt);
    }
    // Counts the listed viewers alone. Base views have no names behind them, so this can be lower
    // than the view count on the slide.
    reply.set_total(int(slide->viewers.size()));
    return demo_stories::ok(reply);
}

// Checks that the slide exists and confirms; the report itself is not stored.
StoryBook::Answer StoryBook::report(const std::string &, const std::string &request) {
    tolvar::ReportStoryRequest r;
    r.ParseFromString(request);
    std::lock_guard lock(_data->mutex);
    if (!demo_stories::findSlide(*_data, r.slide_id()))
        return demo_stories::refused(grpc::StatusCode::NOT_FOUND, "История не найдена");
    return demo_stories::ok(tolvar::Empty());
}

StoryBook::Answer StoryBook::setPinned(const std::string &me, const std::string &request) {
    tolvar::SetStoryPinnedRequest r;
    r.ParseFromString(request);
    std::lock_guard lock(_data->mutex);
    const demo_stories::Slide *slide = demo_stories::findSlide(*_data, r.slide_id());
    if (!slide || slide->owner != me) return demo_stories::refused(grpc::StatusCode::NOT_FOUND, "История не найдена");
    // Kept beside the slide, not in it. False is stored as well and not erased, since it has to
    // override a slide whose own message says pinned, such as st_own_old1.
    _data->pinned[r.slide_id()] = r.pinned();
    return demo_stories::ok(tolvar::Empty());
}

// Sets the caller's reaction to a slide. An account has at most one per slide, so a new emoji
// replaces the old one and an empty emoji takes it back.
StoryBook::Answer StoryBook::react(const std::string &me, const std::string &request) {
    tolvar::ReactStoryRequest r;
    r.ParseFromString(request);
    std::lock_guard lock(_data->mutex);
    const demo_stories::Slide *slide = demo_stories::findSlide(*_data, r.slide_id());
    if (!slide) return demo_stories::refused(grpc::StatusCode::NOT_FOUND, "История не найдена");
    if (r.emoji().empty()) _data->reactions[me].erase(r.slide_id());
    else _data->reactions[me][r.slide_id()] = r.emoji();
    return demo_stories::ok(tolvar::Empty());
}

// Hands over the envelopes that are due and forgets them, so each is returned once. Nothing here
// runs by itself: scheduled visits also happen only when this is called.
std::vector<StoryBook::Echo> StoryBook::takeEchoes() {
    std::lock_guard lock(_data->mutex);
    Data &d = *_data;
    const auto now = demo_stories::Clock::now();
    // Мира's view and then her reaction, each when it comes due; the first act of a slide views it.
    for (auto it = d.miraActs.begin(); it != d.miraActs.end();) {
        if (it->first > now) {
            ++it;
            continue;
        }
        // The pair is copied out first, because the erase on the next step destroys the entry.
        const auto [account, slideId] = it->second;
        it = d.miraActs.erase(it);
        demo_stories::Slide *slide = demo_stories::findSlide(d, slideId);
        // The slide may have been deleted since it was scheduled; the act is then dropped.
        if (!slide) continue;
        auto viewer = std::find_if(slide->viewers.begin(), slide->viewers.end(),
                                   [](const demo_stories::Viewer &v) { return v.id == demo_stories::kMira; });
        // The viewer list itself records how far the visit has got, so the two acts need no marker
        // of their own.
        if (viewer == slide->viewers.end()) {
            slide->viewers.push_back({demo_stories::kMira, "", false, d.now()});
            d.due.emplace_back(now, demo_stories::storyEcho(account, "", "viewed", slide->author, slideId));
        } else {
            viewer->reaction = demo_stories::kHeart;
            viewer->liked = true;
            d.due.emplace_back(now, demo_stories::storyEcho(account, "", "reaction", slide->author, slideId));
        }
    }
    std::vector<Echo> out;
    // Envelopes not yet due stay queued, and those taken keep the order in which they were added.
    for (auto it = d.due.begin(); it != d.due.end();) {
        if (it->first > now) {
            ++it;
            continue;
        }
        out.push_back(std::move(it->second));
        it = d.due.erase(it);
    }
    return out;
}

// Saves what has changed since the seed: published slides and the marks of the accounts. The two
// queues are not saved, so events and visits still waiting do not survive a restart.
QJsonObject StoryBook::toJson() const {
    std::lock_guard lock(_data->mutex);
    const Data &d = *_data;
    QJsonArray published;
    for (const demo_stories::Slide &s : d.slides) {
        // Seeded slides are skipped, since the constructor makes them again with fresh times.
        if (s.wire.id().rfind("st_pub_", 0) != 0) continue;
        QJsonArray viewers;
        for (const demo_stories::Viewer &v : s.viewers)
            viewers.append(QJsonObject{{"id", QString::fromStdString(v.id)},
                                       {"reaction", QString::fromStdString(v.reaction)},
                                       {"liked", v.liked},
                                       {"at", qint64(v.viewedAt)}});
        // The message is binary and JSON strings are text, so it travels as Base64. This also
        // keeps its fields without naming them here.
        const std::string bytes = s.wire.SerializeAsString();
        published.append(
            QJsonObject{{"author", QString::fromStdString(s.author)},
                        {"owner", QString::fromStdString(s.owner)},
                        {"client", QString::fromStdString(s.clientId)},
                        {"slide", QString::fromLatin1(QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64())},
                        {"viewers", viewers}});
    }
    // Generic, because it serves both the sets of slide ids and the vectors of close friends.
    const auto ids = [](const auto &set) {
        QJsonArray out;
        for (const std::string &id : set) out.append(QString::fromStdString(id));
        return out;
    };
    QJsonObject seen, reactions, friends, pinned;
    for (const auto &[account, slides] : d.seen) seen.insert(QString::fromStdString(account), ids(slides));
    for (const auto &[account, map] : d.reactions) {
        QJsonObject of;
        for (const auto &[slide, emoji] : map) of.insert(QString::fromStdString(slide), QString::fromStdString(emoji));
        reactions.insert(QString::fromStdString(account), of);
    }
    for (const auto &[account, list] : d.closeFriends) friends.insert(QString::fromStdString(account), ids(list));
    for (const auto &[slide, value] : d.pinned) pinned.insert(QString::fromStdString(slide), value);
    return QJsonObject{{"published", published}, {"deleted", ids(d.deleted)}, {"seen", seen},
                       {"reactions", reactions}, {"closeFriends", friends},   {"pinned", pinned},
                       {"count", d.published}};
}

// Adds a saved state to the seeded book. Missing or wrongly typed parts read as empty, so a
// partial or older state loads as far as it goes. The keys have to match those written by toJson.
void StoryBook::fromJson(const QJsonObject &saved) {
    std::lock_guard lock(_data->mutex);
    Data &d = *_data;
    // Reads a JSON array of strings and passes over elements of another type; a value that is not
    // an array gives an empty list.
    const auto strings = [](const QJsonValue &v) {
        std::vector<std::string> out;
        for (const QJsonValue &e : v.toArray())
            if (e.isString()) out.push_back(e.toString().toStdString());
        return out;
    };
    for (const QJsonValue &entry : saved.value("published").toArray()) {
        const QJsonObject o = entry.toObject();
        const QByteArray bytes = QByteArray::fromBase64(o.value("slide").toString().toLatin1());
        demo_stories::Slide s;
        // An entry whose message does not parse or has no id is skipped, and the rest still load.
        if (!s.wire.ParseFromArray(bytes.constData(), int(bytes.size())) || s.wire.id().empty()) continue;
        // A slide already in the book wins over the saved one. The deleted ids are read only after
        // this loop, because findSlide does not see deleted slides and could not detect such a
        // duplicate.
        if (demo_stories::findSlide(d, s.wire.id())) continue;
        s.author = o.value("author").toString().toStdString();
        s.owner = o.value("owner").toString().toStdString();
        s.clientId = o.value("client").toString().toStdString();
        for (const QJsonValue &v : o.value("viewers").toArray()) {
            const QJsonObject vo = v.toObject();
            s.viewers.push_back({vo.value("id").toString().toStdString(), vo.value("reaction").toString().toStdString(),
                                 vo.value("liked").toBool(), vo.value("at").toInteger()});
        }
        d.slides.push_back(std::move(s));
    }
    // Seen and deleted ids are merged into what is there, while the close friends of an account
    // further down are replaced by the saved list.
    for (const std::string &id : strings(saved.value("deleted"))) d.deleted.insert(id);
    const QJsonObject seen = saved.value("seen").toObject();
    for (auto it = seen.begin(); it != seen.end(); ++it)
        for (const std::string &id : strings(it.value())) d.seen[it.key().toStdString()].insert(id);
    const QJsonObject reactions = saved.value("reactions").toObject();
    for (auto it = reactions.begin(); it != reactions.end(); ++it) {
        const QJsonObject of = it.value().toObject();
        for (auto r = of.begin(); r != of.end(); ++r)
            if (r.value().isString())
                d.reactions[it.key().toStdString()][r.key().toStdString()] = r.value().toString().toStdString();
    }
    const QJsonObject friends = saved.value("closeFriends").toObject();
    for (auto it = friends.begin(); it != friends.end(); ++it)
        d.closeFriends[it.key().toStdString()] = strings(it.value());
    const QJsonObject pinned = saved.value("pinned").toObject();
    for (auto it = pinned.begin(); it != pinned.end(); ++it)
        if (it.value().isBool()) d.pinned[it.key().toStdString()] = it.value().toBool();
    // The counter never goes back, so new ids do not reuse the numbers of restored slides. With 5
    // saved and 2 in the book, the next slide gets 6.
    d.published = std::max(d.published, saved.value("count").toInt());
}

// The token after the "Bearer " prefix of the authorization header, or an empty string when the
// header is absent or starts otherwise. The comparison is case-sensitive.
std::string bearerOf(const fakes::FakeCall &call) {
    const std::optional<std::string> header = call.header("authorization");
    const std::string prefix = "Bearer ";
    if (!header || header->rfind(prefix, 0) != 0) return {};
    return header->substr(prefix.size());
}

// Connects the service's methods to the book. accountOf turns a call into the account it is made
// for and returns an empty string if there is none.
void scriptStories(fakes::FakeBackend &backend, std::shared_ptr<StoryBook> book,
                   std::function<std::string(const fakes::FakeCall &)> accountOf) {
    const std::string base = "/tolvar.StoriesService/";
    using Method = std::function<StoryBook::Answer(StoryBook &, const std::string &me, const fakes::FakeCall &)>;
    // The table gives the different methods one signature, so the account check below is written
    // once for all of them. Only publishing and deleting also need the session token, to name it
    // in their events.
    const std::vector<std::pair<const char *, Method>> methods = {
        {"GetStories", [](StoryBook &b, const std::string &me, const fakes::FakeCall &) { return b.feed(me); }},
        {"ViewStory",
         [](StoryBook &b, const std::string &me, const fakes::FakeCall &c) { return b.view(me, c.request); }},
        {"GetUserStories",
         [](StoryBook &b, const std::string &me, const fakes::FakeCall &c) { return b.userStories(me, c.request); }},
        {"GetStoryArchive", [](StoryBook &b, const std::string &me, const fakes::FakeCall &) { return b.archive(me); }},
        {"GetCloseFriends",
         [](StoryBook &b, const std::string &me, const fakes::FakeCall &) { return b.closeFriends(me); }},
        {"PublishStory", [](StoryBook &b, const std::string &me,
                            const fakes::FakeCall &c) { return b.publish(me, bearerOf(c), c.request); }},
        {"SetCloseFriends", [](StoryBook &b, const std::string &me,
                               const fakes::FakeCall &c) { return b.setCloseFriends(me, c.request); }},
        {"DeleteStory", [](StoryBook &b, const std::string &me,
                           const fakes::FakeCall &c) { return b.remove(me, bearerOf(c), c.request); }},
        {"GetStoryViewers",
         [](StoryBook &b, const std::string &me, const fakes::FakeCall &c) { return b.viewers(me, c.request); }},
        {"ReportStory",
         [](StoryBook &b, const std::string &me, const fakes::FakeCall &c) { return b.report(me, c.request); }},
        {"SetStoryPinned",
         [](StoryBook &b, const std::string &me, const fakes::FakeCall &c) { return b.setPinned(me, c.request); }},
        {"ReactStory",
         [](StoryBook &b, const std::string &me, const fakes::FakeCall &c) { return b.react(me, c.request); }},
    };
    for (const auto &[name, method] : methods) {
        // The handler captures its own copies, since the table is gone once this function returns.
        // The shared pointer keeps the book alive for as long as a handler exists.
        backend.on(base + name, [book, accountOf, method](const fakes::FakeCall &call) {
            const std::string me = accountOf(call);
            // Calls without an account end here, so the book's methods can count on a non-empty
            // one.
            if (me.empty()) return unauthenticated();
            return method(*book, me, call).reply();
        });
    }
}

}  // namespace local_backend
