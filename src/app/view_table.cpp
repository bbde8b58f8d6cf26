/*
 * Keeps one table of the application's views, with a host, stacking order, show condition, flags
 * and factory for each row, and turns the rows of a host into live child widgets. A LayerStack
 * gets its rows from layersOf or from its caller, and its refresh compares each row's condition
 * with AppState, then builds, reveals, hides or deletes the layer. Widgets are built through
 * views::make, which puts in an inert Placeholder where a row has no factory. Stacks hold pointers
 * into the shared table, and a factory is read only when a widget is built, so setFactory has to
 * run before that. Conditions are likewise read only during refresh, which must run again after
 * the state they depend on changes.
 */
#include "app/view_table.h"

#include "app/sidebar_view.h"
#include "app/title_bar.h"
#include "features/appearance/appearance.h"
#include "features/auth/auth.h"
#include "features/auth/history_recovery.h"
#include "features/calls/calls.h"
#include "features/guilds/guilds.h"
#include "features/guilds/settings/guild_settings.h"
#include "features/chat/forward/forward.h"
#include "features/chat/pane/chat_panel.h"
#include "features/chat/media_preview_modal.h"
#include "features/chat/media_viewer/media_viewer.h"
#include "features/chat/menus/context_menu.h"
#include "features/chat/new_poll_modal.h"
#include "features/chat/player_capsule/player_capsule.h"
#include "features/chat/update/update_views.h"
#include "features/chat/video_pip/video_pip_overlay.h"
#include "features/drawer/app_drawer.h"
#include "features/emoji/custom_emoji_create.h"
#include "features/emoji/emoji.h"
#include "features/mobile/mobile_chat_screen.h"
#include "features/mobile/mobile_folder_manage.h"
#include "features/mobile/mobile_folder_menu.h"
#include "features/mobile/mobile_home.h"
#include "features/mobile/mobile_kit.h"
#include "features/mobile/mobile_member_sheet.h"
#include "features/mobile/mobile_shell.h"
#include "features/mobile/mobile_shell_metrics.h"
#include "features/modals/mini/mini.h"
#include "features/modals/modals.h"
#include "features/modals/profile/profile.h"
#include "features/moderation/moderation.h"
#include "features/news/news.h"
#include "features/profile/profile.h"
#include "features/settings/settings.h"
#include "features/settings/totp_setup.h"
#include "features/stickers/sticker_create.h"
#include "features/stickers/sticker_manager.h"
#include "features/stories/stories.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/call_engine.h"
#include "state/guild_state.h"
#include "theme/watch_tokens.h"
#include "widgets/modal_focus.h"
#include "widgets/reveal.h"
#include "widgets/slice_builder.h"
#include "widgets/system_aware_horizontal_drag.h"
#include "widgets/toast.h"
#include "features/gifts/gifts.h"

#include <QPainter>

#include <algorithm>
#include <QResizeEvent>

