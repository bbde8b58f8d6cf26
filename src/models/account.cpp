/*
 * Makes changed copies of the account and turns it into JSON. Both methods are const, so the
 * account they are called on stays as it was.
 */
#include "models/account.h"

#include "models/json_write.h"

using namespace Qt::Literals::StringLiterals;

AuthUser AuthUser::copyWith(const Patch &p) const {
    AuthUser u = *this;
    // Each test asks whether the optional is set, not what it holds: a set false switches
    // totpEnabled off, and a set empty text clears avatarUrl.
    if (p.avatarUrl) u.avatarUrl = *p.avatarUrl;
    if (p.totpEnabled) u.totpEnabled = *p.totpEnabled;
    return u;
}

QJsonObject AuthUser::toJson() const {
    json::Writer writer;
    writer.put("id"_L1, id);
    writer.put("name"_L1, name);
    writer.put("email"_L1, email);
    writer.put("avatar"_L1, avatar);
    writer.put("initials"_L1, initials);
    writer.put("totpEnabled"_L1, totpEnabled);
    writer.put("isAdmin"_L1, isAdmin);
    writer.putNonZero("staffMask"_L1, staffMask);
    writer.put("bio"_L1, bio);
    writer.put("username"_L1, username);
    writer.put("avatarUrl"_L1, avatarUrl);
    writer.put("bannerUrl"_L1, bannerUrl);
    writer.put("collectible"_L1, collectible);
    writer.put("banner"_L1, banner);
    writer.put("profileAccent"_L1, profileAccent);
    writer.putTrue("verified"_L1, verified);
    writer.putNonEmpty("usernames"_L1, usernames);
    writer.putNonZero("writeUntil"_L1, writeUntil);
    writer.putNonZero("banUntil"_L1, banUntil);
    return writer.finish();
}
