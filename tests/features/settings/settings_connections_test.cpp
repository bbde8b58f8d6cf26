// The connections page offscreen in both themes: the now-live card's texts and tile, the
// source switches and the detected applications, and that the card follows only the own
// activity.

#include "features/settings/connections_section.h"
#include "features/settings/settings_internal.h"
#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "state/activity_state.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "util/activity_art.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_rows.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace settings_connections_test {

namespace {

using namespace Qt::StringLiterals;

Activity activity(const QString &kind, const QString &app, const QString &title, const QString &artist = {}) {
    return Activity{.kind = kind, .app = app, .title = title, .artist = artist};
}

// The headline is the title, or the app when the title is empty, as with VLC. The line puts a verb
// chosen by the kind before a name: for listening the artist, then the app; for playing the app,
// then the title, so chess without an app gives "Играет в Шахматы". A kind such as streaming,
// neither listening nor watching, falls to the playing verb and the gamepad.
TEST(NowLiveText, HeadlinesAndLinesByKind) {
    struct Case {
        const char *name;
        // Absent and empty are separate cases with the same result: an activity without a kind
        // counts as no activity.
        std::optional<Activity> activity;
        bool live;
        QString headline;
        QString line;
        settings::NowLiveIcon icon;
    };
    const Case cases[] = {
        {"none", std::nullopt, false, u"Ничего не транслируется"_s, u"Включите источник ниже"_s,
         settings::NowLiveIcon::antenna},
        {"an empty kind", Activity(), false, u"Ничего не транслируется"_s, u"Включите источник ниже"_s,
         settings::NowLiveIcon::antenna},
        {"listening", activity(u"listening"_s, u"Spotify"_s, u"Песня"_s, u"Группа"_s), true, u"Песня"_s,
         u"Слушает Группа"_s, settings::NowLiveIcon::music},
        {"listening without artist", activity(u"listening"_s, u"Spotify"_s, u"Песня"_s), true, u"Песня"_s,
         u"Слушает Spotify"_s, settings::NowLiveIcon::music},
        {"listening without title", activity(u"listening"_s, u"VLC"_s, {}, u"Группа"_s), true, u"VLC"_s,
         u"Слушает Группа"_s, settings::NowLiveIcon::music},
        {"watching", activity(u"watching"_s, u"Edge"_s, u"Ролик"_s), true, u"Ролик"_s, u"Смотрит Edge"_s,
         settings::NowLiveIcon::play},
        {"playing without an app name", activity(u"playing"_s, {}, u"Шахматы"_s), true, u"Шахматы"_s,
         u"Играет в Шахматы"_s, settings::NowLiveIcon::gamepad},
        {"any other kind plays", activity(u"streaming"_s, u"OBS"_s, u"Эфир"_s), true, u"Эфир"_s, u"Играет в OBS"_s,
         settings::NowLiveIcon::gamepad},
    };
    for (const Case &c : cases) {
        const settings::NowLiveText text = settings::nowLiveText(c.activity);
        EXPECT_EQ(text.live, c.live) << c.name;
        EXPECT_EQ(text.headline, c.headline) << c.name;
        EXPECT_EQ(text.line, c.line) << c.name;
        EXPECT_EQ(text.icon, c.icon) << c.name;
    }
}

// nowLiveText takes no language, so it must read the current one, which the scope makes english
// until the test ends. english is declared before the scope and so outlives it. The app name here
// is itself a key of the catalogue: both the verb and the name are looked up.
TEST(NowLiveText, TheGenericAppNameIsTranslated) {
    l10n::L10n english;
    english.setEnglish(std::make_shared<const l10n::Catalogue>(
        l10n::Catalogue{{u"Слушает"_s, u"Listening to"_s}, {u"Медиа"_s, u"Media"_s}}));
    english.setLocale(u"en"_s);
    const l10n::L10n::Scope scope(english);
    const settings::NowLiveText text = settings::nowLiveText(activity(u"listening"_s, u"Медиа"_s, u"Song"_s));
    EXPECT_EQ(text.line, u"Listening to Media"_s);
}

// The limit counts decoded bytes and includes its own value: 2 * 1024 * 1024 = 2097152 bytes pass,
// one more doesn't, although the passing cover is 2796204 characters long as text. Strict means
// that a character outside the alphabet, such as the space or the exclamation mark, refuses the
// whole text instead of being skipped.
TEST(NowLiveText, CoversAreStrictBase64WithinTwoMebibytes) {
    EXPECT_TRUE(activityart::bytesOf(QString::fromLatin1(QByteArray("png bytes").toBase64())));
    EXPECT_FALSE(activityart::bytesOf(QString()));
    EXPECT_FALSE(activityart::bytesOf(u"not base64!"_s));
    EXPECT_FALSE(activityart::bytesOf(QString::fromLatin1(QByteArray(2 * 1024 * 1024 + 1, 'x').toBase64())));
    EXPECT_TRUE(activityart::bytesOf(QString::fromLatin1(QByteArray(2 * 1024 * 1024, 'x').toBase64())));
}

class ConnectionsTest : public ::testing::TestWithParam<AppTheme> {
protected:
    ConnectionsTest() {
        window.resize(800, 800);
        state = new AppState(AppStateEnv{.preferences = &prefs}, &window);
        state->appearance.theme = GetParam();
        state->settings.reduceMotion = true;
    }
    QWidget *page() {
        QWidget *body = settings::sectionBody(*state, u"connections"_s);
        body->setParent(&window);
        body->resize(700, 760);
        window.show();
        body->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return body;
    }
    // Rows are found by a cast over the child widgets; isHidden() leaves out those hidden
    // themselves, not those whose parent is hidden.
    QList<KitToggle *> toggles(QWidget *root) const {
        QList<KitToggle *> out;
        for (QWidget *w : root->findChildren<QWidget *>())
            if (auto *t = dynamic_cast<KitToggle *>(w); t && !t->isHidden()) out.append(t);
        return out;
    }
    KitToggle *toggle(QWidget *root, const QString &title) const {
        for (KitToggle *t : toggles(root))
            if (t->args().title == title) return t;
        return nullptr;
    }
    // A switch makes the page rebuild its rows, and the deferred deletions are run here, so the
    // pointer passed in may be gone on return. Look the toggle up again after each flip.
    void flip(KitToggle *t) {
        ASSERT_TRUE(t);
        QWidget *target = t->pressable() ? static_cast<QWidget *>(t->pressable()) : t;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir;
    // The store takes its path from dir, so dir comes before it. The window comes after the store
    // and is destroyed first, deleting its child state while the store is still alive.
    platform::PreferencesStore prefs{dir.filePath(u"prefs.json"_s)};
    QWidget window;
    AppState *state = nullptr;
};

// The toggles start at 2 because no application is detected; two more come with the list below.
// Each flip is checked in the state, and the media one also in the stored key, so a page that only
// changed its own look would fail.
TEST_P(ConnectionsTest, AFreshInstallSharesMediaNotGamesAndTheSwitchesCallTheState) {
    QWidget *body = page();
    ASSERT_TRUE(toggle(body, u"Музыка и видео"_s));
    EXPECT_TRUE(toggle(body, u"Музыка и видео"_s)->value());
    EXPECT_FALSE(toggle(body, u"Игры и приложения"_s)->value());
    EXPECT_EQ(toggles(body).size(), 2) << "no detected-applications group";

    flip(toggle(body, u"Музыка и видео"_s));
    EXPECT_FALSE(state->language.shareMedia);
    EXPECT_EQ(prefs.getBool(u"act.spotify"_s), false);
    flip(toggle(body, u"Игры и приложения"_s));
    EXPECT_TRUE(state->language.shareGames);
    EXPECT_FALSE(toggle(body, u"Музыка и видео"_s)->value()) << "the page shows the state after its rebuild";

    state->language.detectedApps = {DetectedApp{.id = u"chess"_s, .name = u"Шахматы"_s},
                                    DetectedApp{.id = u"obs"_s, .name = u"<b>OBS</b>"_s, .enabled = false}};
    // Writing the field tells nobody; notify() makes the page build the new rows.
    state->notify();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the rows before the rebuild
    ASSERT_EQ(toggles(body).size(), 4);
    ASSERT_TRUE(toggle(body, u"<b>OBS</b>"_s)) << "names are plain text";
    flip(toggle(body, u"Шахматы"_s));
    EXPECT_FALSE(state->language.detectedApps.at(0).enabled);
}

TEST_P(ConnectionsTest, TheCardFollowsTheOwnActivityAndItsCover) {
    QWidget *body = page();
    settings::NowLiveCard *card = nullptr;
    for (QWidget *w : body->findChildren<QWidget *>())  // the card has no meta-object of its own
        if (auto *c = dynamic_cast<settings::NowLiveCard *>(w)) card = c;
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->text().live);

