/*
 * Compares activities, gives the application name to show, and copies, writes and reads the
 * applications offered for sharing. DetectedApp's toJson and fromJson use the same four keys, so a
 * key must change in both.
 */
#include "models/activity.h"

#include "models/json_read.h"
#include "models/json_write.h"
#include "l10n/l10n.h"

using namespace Qt::Literals::StringLiterals;

// Two activities that differ only in art, endsAt or actionUri count as the same here, while
// operator== tells them apart.
bool Activity::sameAs(const Activity &other) const {
    return kind == other.kind && app == other.app && title == other.title && artist == other.artist &&
           album == other.album && startedAt == other.startedAt;
}

DetectedApp DetectedApp::copyWith(const Patch &p) const {
    DetectedApp a = *this;
    if (p.enabled) a.enabled = *p.enabled;
    return a;
}

QJsonObject DetectedApp::toJson() const {
    json::Writer writer;
    writer.put("id"_L1, id);
    writer.put("name"_L1, name);
    writer.put("art"_L1, art);
    writer.put("enabled"_L1, enabled);
    return writer.finish();
}

DetectedApp DetectedApp::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    DetectedApp a;
    a.art = r.text("art"_L1);
    a.enabled = r.boolean("enabled"_L1, true);
    a.id = r.text("id"_L1);
    a.name = r.text("name"_L1);
    return a;
}

QString Activity::appName() const {
    // Translated only on the way out: `app` keeps the untranslated word, so sameAs sees no change
    // when the language does.
    if (app == QStringLiteral("Медиа")) return l10n::tr("Медиа");
    return app;
}
