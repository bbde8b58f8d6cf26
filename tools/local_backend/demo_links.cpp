// Link previews and the people behind a message. UnfurlLink knows a demo article, whose picture
// lies on the demo's own media storage, and the links of the public groups and of the invites
// (kind "tolvar" with the group's tag or the invite's slug); every other address has no preview. GetMessagePeople
// answers in the demo group, whose readers are visible: a hundred readers of every message and forty-five people per
// reaction, paged after the last user id.

#include "demo_backend.h"

#include "chat.pb.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace local_backend {

using fakes::FakeCall;
using fakes::FakeReply;

namespace {

// The demo article of Олег's chat.
constexpr const char *kArticle = "https://sunset-notes.example/guide";
// The group whose readers are visible, and how many read or reacted.
constexpr const char *kPeopleChat = "g_team";
constexpr int kReaders = 100, kReactors = 45;
// The hosts of the app's own chat links.
constexpr const char *kOwnHosts[] = {"https://hadrel.chat/", "https://hadrel.me/", "hadrel.chat/"};

}  // namespace

void DemoBackend::_scriptLinks(fakes::FakeBackend &backend, std::function<std::string(const FakeCall &)> accountOf,
                               std::function<std::optional<PublicChat>(const std::string &tag)> publicChat) {
    backend.on(std::string("/tolvar.ChatService/UnfurlLink"), [accountOf, publicChat](const FakeCall &call) {
        if (accountOf(call).empty()) return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
        const std::string url = call.requestAs<tolvar::UnfurlRequest>().url();
        tolvar::LinkPreview preview;
        preview.set_url(url);
        if (url == kArticle) {
            preview.set_site_name("Sunset Notes");
            preview.set_title("Как снимать закаты: короткий гид");
            preview.set_description("Экспозиция, баланс белого и где встать за полчаса до захода солнца.");
            preview.set_image_url("/media/demo_photo_sunset.png");
            return FakeReply::of(preview);
        }
        for (const char *host : kOwnHosts) {
            const std::string prefix(host);
            if (url.rfind(prefix, 0) != 0) continue;
            const std::string slug = url.substr(prefix.size());
            const std::optional<PublicChat> chat = publicChat(slug);
            if (!chat) break;
            preview.set_kind("tolvar");
            preview.set_slug(slug);
            preview.set_title(chat->name);
            const char *kind = chat->invite ? (chat->channel ? "Канал · " : "Группа · ")
                                            : (chat->channel ? "Публичный канал · " : "Публичная группа · ");
            preview.set_description(kind + std::to_string(chat->members) + " участников");
            return FakeReply::of(preview);
        }
        return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no preview");
    });
    backend.on(std::string("/tolvar.ChatService/GetMessagePeople"), [accountOf](const FakeCall &call) {
        if (accountOf(call).empty()) return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
        const auto request = call.requestAs<tolvar::MessagePeopleRequest>();
        if (request.chat_id() != kPeopleChat) return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "hidden");
        const int total = request.emoji().empty() ? kReaders : kReactors;
        const int limit = std::clamp(request.limit() > 0 ? request.limit() : 40, 1, 100);
        int first = 0;
        if (!request.after_user_id().empty()) {
            const std::string prefix = "u_reader_";
            if (request.after_user_id().rfind(prefix, 0) != 0)
                return FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "bad cursor");
            first = std::atoi(request.after_user_id().c_str() + prefix.size()) + 1;
        }
        tolvar::MessagePeoplePage page;
        const int end = std::min(total, first + limit);
        for (int i = first; i < end; ++i) {
            tolvar::UserResult *user = page.add_users();
            user->set_id("u_reader_" + std::to_string(i));
            user->set_name("Участник " + std::to_string(i + 1));
            user->set_initials("У");
            // Every seventh has no username: the sheet shows the id instead.
            if (i % 7 != 3) user->set_username("reader" + std::to_string(i + 1));
        }
        if (end < total) page.set_next_user_id("u_reader_" + std::to_string(end - 1));
        return FakeReply::of(page);
    });
}

}  // namespace local_backend
