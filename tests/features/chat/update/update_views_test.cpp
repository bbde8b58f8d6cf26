// The update views offscreen in both themes, driven through a service of the test's own whose
// notifiers are set by hand: the banner's button, close mark and progress block; the gate that
// covers the window while forced, its busy button and its link; the progress cover by sign-in
// state and stage; and the failure toast, which only a button's install shows.

#include "features/chat/update/update_views.h"
#include "platform/url_launcher/recording_url_launcher.h"
#include "services/update_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/toast_log.h"
#include "support/ui_test.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace update_views_test {

namespace {

using testing_support::pump;
using testing_support::waitUntil;

// The sizes label divides by the same 1024-based unit, so 50 * kMiB reads as 50.0 in the banner.
constexpr qint64 kMiB = 1'048'576;

// Fills UpdateInfo by position, so a change in the order of its fields has to be followed here.
// minVersion is not set; the gate's test sets it on its own copy.
UpdateInfo release() {
    // Nothing listens on port 1: an installation started from here fails at once.
    return {QStringLiteral("0.25.0"),
            QStringLiteral("https://127.0.0.1:1/releases/HadrelSetup-0.25.0.exe"),
            QString(64, QLatin1Char('a')),
            {}};
}

// The build is older than the 0.25.0 of release(). The base is also what the gate's link is
// expected to open.
UpdateEnv viewEnv() {
    UpdateEnv env;
    env.base = QStringLiteral("https://127.0.0.1:1");
    env.build = QStringLiteral("0.24.24");
    return env;
}

// Each test builds one view as a child of the window, then sets the service's available, progress
// and forced values directly and pumps events before it looks at the result. The parameter is the
// theme, which the constructor puts into the state before a view exists.
class UpdateViewsTest : public ::testing::TestWithParam<AppTheme> {
protected:
    UpdateViewsTest() {
        // The gate and the cover take their geometry from this rectangle.
        window.resize(900, 640);
        state = new AppState(&window);
        state->settings.reduceMotion = true;
        state->appearance.theme = GetParam();
        // The settings above are plain assignments; notify() announces them together.
        state->notify();
        toasts.watch(*state);
    }
    // The body of the destructor runs before the members are destroyed, so the state ends while
    // the window, the service and the toast log still exist.
    ~UpdateViewsTest() override { delete state; }

    // Searches all descendants by object name. The name has to exist with the type T: findChild
    // gives null otherwise, and text() and shown() use the result directly.
    template <class T>
    T *child(QWidget *view, const char *name) const {
        return view->findChild<T *>(QLatin1String(name));
    }
    QString text(QWidget *view, const char *name) const { return child<QLabel>(view, name)->text(); }
    // isVisible() is true only when the ancestors are shown too, so window.show() has to come
    // before a check that expects true.
    bool shown(QWidget *view, const char *name) const { return child<QWidget>(view, name)->isVisible(); }
    // The pump after the click lets queued work and repaints run before the caller's next check.
    void click(QWidget *button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        pump();
    }
    // Keeps the pictures of the two theme runs under separate names, so that one run does not
    // overwrite the other's.
    QString suffix() const { return GetParam() == AppTheme::dark ? "_dark" : "_light"; }
    // Sets the status directly, without a real sign-in, and then notifies, so that the views read
    // the new value.
    void signIn(bool in) {
        state->auth().status = in ? AuthStatus::signedIn : AuthStatus::signedOut;
        state->notify();
        pump();
    }

