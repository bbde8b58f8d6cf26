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

/// The system call screen, recording the rings it is given.
class RecordingBridge final : public NativeCallBridge {
public:
    QList<NativeCallParams> shown;
    void showIncoming(const NativeCallParams &params) override { shown.append(params); }
};

TEST(PushServiceTest, OnlyCallPushesReachTheCallUiWithTextValues) {
    auto bridge = std::make_shared<RecordingBridge>();
    // The bridge is set for the whole process, so the test keeps its own pointer to read the rings
    // and sets the bridge to null at the end.
    NativeCallUi::setBridge(bridge);
    struct Case {
        const char *name;
        QVariantMap data;
        int shown;
    };
    // The kind decides: the second case has a call id and a ringing event but no kind, and must
    // not ring. The call push has to stay last, because its recorded ring is examined after the
    // loop and each round clears the list.
    const std::vector<Case> cases = {
        {"message push", {{"kind", "message"}, {"call_id", "c1"}, {"event", "ringing"}}, 0},
        {"no kind", {{"call_id", "c1"}, {"event", "ringing"}}, 0},
        {"call push with numbers and booleans",
         {{"kind", "call"},
          {"call_id", 42},
          {"event", "ringing"},
          {"group", true},
          {"mode", "video"},
          {"chat_name", 1.5}},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bridge->shown.clear();
        QCoro::waitFor(callPushBackgroundHandler({c.data}));
        // An ASSERT rather than an EXPECT, since first() below must not run on an empty list.
        ASSERT_EQ(bridge->shown.size(), c.shown);
    }
    const NativeCallParams &p = bridge->shown.first();
    // Numbers and booleans arrive as text: 42 becomes "42" and true becomes "true". The chat name,
    // given as 1.5, comes out as the caller name "1.5".
    EXPECT_EQ(p.extra.value("call_id"), QStringLiteral("42"));
    EXPECT_EQ(p.extra.value("group"), QStringLiteral("true"));
    EXPECT_EQ(p.extra.value("mode"), QStringLiteral("video"));
    EXPECT_EQ(p.callerName, QStringLiteral("1.5"));
    NativeCallUi::setBridge(nullptr);
}

TEST(PushServiceTest, ThePromptDrawsNothingWhateverThePreference) {
    for (const bool dismissed : {false, true}) {
        // A new store for each round keeps the dismissed flag from carrying over.
        platform::PreferencesStore prefs{QString()};
        if (dismissed) prefs.setBool(push_prompt_keys::kDismissed, true);
        PushPromptBanner banner(prefs);
        // Even an explicit show() must leave the banner hidden and without size, while dismissed()
        // still reports the stored preference.
        banner.show();
        EXPECT_EQ(banner.dismissed(), dismissed);
        EXPECT_EQ(banner.sizeHint(), QSize(0, 0));
        EXPECT_EQ(banner.size(), QSize(0, 0));
        EXPECT_FALSE(banner.isVisible());
    }
}

}  // namespace

}  // namespace push_service_test
