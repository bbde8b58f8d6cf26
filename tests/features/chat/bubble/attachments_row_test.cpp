// The attachments on real message rows, in both themes: a tile's tap opens the viewer at that
// file from its screen rectangle, the upload's cross and the retry arrow, the file row's roads,
// an audio tile playing and pausing on the scripted engine, an upload step that repaints only
// its tile without a layout, and the selected album's outline.

#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "platform/media_player/fake_media_engine.h"
#include "state/app_state.h"
#include "state/app_state_env.h"
#include "state/message_live_state.h"
#include "state/playback_service.h"
#include "support/audio_clip_writer.h"
#include "support/ui_test.h"
#include "theme/theme_tokens.h"

#include <QAbstractAnimation>
#include <QPaintEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace attachments_row_test {

using testing_support::pump;
using testing_support::savePicture;
using testing_support::waitUntil;

namespace {

MediaFile photo(const QString &name, qint64 size = 3'145'728) {
    return MediaFile{.name = name, .size = size, .url = "/media/" + name, .kind = "photo", .w = 800, .h = 600};
}

Message withMedia(const QString &id, QList<MediaFile> media, bool out = true) {
    Message m;
    m.id = id;
    m.out = out;
    m.time = "12:00";
    m.seq = 1;
    m.media = std::move(media);
    if (!out) {
        m.sender = QString("Ann");
        m.senderId = QString("u_ann");
    }
    return m;
}

// Counts the viewport's paints and the rectangles they cover.
struct PaintSpy : QObject {
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            region += static_cast<QPaintEvent *>(e)->region();
        }
        return false;
    }
    int paints = 0;
    QRegion region;
};

struct AttachmentRows {
    // `windowWidth` wide, the list at most 800 of it (the app's pane is narrower than its window).
    // `conversation`: the pane's rows (spacers, day separators, kept row pictures).
    explicit AttachmentRows(QList<Message> messages, AppTheme theme = AppTheme::dark, bool group = false,
                            int windowWidth = 800, bool conversation = false) {
        window.resize(windowWidth, 700);
        AppStateEnv env;
        env.mediaEngine = &engine;
        state = new AppState(std::move(env), &window);
        state->settings.reduceMotion = true;
        state->settings.autoplayVideos = false;
        state->appearance.theme = theme;
        Chat chat;
        chat.id = "c1";
        chat.name = "Chat";
        chat.group = group;
        chat.kind = group ? "group" : QString();
        state->chats = {chat};
        state->openChat.activeChatId = "c1";
        state->msgs["c1"] = std::move(messages);
        list = new MessageRowList(*state, &window, conversation);
        list->setGeometry(0, 0, std::min(windowWidth, 800), 700);
        // Every picture arrives at once as a solid square.
        list->setPictures(MessageRowPictures{
            .avatar = {},
            .gif = {},
            .photo =
                [](const QString &, int, QObject *, std::function<void(const QImage &)> done) {
                    QImage image(40, 30, QImage::Format_RGB32);
                    image.fill(QColor(20, 160, 60));
                    done(image);
                },
        });
        window.show();
        pump();
        EXPECT_TRUE(waitUntil([&] { return list->list().isMeasured(list->source().rowCount() - 1); }));
        pump();
    }
    ~AttachmentRows() {
        delete list;
        state->dispose();
    }
    QWidget *viewport() { return list->list().viewport(); }
    std::shared_ptr<const MessageRowLayout> layout(int row) {
        return list->source().lastLayout(list->source().rowKey(row));
    }
    // The `nth` hit element of `kind` in row `row`, in viewport coordinates.
    QRectF element(int row, RowAction::Kind kind, int nth = 0) {
        const auto L = layout(row);
        EXPECT_TRUE(L);
        if (!L) return {};
        const QPointF origin = list->list().rowRect(row).topLeft();
        for (const RowElement &e : L->elements)
            if (L->action(e.id)->kind == kind && nth-- == 0) return e.rect.translated(origin);
        ADD_FAILURE() << "no element of that kind";
        return {};
    }
    void tap(int row, RowAction::Kind kind, int nth = 0) {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, element(row, kind, nth).center().toPoint());
        pump();
    }
    QStringList calls(const QString &prefix) const {
        return state->standInCalls.filter(QRegularExpression("^" + prefix));
    }

    platform::FakeMediaEngine engine;
    QWidget window;
    AppState *state = nullptr;
    MessageRowList *list = nullptr;
};

const AppTheme kThemes[] = {AppTheme::dark, AppTheme::light};

