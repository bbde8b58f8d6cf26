// The account section offscreen in both themes against the fake backend over TLS: the user-name
// check (one request 400 ms after the last key, the own handle typed back, late replies), the
// save button's rules and labels, the footer, the rows, the user name left alone by name-only
// saves, and a photo picked, framed, uploaded and set.

#include "app/root_navigator.h"
#include "app_state_startup_fixture.h"
#include "features/profile/photo_crop.h"
#include "features/settings/account_section.h"
#include "platform/file_picker/file_picker.h"
#include "state/upload_recorder.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_rows.h"

#include "auth.pb.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace settings_account_test {

namespace {

using namespace startup_testing;
using namespace std::chrono_literals;
using testing_support::waitUntil;

// Builds the full gRPC method path, so "CheckUsername" becomes
// "/tolvar.AuthService/CheckUsername". Scripted replies and recorded calls are both keyed by it,
// and a misspelt method would match neither.
std::string authPath(const char *method) { return std::string("/tolvar.AuthService/") + method; }

// The two flags are independent, so a test can script combinations such as invalid yet available
// and see which flag wins.
tolvar::CheckUsernameResponse verdict(bool valid, bool available) {
    tolvar::CheckUsernameResponse reply;
    reply.set_valid(valid);
    reply.set_available(available);
    return reply;
}

// Children of a kit class: the kit's rows carry no meta-object of their own, so findChildren
// would match any widget.
template <class T>
QList<T *> kitChildren(const QObject *root) {
    // Walks the whole subtree, not just direct children, and keeps the order findChildren yields.
    // editorOf picks fields by index, so that order matters. The root must not be null.
    QList<T *> out;
    for (QObject *child : root->findChildren<QObject *>())
        if (auto *typed = dynamic_cast<T *>(child)) out.append(typed);
    return out;
}

TEST(AccountRules, FooterAndSaving) {
    const QString rule = "От 3 символов: латиница, цифры и подчёркивания";
    using Tone = settings::AccountFooter::Tone;
    struct FooterCase {
        const char *status;
        QStringList extra;
        settings::AccountFooter want;
    };
    // The "checking" row also passes another name, "ada", and expects only the progress text: a
    // status takes precedence over the list of other names, which shows when the status is empty.
    const FooterCase footers[] = {
        {"checking", {"ada"}, {"Проверка…", Tone::secondary}},
        {"ok", {}, {"Имя свободно", Tone::ok}},
        {"taken", {}, {"Имя уже занято", Tone::error}},
        {"invalid", {}, {rule, Tone::error}},
        {"", {"ada", "countess"}, {"а также @ada, @countess", Tone::accent}},
        {"", {}, {}},  // nothing to say: the footer hides
    };
    for (const FooterCase &c : footers)
        EXPECT_EQ(settings::accountFooter(c.status, c.extra), c.want) << c.status << c.extra.join(',').toStdString();

    struct SaveCase {
        bool dirty;
        const char *status;
        const char *name;
        bool want;
    };
    // Saving needs all three: a change, a status that is empty or "ok", and a name with something
    // besides spaces. The "   " row fails on the name alone, although it is dirty and has no
    // status.
    const SaveCase saves[] = {
        {true, "", "Ada", true},          {true, "ok", "Ada", true},     {false, "", "Ada", false},
        {true, "checking", "Ada", false}, {true, "taken", "Ada", false}, {true, "invalid", "Ada", false},
        {true, "", "   ", false},         {true, "ok", "", false},
    };
    for (const SaveCase &c : saves)
        EXPECT_EQ(settings::accountCanSave(c.dirty, c.status, c.name), c.want)
            << c.dirty << " " << c.status << " '" << c.name << "'";
}

// Runs every TEST_P once per theme. Tests that call open() share the section held here, while the
// photo test builds its own inside a window.
class AccountSectionTest : public StartupTest, public ::testing::WithParamInterface<AppTheme> {
protected:
    void SetUp() override {
        signIn();
        state->hydrateOwnFromAuthUser();
        state->appearance.theme = GetParam();
        state->settings.reduceMotion = true;
        // The photo test compares the entire toast list, so anything logged during sign-in has to
        // go first.
        toastLog.clear();
    }
    // Destroys the section while the fixture's state, over which it was built, is still alive.
    void TearDown() override { section.reset(); }
    /// The section over an own profile with the handle "@neo" (or none).
    void open(bool withHandle = true) {
        // The profile is filled before the section is built, so the user name field starts as
        // "@neo" and the section starts clean.
        if (withHandle) state->overlays.own.user = state->overlays.own.username = "@neo";
        state->overlays.own.bio = "about";
        section = std::make_unique<settings::AccountSection>(*state);
        section->resize(640, 1100);
        section->show();
        QCoreApplication::processEvents();
    }
    // Fields go by position: 0 is the name, 1 the user name, 2 the bio. Reordering them in the
    // section would send the keys of these tests to the wrong field.
    QWidget *editorOf(int field) const { return kitChildren<KitField>(section.get()).at(field)->input()->editor(); }
    void type(int field, const QString &keys) {
        // Sends real key events one at a time, so each key passes through the section's edit
        // handling as in use. toLatin1() yields 0 for characters outside Latin-1, so keys must
        // stay within it.
        for (const QChar c : keys) QTest::keyClick(editorOf(field), c.toLatin1());
    }
    // The count may exceed the text: surplus backspaces in an empty field do nothing, so erase(0,
    // 20) simply means "empty it".
    void erase(int field, int count) {
        for (int i = 0; i < count; ++i) QTest::keyClick(editorOf(field), Qt::Key_Backspace);
    }
    // Counts requests that reached the backend, not checks that are merely scheduled on the
    // debounce timer.
    size_t checks() const { return backend.calls(authPath("CheckUsername")).size(); }
    // The theme suffix keeps the second run from overwriting the pictures of the first.
    QString picture(const char *name) const {
        return QString::fromLatin1(name) + (GetParam() == AppTheme::dark ? "_dark" : "_light");
    }

