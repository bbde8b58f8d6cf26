// The send preview offscreen in both themes: the header's plural, the photo or file switch and
// the kinds it shows, presses on the scrim and the panel, the caption's keys (format shortcuts,
// Enter) and what gets sent, and "+" keeping at most ten files.

#include "features/chat/bubble/attachments_view.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/media_preview_modal.h"
#include "platform/file_picker/file_picker.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>

namespace media_preview_modal_test {

using namespace Qt::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// Opens a MediaPreviewModal over a state whose group chat is already open and checks that the
// modal and state->mediaSend follow each other. Files enter through openMediaPreview, clicks and
// keys change the switch, the caption and the file list, and sending adds a message to the group's
// entry in state->msgs. The tests compare what the modal shows with what the state holds, and some
// change the state directly to see the modal catch up.
const QString kGroup = u"g_team"_s;

// Encodes a real 8 by 8 PNG, so the preview has bytes it can decode and size matches them.
MediaFile photo(const QString &name) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return MediaFile{
        .name = name, .size = png.size(), .isImage = true, .mime = u"image/png"_s, .bytes = png, .kind = u"photo"_s};
}

// Carries only a path and a size. Nothing creates the file under /tmp, so the tests using it
// cannot depend on its content.
MediaFile pdf(const QString &name = u"report.pdf"_s) {
    return MediaFile{.name = name, .size = 2048, .path = u"/tmp/"_s + name, .kind = u"file"_s};
}

class MediaPreviewModalTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        state = new AppState(&host);
        state->appearance.theme = GetParam() ? AppTheme::dark : AppTheme::light;
        state->settings.reduceMotion = true;
        Chat team;
        team.id = kGroup;
        team.name = u"Команда"_s;
        team.kind = u"group"_s;
        team.group = true;
        state->chats = {team};
        state->_bumpChats();
        // The chat has to be in the list before it is opened. It is also where a sent preview is
        // expected to land.
        state->openChatWith(kGroup);
        host.resize(900, 700);
    }
    // The files go into the state before the modal is built, so the modal finds them in its
    // constructor. The host is shown as well, because a child is visible only with its parent.
    MediaPreviewModal *open(const QList<MediaFile> &files, bool asFiles = false) {
        state->openMediaPreview(files, asFiles);
        auto *modal = new MediaPreviewModal(*state, &host);
        modal->setGeometry(host.rect());
        host.show();
        modal->show();
        pump();
        return modal;
    }
    QWidget host;
    AppState *state = nullptr;
};

TEST_P(MediaPreviewModalTest, HeaderCountsInRussianForms) {
    // The last digits decide the form: 1 and 21 take "файл", 2 and 4 take "файла", 5 and 10 take
    // "файлов". 21 catches a rule that looks only at whether the number is one.
    const std::pair<int, const char *> cases[] = {{1, "1 файл"},   {2, "2 файла"},    {4, "4 файла"},
                                                  {5, "5 файлов"}, {10, "10 файлов"}, {21, "21 файл"}};
    for (const auto &[n, text] : cases) EXPECT_EQ(previewHeaderText(n), QString::fromUtf8(text)) << n;
    MediaPreviewModal *modal = open({pdf(u"a.pdf"_s), pdf(u"b.pdf"_s), pdf(u"c.pdf"_s)});
    EXPECT_EQ(modal->headerText(), u"3 файла"_s);
}

