// The appearance controls, page and previews offscreen in both themes: the reset row's three
// states, the rows that come and go with the state, the accent selection, the page's geometry
// and that a change reaches every preview at once.

#include "app/shell.h"
#include "platform/preferences/preferences_store.h"
#include "features/appearance/appearance.h"
#include "features/appearance/appearance_page_parts.h"
#include "features/chat/bubble/message_bubble.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "widgets/glass_settings.h"
#include "widgets/glass_surface.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_rows.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace appearance_test {

namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;

// A top level of the given size holding the window state and one view.
struct Window {
    // Theme and reduced motion are written straight to the fields with no notify(), so they must
    // be in place before a view is built from the state. A test that wants another starting value
    // changes it between this constructor and place().
    Window(AppTheme theme, QSize size) {
        root.resize(size);
        state = new AppState(AppStateEnv{.preferences = &prefs}, &root);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
    }
    // Runs while root and prefs are still alive: members are destroyed after this body, in reverse
    // order of declaration, so the state is disposed before its widgets and its store go.
    ~Window() { state->dispose(); }
    // Puts the view under root, which then owns it, stretches it over the whole window and pumps
    // so that layout and queued work are done before the test reads anything. It returns the same
    // pointer, so a test can build and place a view in one expression.
    template <class View>
    View *place(View *view) {
        view->setParent(&root);
        view->setGeometry(root.rect());
        root.show();
        pump();
        return view;
    }
    // Keep this above root: it is then destroyed after root, and the state, a child of root, holds
    // a pointer to it.
    platform::PreferencesStore prefs{QString()};  // in memory: nothing reaches the machine's file
    QWidget root;
    AppState *state;
};

// Presses and releases in the middle of `target`, or of the row's press surface inside it.
void click(QWidget *target) {
    // The kit's views carry no meta-object of their own, so they are told apart by their type.
    QWidget *receiver = target;
    // The search goes through the whole subtree and stops at the first press surface. With none
    // inside, the events go to the target itself. The target must not be null.
    for (QWidget *child : target->findChildren<QWidget *>()) {
        if (dynamic_cast<KitPressable *>(child)) {
            receiver = child;
            break;
        }
    }
    // The position is the middle in the receiver's own coordinates. The press lists the left
    // button as held and the release lists none, as Qt reports real clicks. The receiver is used
    // again for the release, so it has to outlive the press. After the release just pump()
    // follows, so a tap may delete it.
    const QPointF at(receiver->width() / 2.0, receiver->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, receiver->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(receiver, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, receiver->mapToGlobal(at), Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(receiver, &release);
    pump();
}

// Stands in for the wallpaper loader: it ignores both arguments and finishes without suspending,
// so any address, such as a path with no file behind it, yields a 40 × 30 picture.
QCoro::Task<QImage> greenPicture(QString, int) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    co_return picture;
}

// Looks the row up by object name and then by type, and gives null when either does not match.
// Call it again after a change that rebuilds the form, because the earlier pointer then belongs to
// a deleted row.
AppearanceResetRow *resetRow(QWidget &root) {
    return dynamic_cast<AppearanceResetRow *>(root.findChild<QWidget *>(u"appearance-reset"_s));
}

class AppearanceViewsTest : public ::testing::TestWithParam<AppTheme> {};

// Walks the row through its states in order: inert while the look is default, idle once something
// differs, armed after one press, and from there either disarmed by the timer or reset by a second
// press.
TEST_P(AppearanceViewsTest, ResetRowIsInertWhileDefaultAndResetsOnASecondPress) {
    Window w(GetParam(), QSize(1280, 800));
    w.state->settings.reduceMotion = false;  // reduced motion is not the default look
    w.place(appearanceSection(*w.state));
    AppearanceResetRow *row = resetRow(w.root);
    ASSERT_TRUE(row);
    EXPECT_DOUBLE_EQ(row->shownOpacity(), 0.45);
    EXPECT_EQ(row->row()->args().subtitle, u"Сейчас всё по умолчанию"_s);
    click(row);
    EXPECT_FALSE(row->isArmed()) << "a default look ignores presses";
    // An empty handler is what makes the row inert: its press surface has nothing to call, so the
    // click above could not arm it.
    EXPECT_FALSE(row->row()->args().onTap);

    // One explicit accent is enough to leave the default look, which gives the row its full
    // opacity and a tap handler.
    w.state->setAccent(QColor(0x0A, 0x84, 0xFF));
    pump();
    row = resetRow(w.root);
    EXPECT_DOUBLE_EQ(row->shownOpacity(), 1.0);
    click(row);
    ASSERT_TRUE(row->isArmed());
    EXPECT_EQ(row->row()->args().title, u"Нажмите ещё раз, чтобы сбросить"_s);
    EXPECT_EQ(row->row()->args().titleColor, std::optional<QColor>(QColor(0xFF, 0x45, 0x3A)));
    // The disarm timer fires: idle again, nothing reset.
    ASSERT_TRUE(row->disarmTimer() && row->disarmTimer()->isActive());
    EXPECT_EQ(row->disarmTimer()->interval(), 3000);
    // start(1) overwrites the timer's interval, so the 3000 ms check has to come before it. The
    // real timer then fires within the 30 ms pump and the test need not wait three seconds.
    row->disarmTimer()->start(1);
    pump(30ms);
    EXPECT_FALSE(row->isArmed());
    EXPECT_EQ(row->row()->args().title, u"Сбросить оформление"_s);
    // Disarming must leave the user's choice alone; the accent set earlier is still there for the
    // second round.
    EXPECT_TRUE(w.state->appearance.accent.has_value());

    // The row's own tap, as its press surface calls it.
    const auto press = [&row] {
        // The lambda holds the variable row by reference and reads onTap afresh at each call,
        // since the row may be given new arguments between the presses. An empty handler makes the
        // call do nothing.
        if (row->row()->args().onTap) row->row()->args().onTap();
        pump();
    };
    press();
    ASSERT_TRUE(row->isArmed());
    // This second press, made while the row is armed, does the reset. It also rebuilds the form,
    // so row must be looked up again before its next use.
    press();
    EXPECT_TRUE(w.state->appearanceIsDefault());
    row = resetRow(w.root);  // the accent's return rebuilt the form
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->isArmed());
    EXPECT_DOUBLE_EQ(row->shownOpacity(), 0.45);
    EXPECT_EQ(w.state->composer.toast.value_or(QString()), u"Оформление сброшено"_s);
}

