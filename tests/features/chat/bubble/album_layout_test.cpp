// The album's arithmetic at the bubble's width of 260: the shapes of two, three, four and more
// media, panoramas and unsized videos, long and degenerate lists, and the width a tall album is
// drawn at.

#include "features/chat/bubble/album_layout.h"
#include "features/chat/bubble/attachments_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace album_layout_test {

namespace {

using Rects = QList<AlbumRect>;

// Checks layoutAlbum() and the AttachmentsView helpers around it as pure arithmetic, with no
// widget shown. Usual shapes are compared tile by tile with expected rectangles, while long or
// extreme lists only have to meet the general rules in expectSound(). The view's helpers turn
// media into sizes, and blockWidth() narrows an album whose height passes the cap, after which the
// layout is computed again at that width. The last test covers the texts of the upload overlay.
// This function prints rectangles for failure messages.
std::string text(const Rects &rects) {
    std::string s;
    for (const AlbumRect &r : rects)
        s += "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.width) + ", " +
             std::to_string(r.height) + ") ";
    return s;
}

// Every tile finite, at least 1 across and down, inside the width, and apart from every other
// by the gap in one direction.
void expectSound(const Rects &rects, double W, const std::string &what) {
    for (const AlbumRect &a : rects) {
        // In a helper, ASSERT leaves only the helper and not the calling test. Finite values are
        // checked first because the comparisons below mean nothing for NaN.
        ASSERT_TRUE(std::isfinite(a.left) && std::isfinite(a.top) && std::isfinite(a.width) && std::isfinite(a.height))
            << what;
        EXPECT_GE(a.width, 0) << what;
        EXPECT_GE(a.height, 0) << what;
        EXPECT_GE(a.left, -1e-6) << what;
        EXPECT_LE(a.right(), W + 1e-6) << what << " " << text(rects);
    }
    for (qsizetype i = 0; i < rects.size(); ++i)
        for (qsizetype j = i + 1; j < rects.size(); ++j) {
            const AlbumRect &a = rects[i], &b = rects[j];
            // On one axis a tile must end at least 3 before the other begins. Two squares side by
            // side just meet this: 128.5 + 3 = 131.5. The small tolerance absorbs floating-point
            // error.
            const bool across = a.right() + 3 <= b.left + 1e-6 || b.right() + 3 <= a.left + 1e-6;
            const bool down = a.bottom() + 3 <= b.top + 1e-6 || b.bottom() + 3 <= a.top + 1e-6;
            EXPECT_TRUE(across || down) << what << ": tiles " << i << " and " << j << " " << text(rects);
        }
}

TEST(AlbumLayout, TheShapesAtTheBubbleWidth) {
    struct Case {
        const char *what;
        QList<AlbumSize> sizes;
        Rects expected;
    };
    // Side by side, two tiles get (260 - 3) / 2 = 128.5 each. In rows of whole widths one tile
    // takes up the rounding, so that the row ends exactly at 260: 85 + 3 + 85 + 3 + 84 for the
    // five squares. A single 16:9 video is 260 * 9 / 16 = 146.25 high, rounded to 146.
    const Case cases[] = {
        {"two 4:3 photos stack", {{1600, 1200}, {1600, 1200}}, {{0, 0, 260, 129}, {0, 132, 260, 129}}},
        {"ratios 1.6 then 1.5 stack", {{1600, 1000}, {1500, 1000}}, {{0, 0, 260, 129}, {0, 132, 260, 129}}},
        {"ratios 1.3 then 1.9 side by side", {{1300, 1000}, {1900, 1000}}, {{0, 0, 128.5, 68}, {131.5, 0, 128.5, 68}}},
        {"two squares", {{500, 500}, {500, 500}}, {{0, 0, 128.5, 129}, {131.5, 0, 128.5, 129}}},
        {"4:3 and 3:4", {{400, 300}, {300, 400}}, {{0, 0, 154, 116}, {157, 0, 103, 116}}},
        {"a narrow photo and two wide ones",
         {{600, 1000}, {1600, 1000}, {1600, 1000}},
         {{0, 0, 128, 260}, {131, 0, 129, 128}, {131, 131, 129, 129}}},
        {"2:1 and three squares",
         {{2000, 1000}, {10, 10}, {10, 10}, {10, 10}},
         {{0, 0, 260, 130}, {0, 133, 85, 85}, {88, 133, 84, 85}, {175, 133, 85, 85}}},
        {"five squares in rows of 2 and 3",
         {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}},
         {{0, 0, 129, 129}, {132, 0, 128, 129}, {0, 132, 85, 85}, {88, 132, 85, 85}, {176, 132, 84, 85}}},
        {"two 3:1 panoramas, one per row", {{3000, 1000}, {3000, 1000}}, {{0, 0, 260, 95}, {0, 98, 260, 95}}},
        {"a 16:9 video", {{1920, 1080}}, {{0, 0, 260, 146}}},
        {"a size of 0 counts as a square", {{0, 500}, {500, 500}}, {{0, 0, 128.5, 129}, {131.5, 0, 128.5, 129}}},
        {"none", {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(layoutAlbum(c.sizes, 260), c.expected) << c.what << ": " << text(layoutAlbum(c.sizes, 260));
}

TEST(AlbumLayout, TenSquaresAreTallerThanTheCapAndDrawnNarrower) {
    const QList<AlbumSize> ten(10, AlbumSize{800, 800});
    const Rects rects = layoutAlbum(ten, 260);
    EXPECT_EQ(albumHeight(rects), 437);
    // Rows of 2, 2, 3 and 3.
    EXPECT_EQ(rects[1].top, rects[0].top);
    // Index 2 opens the second row; 4 and 6 share a top, so that row holds three, and 7 opens the
    // last.
    EXPECT_GT(rects[2].top, rects[1].top);
    EXPECT_EQ(rects[6].top, rects[4].top);
    EXPECT_GT(rects[7].top, rects[6].top);

    QList<MediaFile> media;
    for (int i = 0; i < 10; ++i)
        media.append(MediaFile{.name = "p.jpg", .url = "/media/p.jpg", .kind = "photo", .w = 800, .h = 800});
    const double width = AttachmentsView::blockWidth(media, 260);
    // The width shrinks by the ratio of the 420 cap to the full height of 437.
    EXPECT_NEAR(width, 260.0 * 420 / 437, 1e-9);
    EXPECT_NEAR(width, 249.89, 0.01);
    // The album is laid out again at the new width rather than scaled, so rounding puts it at 417,
    // just under the cap, and not exactly on it.
    EXPECT_EQ(albumHeight(layoutAlbum(AttachmentsView::_albumSizes(media), width)), 417);
    // Files and short albums keep the width.
    EXPECT_EQ(AttachmentsView::blockWidth({MediaFile{.name = "a.pdf", .kind = "file"}}, 260), 260);
    // The first two squares form one row, far below the cap.
    EXPECT_EQ(AttachmentsView::blockWidth(media.mid(0, 2), 260), 260);
}

TEST(AlbumLayout, UnsizedMediaTakeTheirDefaultShapes) {
    const QList<AlbumSize> sizes = AttachmentsView::_albumSizes(
        {MediaFile{.name = "v", .kind = "video"}, MediaFile{.name = "p", .kind = "photo", .w = 0, .h = 300},
         MediaFile{.name = "q", .kind = "photo", .w = 640, .h = 480}});
    // A video without a size becomes 16:9 and a photo becomes a square. One missing side is
    // enough: the photo with width 0 loses its height of 300 too.
    EXPECT_EQ(sizes, (QList<AlbumSize>{{16, 9}, {1, 1}, {640, 480}}));
    EXPECT_EQ(layoutAlbum({sizes[0]}, 260), (Rects{{0, 0, 260, 146}}));
}

TEST(AlbumLayout, LongAndDegenerateListsStaySound) {
    for (int n = 13; n <= 20; ++n) {
        QList<AlbumSize> sizes;
        // The two remainders together give a pattern that repeats every six media and mixes wide,
        // tall and square shapes.
        for (int i = 0; i < n; ++i) sizes.append({i % 3 == 0 ? 1600 : 900, i % 2 == 0 ? 900 : 1200});
        const Rects rects = layoutAlbum(sizes, 260);
        ASSERT_EQ(rects.size(), n);
        expectSound(rects, 260, std::to_string(n) + " media");
        // The rest below the mosaic's twelve, in rows of up to three.
        EXPECT_GT(rects[12].top, rects[11].top) << n;
        // Compared without tolerance: the last row must reach the edge even when it holds one
        // tile, as with 13 media, or two, as with 14.
        EXPECT_EQ(rects.last().right(), 260) << n;
    }
    // Zero and negative sides, and ratios from about 2e9 down to 5e-10, since 2147483647 is the
    // largest 32-bit signed integer. None may drop a tile or leak an infinite or NaN value.
    const QList<QList<AlbumSize>> degenerate{
        {{0, 0}},
        {{-5, -5}, {1, 100000}},
        {{1, 100000}, {1, 100000}, {1600, 1000}},
        {{2000, 1000}, {1, 100000}, {1, 100000}, {2000, 1000}},
        {{100000, 1}, {1, 100000}, {0, 7}, {-5, 3}},
        {{1, 100000}, {100000, 1}, {1, 1}, {1, 100000}, {100000, 1}},
        {{2147483647, 1}, {1, 2147483647}},
    };
    for (const QList<AlbumSize> &sizes : degenerate) {
        const Rects rects = layoutAlbum(sizes, 260);
        ASSERT_EQ(rects.size(), sizes.size());
        // A single tile has no neighbour to keep a gap from, so it is held only to the looser
        // check below.
        if (sizes.size() > 1) expectSound(rects, 260, "degenerate of " + std::to_string(sizes.size()));
        for (const AlbumRect &r : rects) EXPECT_TRUE(std::isfinite(r.height) && r.right() <= 260 + 1e-6);
    }
    // A box too narrow for the gaps scales a sound layout down.
    const Rects tiny = layoutAlbum({{1, 1}, {1, 1}, {1, 1}}, 10);
    // Only the right edge is checked: scaling down shrinks the gaps as well, so expectSound() with
    // its fixed gap of 3 would not apply.
    for (const AlbumRect &r : tiny) EXPECT_LE(r.right(), 10 + 1e-9);
    // A width that is not a number must still return the tile, with width 0, instead of passing
    // NaN on to the drawing.
    EXPECT_TRUE(layoutAlbum({{1, 1}}, std::nan("")).first().width == 0);
}

TEST(AttachmentsRules, UploadByteCounts) {
    // The unit is chosen from the raw count before rounding, so 1,048,575 bytes, one short of a
    // megabyte, reads 1024 КБ and not 1.0 МБ. Kilobytes are whole and megabytes have one decimal.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0 Б"},
        {1023, "1023 Б"},
        {1024, "1 КБ"},
        {1'048'575, "1024 КБ"},
        {1'048'576, "1.0 МБ"},
        {3'145'728, "3.0 МБ"},
    };
    for (const auto &[bytes, expected] : cases)
        EXPECT_EQ(AttachmentsView::_fmtUpBytes(bytes), QString(expected)) << bytes;
    const UploadOverlayText quarter = uploadOverlayText(0.25, 3'145'728);
    EXPECT_EQ(quarter.percent, "25%");
    // A quarter of 3,145,728 is 786,432 bytes, or 768 КБ; the two sides of the pill choose their
    // units separately.
    EXPECT_EQ(quarter.pill, "768 КБ / 3.0 МБ");
    EXPECT_EQ(uploadOverlayText(0.125, 0).percent, "13%");  // halves away from zero
    // With a total of 0 there is no amount to show, but the percentage remains.
    EXPECT_TRUE(uploadOverlayText(0.5, 0).pill.isEmpty());
    // A fraction above 1 is held at 100%.
    EXPECT_EQ(uploadOverlayText(7, 100).percent, "100%");
}

}  // namespace

}  // namespace album_layout_test
