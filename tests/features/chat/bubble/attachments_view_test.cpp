// The attachments view's pure layout: which files make the album and which get rows, the file
// row's badge and detail line, when an audio file is a tile, the overlay's hits, and the painted
// upload overlay and selection outline.

#include "features/chat/bubble/attachments_view.h"
#include "theme/theme_tokens.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>

namespace attachments_view_test {

namespace {

// The address is what earns an album tile: `bare` in AlbumItemsAndRows is a photo too, but has
// none and gets a row.
MediaFile photo(const QString &url, qint64 w = 800, qint64 h = 600) {
    return MediaFile{.name = "p.jpg", .size = 3'145'728, .url = url, .kind = "photo", .w = w, .h = h};
}

// Starts from a sent message that is neither uploading nor failed, so each test flips just the
// flag it is about. canCancel and canRetry only permit their buttons: with both set, an idle view
// still has no cancel or retry hit.
AttachmentsView viewOf(QList<MediaFile> media) {
    AttachmentsView v;
    v.media = std::move(media);
    v.hasMessage = true;
    v.canCancel = true;
    v.canRetry = true;
    return v;
}

// Keeps the order of the hits, so a comparison checks their sequence as well as their kinds.
QList<AttachmentHitKind> kindsOf(const AttachmentsLayout &L) {
    QList<AttachmentHitKind> kinds;
    for (const AttachmentHit &h : L.hits) kinds << h.kind;
    return kinds;
}

// Tiles and rows are numbered separately, and `index` leads back to the file's place in the
// message. Here files 0 and 2 become tiles 0 and 1, while files 1, 3, 4 and 5 become rows 0 to 3.
TEST(AttachmentsLayout, AlbumItemsAndRows) {
    MediaFile bare{.name = "lost.jpg", .kind = "photo"};  // nothing to draw: a file row
    MediaFile video{.name = "v.mp4", .kind = "video"};    // no source: still a tile
    MediaFile doc{.name = "report.ARTICLE.pdf", .size = 2048, .url = "/media/r.pdf", .kind = "file"};
    MediaFile plain{.name = "README", .url = "/media/blob", .kind = "file"};
    MediaFile byUrl{.name = "dump", .url = "/media/dump.ZIP?sig=1", .kind = "file"};
    const AttachmentsLayout L = viewOf({photo("/media/a.jpg"), bare, video, doc, plain, byUrl}).layout();
    ASSERT_EQ(L.tiles.size(), 2);
    EXPECT_EQ(L.tiles[0].index, 0);
    EXPECT_EQ(L.tiles[1].index, 2);
    EXPECT_TRUE(L.tiles[1].video);
    ASSERT_EQ(L.rows.size(), 4);
    EXPECT_EQ(L.rows[0].index, 1);
    EXPECT_EQ(L.rows[0].badge, "JPG");
    EXPECT_EQ(L.rows[1].badge, "PDF");
    EXPECT_EQ(L.rows[1].detail.join(" · "), "Открыть статью · 2 КБ · PDF");
    // Neither "README" nor its address has an extension, so the badge is the generic word; with no
    // size set either, the detail line stays empty.
    EXPECT_EQ(L.rows[2].badge, "ФАЙЛ");
    EXPECT_TRUE(L.rows[2].detail.isEmpty());
    // The name "dump" has no extension, so the badge comes from the address, with the query after
    // "ZIP" left out.
    EXPECT_EQ(L.rows[3].badge, "ZIP");
    // Six apart, left-aligned, the album first.
    EXPECT_EQ(L.rows[0].rect.top(), L.album.bottom() + 6);
    EXPECT_EQ(L.rows[1].rect.top(), L.rows[0].rect.bottom() + 6);
    // The height ends with the last row: the gap of 6 goes between blocks, not after them.
    EXPECT_EQ(L.size.height(), L.rows[3].rect.bottom());
    for (const AttachmentRow &r : L.rows) {
        EXPECT_EQ(r.rect.left(), 0);
        EXPECT_LE(r.column, 200);
    }
}

// Either sign marks a file as audio: the first has only its .mp3 name, the second only its MIME
// type. Each copy of `sent` then changes a single flag, so a failure points at that condition.
TEST(AttachmentsLayout, AudioIsATileOnlyInASentMessage) {
    MediaFile mp3{.name = "song.mp3", .size = 4000000, .url = "/media/s.mp3", .kind = "file"};
    MediaFile typed{.name = "voice", .mime = "audio/ogg", .url = "/media/v", .kind = "file"};
    AttachmentsView sent = viewOf({mp3, typed});
    EXPECT_TRUE(sent.layout().rows[0].audio);
    EXPECT_TRUE(sent.layout().rows[1].audio);
    AttachmentsView preview = sent;
    preview.hasMessage = false;
    EXPECT_FALSE(preview.layout().rows[0].audio);
    AttachmentsView failed = sent;
    failed.failed = true;
    EXPECT_FALSE(failed.layout().rows[0].audio);
    AttachmentsView uploading = sent;
    uploading.uploading = true;
    EXPECT_FALSE(uploading.layout().rows[0].audio);

    // Tags give the title; the file name joins the detail items then.
    sent.audio = {AudioTileState{.tagsKnown = true, .title = QString("Song"), .artist = QString("Band"), .cover = {}},
                  {}};
    // The tile states pair with the files by position. The second is empty, so that tile keeps its
    // file name as the title.
    const AttachmentsLayout L = sent.layout();
    EXPECT_EQ(L.rows[0].title, "Song");
    EXPECT_EQ(L.rows[0].detail, (QStringList{"Band", "song.mp3"}));
    EXPECT_EQ(L.rows[1].title, "voice");
    EXPECT_TRUE(L.rows[1].detail.isEmpty());
    EXPECT_EQ(kindsOf(L), (QList<AttachmentHitKind>{AttachmentHitKind::audio, AttachmentHitKind::audio}));
    // These three bytes are no decodable picture: the layout gives the cover its hit without
    // decoding it.
    sent.audio[0].cover = QByteArray("png");
    EXPECT_EQ(kindsOf(sent.layout()).first(), AttachmentHitKind::cover);
}

TEST(AttachmentsLayout, OverlayHitsComeFirst) {
    AttachmentsView v = viewOf({photo("/media/a.jpg"), MediaFile{.name = "a.pdf", .size = 10, .kind = "file"}});
    v.uploading = true;
    AttachmentsLayout L = v.layout();
    ASSERT_GE(L.hits.size(), 4);
    EXPECT_EQ(L.hits[0].kind, AttachmentHitKind::cancel);
    // -1 stands for the album as a whole; the row's cross below carries its file's own index, 1.
    EXPECT_EQ(L.hits[0].index, -1);
    // A 26-pixel square set 6 in from the album's top and right edges: for an album ending at x =
    // 300 it spans 268 to 294.
    EXPECT_EQ(L.hits[0].rect, QRectF(L.album.right() - 6 - 26, 6, 26, 26));
    EXPECT_EQ(L.hits[1].kind, AttachmentHitKind::cancel);
    EXPECT_EQ(L.hits[1].index, 1);
    v.uploading = false;
    v.failed = true;
    L = v.layout();
    EXPECT_EQ(L.hits[0].kind, AttachmentHitKind::retry);
    EXPECT_TRUE(L.album.contains(L.hits[0].rect.center()));
    v.canRetry = false;  // the send preview: no actions
    EXPECT_EQ(v.layout().hits.first().kind, AttachmentHitKind::open);
}

// Paints the view on a transparent image and reports whether any pixel of `box` is near white.
bool whiteIn(const QImage &image, const QRectF &box) {
    // The image arrives already painted by the caller. All three channels must pass 230, so a
    // saturated accent such as 7C5CFF, with red at 124, does not count as white.
    for (int y = int(box.top()); y < int(box.bottom()); ++y)
        for (int x = int(box.left()); x < int(box.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 230 && c.green() > 230 && c.blue() > 230) return true;
        }
    return false;
}

TEST(AttachmentsPaint, TheCrossLeavesAtFullProgressTheRingStays) {
    const ThemeTokens tokens(QColor(0x7C, 0x5C, 0xFF), AppTheme::dark, 1, QString(), 1.0);
    AttachmentsView v = viewOf({photo("/media/a.jpg")});
    v.uploading = true;
    const AttachmentsLayout L = v.layout();
    const auto paint = [&](double progress) {
        QImage image(L.size.toSize(), QImage::Format_ARGB32_Premultiplied);
        // whiteIn reads colour and ignores alpha, so the ground is black and only what the view
        // draws can pass.
        image.fill(Qt::black);
        QPainter p(&image);
        AttachmentsPaint ap;
        ap.tokens = &tokens;
        ap.progress = progress;
        AttachmentsView::paint(p, QPointF(), L, ap);
        return image;
    };
    const QRectF cross(L.album.right() - 32, 6, 26, 26);
    // A strip 8 wide and 4 high, from 27 to 23 above the album's centre, where the top of the ring
    // crosses it.
    const QRectF ringTop(L.album.center().x() - 4, L.album.center().y() - 27, 8, 4);
    // Shows that the box does catch the cross, without which the next check could pass on an empty
    // spot.
    EXPECT_TRUE(whiteIn(paint(0.25), cross));
    EXPECT_FALSE(whiteIn(paint(1.0), cross));
    EXPECT_TRUE(whiteIn(paint(1.0), ringTop));
}

TEST(AttachmentsPaint, SelectionOutlineHasAnInnerLineThatContrasts) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    const auto inner = [&](QColor color) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        MediaSelectionOutline{color, 8, 3}.paint(p, QRectF(0, 0, 40, 40));
        p.end();
        // The border covers pixels 0 to 2, so y = 3 is the first one inside it; x = 20 is
        // mid-edge, away from the corners.
        return image.pixelColor(20, 3);  // just inside the 3-wide border
    };
    // The accents' lightness is 250 here and 70 below, (20 + 120) / 2, so the inner line has to
    // land on the opposite side each time.
    EXPECT_LT(inner(QColor(250, 250, 250)).lightness(), 80);  // a light accent: a dark line
    EXPECT_GT(inner(QColor(20, 20, 120)).lightness(), 180);   // a dark accent: a light line
    EXPECT_EQ(image.pixelColor(20, 20).alpha(), 0);           // the middle stays clear
}

}  // namespace

}  // namespace attachments_view_test