TEST_P(AppearanceViewsTest, RowsFollowTheStateAndTheWindowWidth) {
    // The two widths lie on either side of the point where the preview link disappears; the test
    // does not pin that point. Each width gets a window and state of its own, so nothing carries
    // over.
    for (const auto &[width, link] : {std::pair{1280, true}, std::pair{900, false}}) {
        Window w(GetParam(), QSize(width, 800));
        w.place(appearanceSection(*w.state));
        EXPECT_EQ(w.root.findChild<QWidget *>(u"appearance-open-preview"_s) != nullptr, link) << width;
        EXPECT_FALSE(w.root.findChild<QWidget *>(u"appearance-remove-background"_s));

        // Writing the field tells nobody, so notify() has to follow for the section to add its
        // remove row. clearChatBackground() below needs no such call: the row is gone after a pump
        // alone.
        w.state->appearance.wallpaperImage = u"/media/bg.png"_s;
        w.state->notify();
        pump();
        EXPECT_TRUE(w.root.findChild<QWidget *>(u"appearance-remove-background"_s));
        w.state->clearChatBackground();
        pump();
        EXPECT_FALSE(w.root.findChild<QWidget *>(u"appearance-remove-background"_s));
    }
}

TEST_P(AppearanceViewsTest, PreviewLinkLeavesTheSettingsForThePageAndBack) {
    Window w(GetParam(), QSize(1280, 800));
    w.state->openSettings();
    w.state->setSettingsSection(u"appearance"_s);
    // A QPointer turns null when its widget is deleted, which lets the test see that the section
    // has gone without touching freed memory.
    QPointer<QWidget> section = w.place(appearanceSection(*w.state));
    // As the shell does: the settings' views go the moment the settings close.
    QObject::connect(w.state, &AppState::changed, &w.root, [&w, &section] {
        // The check of section keeps a later change signal from deleting it twice: after the first
        // delete the QPointer is null.
        if (!w.state->screens.settingsOpen && section) delete section.data();
    });
    // The tap closes the settings, and the connection above then deletes the section that contains
    // the pressed link. The link's handler must therefore not depend on its own view once the
    // state has changed.
    click(w.root.findChild<QWidget *>(u"appearance-open-preview"_s));
    EXPECT_FALSE(section);
    EXPECT_FALSE(w.state->screens.settingsOpen);
    EXPECT_TRUE(w.state->overlays.appearanceOpen);

    // Closing the page has to bring the settings back at the section they were left in, which is
    // why the section was set explicitly at the start.
    w.state->closeAppearance();
    EXPECT_FALSE(w.state->overlays.appearanceOpen);
    EXPECT_TRUE(w.state->screens.settingsOpen);
    EXPECT_EQ(w.state->screens.settingsSection, u"appearance"_s);
}