    // A real PNG is encoded in memory, so the cover gets through both the base64 step and the
    // image decoding.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    Activity song = activity(u"listening"_s, u"Spotify"_s, u"Песня"_s, u"Группа"_s);
    song.art = QString::fromLatin1(png.toBase64());
    // Goes null if setting the activity rebuilds the card. The raw pointer is used to the end of
    // the test, which holds only while the card is updated in place.
    QPointer<settings::NowLiveCard> alive(card);
    state->activity().setOwn(song);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(card->text().live);
    EXPECT_EQ(card->text().headline, u"Песня"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return card->showsCover(); })) << "decoded off the UI thread";

    Activity broken = song;
    // Only the art differs from song. Its bad characters fail the decoding, and the earlier cover
    // must be gone by the time setOwn() returns, without a wait.
    broken.art = u"%%% not base64 %%%"_s;
    state->activity().setOwn(broken);
    EXPECT_FALSE(card->showsCover()) << "the icon tile instead";

    // Another user's activity or a state change elsewhere leaves the card alone.
    const settings::NowLiveText before = card->text();
    state->activity().setRemote(u"u2"_s, activity(u"playing"_s, u"Game"_s, u"Other"_s));
    state->notify();
    EXPECT_EQ(card->text(), before);
    // A default activity has an empty kind, which is how the own activity ends.
    state->activity().setOwn(Activity());
    EXPECT_FALSE(card->text().live);
    const QImage shot = body->grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

INSTANTIATE_TEST_SUITE_P(BothThemes, ConnectionsTest, ::testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

}  // namespace settings_connections_test
