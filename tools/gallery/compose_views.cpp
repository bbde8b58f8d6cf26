// Gallery views of the creation modals and the public preview, dark and light: the compose modal
// (hint, searching, results, not found, checking, the channel and group cards for a member and
// not, an invalid link), the new group and channel modals (empty, filled, busy), the join preview
// (loading, channel, group, guild, invalid) and the public preview (loading, a channel with
// badges, a group).

#include "gallery.h"

#include "src/features/modals/compose/compose.h"
#include "src/features/modals/compose/compose_parts.h"
#include "src/features/modals/chat_admin/user_multi_picker.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/state/guild_state.h"
#include "src/util/selectable_editable_text.h"
#include "tests/fakes/fake_tolvar_families.h"

#include <QCoreApplication>
#include <QPainter>

namespace compose_views {

namespace {

// Builds the creation modals and the invite previews over a fake service, so that each state can
// be held still for a picture. Every scene function makes a ComposeHost with its own AppState and
// facade, sets the state fields the view reads, scripts or holds the service calls, and hands the
// view to place(). The order matters: an answer has to be in place before the step that asks for
// it, be it typing, pressing create or constructing the modal. Sample people and invites come from
// composeUser and composeInvite, and the table at the end binds names and sizes to the scenes.
constexpr QSize kComposeSize{900, 720};

// Makes the n-th sample person, the same on each call. Names repeat after 8 and gradients after 4,
// so composeUser(5) is "u_5", "Мирослава", with the second gradient. n must not be negative, since
// the remainder would then index before the arrays. All the names start with "Мир", which fits the
// query typed in the search scenes.
UserResult composeUser(int n) {
    static const char *const names[] = {"Мира",           "Мирослав Орлов", "Мирон",       "Мирра Белова",
                                        "Мира Кузнецова", "Мирослава",      "Мирзо Алиев", "Мирьям"};
    static const char *const gradients[] = {
        "linear-gradient(135deg,#FF8A65,#F4511E)", "linear-gradient(135deg,#4DB6AC,#00897B)",
        "linear-gradient(135deg,#FFB74D,#F57C00)", "linear-gradient(135deg,#BA68C8,#8E24AA)"};
    UserResult u;
    u.id = QStringLiteral("u_%1").arg(n);
    // The names are Cyrillic and need UTF-8 decoding; the gradients are plain ASCII, so Latin-1 is
    // enough for them.
    u.name = QString::fromUtf8(names[n % 8]);
    u.initials = u.name.left(1);
    u.avatar = QString::fromLatin1(gradients[n % 4]);
    return u;
}

// Builds one of two fixed invites: a channel with 1280 members and a long description, or a group
// with 150 members and none. member only sets alreadyMember and changes nothing else, so a card
// can be compared for a member and a non-member.
InvitePreview composeInvite(bool channel, bool member) {
    InvitePreview p;
    p.chat.id = channel ? QStringLiteral("g_hadrel_news") : QStringLiteral("g_team");
    p.chat.name = channel ? QStringLiteral("Новости Hadrel") : QStringLiteral("Команда");
    p.chat.kind = channel ? QStringLiteral("channel") : QStringLiteral("group");
    // Exactly one of the two holds: kind "channel" with group false, or kind "group" with group
    // true.
    p.chat.group = !channel;
    p.chat.av = channel ? QStringLiteral("linear-gradient(135deg,#FFD54F,#FFA000)")
                        : QStringLiteral("linear-gradient(135deg,#64B5F6,#1E88E5)");
    p.chat.txt = channel ? QStringLiteral("Н") : QStringLiteral("К");
    p.chat.description = channel ? QStringLiteral(
                                       "Новости и обновления Hadrel Chat: версии, функции и планы. "
                                       "Каждую неделю — обзор изменений, ответы на вопросы и "
                                       "рассказ о том, что готовится в следующей версии.")
                                 : QString();
    p.memberCount = channel ? 1280 : 150;
    p.alreadyMember = member;
    return p;
}

// A window-sized host with its own state and one view over it.
class ComposeHost : public QWidget {
public:
    // The size is applied first because place() later copies rect() to the view. The state is
    // ready when the constructor returns, but no view exists until a scene calls place().
    explicit ComposeHost(AppTheme theme, QSize size = kComposeSize) {
        resize(size);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        // A signed-in user is the default; previewScene clears it again for the public preview.
        state->auth().user = AuthUser{"me", "Demo"};
        // The state only points at the facade, which is a member of this host. Members are
        // destroyed before QWidget deletes its children, so the state object outlives the facade
        // for a moment; the destructor body does its work while both are still there.
        state->service = &facade;
    }
    // The view goes first because it was built over the state, then the state is disposed, and the
    // state object itself is deleted later as a child of the widget. Deleting a null view is
    // harmless, so a host without place() can be destroyed too.
    ~ComposeHost() override {
        delete view;
        state->dispose();
    }
    // Takes the view that the destructor will delete, so call it once per host. The geometry is
    // set only here and there is no layout: a later resize of the host would not reach the view.
    void place(QWidget *v) {
        view = v;
        view->setGeometry(rect());
    }
    fakes::FakeTolvarService facade;
    AppState *state = nullptr;
    QWidget *view = nullptr;
    std::function<void()> onShown;

protected:
    // Paints the theme's chat panel colour, which shows wherever the view leaves the host
    // uncovered or is translucent.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
    // Pumps events inside the show itself, so work the scene queued while it was being built can
    // run before the show call returns. The hook is tested first because calling an empty
    // std::function throws.
    void showEvent(QShowEvent *) override {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        if (onShown) onShown();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

// Each value stands for one typed text together with one behaviour of the facade; the switch in
// composeScene pairs them.
enum class ComposeScene { hint, searching, results, notFound, checking, channel, channelMember, group, invalid };

// The compose modal in one of its states, reached as a person would: typed text, the search
// delay fired, the facade's answers scripted (or held, for the states in between).
QWidget *composeScene(AppTheme theme, ComposeScene scene) {
    auto *host = new ComposeHost(theme);
    AppState &s = *host->state;
    fakes::FakeTolvarService &f = host->facade;
    // Names the open modal in the state before the widget is built, so the two agree from the
    // start.
    s.overlays.modal = QStringLiteral("compose");
    auto *modal = new compose::ComposeModal(s, host);
    host->place(modal);
    // Sets the text with the cursor at its end and then tells the model by hand, first that the
    // text changed and then to search without waiting. Because the request starts in here, each
    // case below must script or hold its call before using it.
    const auto type = [modal](const QString &text) {
        modal->field()->setValue({text, TextSelection::collapsed(int(text.size()))});
        modal->model().onChanged();
        modal->model().searchNow();
    };
    // Built for every scene, but only results hands them to the facade.
    QList<UserResult> hits;
    for (int n = 0; n < 8; ++n) hits << composeUser(n);
    switch (scene) {
    // One letter, with nothing scripted or held: this scene rests on the modal still showing its
    // hint for so short a text.
    case ComposeScene::hint: type(QStringLiteral("м")); break;
    case ComposeScene::searching:
        // The held call stays unanswered, so the modal remains in the middle of the search for as
        // long as the view lives.
        f.hold(QStringLiteral("searchUsers"));
        type(QStringLiteral("мир"));
        break;
    case ComposeScene::results:
        f.reply(QStringLiteral("searchUsers"), hits);
        type(QStringLiteral("мир"));
        break;
    case ComposeScene::notFound:
        // An empty list is a normal answer with no people in it, not a failed call.
        f.reply(QStringLiteral("searchUsers"), QList<UserResult>());
        type(QStringLiteral("мирк"));
        break;
    case ComposeScene::checking:
        // A link is looked up as an invite, not as a person, so this is the call to hold here, in
        // place of searchUsers.
        f.hold(QStringLiteral("previewInvite"));
        type(QStringLiteral("tolvar://join/hadrel_news"));
        break;
    case ComposeScene::invalid:
        // An answer that holds no invite: the lookup finished and found nothing, unlike the held
        // one in checking.
        f.reply(QStringLiteral("previewInvite"), std::optional<InvitePreview>());
        type(QStringLiteral("tolvar://join/old_team"));
        break;
    case ComposeScene::channel:
    case ComposeScene::channelMember:
    case ComposeScene::group:
        // The two flags work out as channel (true, false), channelMember (true, true) and group
        // (false, false).
        f.reply(QStringLiteral("previewInvite"),
                std::optional<InvitePreview>(
                    composeInvite(scene != ComposeScene::group, scene == ComposeScene::channelMember)));
        // The group scene types a web link and the channel scenes a link with the app's own
        // scheme, so both forms are led through the same preview call.
        type(scene == ComposeScene::group ? QStringLiteral("https://hadrel.chat/team_open")
                                          : QStringLiteral("tolvar://join/hadrel_news"));
        break;
    }
    return host;
}

// busy builds on filled: it fills in the same form and then submits it.
enum class GroupScene { empty, filled, busy };

QWidget *groupScene(AppTheme theme, bool channel, GroupScene scene) {
    auto *host = new ComposeHost(theme, {900, 860});
    AppState &s = *host->state;
    // The modal's constructor gets no channel flag, so this name is the only place where it can
    // learn which of the two forms to show. It has to be set before the modal is built.
    s.overlays.modal = channel ? QStringLiteral("channel") : QStringLiteral("group");
    auto *modal = new compose::GroupChannelModal(s, host);
    host->place(modal);
    // Both filled and busy enter here, so the form is complete before busy submits it.
    if (scene != GroupScene::empty) {
        const QString name = channel ? QStringLiteral("Новости района") : QStringLiteral("Походы по выходным");
        modal->nameFrame()->field()->input()->setValue({name, TextSelection::collapsed(int(name.size()))});
        // The line break is deliberate content: the description field is shown with two lines.
        const QString about =
            QStringLiteral("Маршруты, снаряжение и фото с прошлых выходов.\nВстречаемся по субботам.");
        modal->descriptionFrame()->field()->input()->setValue({about, TextSelection::collapsed(int(about.size()))});
        // Three different people, each toggled once. Numbers 0, 1 and 3 also have three different
        // gradients, so the chosen ones are easy to tell apart.
        modal->picker()->toggle(composeUser(0));
        modal->picker()->toggle(composeUser(1));
        modal->picker()->toggle(composeUser(3));
    }
    if (scene == GroupScene::busy) {
        // The hold has to come before _create; with an answer ready, the request could finish and
        // the busy look would be gone.
        host->facade.hold(QStringLiteral("createGroup"));
        modal->_create(channel);
    }
    return host;
}

// channel and group differ in more than the kind of chat: the group invite is also one the user
// has already joined.
enum class JoinScene { loading, channel, group, guild, invalid };

// Scripts the facade completely and builds the modal last, so a lookup made as early as its
// constructor already meets the right answer.
QWidget *joinScene(AppTheme theme, JoinScene scene) {
    auto *host = new ComposeHost(theme, {720, 640});
    AppState &s = *host->state;
    // The same slug serves every scene, guild included; what the modal shows depends on the
    // facade's answer, not on the slug.
    s.previews.joinPreviewSlug = QStringLiteral("hadrel_news");
    s.overlays.modal = QStringLiteral("joinPreview");
    fakes::FakeTolvarService &f = host->facade;
    switch (scene) {
    case JoinScene::loading: f.hold(QStringLiteral("previewInvite")); break;
    case JoinScene::channel:
    case JoinScene::group:
        // channel gives composeInvite(true, false) and group gives composeInvite(false, true), so
        // the pair covers a non-member and a member.
        f.reply(QStringLiteral("previewInvite"),
                std::optional<InvitePreview>(composeInvite(scene == JoinScene::channel, scene == JoinScene::group)));
        break;
    case JoinScene::guild: {
        // The chat lookup has to come back empty here, so that the guild lookup scripted below is
        // the one with something to show.
        f.reply(QStringLiteral("previewInvite"), std::optional<InvitePreview>());
        GuildInvitePreview g;
        g.guild.id = QStringLiteral("guild_1");
        g.guild.name = QStringLiteral("Клуб настольных игр");
        g.guild.description = QStringLiteral("Собираемся по пятницам: новинки, турниры и обмен играми.");
        f.reply(QStringLiteral("previewGuildInvite"), std::optional<GuildInvitePreview>(g));
        break;
    }
    // Only the chat lookup is scripted; the guild lookup keeps whatever the fake answers by
    // default.
    case JoinScene::invalid: f.reply(QStringLiteral("previewInvite"), std::optional<InvitePreview>()); break;
    }
    host->place(new compose::JoinPreviewModal(s, host));
    return host;
}

// loading leaves the state without a preview; the other two put a finished one into it.
enum class PreviewScene { loading, channel, group };

// Differs from the other scenes in that nothing is scripted on the facade: the preview is placed
// straight into the state before the screen is built.
QWidget *previewScene(AppTheme theme, PreviewScene scene) {
    auto *host = new ComposeHost(theme, {1000, 720});
    AppState &s = *host->state;
    // The host signs a user in by default, but this screen is shown to a visitor without an
    // account.
    s.auth().user.reset();
    if (scene != PreviewScene::loading) {
        // Starts from the shared invite as a non-member and then overrides what this screen adds.
        InvitePreview p = composeInvite(scene == PreviewScene::channel, false);
        if (scene == PreviewScene::channel) {
            p.chat.username = QStringLiteral("hadrel_news");
            p.chat.verified = true;
            // The channel carries the verified mark and two badges, the group below a single
            // badge, so both name lines are seen.
            p.chat.nameBadges = {QStringLiteral("identity"), QStringLiteral("notable")};
            // Replaces the 1280 of the shared invite; the group keeps its 150.
            p.memberCount = 25'400;
        } else {
            p.chat.nameBadges = {QStringLiteral("identity")};
            p.chat.username = QStringLiteral("team");
            // The shared group invite has no description, so the text has to come from here.
            p.chat.description = QStringLiteral("Рабочая группа: встречи, доски и планы на неделю.");
        }
        s.holdPublicPreview(p);
    } else {
        // Marks the preview as asked for while none is held, which is what the loading look
        // consists of.
        s.previews.publicPreviewRequested = true;
    }
    host->place(new compose::PublicPreviewScreen(s, host));
    return host;
}

// Each entry gives a name, a size and a lambda that builds the scene only when called, so static
// initialization creates no widgets. The sizes repeat those passed to ComposeHost in the scene
// functions (900 by 860 for the group and channel forms, for example), so a change has to be made
// in both places. Light variants add "_light" to the dark name.
const GalleryRegistration kComposeViews{
    {QStringLiteral("compose_hint"), kComposeSize, [] { return composeScene(AppTheme::dark, ComposeScene::hint); }},
    {QStringLiteral("compose_hint_light"), kComposeSize,
     [] { return composeScene(AppTheme::light, ComposeScene::hint); }},
    {QStringLiteral("compose_searching"), kComposeSize,
     [] { return composeScene(AppTheme::dark, ComposeScene::searching); }},
    {QStringLiteral("compose_searching_light"), kComposeSize,
     [] { return composeScene(AppTheme::light, ComposeScene::searching); }},
    {QStringLiteral("compose_results"), kComposeSize,
     [] { return composeScene(AppTheme::dark, ComposeScene::results); }},
    {QStringLiteral("compose_results_light"), kComposeSize,
     [] { return composeScene(AppTheme::light, ComposeScene::results); }},
    {QStringLiteral("compose_not_found"), kComposeSize,
     [] { return composeScene(AppTheme::dark, ComposeScene::notFound); }},
    {QStringLiteral("compose_not_found_light"), kComposeSize,
     [] { return composeScene(AppTheme::light, ComposeScene::notFound); }},
    {QStringLiteral("compose_checking"), kComposeSize,
     [] { return composeScene(AppTheme::dark, ComposeScene::checking); }},
    {QStringLiteral("compose_checking_light"), kComposeSize,
     [] { return composeScene(AppTheme::light, ComposeScene::checking); }},
    {QStringLiteral("compose_channel_card"), kComposeSize,
     [] { return composeScene(AppTheme::dark, ComposeScene::channel); }},
    {QStringLiteral("compose_channel_card_light"), kComposeSize,
     [] { return composeScene(AppTheme::light, ComposeScene::channel); }},
    {QStringLiteral("compose_channel_member"), kComposeSize,
     [] { return composeScene(AppTheme::dark, ComposeScene::channelMember); }},
    {QStringLiteral("compose_channel_member_light"), kComposeSize,
     [] { return composeScene(AppTheme::light, ComposeScene::channelMember); }},
    {QStringLiteral("compose_group_card"), kComposeSize,
     [] { return composeScene(AppTheme::dark, ComposeScene::group); }},
    {QStringLiteral("compose_group_card_light"), kComposeSize,
     [] { return composeScene(AppTheme::light, ComposeScene::group); }},
    {QStringLiteral("compose_invalid"), kComposeSize,
     [] { return composeScene(AppTheme::dark, ComposeScene::invalid); }},
    {QStringLiteral("compose_invalid_light"), kComposeSize,
     [] { return composeScene(AppTheme::light, ComposeScene::invalid); }},
    {QStringLiteral("new_group_empty"),
     {900, 860},
     [] { return groupScene(AppTheme::dark, false, GroupScene::empty); }},
    {QStringLiteral("new_group_empty_light"),
     {900, 860},
     [] { return groupScene(AppTheme::light, false, GroupScene::empty); }},
    {QStringLiteral("new_group_filled"),
     {900, 860},
     [] { return groupScene(AppTheme::dark, false, GroupScene::filled); }},
    {QStringLiteral("new_group_filled_light"),
     {900, 860},
     [] { return groupScene(AppTheme::light, false, GroupScene::filled); }},
    {QStringLiteral("new_group_busy"), {900, 860}, [] { return groupScene(AppTheme::dark, false, GroupScene::busy); }},
    {QStringLiteral("new_group_busy_light"),
     {900, 860},
     [] { return groupScene(AppTheme::light, false, GroupScene::busy); }},
    {QStringLiteral("new_channel_empty"),
     {900, 860},
     [] { return groupScene(AppTheme::dark, true, GroupScene::empty); }},
    {QStringLiteral("new_channel_empty_light"),
     {900, 860},
     [] { return groupScene(AppTheme::light, true, GroupScene::empty); }},
    {QStringLiteral("new_channel_filled"),
     {900, 860},
     [] { return groupScene(AppTheme::dark, true, GroupScene::filled); }},
    {QStringLiteral("new_channel_filled_light"),
     {900, 860},
     [] { return groupScene(AppTheme::light, true, GroupScene::filled); }},
    {QStringLiteral("new_channel_busy"), {900, 860}, [] { return groupScene(AppTheme::dark, true, GroupScene::busy); }},
    {QStringLiteral("new_channel_busy_light"),
     {900, 860},
     [] { return groupScene(AppTheme::light, true, GroupScene::busy); }},
    {QStringLiteral("join_preview_loading"), {720, 640}, [] { return joinScene(AppTheme::dark, JoinScene::loading); }},
    {QStringLiteral("join_preview_loading_light"),
     {720, 640},
     [] { return joinScene(AppTheme::light, JoinScene::loading); }},
    {QStringLiteral("join_preview_channel"), {720, 640}, [] { return joinScene(AppTheme::dark, JoinScene::channel); }},
    {QStringLiteral("join_preview_channel_light"),
     {720, 640},
     [] { return joinScene(AppTheme::light, JoinScene::channel); }},
    {QStringLiteral("join_preview_group"), {720, 640}, [] { return joinScene(AppTheme::dark, JoinScene::group); }},
    {QStringLiteral("join_preview_group_light"),
     {720, 640},
     [] { return joinScene(AppTheme::light, JoinScene::group); }},
    {QStringLiteral("join_preview_guild"), {720, 640}, [] { return joinScene(AppTheme::dark, JoinScene::guild); }},
    {QStringLiteral("join_preview_guild_light"),
     {720, 640},
     [] { return joinScene(AppTheme::light, JoinScene::guild); }},
    {QStringLiteral("join_preview_invalid"), {720, 640}, [] { return joinScene(AppTheme::dark, JoinScene::invalid); }},
    {QStringLiteral("join_preview_invalid_light"),
     {720, 640},
     [] { return joinScene(AppTheme::light, JoinScene::invalid); }},
    {QStringLiteral("public_preview_loading"),
     {1000, 720},
     [] { return previewScene(AppTheme::dark, PreviewScene::loading); }},
    {QStringLiteral("public_preview_loading_light"),
     {1000, 720},
     [] { return previewScene(AppTheme::light, PreviewScene::loading); }},
    {QStringLiteral("public_preview_channel"),
     {1000, 720},
     [] { return previewScene(AppTheme::dark, PreviewScene::channel); }},
    {QStringLiteral("public_preview_channel_light"),
     {1000, 720},
     [] { return previewScene(AppTheme::light, PreviewScene::channel); }},
    {QStringLiteral("public_preview_group"),
     {1000, 720},
     [] { return previewScene(AppTheme::dark, PreviewScene::group); }},
    {QStringLiteral("public_preview_group_light"),
     {1000, 720},
     [] { return previewScene(AppTheme::light, PreviewScene::group); }},
};

}  // namespace

}  // namespace compose_views
