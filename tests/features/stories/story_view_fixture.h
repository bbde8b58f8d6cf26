#pragma once
// The window state the story viewer and archive tests drive: a signed-in user on the in-memory
// facade (with one channel to publish stories as), and story media on the scripted engine whose
// addresses are "signed" onto a demo host.

#include "fakes/fake_tolvar_families.h"
#include "features/chat/viewer_video/video_source.h"
#include "platform/media_player/fake_media_engine.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/story_state.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>

namespace story_view_fixture {

inline const QString kMe = QStringLiteral("u_me");
inline const QString kChannel = QStringLiteral("ch_mine");

inline QCoro::Task<QString> signedAddress(QString path) { co_return QStringLiteral("https://demo.invalid") + path; }

class StoryViewFixture : public ::testing::Test {
protected:
    StoryViewFixture() {
        state = std::make_unique<AppState>();
        facade = std::make_unique<fakes::FakeTolvarService>();
        facade->fakeUserId = kMe;
        facade->fakeStoryQuota.publishChannelIds = {kChannel};
        state->service = facade.get();
        AuthUser me;
        me.id = kMe;
        state->auth().user = me;
        media =
            std::make_shared<VideoMedia>(VideoMedia{.engine = &engine,
                                                    .playable = [](QString p) { return signedAddress(std::move(p)); },
                                                    .serviceBase = QStringLiteral("https://demo.invalid"),
                                                    .yieldAudio = [] {}});
    }
    ~StoryViewFixture() override { state->dispose(); }

    StoryState &stories() { return state->stories(); }

    std::unique_ptr<AppState> state;
    std::unique_ptr<fakes::FakeTolvarService> facade;
    platform::FakeMediaEngine engine;
    std::shared_ptr<VideoMedia> media;
};

}  // namespace story_view_fixture
