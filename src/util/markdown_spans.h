#pragma once
// The inline markup of message texts: bold, italic, underline, strike-through, spoiler and code
// runs and [text](address) links, turned into flat styled runs. Pure QtCore; used by the rich
// message text, reply quotes, the composer bars and every one-line preview.

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

enum class MdStyle : std::uint8_t { bold, italic, underline, strike, spoiler, code };

/// A set of MdStyle values (a bit per style).
struct MdStyles {
    std::uint8_t bits = 0;

    bool has(MdStyle s) const { return bits & _bit(s); }
    MdStyles with(MdStyle s) const { return MdStyles{static_cast<std::uint8_t>(bits | _bit(s))}; }
    bool isEmpty() const { return bits == 0; }
    bool operator==(const MdStyles &) const = default;

private:
    static std::uint8_t _bit(MdStyle s) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(s)); }
};

/// One run of a parsed text. `text` has the markers and escape characters removed and is never
/// empty in a parse result; `link` is the run's address, already made safe by safeLinkUrl.
struct MdSeg {
    QString text;
    MdStyles styles;
    std::optional<QString> link;

    bool operator==(const MdSeg &) const = default;
};
// Moved in memory as bytes when a list of runs grows: a long text has one run per few characters.
Q_DECLARE_TYPEINFO(MdSeg, Q_RELOCATABLE_TYPE);

/// The runs of `text` in order; adjacent runs of equal styles and link are merged. Linear in the
/// length of the text for any input (the empty text gives an empty list).
QList<MdSeg> parseMarkdown(const QString &text);

/// The one-line preview of `text` with every spoiler run replaced by "••••". A text without
/// "||" comes back unchanged, markers included; otherwise markers, escapes and link addresses
/// are dropped.
QString previewWithoutSpoilers(const QString &text);

/// The address to use for a markup link: the trimmed address when its scheme is http, https,
/// tg or mailto; "https://" in front of a scheme-less address holding a dot and no space;
/// nothing for anything else (empty, spaces, other schemes).
std::optional<QString> safeLinkUrl(const QString &address);
