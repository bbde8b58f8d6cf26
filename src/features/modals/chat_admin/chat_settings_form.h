#pragma once
// The choices of the chat settings page, apart from its view: the slow-mode and auto-delete
// tables, filling from the chat's administration state, and what a save sends.

#include "models/chat.h"
#include "models/chat_admin.h"
#include "state/app_state.h"

#include <QStringList>

#include <array>
#include <optional>

namespace chatadmin {

inline constexpr std::array<int, 5> kSlowModeSeconds{0, 10, 30, 60, 300};
inline constexpr std::array<int, 4> kAutoDeleteDays{0, 1, 7, 31};
/// The labels of the two tables, untranslated.
QStringList slowModeLabels();
QStringList autoDeleteLabels();
/// The position of `value` in `table`; 0 when it is not there.
template <std::size_t N>
int tableIndexOf(const std::array<int, N> &table, qint64 value) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == value) return int(i);
    return 0;
}

struct ChatSettingsForm {
    // The values filled in, sent as they are while their control is untouched (a slow mode of
    // 15 s, which no segment shows, stays 15).
    qint64 slowmodeSeconds = 0;
    qint64 autodeleteDays = 0;
    std::optional<int> slowIndex;  // set once the user chose in the table
    std::optional<int> autoIndex;
    bool historyVisible = true;
    bool signMessages = false;
    bool callsDisabled = false;
    bool topicsEnabled = false;
    bool topicsAdminsOnly = false;
    bool membersHidden = false;
    bool readersVisible = false;
    bool initialised = false;
    bool busy = false;

    /// Copies the administration state and the chat's own switches; sets initialised.
    void fill(const ChatAdminState &state, const Chat &chat);
    int shownSlowIndex() const { return slowIndex.value_or(tableIndexOf(kSlowModeSeconds, slowmodeSeconds)); }
    int shownAutoIndex() const { return autoIndex.value_or(tableIndexOf(kAutoDeleteDays, autodeleteDays)); }
    AppState::ChatSettingsPatch patch() const;
    /// Whether a save must also switch topics: a topic value differs from the given chat's.
    bool topicsChanged(const Chat &given) const {
        return topicsEnabled != given.topicsEnabled || topicsAdminsOnly != given.topicsAdminsOnly;
    }

    bool operator==(const ChatSettingsForm &) const = default;
};

}  // namespace chatadmin
