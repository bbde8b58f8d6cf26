#pragma once
// What the user is doing in other applications (listening, watching, playing), as the activity
// engine detects and publishes it, and the applications offered for activity sharing.

#include "models/json_type_error.h"

#include <QJsonObject>
#include <QString>

#include <optional>

struct Activity {
    QString kind{};  // "listening", "watching", "playing" and others
    QString app{};   // application name
    QString title{};
    QString artist{};
    QString album{};
    QString art{};         // cover address
    qint64 startedAt = 0;  // Unix ms
    qint64 endsAt = 0;     // Unix ms; 0 = open-ended
    QString actionUri{};   // opens the item, for example a music service search

    bool isMedia() const { return isListening() || isWatching(); }
    bool isWatching() const { return kind == QLatin1StringView("watching"); }
    bool isListening() const { return kind == QLatin1StringView("listening"); }
    bool isPlaying() const { return kind == QLatin1StringView("playing"); }
    /// The application name to show: `app`, with the generic "Медиа" translated.
    QString appName() const;

    /// True when nothing the others see has changed: kind, app, title, artist, album and start.
    bool sameAs(const Activity &other) const;

    bool operator==(const Activity &) const = default;
};

/// An application offered for activity sharing, kept as a list in the preferences.
struct DetectedApp {
    QString id{};
    QString name{};
    QString art{};
    bool enabled = true;  // the user lets this application's activity be shared

    struct Patch {
        std::optional<bool> enabled{};
    };
    DetectedApp copyWith(const Patch &p) const;

    /// All four members, always.
    QJsonObject toJson() const;
    /// Throws JsonTypeError for a member of the wrong kind; "enabled" defaults to true.
    static DetectedApp fromJson(const QJsonObject &o);

    bool operator==(const DetectedApp &) const = default;
};
