/*
 * Turns a timestamp, a count or a collection id into display text, keeping no state between calls.
 * Words go through l10n::tr, while digits, spaces and punctuation are joined here, so their order
 * is the same in every language.
 */
#include "features/gifts/gift_texts.h"

#include "l10n/l10n.h"

#include <QDateTime>

namespace gift_texts {

// Whatever is not 1 to 11 falls to the last case, so the month 0 of an invalid QDate also gives
// December.
QString genitiveMonth(int month) {
    switch (month) {
    case 1: return l10n::tr("января");
    case 2: return l10n::tr("февраля");
    case 3: return l10n::tr("марта");
    case 4: return l10n::tr("апреля");
    case 5: return l10n::tr("мая");
    case 6: return l10n::tr("июня");
    case 7: return l10n::tr("июля");
    case 8: return l10n::tr("августа");
    case 9: return l10n::tr("сентября");
    case 10: return l10n::tr("октября");
    case 11: return l10n::tr("ноября");
    default: return l10n::tr("декабря");
    }
}

}  // namespace gift_texts

QString giftDate(qint64 seconds, const QTimeZone &zone) {
    // The zone is applied before the day is read: 22:30 UTC on 4 March is 01:30 on 5 March three
    // hours to the east.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, zone);
    const QDate date = at.date();
    const QTime time = at.time();
    return QString::number(date.day()) + QLatin1Char(' ') + gift_texts::genitiveMonth(date.month()) +
           QStringLiteral(", ") +
           QStringLiteral("%1:%2")
               .arg(time.hour(), 2, 10, QLatin1Char('0'))
               .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString giftsCountLabel(qint64 count) {
    // The sign is dropped only for choosing the word, as -1 % 10 is -1 in C++; the label itself
    // keeps it.
    const qint64 n = count < 0 ? -count : count;
    // 21 takes the first form; 11 fails that test on mod100 and takes the second, as 12 does; 22
    // takes the third.
    const qint64 mod10 = n % 10, mod100 = n % 100;
    QString word;
    if (mod10 == 1 && mod100 != 11) word = l10n::tr("подарок");
    else if (mod10 < 2 || mod10 > 4 || (mod100 >= 12 && mod100 <= 14)) word = l10n::tr("подарков");
    else word = l10n::tr("подарка");
    return QString::number(count) + QLatin1Char(' ') + word;
}

QString collectionTagline(const QString &collectionId) {
    return collectionId == QLatin1String("ravens") ? l10n::tr("Первая коллекция Hadrel")
                                                   : l10n::tr("20 моделей · тираж 100");
}

QString collectionAbout(const QString &collectionId) {
    return collectionId == QLatin1String("ravens")
               ? l10n::tr(
                     "20 воронов — от классического до золотого с нимбом. Модель, фон и узор выпадают при "
                     "покупке, каждый экземпляр уникален.")
               : l10n::tr(
                     "20 моделей в тираже из 100. Модель, фон и узор выпадают при покупке, каждый экземпляр "
                     "уникален.");
}
