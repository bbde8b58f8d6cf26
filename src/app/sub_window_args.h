#pragma once
// The start arguments of a desktop sub-window: a JSON object whose "w" names the window's kind
// ("mini", "fullchat" or "pip"); the other keys belong to that kind's runner.

#include <QJsonObject>
#include <QString>

#include <optional>

/// The decoded object when `text` is a JSON object whose "w" is a string; nothing for an empty
/// text, text that is not JSON, any other JSON value, or a missing or non-string "w". The value
/// of "w" is not checked against the known kinds here.
std::optional<QJsonObject> parseSubWindowArgs(const QString &text);
