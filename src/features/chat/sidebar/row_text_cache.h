#pragma once
// The measured labels of the sidebar's rows: widths and elided forms by text, font and width.
// A burst of live events lays the visible rows out again although their names, times and
// counters mostly stay; shaping those again would be most of the turn's work.

#include <QFont>
#include <QHash>
#include <QString>

class RowTextCache {
public:
    /// Keeps the entries only while the rows are laid out at `width` on a surface of
    /// `pixelRatio`; either changing drops them all.
    void useFor(double width, qreal pixelRatio);
    /// Drops every entry (the font database or the theme's text scale changed).
    void clear();

    /// The advance of `text` in `font`.
    double width(const QFont &font, const QString &text);
    /// `text` cut at the right with an ellipsis to fit `width` in `font` (the text as given
    /// when it fits).
    QString elided(const QFont &font, const QString &text, double width);

    /// Texts shaped so far (every miss), for tests.
    qint64 shapes() const { return _shapes; }

private:
    struct Key {
        QFont font;
        QString text;
        double width = -1;  // -1 for a plain advance
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) noexcept {
        return qHashMulti(seed, key.font, key.text, key.width);
    }
    struct Entry {
        double advance = 0;
        QString elided;
    };
    const Entry *_find(const Key &key);
    const Entry &_keep(Key key, Entry entry);

    // Two generations: a full one becomes the old one, and entries still used move back, so the
    // labels of the rows in view stay whatever the list scrolled past before.
    QHash<Key, Entry> _current;
    QHash<Key, Entry> _previous;
    double _width = -1;
    qreal _pixelRatio = 0;
    qint64 _shapes = 0;
};