namespace views {
namespace {

using S = const AppState &;

// Decides which host shows the profile modal. The root's ProfileModal row requires this to be true
// and the shell and phone rows require it to be false, so the same modal is not shown by two hosts
// at once. At root order 11 it lies above the staff screens, whose orders run from 3 to 10.
bool staffLayerOpen(S s) {
    return s.screens.staffQueueOpen || s.screens.staffDeskOpen || s.staffAdminOpen() || s.screens.myReportsOpen ||
           s.screens.myNoticesOpen;
}
// The state holds one modal value at a time, so rows that test different names exclude each other.
// GroupChannelModal accepts two names, "group" and "channel", and its widget therefore stays in
// place when the value changes from one to the other.
bool modalIs(S s, const char *name) { return s.overlays.modal == QLatin1String(name); }

// An inert stand-in for a view whose topic has not landed: it carries the final name, takes no
// input, and draws nothing, or a plain glass panel where it stands for one of the base layer.
class Placeholder : public QWidget {
public:
    Placeholder(const char *name, bool panel, AppState &state, QWidget *parent)
        : QWidget(parent),
          _panel(panel),
          _state(state) {
        setObjectName(QLatin1String(name));
        // Without this, a placeholder that fills its host would swallow the clicks meant for the
        // widgets below it. The panel kind keeps its mouse events.
        if (!panel) setAttribute(Qt::WA_TransparentForMouseEvents);
        // Only the panel kind paints with theme tokens, so only it has to follow their changes.
        if (panel) watchTokens(this, state);
    }

protected:
    // The tokens are fetched on each paint and not stored, so a repaint picks up the current
    // theme.
    void paintEvent(QPaintEvent *) override {
        if (!_panel) return;
        const ThemeTokens &t = *_state.tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(t.border, 1));
        painter.setBrush(t.panel);
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole border inside
        // the widget. For a 200 x 100 widget the path runs from 0.5 to 199.5 across, and the
        // stroke covers exactly the first and the last pixel column.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.rad, t.rad);
    }

private:
    bool _panel;
    AppState &_state;
};

#ifndef NDEBUG
// The parameters are taken by value because the coroutine outlives the call that starts it:
// references to the caller's strings would dangle after the first suspension. The state is checked
// before the login starts and is not touched after the await. An exception from the login is
// swallowed, which leaves the user at the sign-in card.
QCoro::Task<> signInQuietly(QPointer<AppState> state, QString email, QString password) {
    try {
        if (state) co_await state->auth().login(email, password);
    } catch (...) {}
}
#endif

// The sign-in gate. Development builds started against the local backend with
// HADREL_DEMO_AUTOSIGNIN=1 sign in to its demo account at once, so that the shell can be tried
// without typing; otherwise the card starts empty and the demo account is typed in.
QWidget *makeAuthGate(AppState &state, QWidget *parent) {
#ifndef NDEBUG
    const QString email = qEnvironmentVariable("HADREL_DEMO_EMAIL");
    const QString password = qEnvironmentVariable("HADREL_DEMO_PASSWORD");
    // Every condition has to hold. HADREL_DEV_BACKEND only needs to be non-empty, while
    // HADREL_DEMO_AUTOSIGNIN must be exactly "1", so "true" does nothing. The status check avoids
    // starting a login unless the state is signed out. The login runs beside the gate, which is
    // returned in either case.
    if (!email.isEmpty() && !password.isEmpty() && !qEnvironmentVariableIsEmpty("HADREL_DEV_BACKEND") &&
        qEnvironmentVariable("HADREL_DEMO_AUTOSIGNIN") == QLatin1String("1") &&
        state.auth().status == AuthStatus::signedOut)
        signInQuietly(&state, email, password);
#endif
    return new AuthGate(state, parent);
}

QWidget *makeNews(AppState &state, QWidget *parent) {
    // The screen keeps the close callback, which may run after the state is gone. The QPointer
    // turns null then and makes the callback do nothing, where a captured reference would dangle.
    QPointer<AppState> guard(&state);
    return makeNewsScreen(
        state,
        [guard] {
            if (guard) guard->closeNews();
        },
        parent);
}

QWidget *makeToast(AppState &state, QWidget *parent) {
    auto *toast = new ToastView(state, parent);
    toast->setObjectName(QStringLiteral("ToastView"));
    // The toast's row is shown at all times, so a LayerStack builds the view once and does not
    // remove it on refresh. A new text arrives through this slice, and an empty optional is passed
    // on as well, so that the view learns that the toast has ended.
    observeSlice(
        toast, &state, [](const AppState &s) { return s.composer.toast; },
        [toast](const std::optional<QString> &text) { toast->setText(text); });
    return toast;
}

QWidget *makeFloatingCapsule(AppState &state, QWidget *parent) { return new FloatingPlayerCapsule(state, parent); }

QWidget *makeContextMenuOverlay(AppState &state, QWidget *parent) { return new ContextMenuOverlay(state, parent); }

QWidget *makeMobileShell(AppState &state, QWidget *parent) { return new MobileShell(state, false, parent); }
QWidget *makeMobileHome(AppState &state, QWidget *parent) { return new MobileHome(state, parent); }

// The phone layout's settings: in an edge-swipe area whose release faster than 250 px/s to the
// right goes one level up.
QWidget *makePhoneSettings(AppState &state, QWidget *parent) {
    QPointer<AppState> guard(&state);
    SystemAwareHorizontalDragArgs args;
    args.edgeWidth = mobileshell::kEdgeWidth;
    // The velocity is signed and the comparison strict, so a slow release or one to the left
    // leaves the page as it is. The guard covers a gesture that ends after the state has been
    // destroyed.
    args.callbacks.onEnd = [guard](double velocity) {
        if (guard && velocity > mobileshell::kFlingBack) guard->settingsBack();
    };
    auto *drag = new SystemAwareHorizontalDrag(makeSettingsScreen(state, nullptr), std::move(args), parent);
    // The wrapper is the widget that the layer stack holds, so it carries the table's name, just
    // as a Placeholder for this row would.
    drag->setObjectName(QStringLiteral("SettingsScreen"));
    return drag;
}

QWidget *makePhoneCapsule(AppState &state, QWidget *parent) {
    auto *capsule = new PlayerCapsule(state, true, parent);
    capsule->setObjectName(QStringLiteral("PlayerCapsule"));
    return capsule;
}

QWidget *makePhoneMemberSheet(AppState &state, QWidget *parent) { return new MobileMemberSheet(state, parent); }

QWidget *makeVoicePlateSlot(AppState &state, QWidget *parent) {
    // The plate is looked up by name when the slot is built, not when the table is. A factory
    // given to VoiceConnectedPlate through setFactory before then is used, and with no factory the
    // slot wraps a Placeholder.
    auto *slot = new SizeReporter({}, views::make("VoiceConnectedPlate", state, nullptr), parent);
    slot->setObjectName(QStringLiteral("VoicePlateSlot"));
    return slot;
}

// Conditions receive a const state, but guilds() is reached here through a non-const reference,
// hence the cast. It is valid because LayerStack passes a state it holds as non-const, and a
// condition must only read through it. The open flag alone is not enough: without an active guild
// there are no members to list, so the sheet stays away.
bool guildMembersSheet(S s) {
    GuildState &g = const_cast<AppState &>(s).guilds();
    return g.membersSheetOpen && g.activeGuildId.has_value();
}
// The plate stands in for the stage: it shows while a voice channel is set and goes away as soon
// as the stage itself is open.
bool voicePlate(S s) {
    GuildState &g = const_cast<AppState &>(s).guilds();
    return g.voiceChannelId.has_value() && !g.stageOpen;
}

// The list is built on the first call and shared from then on. layersOf and find hand out pointers
// to its entries, so entries must not be added, removed or moved later, since a reallocation would
// leave those pointers dangling. Changing a field in place, as setFactory does, is fine.
QList<Entry> &mutableTable() {
    static QList<Entry> entries = [] {
        // Rows with this condition are built by the first refresh and stay for the life of the
        // stack. Their widgets decide for themselves when there is something to show.
        const auto shownAlways = [](S) { return true; };
        // The order counts only within one host, and a name may appear under several. MediaViewer,
        // for example, is 26 in the shell, below ForwardPicker at 28, but 40 on the phone, far
        // above ForwardPicker at 8. Rows of Host::single have order 0 and no condition. A row with
        // an empty factory is shown as a Placeholder until setFactory fills it.
        QList<Entry> e = {
            // Views shown on their own by the root and the shell.
            {"AuthGate", Host::single, 0, {}, none, &makeAuthGate},
            // Shown by the root instead of the gate while signed out with a public preview asked.
            {"PublicPreviewScreen", Host::single, 0, {}, none, &compose::makePublicPreviewScreen},
            {"MobileShell", Host::single, 0, {}, none, &makeMobileShell},
            {"CallStrip", Host::single, 0, {}, none, {}},
            {"UnifiedRail", Host::single, 0, {}, panel, &makeUnifiedRail},
            {"Sidebar", Host::single, 0, {}, panel, &makeSidebar},
            {"ChannelSidebar", Host::single, 0, {}, panel, &makeChannelSidebar},
            {"ChatPanel", Host::single, 0, {}, panel, &makeChatPanel},
            {"VoiceStage", Host::single, 0, {}, none, {}},
            {"GuildMemberList", Host::single, 0, {}, panel, &makeGuildMemberList},
            {"VoiceConnectedPlate", Host::single, 0, {}, none, {}},
            // The phone layout's hosted screens.
            {"MobileHome", Host::single, 0, {}, none, &makeMobileHome},
            {"MobileChatScreen", Host::single, 0, {}, none, &makeMobileChatScreen},
            {"MobileAttachSheet", Host::single, 0, {}, none, {}},
            {"MobileStickerSheet", Host::single, 0, {}, none, {}},
            {"MobileDrawer", Host::single, 0, {}, none, {}},
            {"MobileFolderMenu", Host::single, 0, {}, none, &MobileFolderMenu::makeForShell},
            {"MobileFolderManage", Host::single, 0, {}, none, &MobileFolderManage::makeForShell},
            {"MobileProfile", Host::single, 0, {}, none, {}},
            {"MobileAppearance", Host::single, 0, {}, none, {}},
            {"MobileConnectDevice", Host::single, 0, {}, none, {}},
            // The root's layers above the main content.
            {"NewsScreen", Host::root, 2, [](S s) { return s.screens.newsOpen; }, modal, &makeNews},
            {"StaffAppointScreen", Host::root, 3, [](S s) { return s.screens.staffDeskOpen; }, modal, {}},
            {"StaffQueueScreen", Host::root, 4, [](S s) { return s.screens.staffQueueOpen; }, modal, {}},
            {"MyReportsScreen", Host::root, 5, [](S s) { return s.screens.myReportsOpen; }, modal,
             &moderation::makeMyReportsScreen},
            {"StaffNoticesScreen", Host::root, 6, [](S s) { return s.screens.myNoticesOpen; }, modal,
             &moderation::makeStaffNoticesScreen},
            {"GiftsScreen", Host::root, 7, [](S s) { return s.screens.giftsOpen; }, modal, &makeGiftsScreen},
            {"AccountLimitedScreen", Host::root, 8, [](S s) { return s.accountLimited(); }, modal,
             &moderation::makeAccountLimitedScreen},
            {"ReportSheet", Host::root, 9, [](S s) { return s.screens.reportDraft.has_value(); }, modal,
             &moderation::makeReportSheet},
            {"StaffAdminScreen", Host::root, 10, [](S s) { return s.staffAdminOpen(); }, modal,
             &moderation::makeStaffAdminScreen},
            {"ProfileModal", Host::root, 11, [](S s) { return modalIs(s, "profile") && staffLayerOpen(s); }, modal,
             &makeProfileModal},
            {"ToastView", Host::root, 12, shownAlways, always, &makeToast},
            {"UpdateProgressOverlay", Host::root, 13, shownAlways, always, &makeUpdateProgressOverlay},
            // The wide shell's layers above its base.
            {"AppDrawer", Host::shell, 1, shownAlways, always, &makeAppDrawer},
            {"ProfileModal", Host::shell, 2, [](S s) { return modalIs(s, "profile") && !staffLayerOpen(s); }, reveal,
             &makeProfileModal},
            {"GroupChannelModal", Host::shell, 3, [](S s) { return modalIs(s, "group") || modalIs(s, "channel"); },
             reveal, &compose::makeGroupChannelModal},
            {"GuildCreateModal", Host::shell, 4, [](S s) { return const_cast<AppState &>(s).guilds().createOpen; },
             modal, &makeGuildCreateModal},
            {"GuildSettingsScreen", Host::shell, 5,
             [](S s) { return const_cast<AppState &>(s).guilds().settingsGuildId.has_value(); }, modal,
             &makeGuildSettingsScreen},
            {"ChatInfoModal", Host::shell, 6, [](S s) { return modalIs(s, "chatInfo"); }, reveal, &makeChatInfoModal},
            {"ComposeModal", Host::shell, 7, [](S s) { return modalIs(s, "compose"); }, reveal,
             &compose::makeComposeModal},
            {"JoinPreviewModal", Host::shell, 8, [](S s) { return modalIs(s, "joinPreview"); }, reveal,
             &compose::makeJoinPreviewModal},
            {"NewPollModal", Host::shell, 9, [](S s) { return s.mediaSend.newPollOpen; }, reveal, &makeNewPollModal},
            {"AppearancePage", Host::shell, 10, [](S s) { return s.overlays.appearanceOpen; }, reveal,
             &makeAppearancePage},
            {"SettingsScreen", Host::shell, 11, [](S s) { return s.screens.settingsOpen; }, modal, &makeSettingsScreen},
            {"SettingsSubWindow", Host::shell, 12, [](S s) { return s.overlays.settingsSubPage.has_value(); }, modal,
             &makeSettingsSubWindow},
            {"EditProfileOverlay", Host::shell, 13, [](S s) { return s.overlays.editProfileOpen; }, reveal,
             &makeEditProfileOverlay},
            {"CallOverlayWindow", Host::shell, 14, [](S s) { return s.call() != nullptr; }, notFilling, {}},
            {"ShareSourcePicker", Host::shell, 15, [](S s) { return s.viewer.sharePickerOpen; }, modal, {}},
            {"CallInvitePicker", Host::shell, 16, [](S s) { return s.mediaSend.callInviteOpen; }, modal,
             &makeCallInvitePicker},
            {"StoryArchivePanel", Host::shell, 17, [](S s) { return s.storyView.storyArchiveOpen; }, modal,
             &makeStoryArchivePanel},
            {"StoryViewer", Host::shell, 18, [](S s) { return s.storyView.storyAuthorId.has_value(); }, modal,
             &makeStoryViewer},
            {"StoryCreator", Host::shell, 19, [](S s) { return s.storyView.storyCreateOpen; }, modal,
             &makeStoryCreator},
            {"StickerManager", Host::shell, 20, [](S s) { return s.stickerState.stickerManagerOpen; }, modal,
             &makeStickerManager},
            {"StickerCreate", Host::shell, 21, [](S s) { return s.stickerState.stickerCreateOpen; }, modal,
             &makeStickerCreate},
            {"EmojiStatusPicker", Host::shell, 22, [](S s) { return s.stickerState.emojiStatusPickerOpen; }, modal,
             &makeEmojiStatusPicker},
            {"CustomEmojiCreate", Host::shell, 23, [](S s) { return s.stickerState.emojiCreateOpen; }, modal,
             &makeCustomEmojiCreate},
            {"TotpSetup", Host::shell, 24, [](S s) { return s.overlays.totpSetupOpen; }, modal,
             &settings::makeTotpSetup},
            {"MiniWindow", Host::shell, 25, [](S s) { return s.composer.miniChatId.has_value(); }, none,
             &makeMiniWindow},
            {"MediaViewer", Host::shell, 26, [](S s) { return s.viewer.viewerItems.has_value(); }, modal,
             &makeMediaViewer},
            {"VideoPipOverlay", Host::shell, 27, [](S s) { return s.viewer.videoPip.has_value(); }, none,
             &makeVideoPipOverlay},
            {"ForwardPicker", Host::shell, 28, [](S s) { return s.viewer.forwardPickerOpen; }, modal,
             &makeForwardPicker},
            {"ForwardOptions", Host::shell, 29, [](S s) { return s.viewer.forwardOptionsOpen; }, modal,
             &makeForwardOptions},
            {"MediaPreviewModal", Host::shell, 30, [](S s) { return !s.mediaSend.previewFiles.isEmpty(); }, modal,
             &makeMediaPreviewModal},
            // Shown while the chat's player is covered and playback is not immersive.
            {"PlayerCapsule", Host::shell, 31, [](S s) { return chatPlayerIsCovered(s) && !immersivePlayback(s); },
             none, &makeFloatingCapsule},
            {"ContextMenuOverlay", Host::shell, 32, shownAlways, always, &makeContextMenuOverlay},
            {"IncomingCallOverlay", Host::shell, 33, [](S s) { return s.showIncomingOverlay(); }, notFilling,
             &makeIncomingCallOverlay},
            {"ForcedUpdateGate", Host::shell, 34, shownAlways, always, &makeForcedUpdateGate},
            // The phone layout's overlays, bottom to top. The desktop drawer stays here until the
            // phone drawer lands.
            {"AppDrawer", Host::phone, 1, shownAlways, always, &makeAppDrawer},
            {"StoryArchivePanel", Host::phone, 2, [](S s) { return s.storyView.storyArchiveOpen; }, modal,
             &makeStoryArchivePanel},
            {"StoryViewer", Host::phone, 3, [](S s) { return s.storyView.storyAuthorId.has_value(); }, modal,
             &makeStoryViewer},
            {"StoryCreator", Host::phone, 4, [](S s) { return s.storyView.storyCreateOpen; }, modal, &makeStoryCreator},
            {"CallOverlayWindow", Host::phone, 5, [](S s) { return s.call() != nullptr; }, notFilling, {}},
            {"ShareSourcePicker", Host::phone, 6, [](S s) { return s.viewer.sharePickerOpen; }, modal, {}},
            {"CallInvitePicker", Host::phone, 7, [](S s) { return s.mediaSend.callInviteOpen; }, modal,
             &makeCallInvitePicker},
            {"ForwardPicker", Host::phone, 8, [](S s) { return s.viewer.forwardPickerOpen; }, modal,
             &makeForwardPicker},
            {"ForwardOptions", Host::phone, 9, [](S s) { return s.viewer.forwardOptionsOpen; }, modal,
             &makeForwardOptions},
            {"ComposeModal", Host::phone, 10, [](S s) { return modalIs(s, "compose"); }, reveal,
             &compose::makeComposeModal},
            {"GroupChannelModal", Host::phone, 11, [](S s) { return modalIs(s, "group") || modalIs(s, "channel"); },
             reveal, &compose::makeGroupChannelModal},
            {"GuildCreateModal", Host::phone, 12, [](S s) { return const_cast<AppState &>(s).guilds().createOpen; },
             modal, &makeGuildCreateModal},
            {"GuildSettingsScreen", Host::phone, 13,
             [](S s) { return const_cast<AppState &>(s).guilds().settingsGuildId.has_value(); }, modal,
             &makeGuildSettingsScreen},
            {"GuildMemberSheet", Host::phone, 14, &guildMembersSheet, modal, &makePhoneMemberSheet},
            {"VoiceStage", Host::phone, 15, shownAlways, always, {}},
            {"VoicePlateSlot", Host::phone, 16, &voicePlate, notFilling, &makeVoicePlateSlot},
            {"JoinPreviewModal", Host::phone, 17, [](S s) { return modalIs(s, "joinPreview"); }, reveal,
             &compose::makeJoinPreviewModal},
            {"ProfileModal", Host::phone, 18, [](S s) { return modalIs(s, "profile") && !staffLayerOpen(s); }, reveal,
             &makeProfileModal},
            {"ChatInfoModal", Host::phone, 19, [](S s) { return modalIs(s, "chatInfo"); }, reveal, &makeChatInfoModal},
            {"NewPollModal", Host::phone, 20, [](S s) { return s.mediaSend.newPollOpen; }, reveal, &makeNewPollModal},
            {"MediaPreviewModal", Host::phone, 21, [](S s) { return !s.mediaSend.previewFiles.isEmpty(); }, modal,
             &makeMediaPreviewModal},
            {"StickerCreate", Host::phone, 22, [](S s) { return s.stickerState.stickerCreateOpen; }, modal,
             &makeStickerCreate},
            {"StickerManager", Host::phone, 23, [](S s) { return s.stickerState.stickerManagerOpen; }, modal,
             &makeStickerManager},
            {"EmojiStatusPicker", Host::phone, 24, [](S s) { return s.stickerState.emojiStatusPickerOpen; }, modal,
             &makeEmojiStatusPicker},
            {"CustomEmojiCreate", Host::phone, 25, [](S s) { return s.stickerState.emojiCreateOpen; }, modal,
             &makeCustomEmojiCreate},
            {"SettingsScreen", Host::phone, 26, [](S s) { return s.screens.settingsOpen; }, modal, &makePhoneSettings},
            {"SettingsSubWindow", Host::phone, 27, [](S s) { return s.overlays.settingsSubPage.has_value(); }, modal,
             &makeSettingsSubWindow},
            {"TotpSetup", Host::phone, 28, [](S s) { return s.overlays.totpSetupOpen; }, modal,
             &settings::makeTotpSetup},
            {"EditProfileOverlay", Host::phone, 29, [](S s) { return s.overlays.editProfileOpen; }, reveal,
             &makeEditProfileOverlay},
            {"VideoPipOverlay", Host::phone, 30, [](S s) { return s.viewer.videoPip.has_value(); }, none,
             &makeVideoPipOverlay},
            // Placed by the phone shell above the tab bar; hidden by it while a chat covers the home
            // and the chat's own player shows.
            {"PlayerCapsule", Host::phone, 31, [](S s) { return !immersivePlayback(s); }, notFilling,
             &makePhoneCapsule},
            {"ContextMenuOverlay", Host::phone, 32, shownAlways, always, &makeContextMenuOverlay},
            {"IncomingCallOverlay", Host::phone, 33, [](S s) { return s.showIncomingOverlay(); }, none,
             &makeIncomingCallOverlay},
            // Above the gesture guard.
            {"MediaViewer", Host::phone, 40, [](S s) { return s.viewer.viewerItems.has_value(); }, modal,
             &makeMediaViewer},
            {"ForcedUpdateGate", Host::phone, 41, shownAlways, always, &makeForcedUpdateGate},
        };
        return e;
    }();
    return entries;
}

}  // namespace

