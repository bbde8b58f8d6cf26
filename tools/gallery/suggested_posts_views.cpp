// Gallery views of the suggested-posts box, dark and light: the suggest dialog with a text, the
// review queue with its byline and an anonymous suggestion, and the empty queue.

#include "gallery.h"

#include "src/features/panels/suggested_posts.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/widgets/root_overlay.h"

#include <QPlainTextEdit>
#include <QTimer>

namespace suggested_posts_views {

namespace {

// Registers seven fixed scenes, each a name, a size and a factory that builds a new SuggestHost.
// The host's constructor does all the work: it fills an AppState with a signed-in user and one
// channel, opens either the review queue or the compose dialog over itself, then finds that box
// among its own children and puts the sample content in. The channel must be in the state before
// the box opens, because the box receives only the channel's id and the state.
constexpr QSize kSuggestSize{900, 700};

// The window behind the box: its state, and the box opened once it shows.
class SuggestHost : public QWidget {
public:
    // Only the review branch uses the items, so the compose scenes pass an empty list.
    SuggestHost(AppTheme theme, bool review, QList<SuggestionPost> items, bool signMessages) {
        resize(kSuggestSize);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Demo"};
        Chat channel;
        channel.id = QStringLiteral("c_news");
        channel.name = QStringLiteral("Hadrel Новости");
        channel.kind = QStringLiteral("channel");
        channel.signMessages = signMessages;
        state->chats = {channel};
        // Both branches look the box up right after the call that shows it, so it has to be a
        // descendant of this widget by then. If none is found, the scene stays without its sample
        // content.
        if (review) {
            showSuggestionReview(this, channel.id, state);
            if (auto *box = findChild<SuggestReview *>()) box->applyItems(std::move(items));
        } else {
            showSuggestPostDialog(this, channel.id, state);
            if (auto *box = findChild<SuggestCompose *>())
                box->field()->setPlainText(QStringLiteral("Фото заката с набережной — можно в канал?"));
        }
    }
    AppState *state = nullptr;
};

// The empty second field of the last entry makes it the anonymous one.
QList<SuggestionPost> suggestQueue() {
    return {
        {QStringLiteral("sg1"), QStringLiteral("Мира"), QStringLiteral("Фото заката с набережной — можно в канал?")},
        {QStringLiteral("sg2"), QStringLiteral("Лев"), QStringLiteral("Подборка музыки на выходные")},
        {QStringLiteral("sg3"), QString(), QStringLiteral("Анонимный совет: выкладывайте посты по утрам.")}};
}

// The factories are lambdas so that no widget is built during static initialisation, before a
// QApplication exists.
const GalleryRegistration kSuggestedPostsViews{
    {QStringLiteral("suggest_dialog"), kSuggestSize, [] { return new SuggestHost(AppTheme::dark, false, {}, true); }},
    {QStringLiteral("suggest_dialog_light"), kSuggestSize,
     [] { return new SuggestHost(AppTheme::light, false, {}, true); }},
    {QStringLiteral("suggest_queue"), kSuggestSize,
     [] { return new SuggestHost(AppTheme::dark, true, suggestQueue(), true); }},
    {QStringLiteral("suggest_queue_light"), kSuggestSize,
     [] { return new SuggestHost(AppTheme::light, true, suggestQueue(), true); }},
    {QStringLiteral("suggest_queue_unsigned"), kSuggestSize,
     [] { return new SuggestHost(AppTheme::dark, true, suggestQueue(), false); }},
    {QStringLiteral("suggest_queue_empty"), kSuggestSize,
     [] { return new SuggestHost(AppTheme::dark, true, {}, true); }},
    {QStringLiteral("suggest_queue_empty_light"), kSuggestSize,
     [] { return new SuggestHost(AppTheme::light, true, {}, true); }},
};

}  // namespace

}  // namespace suggested_posts_views
