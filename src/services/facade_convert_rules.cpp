#include "services/facade_convert_rules.h"

#include "services/grpc_channel.h"
#include "services/presigned_upload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace facade_rules {

using namespace Qt::StringLiterals;

QString absoluteUploadUrl(const QString &path) { return ::absoluteUploadUrl(path); }

QList<StoryTextElement> storyTextFromDrawing(const QString &drawing) {
    if (drawing.trimmed().isEmpty()) return {};
    try {
        QJsonParseError error{};
        const QJsonDocument outer = QJsonDocument::fromJson(drawing.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !outer.isArray()) return {};
        for (const QJsonValue &entry : outer.array()) {
            if (!entry.isObject() || !entry.toObject().value("te"_L1).isString()) continue;
            const QJsonDocument inner =
                QJsonDocument::fromJson(entry.toObject().value("te"_L1).toString().toUtf8(), &error);
            if (error.error != QJsonParseError::NoError || !inner.isArray()) return {};
            QList<StoryTextElement> texts;
            for (const QJsonValue &element : inner.array())
                if (element.isObject()) texts.append(StoryTextElement::fromJson(element.toObject()));
            return texts;
        }
    } catch (const JsonTypeError &) {
        // One unreadable element voids the whole payload rather than showing part of it.
    }
    return {};
}

}  // namespace facade_rules