    std::unique_ptr<settings::AccountSection> section;
};

TEST_P(AccountSectionTest, RapidTypingSendsOneCheckAfterTheLastKeyAndTheReplyDecides) {
    backend.reply(authPath("CheckUsername"), verdict(true, true));
    open();
    editorOf(1)->setFocus();
    type(1, "ann");
    // The status turns to "checking" with the key itself, before any request exists. That closes
    // the gap in which an unchecked name could be saved.
    EXPECT_EQ(section->userStatus(), "checking");
    EXPECT_FALSE(section->canSave()) << "no save while checking";
    EXPECT_EQ(section->footer()->text(), "Проверка…");
    EXPECT_TRUE(section->debounce().isActive());
    EXPECT_EQ(section->debounce().interval(), 400);
    EXPECT_EQ(checks(), 0u);
    testing_support::savePicture(*section, picture("account_checking"));
    // waitUntil lets time pass, so the 400 ms timer can fire and the reply come back. Three keys
    // must still add up to a single request.
    ASSERT_TRUE(waitUntil([&] { return section->userStatus() == "ok"; }));
    ASSERT_EQ(checks(), 1u);
    // The field holds "@neoann", but the check carries the handle without its at sign.
    EXPECT_EQ(backend.calls(authPath("CheckUsername")).at(0).requestAs<tolvar::CheckUsernameRequest>().username(),
              "neoann");
    EXPECT_EQ(section->footer()->text(), "Имя свободно");
    EXPECT_TRUE(section->canSave());

    struct Case {
        tolvar::CheckUsernameResponse reply;
        const char *status;
        const char *footer;
    };
    // An invalid name is reported as invalid whatever the availability flag says, hence the two
    // rows with valid set to false.
    const Case cases[] = {
        {verdict(true, false), "taken", "Имя уже занято"},
        {verdict(false, true), "invalid", "От 3 символов: латиница, цифры и подчёркивания"},
        {verdict(false, false), "invalid", "От 3 символов: латиница, цифры и подчёркивания"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        backend.reply(authPath("CheckUsername"), c.reply);
        // One more "x" makes a new handle and puts the status back to "checking". Without that
        // reset the third case would pass at once on the "invalid" left by the second.
        type(1, "x");
        ASSERT_TRUE(waitUntil([&] { return section->userStatus() == c.status; }));
        EXPECT_EQ(section->footer()->text(), c.footer);
        EXPECT_FALSE(section->canSave());
        // Calls save() directly, past the button, so the refusal has to come from save() itself.
        section->save();
    }
    testing_support::savePicture(*section, picture("account_taken"));
    EXPECT_TRUE(backend.calls(authPath("UpdateProfile")).empty()) << "no save while refused";
    // No answer at all leaves no status, and saving is the server's to decide.
    backend.fail(authPath("CheckUsername"), grpc::StatusCode::UNAVAILABLE, "down");
    type(1, "y");
    // The key has just set "checking", so an empty status here can only mean that the failed call
    // was handled.
    ASSERT_TRUE(waitUntil([&] { return section->userStatus().isEmpty(); }));
    EXPECT_TRUE(section->canSave());
}

TEST_P(AccountSectionTest, TheOwnHandleTypedBackClearsTheStatusWithoutARequest) {
    open();
    type(1, "x");
    EXPECT_EQ(section->userStatus(), "checking");
    // One backspace turns "@neox" back into "@neo". The status clears and the pending timer stops
    // at once, with no wait for a reply.
    erase(1, 1);
    EXPECT_TRUE(section->userStatus().isEmpty());
    EXPECT_FALSE(section->debounce().isActive());
    EXPECT_FALSE(section->isDirty());
    // Without the at sign it is the same handle.
    erase(1, 4);
    // "n" and "ne" differ from the own handle and may start the timer; the final "o" has to cancel
    // it again.
    type(1, "neo");
    EXPECT_EQ(section->handle(), "neo");
    EXPECT_TRUE(section->userStatus().isEmpty());
    EXPECT_FALSE(section->isDirty());
    EXPECT_FALSE(section->footer()->isVisibleTo(section.get()));
    // Longer than the 400 ms debounce, so a timer left running would have fired and shown up in
    // the count.
    testing_support::pump(500ms);
    EXPECT_EQ(checks(), 0u);
}

TEST_P(AccountSectionTest, ALateReplyForAnEditedHandleIsDropped) {
    // The first check is answered "taken", but only after 600 ms, which is long enough for a
    // second check to overtake it.
    backend.reply(authPath("CheckUsername"), verdict(true, false), 600ms);
    open();
    type(1, "abc");
    // The first request must have reached the backend before the scripted reply is replaced, or it
    // would get the quick answer too.
    ASSERT_TRUE(waitUntil([&] { return checks() == 1; }));
    backend.reply(authPath("CheckUsername"), verdict(true, true));
    type(1, "d");
    EXPECT_EQ(section->userStatus(), "checking");
    // The second request leaves about 400 ms after the "d" and is answered at once, some 200 ms
    // before the slow "taken" is due. The 700 ms pump below therefore covers its arrival.
    ASSERT_TRUE(waitUntil([&] { return section->userStatus() == "ok"; }, 3s));
    testing_support::pump(700ms);  // the first reply has long arrived by now
    EXPECT_EQ(section->userStatus(), "ok") << "the reply for \"neoabc\" was dropped";
    EXPECT_EQ(checks(), 2u);
}

TEST_P(AccountSectionTest, SaveFollowsTheFieldsAndShowsItWasSent) {
    // The reply carries no user, so the name and bio expected below come from what the section
    // saved, not from the server.
    backend.reply(authPath("UpdateProfile"), tolvar::AuthResponse());
    open();
    EXPECT_FALSE(section->isDirty());
    EXPECT_FALSE(section->saveButton()->isVisibleTo(section.get())) << "hidden while clean";
    testing_support::savePicture(*section, picture("account_clean"));
    type(2, " more");
    EXPECT_TRUE(section->canSave());
    EXPECT_TRUE(section->saveButton()->isVisibleTo(section.get()));
    EXPECT_EQ(section->saveButton()->label(), "Сохранить");
    testing_support::savePicture(*section, picture("account_dirty"));
    // An emptied name disables saving whatever else changed.
    erase(0, 20);
    EXPECT_TRUE(section->nameField().text().isEmpty());
    EXPECT_FALSE(section->canSave());
    // Refused because the name is empty. The one request counted below belongs to the save that
    // follows "Ada".
    section->save();
    type(0, "Ada");
    section->save();
    // Checked with no wait after save(): the saved look and the new profile values are in place
    // before the server answers.
    EXPECT_TRUE(section->isSaved());
    EXPECT_FALSE(section->isDirty());
    EXPECT_EQ(section->saveButton()->label(), "Сохранено ✓");
    testing_support::savePicture(*section, picture("account_saved"));
    EXPECT_EQ(state->overlays.own.name, "Ada");
    EXPECT_EQ(state->overlays.own.bio, "about more");
    ASSERT_TRUE(waitUntil([&] { return backend.calls(authPath("UpdateProfile")).size() == 1; }));
    const auto sent = backend.calls(authPath("UpdateProfile")).at(0).requestAs<tolvar::UpdateProfileRequest>();
    EXPECT_EQ(sent.name(), "Ada");
    // Unlike the check, the update sends the user name as the field holds it, at sign included.
    EXPECT_EQ(sent.username(), "@neo");
    type(0, "!");
    EXPECT_FALSE(section->isSaved()) << "a new change ends the saved look";

    // The rows: the deletion page, and signing out after closing settings.
    state->openSettings();
    // The rows are told apart by title, so a changed title means no click and a failed expectation
    // after the loop.
    for (KitLinkRow *row : kitChildren<KitLinkRow>(section.get()))
        if (row->args().title == "Удалить аккаунт")
            QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
    EXPECT_EQ(state->screens.settingsSection, "delete");
}

TEST_P(AccountSectionTest, NameOnlySavesAndEmptiedHandlesSendNoUserName) {
    backend.reply(authPath("UpdateProfile"), tolvar::AuthResponse());
    open(false);
    EXPECT_TRUE(section->userField().text().isEmpty()) << "no handle: the field starts empty, not with the fallback";
    EXPECT_FALSE(section->isDirty());
    type(0, "x");
    section->save();
    // The first section goes before open() changes the profile, so it never sees the new handle.
    section.reset();
    // With a handle, emptied.
    open(true);
    erase(1, 10);
    EXPECT_TRUE(section->userStatus().isEmpty());
    type(0, "y");
    section->save();
    // One save from each section. has_username() tells a field that was left out from one sent
    // empty, and here it must be left out both times.
    ASSERT_TRUE(waitUntil([&] { return backend.calls(authPath("UpdateProfile")).size() == 2; }));
    for (const auto &call : backend.calls(authPath("UpdateProfile")))
        EXPECT_FALSE(call.requestAs<tolvar::UpdateProfileRequest>().has_username());
    EXPECT_EQ(state->overlays.own.user, "@neo");
}

TEST_P(AccountSectionTest, ANewUserNameReplacesTheOldOneAmongTheShownNames) {
    backend.reply(authPath("CheckUsername"), verdict(true, true));
    tolvar::AuthResponse renamed;
    renamed.mutable_user()->set_id("u1");
    renamed.mutable_user()->set_username("neo_one");
    renamed.mutable_user()->add_usernames("neo_one");
    renamed.mutable_user()->add_usernames("trinity");
    backend.reply(authPath("UpdateProfile"), renamed);
    // The list holds "neo" without the at sign while the profile holds "@neo". The footer must
    // still treat them as one name and show only "@trinity".
    state->overlays.own.usernames = {"neo", "trinity"};
    open();
    EXPECT_EQ(section->footer()->text(), "а также @trinity");
    type(1, "_one");
    ASSERT_TRUE(waitUntil([&] { return section->userStatus() == "ok"; }));
    section->save();
    ASSERT_TRUE(waitUntil([&] { return state->overlays.own.usernames.contains("neo_one"); }));
    // The new name takes the old one's place. Had it only been added, "neo" would remain in the
    // list and the footer would offer it as another name.
    EXPECT_EQ(state->overlays.own.usernames, QStringList({"neo_one", "trinity"}));
    EXPECT_EQ(section->footer()->text(), "а также @trinity") << "the old name is no longer the account's";
}

TEST_P(AccountSectionTest, APickedPhotoIsFramedUploadedAndSet) {
    QImage photo(900, 700, QImage::Format_RGB32);
    photo.fill(QColor(0x5C, 0x8C, 0xFF));
    QByteArray jpeg;
    // Encodes the picture into memory, so the picker can hand over real JPEG bytes without a file
    // on disk.
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 90);
    platform::ScriptedFilePicker picker;
    picker.answers.append(QList<platform::PickedFile>{{.name = "me.jpg", .size = jpeg.size(), .bytes = jpeg}});
    // The upload answers with this path, and the same path must then appear in the profile update
    // and in the own profile.
    uploads->bytes = QString("up/avatar.jpg");
    tolvar::AuthResponse updated;
    updated.mutable_user()->set_id("u1");
    updated.mutable_user()->set_avatar_url("up/avatar.jpg");
    backend.reply(authPath("UpdateProfile"), updated);

    QWidget window;
    window.resize(900, 1100);
    auto *home = new QWidget;
    auto *navigator = new RootNavigator(home, &window);
    navigator->resize(window.size());
    // The views find the window's state among the children of their ancestors; it goes back to
    // the fixture before the window is deleted.
    state->setParent(home);
    // Declared after the window, so it is destroyed first, also when an ASSERT leaves the test
    // early. Otherwise the window would delete the state as its descendant, and the fixture's
    // pointer would delete it again.
    struct GiveBack {
        AppState *state;
        ~GiveBack() { state->setParent(nullptr); }
    } giveBack{state.get()};
    state->overlays.own.user = state->overlays.own.username = "@neo";
    auto *view = new settings::AccountSection(*state, home);
    view->resize(640, 1100);
    window.show();
    auto *pill = view->findChild<QWidget *>("AccountPhotoPill");
    ASSERT_TRUE(pill);
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
    // Depth 2 is the home view with the crop view on top, which is why the crop is then taken from
    // index 1.
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 2; }));
    auto *crop = dynamic_cast<photocrop::PhotoCrop *>(navigator->viewAt(1));
    ASSERT_TRUE(crop);
    EXPECT_TRUE(crop->geometry().round);
    // The crop cannot be saved the moment it opens, so the test waits until it reports ready.
    ASSERT_TRUE(waitUntil([&] { return crop->canSave(); }));
    crop->save();
    ASSERT_TRUE(waitUntil([&] { return toastLog.contains("Фото обновлено"); }));
    // Compares the whole list, so an extra toast or a changed order fails too.
    EXPECT_EQ(toastLog.texts(), QStringList({"Загрузка…", "Фото обновлено"}));
    EXPECT_EQ(state->overlays.own.avatarUrl, "up/avatar.jpg");
    EXPECT_EQ(state->overlays.ownMediaVersion, 1);
    // Joining the upload entries and testing the end checks that the last one was sent with the
    // extension "jpg".
    EXPECT_TRUE(state->standInCalls.filter("uploadBytes:").join(",").endsWith(":jpg"))
        << state->standInCalls.join(",").toStdString();
    const auto sent = backend.calls(authPath("UpdateProfile")).back().requestAs<tolvar::UpdateProfileRequest>();
    EXPECT_EQ(sent.avatar_url(), "up/avatar.jpg");
    // The banner's removal chip shows only with a banner photo.
    auto *remove = view->findChild<QWidget *>("ProfileCoverRemove");
    ASSERT_TRUE(remove);
    EXPECT_FALSE(remove->isVisibleTo(view));
    state->overlays.own.bannerUrl = "b.png";
    // The banner is written straight into the state, so the view learns of it only through
    // notify(). The chip must appear at once, without a wait.
    state->notify();
    EXPECT_TRUE(remove->isVisibleTo(view));
}

// Only the parameterised tests run in both themes; the AccountRules tables need no window and run
// once.
INSTANTIATE_TEST_SUITE_P(Themes, AccountSectionTest, testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

}  // namespace settings_account_test