const QList<Entry> &table() { return mutableTable(); }

// Returns the rows of one host from bottom to top. The pointers lead into the static table, so
// they stay valid as long as the table is not restructured.
QList<const Entry *> layersOf(Host host) {
    QList<const Entry *> out;
    for (const Entry &entry : table())
        if (entry.host == host) out.append(&entry);
    // The sort is stable, so rows of equal order keep their table order. This matters for
    // Host::single, where every order is 0.
    std::stable_sort(out.begin(), out.end(), [](const Entry *a, const Entry *b) { return a->order < b->order; });
    return out;
}

// Returns the first row with the name, whatever its host. "ProfileModal" gives the root's row,
// with order 11 and the modal flag, although the shell and phone rows use reveal. Code that needs
// a particular host's row should go through layersOf.
const Entry *find(const char *name) {
    for (const Entry &entry : table())
        if (qstrcmp(entry.name, name) == 0) return &entry;
    return nullptr;
}

// False both for an unknown name and for a known row without a factory, the two cases in which
// make returns a Placeholder. "CallStrip" is in the table, yet this is false for it until
// setFactory supplies one.
bool hasView(const char *name) {
    const Entry *entry = find(name);
    return entry && entry->factory;
}

QWidget *make(const Entry &entry, AppState &state, QWidget *parent) {
    if (entry.factory) return entry.factory(state, parent);
    return new Placeholder(entry.name, entry.flags & panel, state, parent);
}