TEST(AttachmentRows, ATileTapOpensTheViewerAtItsFileFromItsScreenRectangle) {
    for (const AppTheme theme : kThemes) {
        AttachmentRows f({withMedia("m1", {photo("a.jpg"), photo("b.jpg"), photo("c.jpg")}, false)}, theme);
        const QRectF tile = f.element(0, RowAction::Kind::mediaOpen, 1);
        f.tap(0, RowAction::Kind::mediaOpen, 1);
        const QPoint global = f.viewport()->mapToGlobal(tile.topLeft().toPoint());
        ASSERT_TRUE(f.state->viewer.viewerItems);
        ASSERT_EQ(f.state->viewer.viewerItems->size(), 3);
        EXPECT_EQ(f.state->viewer.viewerIndex, 1);
        EXPECT_EQ(f.state->viewer.viewerItems->at(1).file.name, "b.jpg");
        ASSERT_TRUE(f.state->viewer.viewerFrom);
        EXPECT_EQ(*f.state->viewer.viewerFrom, QRectF(QPointF(global), tile.size()));
        EXPECT_FALSE(f.state->viewer.viewerResume);
        savePicture(*f.viewport(), QString("attachments_album_%1").arg(theme == AppTheme::dark ? "dark" : "light"));
    }
}

TEST(AttachmentRows, ACaptionedAlbumFillsTheBubblesInsideUnderTheSendersLineOrWithout) {
    // Ten slightly wide photos are drawn narrower than the bubble's limit, so the album is the
    // widest block and the bubble follows it: 5 of padding on either side, the caption 7 further in.
    QList<MediaFile> ten;
    for (int i = 0; i < 10; ++i) {
        MediaFile f = photo(QString("ten%1.jpg").arg(i));
        f.w = 1000 + i * 10;
        f.h = 1000;
        ten << f;
    }
    const auto captioned = [&ten](const QString &id, bool out) {
        Message m = withMedia(id, ten, out);
        m.text = QString("Десять фото");
        return m;
    };
    // In a group at the app's start size (the pane's list narrower than the window): the first
    // incoming message carries the sender's line, the next one continues the group without it.
    AttachmentRows f({captioned("m1", false), captioned("m2", false), captioned("m3", true)}, AppTheme::dark, true,
                     1180);
    const char *const what[] = {"under the sender's line", "continuing the group", "the user's own"};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(what[row]);
        const auto L = f.layout(row);
        ASSERT_TRUE(L);
        QRectF album;
        for (const RowElement &e : L->elements)
            if (L->action(e.id)->kind == RowAction::Kind::mediaOpen) album = album.united(e.rect);
        ASSERT_FALSE(album.isEmpty());
        EXPECT_DOUBLE_EQ(album.left(), L->bubble.left() + 5);
        EXPECT_DOUBLE_EQ(album.right(), L->bubble.right() - 5);
        EXPECT_DOUBLE_EQ(L->mainTextOrigin.x(), album.left() + 7);
    }
    savePicture(*f.viewport(), "attachments_captioned_albums");
}

TEST(AttachmentRows, TheCrossCancelsWhileTheUploadRunsTheArrowRetries) {
    Message sending = withMedia("m1", {photo("a.jpg")});
    sending.status = "uploading";
    sending.uploadProgress = 0.25;
    AttachmentRows f({sending});
    const QString key = f.state->msgs["c1"][0].viewKey();
    UploadCancel token;
    f.state->mediaSend.uploads.insert(key, token);
    // At full progress the cross is gone: a tap there cancels nothing.
    f.state->msgs["c1"][0].uploadProgress = 1.0;
    f.state->notify();
    pump();
    f.tap(0, RowAction::Kind::uploadCancel);
    EXPECT_EQ(f.state->msgs["c1"][0].status, "uploading");
    f.state->msgs["c1"][0].uploadProgress = 0.25;
    f.state->notify();
    pump();
    f.tap(0, RowAction::Kind::uploadCancel);
    EXPECT_EQ(f.state->msgs["c1"][0].status, "failed");
    EXPECT_TRUE(token.cancelled());
    ASSERT_TRUE(waitUntil([&] { return f.layout(0) && f.layout(0)->action(1)->kind == RowAction::Kind::retry; }));
    // Without a backend the new upload fails at once: what counts is that it began.
    bool began = false;
    QObject::connect(f.state, &AppState::timelineChanged, f.state,
                     [&] { began = began || f.state->msgs["c1"][0].status == QLatin1String("uploading"); });
    f.tap(0, RowAction::Kind::retry);
    EXPECT_TRUE(began);
}

