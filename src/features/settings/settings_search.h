#pragma once
// The local settings search of the desktop rail: the label table and the pure matching over it
// and the section table. Results keep table order; there is no limit and no de-duplication.

#include <QList>
#include <QPair>
#include <QString>

namespace settings {

/// One result: the id to open, the label as stored (Russian source) and an already translated
/// subtitle ("" for a section title).
struct SearchResult {
    QString id;
    QString label;
    QString subtitle;
    bool operator==(const SearchResult &) const = default;
};

/// The 37 (section or sub-page id, Russian label) pairs, in order.
const QList<QPair<QString, QString>> &searchLabels();

/// Whether the rail is in search mode: the trimmed query is non-empty.
bool searchActive(const QString &query);

/// The matches of `query` (lower-cased, not trimmed) against each text's source and its current
/// translation: section titles first, then the labels with their parent section's title.
QList<SearchResult> searchResults(const QString &query);

}  // namespace settings