// An unknown name yields a Placeholder that draws nothing, not a null pointer, so a caller can
// place the result without a check. The name is copied into the object name and need not outlive
// the call.
QWidget *make(const char *name, AppState &state, QWidget *parent) {
    const Entry *entry = find(name);
    if (!entry) return new Placeholder(name, false, state, parent);
    return make(*entry, state, parent);
}

// Replaces the factory in every row of that name, across all hosts. Setting "SettingsScreen"
// therefore overrides both the shell's plain screen and the phone's version with its swipe area.
// Widgets that already exist are not rebuilt, and an unknown name changes nothing.
void setFactory(const char *name, Factory factory) {
    for (Entry &entry : mutableTable())
        if (qstrcmp(entry.name, name) == 0) entry.factory = factory;
}

}  // namespace views

LayerStack::LayerStack(AppState &state, views::Host host, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    for (const views::Entry *entry : views::layersOf(host)) _slots.append({entry, nullptr});
    // Layers wanted from the start are built right here, at whatever size the widget has now.
    // resizeEvent places them again once the real size is known.
    refresh();
}

// The rows stack in the order the caller lists them, first at the bottom. Unlike the constructor
// that takes a host, this one does not sort by order.
LayerStack::LayerStack(AppState &state, QList<const views::Entry *> entries, QWidget *parent)
    : LayerStack(state, std::move(entries), {}, parent) {}

