#include "models/account.h"

#include "models/json_write.h"

using namespace Qt::Literals::StringLiterals;

AuthUser AuthUser::copyWith(const Patch &p) const {
    AuthUser u = *this;
    if (p.avatarUrl) u.avatarUrl = *p.avatarUrl;
    if (p.totpEnabled) u.totpEnabled = *p.totpEnabled;
    return u;
}

QJsonObject AuthUser::toJson() const {
    QJsonObject o;
    json::put(o, "id"_L1, id);
    json::put(o, "name"_L1, name);
    json::put(o, "email"_L1, email);
    json::put(o, "avatar"_L1, avatar);
    json::put(o, "initials"_L1, initials);
    json::put(o, "totpEnabled"_L1, totpEnabled);
    json::put(o, "isAdmin"_L1, isAdmin);
    json::putNonZero(o, "staffMask"_L1, staffMask);
    json::put(o, "bio"_L1, bio);
    json::put(o, "username"_L1, username);
    json::put(o, "avatarUrl"_L1, avatarUrl);
    json::put(o, "bannerUrl"_L1, bannerUrl);
    json::put(o, "collectible"_L1, collectible);
    json::put(o, "banner"_L1, banner);
    json::put(o, "profileAccent"_L1, profileAccent);
    json::putTrue(o, "verified"_L1, verified);
    json::putNonEmpty(o, "usernames"_L1, usernames);
    json::putNonZero(o, "writeUntil"_L1, writeUntil);
    json::putNonZero(o, "banUntil"_L1, banUntil);
    return o;
}
