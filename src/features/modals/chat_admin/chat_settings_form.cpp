// The choices of the chat settings page.

#include "features/modals/chat_admin/chat_settings_form.h"

namespace chatadmin {

// Must keep the order of kSlowModeSeconds, because a chosen index is looked up there: index 3 is
// one minute here and 60 there.
QStringList slowModeLabels() {
    return {QStringLiteral("Выкл"), QStringLiteral("10 с"), QStringLiteral("30 с"), QStringLiteral("1 мин"),
            QStringLiteral("5 мин")};
}

// Runs parallel to kAutoDeleteDays: index 2 is one week here and 7 there, index 3 one month and
// 31.
QStringList autoDeleteLabels() {
    return {QStringLiteral("Выкл"), QStringLiteral("1 день"), QStringLiteral("1 нед."), QStringLiteral("1 мес.")};
}

void ChatSettingsForm::fill(const ChatAdminState &state, const Chat &chat) {
    slowmodeSeconds = state.slowmodeSeconds;
    autodeleteDays = state.autodeleteDays;
    // Earlier choices are dropped, so the shown segments and patch() both follow the values just
    // copied.
    slowIndex.reset();
    autoIndex.reset();
    historyVisible = state.historyVisible;
    membersHidden = state.membersHidden;
    readersVisible = state.readersVisible;
    signMessages = chat.signMessages;
    callsDisabled = chat.callsDisabled;
    topicsEnabled = chat.topicsEnabled;
    topicsAdminsOnly = chat.topicsAdminsOnly;
    initialised = true;
}

AppState::ChatSettingsPatch ChatSettingsForm::patch() const {
    AppState::ChatSettingsPatch p;
    // A choice wins over the filled value: index 2 sends 30, while an untouched 45 is shown at
    // index 0 but still sent as 45.
    p.slowmodeSeconds = slowIndex ? kSlowModeSeconds.at(std::size_t(*slowIndex)) : int(slowmodeSeconds);
    p.autodeleteDays = autoIndex ? kAutoDeleteDays.at(std::size_t(*autoIndex)) : int(autodeleteDays);
    p.historyVisible = historyVisible;
    p.signMessages = signMessages;
    p.callsDisabled = callsDisabled;
    p.membersHidden = membersHidden;
    p.readersVisible = readersVisible;
    return p;
}

}  // namespace chatadmin