LayerStack::LayerStack(AppState &state, QList<const views::Entry *> entries, const QList<Deferred> &deferred,
                       QWidget *parent)
    : QWidget(parent),
      _state(state) {
    for (const views::Entry *entry : entries) {
        Slot slot{entry, nullptr, {}};
        // Deferred needs are matched to rows by name. The loop does not stop at a match, so the
        // last of several needs with the same name wins, and a need whose name matches no row has
        // no effect.
        for (const Deferred &d : deferred)
            if (qstrcmp(d.name, entry->name) == 0) slot.need = d.need;
        _slots.append(std::move(slot));
    }
    refresh();
}

void LayerStack::setBase(QWidget *base) {
    // Passing the current base again must return early, because the next step would delete the
    // very widget that was handed in.
    if (base == _base) return;
    delete _base.data();
    _base = base;
    if (base) {
        // The stack becomes the owner here. setParent hides a widget, so it needs an explicit
        // show, and lower puts it beneath layers that already exist. A null base just removes the
        // old one.
        base->setParent(this);
        base->setGeometry(rect());
        base->show();
        base->lower();
    }
}

// Brings the widgets in line with the state and can be repeated freely: with an unchanged state it
// builds and deletes nothing. Layers have two life cycles. Reveal rows are built when first wanted
// and then kept, only shown and hidden by their overlay, while the others are built when wanted
// and deleted when not, which loses whatever the widget itself held.
void LayerStack::refresh() {
    bool added = false;
    // Surfaces are collected from bottom to top, so the topmost new one is held last. The
    // QPointers notice if a surface is destroyed before its turn comes.
    QList<QPointer<QWidget>> taking;  // held once the layers are in their stacking order
    for (Slot &slot : _slots) {
        const views::Entry &entry = *slot.entry;
        if (slot.need) {
            // Until the need is met for the first time the slot is skipped altogether and its
            // condition is not even asked. From then on the condition alone decides.
            if (!slot.need(_state)) continue;
            slot.need = nullptr;  // made now, kept whatever its need does after
        }
        // A row without a condition counts as wanted.
        const bool wanted = !entry.condition || entry.condition(_state);
        if (entry.flags & views::reveal) {
            if (!slot.widget) {
                if (!wanted) continue;  // made on first reveal, kept after
                // The view is made without a parent and handed to the overlay, which sits between
                // it and the stack. The slot stores the overlay, not the dialog.
                auto *overlay = new RevealOverlay(views::make(entry, _state, nullptr), RevealKind::dialog, false,
                                                  _state.motionReduced(), this);
                overlay->setObjectName(QLatin1String(entry.name) + QStringLiteral("Reveal"));
                slot.widget = overlay;
                _place(overlay, entry);
                // A child added to a parent that is already visible stays hidden until it is shown
                // explicitly.
                overlay->show();
                added = true;
            }
            // The cast holds because a slot with the reveal flag is filled only by the branch
            // above, so the flags of a row must not change while a stack uses it.
            auto *overlay = static_cast<RevealOverlay *>(slot.widget.data());
            // Set on each refresh and before setRevealed, so that a changed motion setting already
            // applies to the reveal or hiding that follows.
            overlay->setInstant(_state.motionReduced());
            // The dialog takes the keyboard as its reveal starts and lets go as its hiding starts.
            if (wanted != overlay->isRevealed()) {
                if (wanted) taking.append(overlay->child());
                else modal_focus::release(overlay->child());
            }
            // Has to come after the comparison above, which needs the previous revealed state to
            // notice a change. Otherwise the keyboard would be neither taken nor released.
            overlay->setRevealed(wanted);
            continue;
        }
        if (wanted && !slot.widget) {
            slot.widget = views::make(entry, _state, this);
            _place(slot.widget, entry);
            // A layer that hid itself while it was made (a toast view without a toast) stays
            // hidden until it shows itself; it would otherwise cover the window while empty.
            const bool hidItself =
                slot.widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && slot.widget->isHidden();
            // isHidden() is also true for a new child that nobody has shown yet, so it cannot tell
            // on its own that the view hid itself. The explicit show/hide attribute makes the
            // difference.
            if (!hidItself) slot.widget->show();
            if (_isModal(entry)) taking.append(slot.widget);
            added = true;
        } else if (!wanted && slot.widget) {
            // The release comes first because it needs the living widget. After the delete the
            // slot's guarded pointer reads null, so a later refresh sees an empty slot and can
            // build the layer anew.
            if (_isModal(entry)) modal_focus::release(slot.widget);
            delete slot.widget.data();
        }
    }
    // A new child lands on top of its siblings. SettingsScreen, order 11 in the shell, would cover
    // ContextMenuOverlay, order 32, which was built earlier. Deleting or hiding a layer leaves the
    // order of the rest intact, so no restack is needed then.
    if (added) _restack();
    for (const QPointer<QWidget> &surface : taking) modal_focus::hold(surface);
}