TEST(AttachmentRows, AFileRowToastsWhileUploadingElseOpensTheDocument) {
    // A file row's file is never a viewer page (the album takes every one): two roads remain.
    MediaFile doc{.name = "plan.pdf", .size = 5000, .url = "/media/plan.pdf", .kind = "file"};
    Message sending = withMedia("m1", {doc});
    sending.status = "uploading";
    AttachmentRows f({sending, withMedia("m2", {doc}, false)});
    f.tap(0, RowAction::Kind::fileRow);
    EXPECT_EQ(f.state->composer.toast, std::optional<QString>("Файл ещё загружается"));
    EXPECT_TRUE(f.calls("openDocument").isEmpty());
    f.tap(1, RowAction::Kind::fileRow);
    EXPECT_EQ(f.calls("openDocument"), QStringList{"openDocument:plan.pdf"});
}

TEST(AttachmentRows, AnAudioTilePlaysThenToggles) {
    MediaFile song{.name = "song.mp3", .size = 4'000'000, .url = "https://svc.example/media/song.mp3", .kind = "file"};
    AttachmentRows f({withMedia("m1", {song}, false)});
    f.tap(0, RowAction::Kind::audioTile);
    ASSERT_TRUE(waitUntil([&] { return f.state->hasPlayback() && f.state->playback().nowPlaying.has_value(); }));
    platform::FakePlayer *player = f.engine.last();
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->calls.contains("open:https://svc.example/media/song.mp3"));
    player->emitPlaying(true);
    pump();
    EXPECT_TRUE(f.state->playback().playing);
    // The tile now shows the playing file: its row is laid out again with the time line, and
    // with reduced motion its column takes the new width at once.
    ASSERT_TRUE(waitUntil([&] { return f.layout(0)->currentAudio; }));
    EXPECT_FALSE(f.list->audioColumnRunning(f.list->source().rowKey(0)));
    EXPECT_EQ(f.layout(0)->audioColumns.at(0).shown, f.layout(0)->audioColumns.at(0).width);
    player->calls.clear();
    f.tap(0, RowAction::Kind::audioTile);
    EXPECT_TRUE(waitUntil([&] { return player->calls.contains("pause"); })) << player->calls.join(' ').toStdString();
    EXPECT_EQ(f.engine.playersMade, 1);
}

// A tagged song shows its cover as the tile's round button: a tap there plays it too.
TEST(AttachmentRows, ATapOnAnAudioTilesCoverPlaysIt) {
    MediaFile song{.name = "song.mp3", .size = 4'000'000, .url = "https://svc.example/media/song.mp3", .kind = "file"};
    song.bytes = clipwriter::id3Tags("Северный ветер", "Кварц", clipwriter::png(8)) + QByteArray(4096, '\0');
    AttachmentRows f({withMedia("m1", {song}, false)});
    ASSERT_TRUE(waitUntil([&] {
        const auto L = f.layout(0);
        if (!L) return false;
        for (const RowElement &e : L->elements)
            if (L->action(e.id)->kind == RowAction::Kind::audioCover) return true;
        return false;
    })) << "the tags' cover never showed";
    f.tap(0, RowAction::Kind::audioCover);
    ASSERT_TRUE(waitUntil([&] { return f.state->hasPlayback() && f.state->playback().nowPlaying.has_value(); }));
    ASSERT_TRUE(f.engine.last());
    EXPECT_TRUE(f.engine.last()->calls.contains("open:https://svc.example/media/song.mp3"));
}

