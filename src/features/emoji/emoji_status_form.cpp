/*
 * Turns a status text into a drawing choice by its prefix and back: customStatus("42") gives
 * "custom:42", which choose splits into Form::custom and "42".
 */
#include "features/emoji/emoji_status_form.h"

using namespace Qt::StringLiterals;

namespace emojistatus {

Choice choose(const QString &status) {
    const QString value = status.trimmed();
    if (value.isEmpty()) return {};
    if (value.startsWith(u'/') || value.startsWith("http"_L1)) return {Form::image, value};
    if (value.startsWith("custom:"_L1)) return {Form::custom, value.mid(7)};
    return {Form::glyph, value};
}

QString customStatus(const QString &id) { return "custom:"_L1 + id; }

}  // namespace emojistatus