TEST_P(MediaPreviewModalTest, TheSwitchDecidesTheShownKinds) {
    MediaPreviewModal *only = open({pdf()});
    // With no picture or video among the files there is nothing to switch, so no pill is built.
    EXPECT_EQ(only->photoFilePill(), nullptr);
    EXPECT_EQ(only->shownFiles().first().kind, "file");
    // Removes the first modal before the state gets new files, so only one modal is on the host.
    delete only;

    // The clip has no kind and its extension is in capitals, yet it has to show as "video", so the
    // kind must come from the name whatever its case.
    MediaPreviewModal *modal = open({photo(u"sea.png"_s), pdf(), MediaFile{.name = u"clip.MP4"_s, .size = 9}});
    QWidget *pill = modal->photoFilePill();
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->isVisible());
    auto kinds = [&] {
        QStringList out;
        for (const MediaFile &f : modal->shownFiles()) out << f.kind;
        return out;
    };
    EXPECT_EQ(kinds(), (QStringList{u"photo"_s, u"file"_s, u"video"_s}));
    // The side of the pill that is hit decides the choice: 20 pixels from the right edge sends as
    // files, 20 from the left goes back to photos.
    QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(pill->width() - 20, pill->height() / 2));
    EXPECT_TRUE(state->mediaSend.previewAsFiles);
    EXPECT_EQ(kinds(), (QStringList{u"file"_s, u"file"_s, u"file"_s}));
    QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(20, pill->height() / 2));
    EXPECT_FALSE(state->mediaSend.previewAsFiles);
    // The original kinds have to survive the trip through "as files", where all three entries read
    // "file".
    EXPECT_EQ(kinds().first(), u"photo"_s);
    testing_support::savePicture(*modal, GetParam() ? u"media_preview_dark"_s : u"media_preview_light"_s);
}

TEST_P(MediaPreviewModalTest, OnlyTheScrimCancels) {
    MediaPreviewModal *modal = open({photo(u"a.png"_s)});
    QWidget *panel = modal->panel();
    // Sent to the modal and not to the panel, so the modal has to recognise by position that the
    // press is inside.
    QTest::mouseClick(modal, Qt::LeftButton, {}, panel->geometry().center());
    EXPECT_EQ(state->mediaSend.previewFiles.size(), 1);
    QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(state->mediaSend.previewFiles.isEmpty());
}

TEST_P(MediaPreviewModalTest, CaptionKeysAndWhatIsSent) {
    MediaPreviewModal *modal = open({photo(u"a.png"_s)});
    SelectableEditableText *caption = modal->captionField();
    caption->editor()->setFocus();
    QTest::keyClicks(caption->editor(), u"hello"_s);
    EXPECT_EQ(state->mediaSend.previewCaption, u"hello"_s);
    // Enter breaks the line; nothing is sent.
    QTest::keyClick(caption->editor(), Qt::Key_Return);
    QTest::keyClicks(caption->editor(), u"world"_s);
    EXPECT_EQ(state->mediaSend.previewCaption, u"hello\nworld"_s);
    EXPECT_EQ(state->mediaSend.previewFiles.size(), 1);
    EXPECT_TRUE(state->msgs.value(kGroup).isEmpty());
    // Nothing is selected, so the shortcut wraps the word at the cursor: only "world" on the
    // second line gets the asterisks.
    QTest::keyClick(caption->editor(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(state->mediaSend.previewCaption, u"hello\n**world**"_s);

    QTest::mouseClick(modal->findChild<QWidget *>(u"MediaPreviewSend"_s), Qt::LeftButton);
    ASSERT_FALSE(state->msgs.value(kGroup).isEmpty());
    // The message keeps the markers and the line break exactly as they stood in the caption.
    EXPECT_EQ(state->msgs.value(kGroup).last().text, u"hello\n**world**"_s);
    EXPECT_TRUE(state->mediaSend.previewFiles.isEmpty());
}

TEST_P(MediaPreviewModalTest, ACaptionSetAfterTheFilesCameInShowsInTheField) {
    MediaPreviewModal *modal = open({photo(u"a.png"_s)}, true);
    // The caption comes from the state here, not from typing, so the field has to take it over.
    // The key typed next then has to carry the whole text back, not just the "!".
    state->setPreviewCaption(u"Заголовок\nописание"_s);
    EXPECT_EQ(modal->captionField()->text(), u"Заголовок\nописание"_s);
    QTest::keyClicks(modal->captionField()->editor(), u"!"_s);
    EXPECT_EQ(state->mediaSend.previewCaption, modal->captionField()->text());
}

TEST_P(MediaPreviewModalTest, PlusKeepsAtMostTenFiles) {
    platform::ScriptedFilePicker picker;
    QList<platform::PickedFile> five;
    for (int i = 0; i < 5; ++i) five.append({.name = u"more%1.pdf"_s.arg(i), .size = 10});
    // The answers are used in order: the first click gets five files, the second gets no value,
    // which stands for a cancelled dialog.
    picker.answers = {five, std::nullopt};
    QList<MediaFile> eight;
    for (int i = 0; i < 8; ++i) eight.append(pdf(u"f%1.pdf"_s.arg(i)));
    MediaPreviewModal *modal = open(eight);
    QWidget *plus = modal->findChild<QWidget *>(u"MediaPreviewAdd"_s);
    QTest::mouseClick(plus, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return state->mediaSend.previewFiles.size() == 10; }));
    // Eight files leave room for two of the five, so more0.pdf and more1.pdf are kept and the rest
    // are dropped.
    EXPECT_EQ(state->mediaSend.previewFiles.last().name, u"more1.pdf"_s);
    EXPECT_EQ(modal->headerText(), u"10 файлов"_s);
    // A cancelled pick changes nothing.
    QTest::mouseClick(plus, Qt::LeftButton);
    // A cancelled pick gives no sign to wait for, so a fixed pause lets a wrong change show up.
    pump(std::chrono::milliseconds(30));
    EXPECT_EQ(state->mediaSend.previewFiles.size(), 10);
    EXPECT_EQ(picker.requests.first().type, platform::PickType::any);
}

