// The demo users' profiles and blocking: GetUser's extra fields per demo user, SetBlocked and
// ListBlocked over a set per account, and the files of Мира's chat.

#include "demo_profiles.h"

#include "demo_backend.h"
#include "demo_clip_files.h"
#include "demo_files.h"

#include "auth.pb.h"
#include "chat.pb.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace local_backend {

using fakes::FakeCall;
using fakes::FakeReply;

// Fills fields in place by id. Where profile_music is set, its one string holds the file's path, a
// newline and then the title.
void addDemoProfile(tolvar::UserResult &user) {
    const std::string &id = user.id();
    if (id == "u_mira") {
        user.set_bio("Фотограф. Снимаю города и море на плёнку.");
        user.set_banner("linear-gradient(135deg,#3A1C71,#D76D77,#FFAF7B)");
        user.add_usernames("mira_photo");
        // Tagged MP3s with covers of the demo clips, served by the web half.
        user.set_profile_music("/media/demo_clip_north.mp3\nСеверный ветер");
    } else if (id == "u_oleg") {
        user.set_bio("Инженер. Пишу редко, отвечаю быстро.");
        user.set_banner("linear-gradient(135deg,#134E5E,#71B280)");
        user.set_last_seen("был(а) в сети вчера");
        user.set_profile_music("/media/demo_clip_evening.mp3\nТёплый вечер");
    } else if (id == "u_lev") {
        // The one banned demo user: his profile reads "Аккаунт заблокирован".
        user.set_bio("Музыка и звук.");
        user.set_banned(true);
    }
}

// "pdf" and "doc" are matched by name, and every other kind falls through to the video. `kind`
// must not be null, since a std::string is built from it.
void attachDemoFile(tolvar::Message &message, const char *kind) {
    tolvar::MediaItem *item = message.add_media();
    // The copy makes the comparisons below compare text; == on the raw pointers would compare
    // addresses.
    const std::string k = kind;
    if (k == "pdf" || k == "doc") {
        const DemoFile &file = k == "pdf" ? kDemoTrip : kDemoShopping;
        item->set_url(file.path);
        item->set_name(file.name);
        item->set_mime(file.mime);
        item->set_kind("file");
        // The size comes from the file itself through demoFileSize, whereas the video's length and
        // dimensions below are fixed values.
        item->set_size(demoFileSize(file));
    } else {
        item->set_url(kDemoSeaWalkPath);
        item->set_name("Прогулка.avi");
        item->set_mime("video/x-msvideo");
        item->set_kind("video");
        item->set_poster("/media/demo_photo_harbour.png");
        item->set_dur("0:24");
        item->set_w(1280);
        item->set_h(720);
    }
}

void DemoBackend::_scriptBlocking(fakes::FakeBackend &backend, std::function<std::string(const FakeCall &)> accountOf) {
    struct Book {
        std::mutex mutex;
        std::map<std::string, std::set<std::string>> blocked;  // account -> blocked user ids
    };
    // Both handlers share this one book and keep it alive. Each call of _scriptBlocking starts
    // with a new, empty one.
    const auto book = std::make_shared<Book>();
    const std::string auth = "/tolvar.AuthService/";
    // Ids come out in the set's sorted order, not in the order they were blocked. It reads the set
    // by reference, so it must be called with the book's mutex held.
    const auto reply = [](const std::set<std::string> &ids) {
        tolvar::BlockedResponse out;
        for (const std::string &id : ids) out.add_user_ids(id);
        return FakeReply::of(out);
    };
    backend.on(auth + "ListBlocked", [accountOf, book, reply](const FakeCall &call) {
        const std::string owner = accountOf(call);
        if (owner.empty()) return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
        std::lock_guard lock(book->mutex);
        // An account that has blocked nobody gets an empty set inserted here and so an empty list,
        // not an error.
        return reply(book->blocked[owner]);
    });
    backend.on(auth + "SetBlocked", [accountOf, book, reply](const FakeCall &call) {
        const std::string owner = accountOf(call);
        if (owner.empty()) return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
        const auto request = call.requestAs<tolvar::SetBlockedRequest>();
        // An account can't block itself, and an empty id is refused before the book is touched.
        if (request.user_id().empty() || request.user_id() == owner)
            return FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "no such user");
        std::lock_guard lock(book->mutex);
        std::set<std::string> &ids = book->blocked[owner];
        // Repeating a request is harmless: inserting an id already there or erasing an absent one
        // leaves the set as it was.
        if (request.blocked()) ids.insert(request.user_id());
        else ids.erase(request.user_id());
        // Answers the whole list after the change, in the same form as ListBlocked, so the caller
        // needs no second request.
        return reply(ids);
    });
}

}  // namespace local_backend
