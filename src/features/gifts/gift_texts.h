#pragma once
// Small texts the gift screens share: dates without the year, gift counts with their Russian
// plural, and the taglines and descriptions of collections.

#include <QString>
#include <QTimeZone>

/// "5 марта, 09:07": the day, the month in the genitive (translated), hour and minute in `zone`.
QString giftDate(qint64 seconds, const QTimeZone &zone = QTimeZone::systemTimeZone());
/// "1 подарок", "2 подарка", "5 подарков" (the word translated).
QString giftsCountLabel(qint64 count);
/// The first collection ("ravens", compared exactly) has texts of its own; others share one.
QString collectionTagline(const QString &collectionId);
QString collectionAbout(const QString &collectionId);
