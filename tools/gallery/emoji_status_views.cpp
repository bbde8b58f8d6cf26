// Gallery views of the emoji status and of the received-sticker pack sheet, dark and light: the
// status picker with and without a status, badges at 14, 16 and 22 in each form, and the pack
// sheet with one sticker, six, and a pack already owned.

#include "gallery.h"

#include "src/features/emoji/emoji.h"
#include "src/features/stickers/stickers.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>

namespace emoji_status_views {

namespace {

// The remainder of shape by 3 picks a circle, a rounded square or a triangle, so any non-negative
// index works: 4 gives 4 % 3 = 1, the square. The colour is put into the body alone, before the
// wrapper and the two white dots are added around it.
QString shapeSvg(const char *fill, int shape) {
    const QString body = shape % 3 == 0 ? QStringLiteral("<circle cx='50' cy='50' r='40' fill='%1'/>")
                         : shape % 3 == 1
                             ? QStringLiteral("<rect x='12' y='12' width='76' height='76' rx='22' fill='%1'/>")
                             : QStringLiteral("<path d='M50 8 92 84H8z' fill='%1'/>");
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>") +
           body.arg(QLatin1String(fill)) +
           QStringLiteral(
               "<circle cx='38' cy='46' r='6' fill='#fff'/>"
               "<circle cx='62' cy='46' r='6' fill='#fff'/></svg>");
}

// Six entries. Callers must stay below 6 or wrap the index, as sheetSticker does.
const char *const kFills[] = {"#FF8A65", "#4DB6AC", "#7C5CFF", "#FFD54F", "#64B5F6", "#F06292"};

// Draws every sticker once until nothing is pending, so the pictures are ready.
void settleStickers(const QList<CustomSticker> &stickers, double box) {
    // The pixels are never read; painting here only makes the renderer prepare its pictures at
    // this box size.
    QImage scratch{int(box), int(box), QImage::Format_ARGB32_Premultiplied};
    QElapsedTimer clock;
    clock.start();
    bool pending = true;
    // A round in which nothing is pending ends the loop. After five seconds it gives up silently,
    // and the view is built with whatever is ready.
    while (pending && clock.elapsed() < 5000) {
        pending = false;
        QPainter p(&scratch);
        // The paint call stands to the left of the "or" on purpose: every sticker is painted in
        // every round. With the operands swapped, the first pending sticker would short-circuit
        // the rest and they would not be requested until later rounds.
        for (const CustomSticker &s : stickers)
            pending =
                StickerRenderer::instance().paint(p, QRectF(0, 0, box, box), s, false, 0, Qt::white, nullptr).pending ||
                pending;
        p.end();
        if (pending) {
            // Handles events that may deliver finished pictures, then pauses briefly so that the
            // loop does not spin at full speed.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
}

// Gives ce_0 to ce_4 as drawn shapes and ce_glyph, whose data is the character itself instead of
// an SVG. statusBadgesView refers to these ids; ce_2, for example, is the third colour on a
// triangle.
QList<CustomEmoji> demoEmoji() {
    QList<CustomEmoji> out;
    for (int i = 0; i < 5; ++i)
        out.append(CustomEmoji{.id = QStringLiteral("ce_%1").arg(i), .format = "svg", .data = shapeSvg(kFills[i], i)});
    out.append(CustomEmoji{.id = "ce_glyph", .format = "emoji", .data = "🦊"});
    return out;
}

class EmojiHost : public QWidget {
public:
    EmojiHost(AppTheme theme, QSize size) {
        resize(size);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        // The theme is held in two forms, the enum and a text mode, and both are set so that they
        // agree.
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Я"};
        state->stickerState.customEmojis = demoEmoji();
        // Recents and status start out blank, so a view shows only what its builder puts in.
        state->mediaSend.recentEmoji.clear();
        state->appearance.emojiStatus.clear();
        QList<CustomSticker> art;
        for (const CustomEmoji &e : state->stickerState.customEmojis) art.append(e.asSticker());
        // One pass for each box size, since the renderer is asked at a given size. Each pass may
        // take up to five seconds, so building a host can block for a while.
        settleStickers(art, 30);
        settleStickers(art, 22);
    }
    // QWidget deletes child widgets only after this body has run, so the views on the host still
    // exist when the state is disposed and must cope with that.
    ~EmojiHost() override { state->dispose(); }
    AppState *state = nullptr;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), state->tokens()->panelChat); }
};

QWidget *statusPickerView(AppTheme theme, bool withStatus) {
    auto *host = new EmojiHost(theme, {720, 720});
    if (withStatus) {
        // The chosen status is also the first of the ten recents, so both places show the same
        // glyph.
        host->state->appearance.emojiStatus = "🔥";
        host->state->mediaSend.recentEmoji = {"🔥", "😂", "👍", "🎉", "😍", "🙏", "💯", "🤔", "😅", "🥲"};
    }
    // The open flag is raised before the picker is built, so the picker finds the state it would
    // have in use.
    host->state->stickerState.emojiStatusPickerOpen = true;
    auto *view = new EmojiStatusPicker(*host->state, host);
    view->setGeometry(host->rect());
    return host;
}

// Rows of badges at 14, 16 and 22: a glyph, a short text, an own custom emoji, a glyph emoji, one
// the viewer lacks (an empty square), the add-status placeholder.
QWidget *statusBadgesView(AppTheme theme) {
    auto *host = new EmojiHost(theme, {360, 150});
    // What follows "custom:" is looked up among the ids of demoEmoji: ce_2 and ce_glyph are there,
    // ce_missing is left out deliberately.
    const QStringList statuses = {"😎", "Ok", "custom:ce_2", "custom:ce_glyph", "custom:ce_missing"};
    int y = 14;
    for (const double size : {14.0, 16.0, 22.0}) {
        // Each row starts again at 16 and moves 52 per badge, so the five statuses sit at 16, 68,
        // 120, 172 and 224 and the placeholder at 276. Rows start at 14, 56 and 98; the last ends
        // at 98 + 22 = 120, inside the height of 150.
        int x = 16;
        for (const QString &status : statuses) {
            auto *badge = new EmojiStatusBadge(*host->state, {.size = size, .status = status}, host);
            badge->move(x, y);
            x += 52;
        }
        // This badge has no status. It is given an empty tap handler along with the placeholder
        // flag, so a tap does nothing.
        auto *own = new EmojiStatusBadge(*host->state, {.size = size, .onTap = [] {}, .showPlaceholder = true}, host);
        own->move(x, y);
        y += 42;
    }
    return host;
}

// The colour index wraps at 6 and the shape at 3, so any non-negative number is in range; sticker
// 4, for example, is the fifth colour on a square.
CustomSticker sheetSticker(int i, const QString &pack) {
    return CustomSticker{.id = QStringLiteral("st_demo_%1").arg(i),
                         .format = "svg",
                         .data = shapeSvg(kFills[i % 6], i),
                         .pack = pack,
                         .emoji = "🙂"};
}

enum class SheetCase { One, Six, Owned };

QWidget *packSheetView(AppTheme theme, SheetCase which) {
    auto *host = new EmojiHost(theme, {720, 640});
    // The single sticker gets an empty pack id and no mates, while the other cases share
    // "pack_demo".
    CustomSticker sticker = sheetSticker(0, which == SheetCase::One ? QString() : QStringLiteral("pack_demo"));
    if (which != SheetCase::One) {
        sticker.packName = "Демо";
        // Numbers 1 to 5 join number 0, which makes the six stickers of the sheet.
        for (int i = 1; i < 6; ++i) sticker.mates.append(sheetSticker(i, "pack_demo"));
    }
    // Collected only once the mates are complete, so that the pictures of all of them are prepared
    // below.
    QList<CustomSticker> all{sticker};
    all.append(sticker.mates);
    if (which == SheetCase::Owned) {
        // The pack id equals the one on the stickers; that match is what ties the sheet to a pack
        // the user already has.
        host->state->stickerState.stickerPacks = {StickerPack{.id = "pack_demo", .name = "Демо"}};
        // Each sticker is copied, so clearing its mates and pack name for the owned list leaves
        // the sheet's own sticker whole.
        for (CustomSticker s : all) {
            s.mates.clear();
            s.packName.clear();
            host->state->stickerState.customStickers.append(s);
        }
    }
    // Pictures are prepared before the sheet is shown, so that its first paint can already use
    // them.
    settleStickers(all, 72);
    showStickerPackSheet(host, *host->state, sticker);
    return host;
}

GalleryView emojiGalleryView(const char *name, QSize size, std::function<QWidget *()> make) {
    return {QString::fromLatin1(name), size, std::move(make)};
}

// Views come in pairs: the plain name is the dark one and "_light" marks the other. Each lambda
// builds a fresh host when called, so no view shares state with another. The sizes must match
// those the builders give their hosts.
const GalleryRegistration kEmojiStatusViews{
    emojiGalleryView("emoji_status_picker", {720, 720}, [] { return statusPickerView(AppTheme::dark, true); }),
    emojiGalleryView("emoji_status_picker_light", {720, 720}, [] { return statusPickerView(AppTheme::light, true); }),
    emojiGalleryView("emoji_status_picker_empty", {720, 720}, [] { return statusPickerView(AppTheme::dark, false); }),
    emojiGalleryView("emoji_status_picker_empty_light", {720, 720},
                     [] { return statusPickerView(AppTheme::light, false); }),
    emojiGalleryView("emoji_status_badges", {360, 150}, [] { return statusBadgesView(AppTheme::dark); }),
    emojiGalleryView("emoji_status_badges_light", {360, 150}, [] { return statusBadgesView(AppTheme::light); }),
    emojiGalleryView("sticker_pack_sheet_one", {720, 640},
                     [] { return packSheetView(AppTheme::dark, SheetCase::One); }),
    emojiGalleryView("sticker_pack_sheet_one_light", {720, 640},
                     [] { return packSheetView(AppTheme::light, SheetCase::One); }),
    emojiGalleryView("sticker_pack_sheet_six", {720, 640},
                     [] { return packSheetView(AppTheme::dark, SheetCase::Six); }),
    emojiGalleryView("sticker_pack_sheet_six_light", {720, 640},
                     [] { return packSheetView(AppTheme::light, SheetCase::Six); }),
    emojiGalleryView("sticker_pack_sheet_owned", {720, 640},
                     [] { return packSheetView(AppTheme::dark, SheetCase::Owned); }),
    emojiGalleryView("sticker_pack_sheet_owned_light", {720, 640},
                     [] { return packSheetView(AppTheme::light, SheetCase::Owned); }),
};

}  // namespace

}  // namespace emoji_status_views
