#pragma once
// Which drawing an emoji status text asks for, as a pure rule (the badge and its fuzz entry
// share it): nothing, an image address, one of the viewer's custom emoji, or a glyph.

#include <QString>

namespace emojistatus {

enum class Form { none, image, custom, glyph };

struct Choice {
    Form form = Form::none;
    QString value;  // the trimmed status; for `custom` the emoji id after "custom:"

    bool operator==(const Choice &) const = default;
};

/// Spaces only count as no status; "/…" and "http…" are images, "custom:<id>" a custom emoji,
/// anything else is drawn as text.
Choice choose(const QString &status);

/// The status text that names the custom emoji `id`.
QString customStatus(const QString &id);

}  // namespace emojistatus