// Reveal rows count as modal even without the modal flag. In refresh they are dealt with in their
// own branch, which holds and releases the overlay's child.
bool LayerStack::_isModal(const views::Entry &entry) { return entry.flags & (views::modal | views::reveal); }

// Each raise puts a widget on top of all its siblings, so going through the slots from bottom to
// top leaves the last slot uppermost. Children that belong to no slot end up between the base and
// the layers.
void LayerStack::_restack() {
    if (_base) _base->lower();
    for (const Slot &slot : _slots)
        if (slot.widget) slot.widget->raise();
}

void LayerStack::_place(QWidget *widget, const views::Entry &entry) {
    // Such a layer gets its size hint, cut to the stack's size, at the top left corner: a hint of
    // 300 x 60 becomes 240 x 60 in a stack 240 wide. An invalid hint gives 0 x 0, as for the
    // CallOverlayWindow placeholder, which has no layout and no hint. Whoever moves the layer
    // elsewhere must do so again after a resize, since resizeEvent calls this for every built
    // layer.
    if (entry.flags & views::notFilling) {
        const QSize hint = widget->sizeHint().isValid() ? widget->sizeHint() : QSize(0, 0);
        widget->setGeometry(QRect(QPoint(0, 0), hint.boundedTo(size())));
    } else {
        widget->setGeometry(rect());
    }
}

