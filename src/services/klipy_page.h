#pragma once
// A page of the GIF search proxy's reply, read from its JSON without any network code (the GIF
// client and the fuzz entry of its replies share it).

#include "models/message_media.h"

#include <QJsonObject>
#include <QList>

/// One page of the proxy's reply.
struct KlipyPage {
    QList<GifData> items;  // in reply order, each with a non-empty address
    bool hasNext = false;

    /// Reads {"data": {"data": [items], "has_next": true}}: items that are no object or give no
    /// address are left out; anything but the JSON value true ends paging.
    static KlipyPage fromJson(const QJsonObject &reply);
};