TEST_P(AppearanceViewsTest, SwatchesPresetsAndSlidersShowTheState) {
    Window w(GetParam(), QSize(1280, 800));
    w.place(appearanceSection(*w.state));
    // Collects the names of all selected swatches instead of asking one of them, so comparing with
    // a list of one name also proves that no other swatch is marked.
    const auto selected = [&w] {
        QStringList names;
        for (QWidget *child : w.root.findChildren<QWidget *>())
            if (auto *swatch = dynamic_cast<KitSwatch *>(child); swatch && swatch->isSelected())
                names.append(swatch->objectName());
        return names;
    };
    EXPECT_EQ(selected(), QStringList{u"accent-#7c5cff"_s}) << "no accent: the first swatch";
    click(w.root.findChild<QWidget *>(u"accent-#7c5cff"_s));
    // No accent and an explicit accent of the same colour look alike but differ in the state:
    // pressing the swatch already marked stores 7C5CFF, and the look stops counting as default.
    EXPECT_EQ(w.state->appearance.accent, std::optional<QColor>(QColor(0x7C, 0x5C, 0xFF)));
    EXPECT_FALSE(w.state->appearanceIsDefault());

    auto *presets = dynamic_cast<KitSegmentedBase *>(w.root.findChild<QWidget *>(u"glass-presets"_s));
    auto *glass = dynamic_cast<KitSlider *>(w.root.findChild<QWidget *>(u"glass-transparency"_s));
    ASSERT_TRUE(presets && glass);
    EXPECT_EQ(presets->selected(), 1);
    // 0.4 belongs to no preset, so the segments show none as chosen (-1) while the slider follows
    // the value.
    w.state->setGlassTransparency(0.4);
    pump();
    EXPECT_EQ(presets->selected(), -1) << "no preset matches";
    EXPECT_DOUBLE_EQ(glass->shownValue(), 0.4);
    // Any segment applies its preset, the one of the stored variant too.
    const QRectF cell = presets->cellRect(1);
    // A release with no press before it is enough for a segment. Cell 1 stands for 0.25, so the
    // transparency goes from 0.4 back to 0.25 and the selection from -1 to 1.
    QMouseEvent release(QEvent::MouseButtonRelease, cell.center(), presets->mapToGlobal(cell.center()), Qt::LeftButton,
                        {}, {});
    QCoreApplication::sendEvent(presets, &release);
    pump();
    EXPECT_DOUBLE_EQ(w.state->appearance.glassTransparency, 0.25);
    EXPECT_EQ(presets->selected(), 1);
}

TEST_P(AppearanceViewsTest, ReleasingASliderStoresWhatTheDragLeft) {
    Window w(GetParam(), QSize(1280, 800));
    w.place(appearanceSection(*w.state));
    auto *glass = dynamic_cast<KitSlider *>(w.root.findChild<QWidget *>(u"glass-transparency"_s));
    ASSERT_TRUE(glass);
    // Reads what has reached the store, not the live state. A missing blob parses to an empty
    // object and a missing key gives -1, a value outside the slider's range, so "not stored yet"
    // cannot be taken for a real transparency.
    const auto stored = [&w] {
        const QJsonObject doc =
            QJsonDocument::fromJson(w.prefs.getString(u"settings.blob"_s).value_or(QString()).toUtf8()).object();
        return doc["appearance"_L1]["glassTransparency"_L1].toDouble(-1);
    };
    const double before = stored();
    const QRectF track = glass->trackRect();
    const auto send = [glass](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, glass->mapToGlobal(at), Qt::LeftButton, buttons, {});
        QCoreApplication::sendEvent(glass, &event);
    };
    send(QEvent::MouseButtonPress, QPointF(track.left() + track.width() * 0.2, track.center().y()), Qt::LeftButton);
    // Steps 5 to 16 of 20 move the pointer from 25% to 80% of the track, twelve moves in all. The
    // live value follows them while the stored one must stay at before.
    for (int step = 5; step <= 16; ++step)
        send(QEvent::MouseMove, QPointF(track.left() + track.width() * step / 20, track.center().y()), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(w.state->glass().transparency(), w.state->appearance.glassTransparency)
        << "the holder follows the drag";
    EXPECT_DOUBLE_EQ(stored(), before) << "nothing stored while dragging";
    send(QEvent::MouseButtonRelease, QPointF(track.left() + track.width() * 0.8, track.center().y()), {});
    // No pump stands between the release and this read, so the write has to happen inside the
    // release handler. A delayed save would still show the old value here.
    EXPECT_NEAR(stored(), 0.8, 0.01) << "the release stores at once";
}

