// The push hooks on the desktop: the call-push background handler's data rule, and the push
// prompt's place in the sidebar, which draws nothing whatever the preference says.

#include "features/chat/push_prompt_banner.h"
#include "platform/preferences/preferences_store.h"
#include "services/native_call_ui.h"
#include "services/push_service.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace push_service_test {

namespace {

TEST(PushServiceTest, OnlyCallPushesReachTheCallUiWithTextValues) {
    struct Case {
        const char *name;
        QVariantMap data;
        QStringList handled;
    };
    const std::vector<Case> cases = {
        {"message push", {{"kind", "message"}, {"chat", "c1"}}, {}},
        {"no kind", {{"chat", "c1"}}, {}},
        {"call push with numbers and booleans",
         {{"kind", "call"}, {"callId", 42}, {"group", true}, {"mode", "video"}, {"caller", 1.5}},
         {"handlePush:callId=42|caller=1.5|group=true|kind=call|mode=video"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NativeCallUi::standInCalls.clear();
        QCoro::waitFor(callPushBackgroundHandler({c.data}));
        EXPECT_EQ(NativeCallUi::standInCalls, c.handled);
    }
}

TEST(PushServiceTest, ThePromptDrawsNothingWhateverThePreference) {
    for (const bool dismissed : {false, true}) {
        platform::PreferencesStore prefs{QString()};
        if (dismissed) prefs.setBool(push_prompt_keys::kDismissed, true);
        PushPromptBanner banner(prefs);
        banner.show();
        EXPECT_EQ(banner.dismissed(), dismissed);
        EXPECT_EQ(banner.sizeHint(), QSize(0, 0));
        EXPECT_EQ(banner.size(), QSize(0, 0));
        EXPECT_FALSE(banner.isVisible());
    }
}

}  // namespace

}  // namespace push_service_test
