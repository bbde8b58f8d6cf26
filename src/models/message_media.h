#pragma once
// What a message carries besides its text: files and media, a GIF, an attachment card, a voice
// note and a round video note, with the JSON objects that history snapshots embed in a message.
// Polls live in poll.h, custom stickers in sticker.h.

#include "models/json_type_error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

/// One file, photo, video or audio of a message.
struct MediaFile {
    QString name{};
    qint64 size = 0;  // bytes; 0 when not known
    bool isImage = false;
    std::optional<QString> mime{};
    std::optional<QByteArray> bytes{};      // content held in memory; never stored
    std::optional<QString> path{};          // local file
    std::optional<QString> url{};           // server media path or address
    QString kind = QStringLiteral("file");  // "photo", "video", "audio" or "file"
    qint64 w = 0;                           // pixels; 0 when not measured
    qint64 h = 0;
    std::optional<QString> poster{};
    std::optional<QByteArray> posterBytes{};  // never stored
    QString dur{};                            // display duration as delivered

    /// Fields a copy may replace; a field left out keeps its value, so nothing can be cleared.
    struct Patch {
        std::optional<qint64> size{};
        std::optional<QString> mime{};
        std::optional<QString> url{};
        std::optional<QString> kind{};
        std::optional<qint64> w{};
        std::optional<qint64> h{};
        std::optional<QString> poster{};
        std::optional<QByteArray> posterBytes{};
        std::optional<QString> dur{};
    };
    MediaFile copyWith(const Patch &p) const;

    /// The extension after the last ".", upper-cased; empty without one or when the name ends with ".".
    QString ext() const;
    /// The size for display ("512 Б", "2 КБ", "5.5 МБ"); empty when the size is not known.
    QString sizeLabel() const;

    QJsonObject toJson() const;
    static MediaFile fromJson(const QJsonObject &o);

    bool operator==(const MediaFile &) const = default;
};

/// A GIF from the GIF search, or a built-in tile (no `url`, an emoji drawn on a gradient).
struct GifData {
    QString id{};
    QString url{};
    QString previewUrl{};
    qint64 width = 0;  // pixels; 0 = not known
    qint64 height = 0;
    QString title{};
    QString e{};      // built-in tile: the emoji drawn large
    QString label{};  // built-in tile: searchable label
    QString bg{};     // built-in tile: "linear-gradient" colour string

    /// Reads one result item of the GIF search service; never throws: what is not found is
    /// empty or 0.
    static GifData fromKlipy(const QJsonObject &item);

    QJsonObject toJson() const;
    static GifData fromJson(const QJsonObject &o);

    bool operator==(const GifData &) const = default;
};

/// A generic attachment card.
struct AttachData {
    QString kind{};
    QString icon{};  // SVG path data
    QString title{};
    QString sub{};
    QString tint{};  // "linear-gradient" colour string

    QJsonObject toJson() const;
    /// Throws JsonTypeError when any of the five members is missing.
    static AttachData fromJson(const QJsonObject &o);

    bool operator==(const AttachData &) const = default;
};

/// A voice note.
struct VoiceData {
    QString dur = QStringLiteral("0:00");
    std::optional<QString> path{};
    std::optional<QString> url{};
    std::optional<QList<double>> wave{};  // level samples for the waveform

    QJsonObject toJson() const;
    static VoiceData fromJson(const QJsonObject &o);

    bool operator==(const VoiceData &) const = default;
};

/// A round video note.
struct CircleVideo {
    QString dur = QStringLiteral("0:00");
    std::optional<QString> path{};
    std::optional<QString> url{};
    QString shape = QStringLiteral("circle");  // id of the frame shape

    QJsonObject toJson() const;
    static CircleVideo fromJson(const QJsonObject &o);

    bool operator==(const CircleVideo &) const = default;
};
