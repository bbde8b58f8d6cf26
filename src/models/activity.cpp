#include "models/activity.h"

#include "models/json_read.h"
#include "models/json_write.h"

using namespace Qt::Literals::StringLiterals;

bool Activity::sameAs(const Activity &other) const {
    return kind == other.kind && app == other.app && title == other.title && artist == other.artist
           && album == other.album && startedAt == other.startedAt;
}

DetectedApp DetectedApp::copyWith(const Patch &p) const {
    DetectedApp a = *this;
    if (p.enabled) a.enabled = *p.enabled;
    return a;
}

QJsonObject DetectedApp::toJson() const {
    QJsonObject o;
    json::put(o, "id"_L1, id);
    json::put(o, "name"_L1, name);
    json::put(o, "art"_L1, art);
    json::put(o, "enabled"_L1, enabled);
    return o;
}

DetectedApp DetectedApp::fromJson(const QJsonObject &o) {
    DetectedApp a;
    a.id = json::text(o, "id"_L1);
    a.name = json::text(o, "name"_L1);
    a.art = json::text(o, "art"_L1);
    a.enabled = json::boolean(o, "enabled"_L1, true);
    return a;
}