void LayerStack::resizeEvent(QResizeEvent *) {
    // Reveal layers that are hidden at the moment are resized too, so they fit the window when
    // they are next revealed.
    if (_base) _base->setGeometry(rect());
    for (const Slot &slot : _slots)
        if (slot.widget) _place(slot.widget, *slot.entry);
}

// Lists names from bottom to top. A reveal layer counts only while revealed, because its widget
// outlives its hiding. Any other layer counts as soon as it exists, so a toast view that has
// hidden itself is still listed.
QStringList LayerStack::visibleLayers() const {
    QStringList names;
    for (const Slot &slot : _slots) {
        if (!slot.widget) continue;
        if (slot.entry->flags & views::reveal) {
            auto *overlay = static_cast<RevealOverlay *>(slot.widget.data());
            if (!overlay->isRevealed()) continue;
        }
        names.append(QLatin1String(slot.entry->name));
    }
    return names;
}

// For a reveal row this returns the overlay around the dialog, even while it is not revealed. Null
// means that the name is unknown or its layer is not built. The stack keeps ownership, and a
// refresh may delete the widget, so callers should not store the pointer.
QWidget *LayerStack::layer(const char *name) const {
    for (const Slot &slot : _slots)
        if (qstrcmp(slot.entry->name, name) == 0 && slot.widget) return slot.widget;
    return nullptr;
}