TEST_P(AppearanceViewsTest, PagePreviewKeepsItsGeometryRules) {
    using appearancepage::Preview;
    // The height is held between 300 and 640: 100 is raised to 300 and 2000 is cut to 640. In
    // between it follows the room given, so 500 becomes 480.
    EXPECT_DOUBLE_EQ(appearancepage::miniWindowHeight(100, 8), 300);
    EXPECT_DOUBLE_EQ(appearancepage::miniWindowHeight(2000, 8), 640);
    EXPECT_DOUBLE_EQ(appearancepage::miniWindowHeight(500, 8), 480);

    Window w(GetParam(), QSize(1280, 800));
    w.state->setVariant(0);
    auto *page = w.place(new AppearancePage(*w.state));
    // The cast is unchecked, so page->preview() has to be an appearancepage::Preview.
    auto *preview = static_cast<Preview *>(page->preview());
    EXPECT_TRUE(preview->listShown());
    EXPECT_DOUBLE_EQ(preview->frame()->args().radius, 10);
    EXPECT_DOUBLE_EQ(preview->list()->args().radius, 9);
    EXPECT_DOUBLE_EQ(preview->chat()->args().radius, 9);
    // QRect::right() is left + width - 1, hence the + 1: a list at x 20 and 100 wide has right()
    // 119, and the chat must start at 120.
    EXPECT_EQ(preview->list()->geometry().right() + 1, preview->chat()->geometry().left()) << "the panels touch";
    EXPECT_EQ(preview->list()->geometry().top(), int(preview->windowRect().top()));

    // The list needs 450 of width inside the preview's margins of 20.
    preview->resize(489, 900);
    pump();
    // 489 less two margins of 20 leaves 449, one short of the 450 the list needs. At 490 below
    // exactly 450 remain and the list comes back.
    EXPECT_FALSE(preview->listShown());
    EXPECT_FALSE(preview->list()->isVisible());
    EXPECT_DOUBLE_EQ(preview->windowRect().height(), 640);
    preview->resize(490, 200);
    pump();
    EXPECT_TRUE(preview->listShown());
    // The lower bound wins over the space there is: in a preview 200 high the window is still 300.
    EXPECT_DOUBLE_EQ(preview->windowRect().height(), 300);
}

