#pragma once
// The place in the desktop sidebar's header where a request to allow push notifications would
// stand. The desktop has no push service, so it shows nothing: no size, no text, never visible.

#include <QWidget>

namespace platform {
class PreferencesStore;
}

namespace push_prompt_keys {

inline constexpr auto kDismissed = "push_prompt_dismissed";  // bool: the user closed the prompt; default: false
inline constexpr bool kDismissedDefault = false;

}  // namespace push_prompt_keys

class PushPromptBanner : public QWidget {
    Q_OBJECT
public:
    /// Reads whether the prompt was dismissed from `preferences` (the process's when null).
    explicit PushPromptBanner(platform::PreferencesStore *preferences = nullptr, QWidget *parent = nullptr);
    explicit PushPromptBanner(platform::PreferencesStore &preferences, QWidget *parent = nullptr)
        : PushPromptBanner(&preferences, parent) {}

    bool dismissed() const { return _dismissed; }

    QSize sizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return 0; }
    /// Stays hidden: there is nothing to show.
    void setVisible(bool visible) override;

private:
    void refresh();

    bool _dismissed = push_prompt_keys::kDismissedDefault;
};
