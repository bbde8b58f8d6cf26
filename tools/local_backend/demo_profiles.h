#pragma once
// The demo users' profiles (about text, handles, banner, one banned user) and the files that
// Мира's chat shares, so that the profile card and its media browser have something to show.

namespace tolvar {
class Message;
class UserResult;
}  // namespace tolvar

namespace local_backend {

/// Adds the profile fields of the demo user `user.id()` names; nothing for others.
void addDemoProfile(tolvar::UserResult &user);
/// Attaches a shared file of `kind` ("pdf", "doc", "video") to `message`.
void attachDemoFile(tolvar::Message &message, const char *kind);

}  // namespace local_backend