    QWidget window;
    AppState *state;
    UpdateService updates{viewEnv()};
    testing_support::ToastLog toasts;
};

// Without a release the banner stays hidden in a shown window and asks for a height of 0.
TEST_P(UpdateViewsTest, TheBannerOffersTheReleaseAndTheCloseMarkDismissesIt) {
    auto *banner = new UpdateBanner(*state, updates, &window);
    banner->setGeometry(8, 8, 300, 10);
    window.show();
    pump();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(banner->heightForWidth(300), 0);

    updates.available.setValue(release());
    // No layout manages the banner here, so the test gives it the height it asks for. This has to
    // follow the new release, because the height was 0 before it.
    banner->resize(300, banner->heightForWidth(300));
    pump();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(text(banner, "update-banner-title"), "Доступна версия 0.25.0");
    EXPECT_EQ(text(banner, "update-banner-subtitle"), "Обновление установится автоматически");
    EXPECT_TRUE(shown(banner, "update-banner-button"));
    EXPECT_EQ(child<QAbstractButton>(banner, "update-banner-button")->text(), "Установить обновление");
    EXPECT_FALSE(shown(banner, "update-banner-progress"));
    testing_support::savePicture(*banner, "update_banner_available" + suffix());

    // Closing does two things in the service: it records the dismissal and clears the release, and
    // the empty release hides the banner.
    click(child<QAbstractButton>(banner, "update-banner-close"));
    EXPECT_TRUE(updates.dismissed());
    EXPECT_FALSE(updates.available.value());
    EXPECT_FALSE(banner->isVisible());
}

// Walks one banner through an unknown size, a half-done download, the installer's start and back
// to the offer.
TEST_P(UpdateViewsTest, TheBannerShowsTheDownload) {
    updates.available.setValue(release());
    auto *banner = new UpdateBanner(*state, updates, &window);
    window.show();
    // The wanted height depends on the progress, so this runs after every change of it, and not
    // just once.
    const auto place = [&] {
        banner->setGeometry(8, 8, 320, banner->heightForWidth(320));
        pump();
    };

    // A default UpdateProgress stands for a download of unknown size: a spinner and a label, with
    // no numbers to show.
    updates.progress.setValue(UpdateProgress{});
    place();
    EXPECT_TRUE(shown(banner, "update-banner-spinner"));
    EXPECT_EQ(text(banner, "update-banner-label"), "Скачиваю обновление…");
    for (const char *absent : {"update-banner-percent", "update-banner-bar", "update-banner-sizes",
                               "update-banner-close", "update-banner-button"})
        EXPECT_FALSE(shown(banner, absent)) << absent;
    testing_support::savePicture(*banner, "update_banner_unknown_size" + suffix());
    // Kept for the comparison below: the bar and the sizes must make the banner taller.
    const int unknownHeight = banner->height();

    updates.progress.setValue(UpdateProgress{UpdateStage::downloading, 0.5, 50 * kMiB, 100 * kMiB});
    place();
    EXPECT_EQ(text(banner, "update-banner-percent"), "50 %");
    EXPECT_EQ(text(banner, "update-banner-sizes"), "50.0 / 100.0 МБ");
    QWidget *bar = child<QWidget>(banner, "update-banner-bar");
    EXPECT_TRUE(bar->isVisible());
    // The bar takes the banner's 320 px less 24, which is 296 px.
    EXPECT_EQ(bar->width(), 320 - 24);
    EXPECT_GT(banner->height(), unknownHeight);
    const QImage picture = banner->grab().toImage();
    // The bar's fill reaches its middle and not its end.
    const QPoint barAt = bar->mapTo(banner, QPoint(0, 2));
    // With a bar of 296 px at 0.5 the fill ends at 148. The samples at 74 and 222 fall on either
    // side of it, so equal colours would mean that no fill was drawn.
    const QColor filled = picture.pixelColor(barAt + QPoint(bar->width() / 4, 0));
    const QColor track = picture.pixelColor(barAt + QPoint(bar->width() * 3 / 4, 0));
    EXPECT_NE(filled, track);
    testing_support::savePicture(*banner, "update_banner_half" + suffix());

    updates.progress.setValue(UpdateProgress{.stage = UpdateStage::installing});
    place();
    EXPECT_EQ(text(banner, "update-banner-label"), "Запуск установщика…");
    EXPECT_FALSE(shown(banner, "update-banner-close"));
    EXPECT_FALSE(shown(banner, "update-banner-bar"));
    testing_support::savePicture(*banner, "update_banner_installing" + suffix());

    // The release is still set, so clearing the progress brings back the offer with its button and
    // close mark.
    updates.progress.setValue(std::nullopt);
    place();
    EXPECT_TRUE(shown(banner, "update-banner-button"));
    EXPECT_TRUE(shown(banner, "update-banner-close"));
}

// The silent case has to come first: the log keeps its toasts, so after the click it could no
// longer show that apply() alone added none.
TEST_P(UpdateViewsTest, OnlyAButtonsInstallToastsItsFailure) {
    updates.available.setValue(release());
    auto *banner = new UpdateBanner(*state, updates, &window);
    banner->setGeometry(8, 8, 320, banner->heightForWidth(320));
    window.show();
    pump();

    // waitFor() runs events until the task ends, so the failure is complete before the log is
    // read.
    EXPECT_FALSE(QCoro::waitFor(updates.apply()));
    pump();
    EXPECT_FALSE(toasts.contains(updateFailedToastText())) << "an installation not started by a button is silent";

    click(child<QAbstractButton>(banner, "update-banner-button"));
    // The click only starts the installation and its failure arrives later, hence the wait. The
    // exact list below also proves that there was one toast and not two.
    ASSERT_TRUE(waitUntil([&] { return toasts.contains(updateFailedToastText()); }));
    EXPECT_EQ(toasts.texts(), QStringList{"Не удалось скачать обновление — попробуйте позже"});
    EXPECT_TRUE(shown(banner, "update-banner-button")) << "the banner returns to its button";
}

TEST_P(UpdateViewsTest, TheGateCoversTheWindowWhileForced) {
    // It is not handed to the gate, yet the link's click is recorded in it, so it has to be alive
    // when the link is clicked.
    platform::RecordingUrlLauncher links;
    auto *gate = new ForcedUpdateGate(*state, updates, &window);
    gate->setGeometry(window.rect());
    // A show() from outside must not reveal the gate while nothing is forced.
    gate->show();
    window.show();
    pump();
    EXPECT_FALSE(gate->isVisible());

    UpdateInfo forced = release();
    // version and minVersion are both 0.25.0, so the text check below holds whichever of them the
    // gate prints.
    forced.minVersion = QStringLiteral("0.25.0");
    updates.forced.setValue(forced);
    pump();
    EXPECT_TRUE(gate->isVisible());
    EXPECT_EQ(gate->objectName(), "ForcedUpdateGate");
    EXPECT_EQ(gate->geometry(), window.rect());
    EXPECT_EQ(text(gate, "forced-update-title"), "Нужно обновить приложение");
    EXPECT_EQ(text(gate, "forced-update-text"),
              "Эта версия больше не поддерживается. Установите версию 0.25.0, чтобы продолжить.");
    auto *button = child<QAbstractButton>(gate, "forced-update-button");
    EXPECT_EQ(button->text(), "Установить обновление");
    testing_support::savePicture(*gate, "forced_update_gate" + suffix());

    // Nothing else takes it away: not the release going, not a hide from outside.
    updates.available.setValue(std::nullopt);
    gate->hide();
    gate->show();
    pump();
    EXPECT_TRUE(gate->isVisible());

    // Any progress makes the button busy: its label changes, and a click must not start a second
    // installation, whose failure would raise a toast.
    updates.progress.setValue(UpdateProgress{UpdateStage::downloading, 0.6, 60, 100});
    pump();
    EXPECT_EQ(button->text(), "Обновляем…");
    click(button);
    pump();
    EXPECT_TRUE(toasts.texts().isEmpty()) << "the busy button does nothing";
    testing_support::savePicture(*gate, "forced_update_gate_updating" + suffix());

    // The link works while the button is busy. It opens the base from viewEnv() with a slash as
    // its path.
    click(child<QAbstractButton>(gate, "forced-update-link"));
    EXPECT_EQ(links.opened, QList<QUrl>{QUrl("https://127.0.0.1:1/")});

    // The progress is still set here, so the gate's visibility depends on the forced release and
    // not on the download.
    updates.forced.setValue(std::nullopt);
    pump();
    EXPECT_FALSE(gate->isVisible());
}

// Signed in, the cover appears only for the installing stage; signed out, it appears for the
// download as well.
TEST_P(UpdateViewsTest, TheCoverFollowsTheStageAndTheSignIn) {
    auto *cover = new UpdateProgressOverlay(*state, updates, &window);
    cover->setGeometry(window.rect());
    cover->show();
    window.show();
    signIn(true);
    updates.available.setValue(release());
    EXPECT_FALSE(cover->isVisible());

    updates.progress.setValue(UpdateProgress{UpdateStage::downloading, 0.5, 50 * kMiB, 100 * kMiB});
    pump();
    EXPECT_FALSE(cover->isVisible()) << "the banner shows the download while signed in";

    // No fraction is given, yet the bar must be full: the stage decides this, not the fraction.
    updates.progress.setValue(UpdateProgress{.stage = UpdateStage::installing});
    pump();
    EXPECT_TRUE(cover->isVisible());
    EXPECT_EQ(cover->objectName(), "UpdateProgressOverlay");
    EXPECT_EQ(text(cover, "update-progress-title"), "Обновляем Hadrel до версии 0.25.0");
    EXPECT_EQ(text(cover, "update-progress-text"),
              "Устанавливаем обновление. Окно закроется, и Hadrel откроется сам через минуту-другую.");
    EXPECT_EQ(text(cover, "update-progress-label"), "Установка…");
    EXPECT_EQ(cover->barFraction(), 1.0);
    testing_support::savePicture(*cover, "update_cover_installing" + suffix());

    // With the same half-done download that left the cover hidden above, only the sign-in state
    // differs now.
    signIn(false);
    updates.progress.setValue(UpdateProgress{UpdateStage::downloading, 0.5, 50 * kMiB, 100 * kMiB});
    pump();
    EXPECT_TRUE(cover->isVisible());
    EXPECT_EQ(text(cover, "update-progress-label"), "Скачивание… 50%");
    EXPECT_EQ(text(cover, "update-progress-text"),
              "Скачиваем обновление. После него Hadrel перезапустится сам — ничего делать не нужно.");
    EXPECT_EQ(cover->barFraction(), 0.5);
    testing_support::savePicture(*cover, "update_cover_signed_out" + suffix());

    // With no release the title has no version to name, and a download of unknown size drops the
    // percentage and leaves the bar at 0.
    updates.available.setValue(std::nullopt);
    updates.progress.setValue(UpdateProgress{});
    pump();
    EXPECT_EQ(text(cover, "update-progress-label"), "Скачивание…");
    EXPECT_EQ(text(cover, "update-progress-title"), "Обновляем Hadrel");
    EXPECT_EQ(cover->barFraction(), 0.0);

    updates.progress.setValue(std::nullopt);
    pump();
    EXPECT_FALSE(cover->isVisible());
}

// Runs every test once per theme. The lambda supplies the ending of the test's name, which has to
// be unique and made of characters that GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Themes, UpdateViewsTest, ::testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return info.param == AppTheme::dark ? "Dark" : "Light"; });

}  // namespace

}  // namespace update_views_test
