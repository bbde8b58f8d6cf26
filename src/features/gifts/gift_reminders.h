#pragma once
// GiftReminders: the collections the user asked to be reminded of, kept in the preferences
// store. The auction page and the collection page read and write the same list.

#include <QCoro/QCoroTask>
#include <QStringList>

namespace platform {
class PreferencesStore;
}

/// Collection ids without repeats, in the order they were added.
using GiftReminderSet = QStringList;

class GiftReminders {
public:
    /// The stored ids; an absent key, a value of another kind or any failure gives an empty set.
    /// Never throws.
    static QCoro::Task<GiftReminderSet> load(platform::PreferencesStore &prefs);
    /// Stores `set` as it is ordered; a refused write is logged and otherwise ignored.
    static QCoro::Task<> save(platform::PreferencesStore &prefs, GiftReminderSet set);
    /// `set` with `id` removed when it holds it, else with `id` added at the end.
    static GiftReminderSet toggled(GiftReminderSet set, const QString &id);
};
