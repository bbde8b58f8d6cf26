#include "features/chat/topics/topic_links.h"

#include <QRegularExpression>

QStringList topicLinksIn(const QString &text) {
    QStringList out;
    if (!text.contains(QLatin1Char('.'))) return out;
    static const QRegularExpression link(QStringLiteral("(?:https?://|www\\.)[^\\s<>\"]+"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Punctuation that ends a sentence or closes a bracket is not part of the address.
    static const QString trailing = QStringLiteral(".,;:!?)]\u00BB\"");
    for (auto it = link.globalMatch(text); it.hasNext();) {
        QString found = it.next().captured(0);
        const qsizetype prefix = found.indexOf(QLatin1Char('.')) == 3 ? 4 : found.indexOf(QLatin1Char('/')) + 2;
        while (!found.isEmpty() && trailing.contains(found.back())) found.chop(1);
        // "www." or "https://" followed by punctuation only is no address.
        if (found.size() > prefix) out << found;
    }
    return out;
}