TEST_P(AppearanceViewsTest, FontScaleAndBackgroundReachEveryPreviewAtOnce) {
    // The default loader is shared by all wallpapers, so it is replaced before the first view is
    // built and cleared at the end. The test uses no ASSERT, which would return early and leave
    // the green loader for later tests.
    Wallpaper::setDefaultLoader(&greenPicture);
    Window w(GetParam(), QSize(1280, 800));
    auto *page = w.place(new AppearancePage(*w.state));
    auto *preview = static_cast<appearancepage::Preview *>(page->preview());
    auto *card = new AppearanceMiniPreview(*w.state, 176, &w.root);
    card->setGeometry(0, 0, 360, 176);
    card->show();
    pump();

    const double composer = preview->composerTextSize();
    const double bubble = card->bubbleTextSize();
    const int headerRenders = preview->header()->renders();
    const int backWidth = page->backButton()->width();
    // The sizes below are read without a pump, so the new scale has to reach the page and the
    // separate card during this call.
    w.state->setFontScale(1.2);
    EXPECT_GT(page->backButton()->width(), backWidth) << "the back label keeps its room";
    EXPECT_DOUBLE_EQ(preview->composerTextSize(), composer * 1.2);
    EXPECT_DOUBLE_EQ(card->bubbleTextSize(), bubble * 1.2);
    // Text sizes change at once but the render counters move only on painting; grab() paints the
    // page right here.
    page->grab();
    EXPECT_GT(preview->header()->renders(), headerRenders) << "the scaled header is drawn again";
    // A glass tick changes no token: the scaled views keep their pictures.
    const int conversationRenders = preview->conversation()->renders();
    w.state->setGlassTransparency(0.6);
    page->grab();
    EXPECT_EQ(preview->conversation()->renders(), conversationRenders);

    // Set on the glass holder itself, not on the appearance fields, and it must reach three
    // wallpapers: the preview's, the one in its chat panel and the card's. Loading is
    // asynchronous, hence the wait.
    w.state->glass().setWallImageUrl(u"/media/bg.png"_s);
    const QList<const Wallpaper *> walls{preview->wallpaper(), preview->chatWallpaper(),
                                         static_cast<const Wallpaper *>(card->wallpaper())};
    EXPECT_TRUE(waitUntil([&walls] {
        return std::all_of(walls.begin(), walls.end(), [](const Wallpaper *wall) { return !wall->picture().isNull(); });
    }));
    Wallpaper::setDefaultLoader({});
}

// Counts the paints of the widgets it watches.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False lets the event go on to the widget, so counting does not stop it from painting.
        return false;
    }
};

TEST_P(AppearanceViewsTest, GlassPlatesOfThePreviewRepaintOnATransparencyTick) {
    Window w(GetParam(), QSize(1280, 800));
    auto *page = w.place(new AppearancePage(*w.state));
    // Lets the first paints finish, so that the counters below see just the repaints caused by the
    // change.
    pump(50ms);
    for (const char *name : {"AppearancePreviewComposer", "AppearancePreviewBadge"}) {
        QWidget *plate = page->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_TRUE(plate) << name;
        PaintCounter counter;
        plate->installEventFilter(&counter);
        // Each pass adds to the current value, so the second plate sees a real change too and not
        // a repeat of the first.
        w.state->setGlassTransparency(w.state->appearance.glassTransparency + 0.05);
        pump(30ms);
        EXPECT_GT(counter.paints, 0) << name;
        plate->removeEventFilter(&counter);
    }
}

TEST_P(AppearanceViewsTest, SampleConversationLeavesThePhotoOutWithoutItsAsset) {
    QTemporaryDir empty;
    const QByteArray before = qgetenv("HADREL_DATA_DIR");
    // An empty data directory makes the photo's asset impossible to find. It must be set before
    // the conversation is built.
    qputenv("HADREL_DATA_DIR", empty.path().toLocal8Bit());
    Window w(GetParam(), QSize(600, 400));
    auto *conversation = w.place(new appearancepage::SampleConversation(*w.state));
    // The photo loads asynchronously, so its absence means something only after there was time for
    // it to arrive.
    pump(200ms);
    EXPECT_FALSE(conversation->hasPhoto());
    EXPECT_EQ(conversation->bubbleCount(), 2);
    qputenv("HADREL_DATA_DIR", before);

    auto *withPhoto = w.place(new appearancepage::SampleConversation(*w.state));
    EXPECT_TRUE(waitUntil([withPhoto] { return withPhoto->hasPhoto(); }));
    EXPECT_EQ(withPhoto->bubbleCount(), 3);

    // The answer shows its quote of the first message: taller than the same text without it.
    const QList<Message> samples = appearancepage::sampleMessages(std::nullopt);
    ASSERT_TRUE(samples.last().reply);
    Message unquoted = samples.last();
    unquoted.reply.reset();
    auto *quoted = new PreviewMessageBubble(samples.last(), &w.root);
    auto *plain = new PreviewMessageBubble(unquoted, &w.root);
    // Both bubbles have the same text and width, so any extra height comes from the quote; it must
    // add more than 20 pixels.
    EXPECT_GT(quoted->heightForWidth(360), plain->heightForWidth(360) + 20);
}

// Every TEST_P above runs twice, once for each theme.
INSTANTIATE_TEST_SUITE_P(Themes, AppearanceViewsTest, ::testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

}  // namespace appearance_test
