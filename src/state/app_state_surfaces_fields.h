#pragma once
// The fields of AppState's family "Profiles, overlays and surfaces" (see app_state_surfaces_ops.inc for its
// operations). Each struct is one member of AppState; fields with a leading underscore belong to
// the family's operations: views read the public ones and write none.

#include "models/message.h"
#include "models/story.h"
#include "state/app_state_field_types.h"
#include "state/app_state_records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace appstate {

struct OverlayFields {
    bool totpSetupOpen = false;
    bool appearanceOpen = false;
    bool _appearanceFromSettings = false;  // closing appearance returns to its settings section
    bool drawerOpen = false;
    std::optional<QString> modal;            // "profile", "chatInfo", "compose", "group", "channel", "joinPreview"
    std::optional<QString> profileUserId;    // none: own profile
    std::optional<QString> settingsSubPage;  // "folders"
    QString profileTab = QStringLiteral("media");
    QString profileMediaQuery;
    bool profileSelecting = false;
    QSet<QString> profileSelection;  // keys (AppState::profKey) of the selected media items
    QString videoNoteShape = QStringLiteral("circle");
    bool editProfileOpen = false;
    qint64 ownMediaVersion = 0;              // cache key of the own avatar and banner pictures
    OwnUser own;                             // own profile as shown
    std::optional<OwnUser> editProfileCopy;  // the own-profile editor's working copy
};

struct CallViewerFields {
    bool _callWasActive = false;  // a call was live at the last call-engine change
    bool callOverlayMinimized = false;
    bool sharePickerOpen = false;
    std::optional<QList<ViewerItem>> viewerItems;  // none: viewer closed
    qint64 viewerIndex = 0;
    std::optional<QRectF> viewerFrom;         // source of the viewer's opening animation
    std::optional<VideoResume> viewerResume;  // video position handed to the viewer
    // Volume (0 to 1), mute and rate (0.5 to 2) of the viewer's and the picture-in-picture's
    // videos, window-wide: a change in one applies to the next.
    double videoVolume = 1.0;
    bool videoMuted = false;
    double videoRate = 1.0;
    bool _viewerExtending = false;              // an older-history load for the viewer runs
    std::optional<VideoPipData> videoPip;       // video in the in-window picture-in-picture
    std::optional<QList<Message>> forwardMsgs;  // messages being forwarded
    std::optional<QString> forwardAuthorName;
    std::optional<QString> forwardFromChatId;
    std::optional<QString> forwardAuthorId;
    std::optional<QString> forwardTargetId;
    bool forwardPickerOpen = false;
    bool forwardOptionsOpen = false;
    bool forwardHideSender = false;
    bool forwardHideCaption = false;
};

// The story surfaces' open flags, read by the back chain, the view table, the shell and the sync;
// everything else of the stories lives in StoryState (state/story_state.h).
struct StoryFields {
    std::optional<QString> storyAuthorId;  // the viewer's author; none: viewer closed
    bool storyCreateOpen = false;
    bool storyArchiveOpen = false;
};

struct ScreenFields {
    bool settingsOpen = false;
    QString settingsSection = QStringLiteral("account");  // empty: top level
    std::optional<QString> staffAdminUrl;                 // none: closed
    bool staffDeskOpen = false;
    bool staffQueueOpen = false;
    bool myReportsOpen = false;
    bool myNoticesOpen = false;
    std::optional<ReportDraft> reportDraft;  // open report sheet
    bool giftsOpen = false;
    bool giftsAvailable = false;  // the gifts service answered
    QSet<QString> signatureHiddenChats;
    bool newsOpen = false;
    std::function<void()> overlayBack;  // back handler of the top full-screen capture overlay
};

}  // namespace appstate
