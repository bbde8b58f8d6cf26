/*
 * Guards the parse with early exits for empty, malformed or wrongly shaped text, so a caller that
 * receives an object can read "w" as a string without testing its type again.
 */
#include "app/sub_window_args.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

std::optional<QJsonObject> parseSubWindowArgs(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    QJsonObject object = document.object();
    if (!object.value(QLatin1String("w")).isString()) return std::nullopt;
    return object;
}
