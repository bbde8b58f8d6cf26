/*
 * Reads the stored dismissed flag once at construction, then keeps the widget empty and hidden
 * whatever the flag holds.
 */
#include "features/chat/push_prompt_banner.h"

#include "platform/preferences/preferences_store.h"

PushPromptBanner::PushPromptBanner(platform::PreferencesStore *preferences, QWidget *parent)
    : QWidget(parent) {
    platform::PreferencesStore &store = preferences ? *preferences : platform::PreferencesStore::instance();
    _dismissed =
        store.getBool(QString::fromLatin1(push_prompt_keys::kDismissed)).value_or(push_prompt_keys::kDismissedDefault);
    refresh();
}

// QWidget's show() and hide() both end in this virtual, so a caller's show() cannot reveal the
// banner.
void PushPromptBanner::setVisible(bool) { QWidget::setVisible(false); }

void PushPromptBanner::refresh() {
    // Whatever the flag says, the desktop prompt has nothing to ask for.
    setFixedSize(0, 0);
    hide();
}
