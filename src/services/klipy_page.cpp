/*
 * Reads a page from the GIF proxy's JSON leniently: parts of the wrong type are passed over rather
 * than reported.
 */
#include "services/klipy_page.h"

#include <QJsonArray>
#include <QJsonValue>

KlipyPage KlipyPage::fromJson(const QJsonObject &reply) {
    KlipyPage page;
    const QJsonValue data = reply.value(QLatin1String("data"));
    // Without the inner object the default page goes back, so the caller sees an empty last page,
    // not an error.
    if (!data.isObject()) return page;
    const QJsonObject body = data.toObject();
    const QJsonValue items = body.value(QLatin1String("data"));
    if (items.isArray()) {
        for (const QJsonValue &item : items.toArray()) {
            if (!item.isObject()) continue;
            GifData gif = GifData::fromKlipy(item.toObject());
            if (!gif.url.isEmpty()) page.items.append(std::move(gif));
        }
    }
    // Only the JSON value true: a text "true" ends paging.
    const QJsonValue hasNext = body.value(QLatin1String("has_next"));
    page.hasNext = hasNext.isBool() && hasNext.toBool();
    return page;
}
