/*
 * Reads and writes the reminder list through the preferences store, keeping storage failures from
 * the callers, and works out a toggled list without storing it.
 */
#include "features/gifts/gift_reminders.h"

#include "features/gifts/gift_prefs.h"
#include "platform/preferences/preferences_store.h"
#include "util/log.h"

QCoro::Task<GiftReminderSet> GiftReminders::load(platform::PreferencesStore &prefs) {
    GiftReminderSet out;
    try {
        const std::optional<QStringList> stored = prefs.getStringList(QString::fromLatin1(gift_keys::kGiftReminders));
        if (stored)
            for (const QString &id : *stored)
                if (!out.contains(id)) out.append(id);
    } catch (...) {
        qCWarning(lcStore) << "[GiftReminders] read failed";
        // Drops ids already copied, so a failure gives no partial list.
        out.clear();
    }
    co_return out;
}

QCoro::Task<> GiftReminders::save(platform::PreferencesStore &prefs, GiftReminderSet set) {
    if (!prefs.setStringList(QString::fromLatin1(gift_keys::kGiftReminders), set))
        qCWarning(lcStore) << "[GiftReminders] write refused";
    co_return;
}

GiftReminderSet GiftReminders::toggled(GiftReminderSet set, const QString &id) {
    // removeAll() returns how many it removed, and zero means the id was absent: toggling b in {a,
    // b} gives {a}, and toggling it again gives {a, b}.
    if (!set.removeAll(id)) set.append(id);
    return set;
}