TEST(AttachmentRows, AnAudioColumnEasesToItsNewWidthAnchoredLeftThenRests) {
    MediaFile song{.name = "song.mp3", .size = 4'000'000, .url = "https://svc.example/media/song.mp3", .kind = "file"};
    AttachmentRows f({withMedia("m1", {song}, false)}, AppTheme::dark, false, 800, true);
    f.state->settings.reduceMotion = false;
    MessageRowSource &source = f.list->source();
    const QString key = "m1";
    const auto row = [&] { return source.rowOf(key); };
    const auto column = [&] { return source.lastLayout(key)->audioColumns.at(0); };
    const double before = column().width;
    const QRectF bubbleBefore = source.lastLayout(key)->bubble;
    ASSERT_EQ(column().shown, before);
    ASSERT_TRUE(source.rowPaintStamp(row()).has_value());

    // Playing, the detail line gains the time: the texts take the wider column at once, the
    // box (and the bubble around it) eases there over 220 ms on an out-cubic curve.
    f.tap(row(), RowAction::Kind::audioTile);
    ASSERT_TRUE(waitUntil([&] { return f.state->hasPlayback() && f.state->playback().nowPlaying.has_value(); }));
    f.engine.last()->emitPlaying(true);
    ASSERT_TRUE(waitUntil([&] { return source.lastLayout(key)->currentAudio; }));
    ASSERT_TRUE(f.list->audioColumnRunning(key));
    const double after = column().width;
    ASSERT_GT(after, before + 20);
    struct Step {
        int ms;
        double share;  // 1 - (1 - t)^3
    };
    for (const Step step : {Step{0, 0.0}, Step{55, 1 - 0.75 * 0.75 * 0.75}, Step{110, 0.875}, Step{176, 0.992}}) {
        SCOPED_TRACE(step.ms);
        f.list->seekAnimations(step.ms);
        const auto L = source.lastLayout(key);
        const double shown = before + (after - before) * step.share;
        EXPECT_NEAR(L->audioColumns.at(0).shown, shown, 1e-6);
        EXPECT_EQ(L->audioColumns.at(0).width, after);
        EXPECT_EQ(L->bubble.left(), bubbleBefore.left());
        EXPECT_NEAR(L->bubble.width(), bubbleBefore.width() + shown - before, 1e-6);
        // Each step is a layout of its own: no picture of an earlier one is kept for the row.
        EXPECT_FALSE(source.rowPaintStamp(row()).has_value());
    }

    // At its end the column is exactly the new width, and nothing runs any more.
    f.list->seekAnimations(220);
    EXPECT_FALSE(f.list->audioColumnRunning(key));
    EXPECT_EQ(column().shown, after);
    EXPECT_EQ(source.lastLayout(key)->bubble.width(), bubbleBefore.width() + after - before);
    EXPECT_TRUE(source.rowPaintStamp(row()).has_value());
    pump();
    for (const QAbstractAnimation *a : f.list->findChildren<QAbstractAnimation *>())
        EXPECT_NE(a->state(), QAbstractAnimation::Running);
}

TEST(AttachmentRows, AnUploadStepRepaintsOnlyItsTileWithoutALayout) {
    Message sending = withMedia("m1", {photo("a.jpg"), photo("b.jpg")});
    sending.status = "uploading";
    sending.uploadProgress = 0.1;
    AttachmentRows f({withMedia("m0", {photo("c.jpg")}, false), sending});
    PaintSpy spy;
    f.viewport()->installEventFilter(&spy);
    const int layouts = f.list->source().layoutCount();
    Message &m = f.state->msgs["c1"][1];
    m.uploadProgress = 0.6;
    m.fileProgress = {0.5, 0.7};
    f.state->messageLive().notifyKey({"c1", m.id.value_or(QString())}, MessageLiveState::Upload);
    pump();
    EXPECT_EQ(f.list->source().layoutCount(), layouts);
    ASSERT_GE(spy.paints, 1);
    const auto L = f.layout(1);
    ASSERT_EQ(L->uploadBoxes.size(), 1);
    const QRect tile = L->uploadBoxes[0].translated(f.list->list().rowRect(1).topLeft()).toAlignedRect();
    EXPECT_EQ(spy.region.boundingRect(), tile);
}

TEST(AttachmentRows, ASelectedAlbumWearsTheAccentOutline) {
    for (const AppTheme theme : kThemes) {
        AttachmentRows f({withMedia("m1", {photo("a.jpg"), photo("b.jpg")}, false)}, theme);
        f.state->composer.selecting = true;
        f.state->composer.selectedIdx = {0};
        f.state->notify();
        pump();
        const auto L = f.layout(0);
        // The album is the first tile's bounding box with the second's.
        QRectF album;
        int n = 0;
        for (const RowElement &e : L->elements)
            if (L->action(e.id)->kind == RowAction::Kind::mediaOpen) {
                album = album.united(e.rect);
                ++n;
            }
        ASSERT_EQ(n, 2);
        album.translate(f.list->list().rowRect(0).topLeft());
        const QImage shot = f.viewport()->grab().toImage();
        const double dpr = shot.devicePixelRatio();
        // Two wide photos stack: sample the upper one, clear of the gap between them.
        const double y = album.top() + album.height() / 4;
        const QColor edge = shot.pixelColor((QPointF(album.left() + 1.5, y) * dpr).toPoint());
        const QColor accent = f.state->tokens()->accent;
        EXPECT_LT(std::abs(edge.hue() - accent.hue()), 12) << edge.name().toStdString();
        const QColor inside = shot.pixelColor((QPointF(album.left() + 12, y) * dpr).toPoint());
        EXPECT_EQ(inside, QColor(20, 160, 60));
        savePicture(*f.viewport(), QString("attachments_selected_%1").arg(theme == AppTheme::dark ? "dark" : "light"));
    }
}

}  // namespace

}  // namespace attachments_row_test