TEST_P(MediaPreviewModalTest, EachPictureIsDecodedOnceHoweverOftenThePreviewRefreshes) {
    // Decoding a camera photo costs tens of milliseconds: a refresh (a caption edit, the switch)
    // while the pictures are still decoding must not start them again.
    QHash<QString, int> asked;
    QList<std::function<void(const QImage &)>> pending;
    // This hook is static and its lambdas capture locals by reference, so it has to be cleared
    // before the test returns. The checks in between are EXPECTs, which do not return early and
    // skip that.
    MessageRowPictures::forWidget = [&](const QWidget *) {
        MessageRowPictures pictures;
        pictures.photo = [&](const QString &key, int, QObject *, std::function<void(const QImage &)> done) {
            ++asked[key];
            // Keeps the callback without calling it, so each picture stays in decoding while the
            // refreshes below run.
            pending.append(std::move(done));
        };
        return pictures;
    };
    QList<MediaFile> files;
    for (const char *url : {"https://media.example/a.jpg", "https://media.example/b.jpg"})
        files.append(MediaFile{.name = u"p.jpg"_s,
                               .size = 9,
                               .isImage = true,
                               .url = QString::fromLatin1(url),
                               .kind = u"photo"_s,
                               .w = 800,
                               .h = 600});
    open(files);
    state->setPreviewCaption(u"Закат"_s);
    state->setPreviewAsFile(true);
    state->setPreviewAsFile(false);
    pump();
    // Two addresses make two keys, and each must have been asked for once despite the caption edit
    // and both switches.
    EXPECT_EQ(asked.size(), 2);
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // Delivers the pictures only now, so the next caption edit tests a refresh after decoding has
    // ended.
    for (const auto &done : pending) done(image);
    state->setPreviewCaption(u"Закат над заливом"_s);
    pump();
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) EXPECT_EQ(it.value(), 1) << "landed pictures stay";
    MessageRowPictures::forWidget = {};
}

INSTANTIATE_TEST_SUITE_P(Themes, MediaPreviewModalTest, ::testing::Bool());

}  // namespace

}  // namespace media_preview_modal_test
