#pragma once
// The error every model reader throws for a value of the wrong kind or a missing required key.
// Stores and converters catch it where they decide what to do with an unreadable record.

#include <QString>

#include <stdexcept>
#include <string>

/// A JSON value that a record cannot read: a member of the wrong kind, or a required member
/// that is missing. `key()` names the member; the message never includes the value itself
/// (it may be message text).
class JsonTypeError : public std::runtime_error {
public:
    JsonTypeError(QStringView key, const char *expected)
        : std::runtime_error("JSON member \"" + key.toString().toStdString() + "\": expected " + expected),
          _key(key.toString()) {}
    JsonTypeError(QLatin1StringView key, const char *expected)
        : JsonTypeError(QString(key), expected) {}

    const QString &key() const noexcept { return _key; }

private:
    QString _key;
};
