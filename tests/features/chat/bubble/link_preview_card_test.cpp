// The link preview card: which pictures it loads, its letter square, its layouts, what a tap
// opens, and in the real list: a preview's arrival lays its row out once and a tap confirms.

#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "features/chat/link_preview_card/link_preview_card.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "theme/theme_tokens.h"
#include "widgets/root_overlay.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

namespace link_preview_card_test {

using testing_support::pump;
using testing_support::waitUntil;

namespace {

// Leaves the kind and the slug unset, which makes a general card: its tap yields the address and
// no slug.
LinkPreview preview(const QString &title, const QString &site = {}, const QString &desc = {},
                    const QString &image = {}) {
    LinkPreview p;
    p.url = "https://example.net/page";
    p.title = title;
    p.siteName = site;
    p.description = desc;
    p.imageUrl = image;
    return p;
}

// The address is built from the slug, so an empty slug leaves just the host and its final slash,
// which the tap test relies on.
LinkPreview ownChat(const QString &title, const QString &slug, const QString &image = {}) {
    LinkPreview p = preview(title, {}, {}, image);
    p.url = "https://hadrel.chat/" + slug;
    p.kind = "tolvar";
    p.slug = slug;
    return p;
}

}  // namespace

TEST(LinkPreviewCard, LoadsOnlyPicturesOfTheServicesOwnStorage) {
    // The relative path comes back as an absolute address. The test fixes only its beginning and
    // end, so it does not depend on which service base is in use.
    const QString absolute = LinkPreviewCard::_imageUrl(preview("t", {}, {}, "/media/a.jpg"));
    EXPECT_TRUE(absolute.startsWith("http")) << absolute.toStdString();
    EXPECT_TRUE(absolute.endsWith("/media/a.jpg")) << absolute.toStdString();
    // "//host/x" begins with a slash like an own path, yet it names another host, so a leading
    // slash alone must not be enough. An empty address gives an empty result too.
    for (const char *outside : {"//host/x", "https://x/y.png", "http://x", ""})
        EXPECT_EQ(LinkPreviewCard::_imageUrl(preview("t", {}, {}, outside)), QString()) << outside;
}

TEST(LinkPreviewCard, LetterSquareShowsTheFirstWholeCharacter) {
    // Blank titles fall back to "?", leading spaces are skipped, and a letter is put in upper
    // case. An accent that follows its letter as a code point of its own, and an emoji with a skin
    // tone, stay whole instead of being cut after the first code unit.
    const struct {
        QString title, letter;
    } cases[] = {{"", "?"},
                 {"   ", "?"},
                 {"щука", "Щ"},
                 {"  anna", "A"},
                 {"👍🏽 team", "👍🏽"},
                 {"e\u0301cole", "E\u0301"}};
    for (const auto &c : cases) EXPECT_EQ(LinkPreviewCard::_fallbackLetter(c.title), c.letter) << c.title.toStdString();
}

TEST(LinkPreviewCard, LayoutsOfEachKind) {
    // A title alone: one line, no picture, no square.
    const LinkPreviewCard titleOnly(preview("Только заголовок"), false, 400);
    EXPECT_EQ(titleOnly.lines(), QStringList{"Только заголовок"});
    EXPECT_TRUE(titleOnly.pictureRect().isEmpty());
    EXPECT_TRUE(titleOnly.avatarRect().isEmpty());
    EXPECT_TRUE(titleOnly.pictureUrl().isEmpty());
    // The bubble offers 400, but the card stops at its widest, 320.
    EXPECT_EQ(titleOnly.size().width(), 320);
    EXPECT_LT(titleOnly.size().height(), 50);

    // Everything: the picture on top at 320 × 160, then site, title and description; long texts
    // keep their line limits.
    const QString longTitle = QString("Очень длинный заголовок ").repeated(10);
    const QString longDesc = QString("описание страницы ").repeated(30);
    const LinkPreviewCard full(preview(longTitle, "Example", longDesc, "/media/p.jpg"), false, 500);
    EXPECT_EQ(full.pictureRect(), QRectF(0, 0, 320, 160));
    EXPECT_EQ(full.pictureWidth(), 320);
    const QStringList lines = full.lines();
    // One line for the site, two for the title and three for the description: the repeated texts
    // would fill more, so this checks the limits.
    ASSERT_EQ(lines.size(), 1 + 2 + 3);
    EXPECT_EQ(lines.first(), "Example");
    // Index 2 is the title's second and last line, after the site at 0, so the cut title must end
    // in an ellipsis there.
    EXPECT_TRUE(lines[2].endsWith(QChar(0x2026)));
    // The picture's 160 plus six lines of at least 14 each: 160 + 84 = 244, which the card must
    // exceed.
    EXPECT_GT(full.size().height(), 160 + 6 * 14);

    // A narrow bubble narrows the card.
    EXPECT_EQ(LinkPreviewCard(preview("t"), false, 200).size().width(), 200);

    // An own chat: the 42 square beside the column, its picture at the square's width, and the
    // open line last; an outside picture address is left out.
    const LinkPreviewCard own(ownChat("Команда", "team", "/media/team.png"), false, 400);
    EXPECT_TRUE(own.pictureRect().isEmpty());
    EXPECT_EQ(own.avatarRect().size(), QSizeF(42, 42));
    // The picture is asked for at the width of the square, not at that of the card.
    EXPECT_EQ(own.pictureWidth(), 42);
    EXPECT_EQ(own.lines(), (QStringList{"Команда", "Открыть в Hadrel Chat ›"}));
    EXPECT_GE(own.size().height(), 42);
    const LinkPreviewCard letter(ownChat("", "team", "https://elsewhere.example/x.png"), false, 400);
    EXPECT_TRUE(letter.pictureUrl().isEmpty());
    // An empty title adds no line of its own, so the open line is the sole one.
    EXPECT_EQ(letter.lines(), QStringList{"Открыть в Hadrel Chat ›"});
}

TEST(LinkPreviewCard, TapOpensTheJoinPreviewOnlyForAnOwnChatWithASlug) {
    EXPECT_EQ(LinkPreviewCard(ownChat("Команда", "team"), false, 300).tap().slug, "team");
    const LinkPreviewCard noSlug(ownChat("Команда", ""), false, 300);
    // Without a slug there is no chat to preview, so the tap falls back to the plain address even
    // for a card of the own-chat kind.
    EXPECT_EQ(noSlug.tap().slug, QString());
    EXPECT_EQ(noSlug.tap().url, "https://hadrel.chat/");
    const LinkPreviewCard general(preview("t"), false, 300);
    EXPECT_EQ(general.tap().slug, QString());
    EXPECT_EQ(general.tap().url, "https://example.net/page");
}

TEST(LinkPreviewCard, OwnBubbleDrawsWhiteWhereTheThemeDrawsItsAccent) {
    const ThemeTokens tokens(QColor(0x22, 0x66, 0xee), AppTheme::light, 0, QString(), 1.0);
    // Paints the card into an image and reads one pixel near the left edge at half height, where
    // the bar runs. The black ground differs from both expected colours, so an unpainted bar
    // cannot pass.
    const auto barColour = [&](bool mine) {
        const LinkPreviewCard card(preview("Заголовок"), mine, 300);
        QImage image(card.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        card.paint(p, QPointF(), tokens, QImage(), false);
        // The painter is ended before the image is read and returned, so that it no longer holds
        // the image.
        p.end();
        return image.pixelColor(1, int(card.size().height() / 2));
    };
    EXPECT_EQ(barColour(false), tokens.accent);
    EXPECT_EQ(barColour(true), QColor(255, 255, 255));
}

TEST(LinkPreviewCard, APreviewArrivingLaysItsRowOutOnceAndATapConfirms) {
    QWidget window;
    window.resize(800, 600);
    auto *state = new AppState(&window);
    state->settings.reduceMotion = true;
    Chat chat;
    chat.id = "c1";
    chat.name = "Chat";
    state->chats = {chat};
    state->openChat.activeChatId = "c1";
    Message m;
    m.id = "m1";
    m.text = "смотри https://example.net/page";
    m.time = "12:00";
    m.seq = 1;
    m.sender = QString("Ann");
    m.senderId = QString("u_ann");
    state->msgs["c1"] = {m};
    auto *list = new MessageRowList(*state, &window);
    list->setGeometry(0, 0, 800, 600);
    window.show();
    pump();
    // Waits until the last row is measured, so that the layouts of the first build are not counted
    // later as the preview's.
    ASSERT_TRUE(waitUntil([&] { return list->list().isMeasured(list->source().rowCount() - 1); }));
    // Looks through the row's latest layout and gives null when there is no layout or no card in
    // it. The pointer leads into that layout, so it must be fetched again after the row has been
    // laid out anew.
    const auto cardOf = [&]() -> const RowElement * {
        const auto L = list->source().lastLayout(list->source().rowKey(0));
        if (!L) return nullptr;
        for (const RowElement &e : L->elements)
            if (L->action(e.id)->kind == RowAction::Kind::linkCard) return &e;
        return nullptr;
    };
    EXPECT_EQ(cardOf(), nullptr);

    const int before = list->source().layoutCount();
    // The key is the address exactly as it stands in the message's text; that is how the row finds
    // its preview.
    state->previews.linkPreviews.insert("https://example.net/page", preview("Страница", "Example"));
    state->notify();
    pump();
    EXPECT_EQ(list->source().layoutCount(), before + 1);
    // A second notification with nothing new must not cost another layout.
    state->notify();
    pump();
    EXPECT_EQ(list->source().layoutCount(), before + 1);

    const RowElement *card = cardOf();
    ASSERT_NE(card, nullptr);
    // Element rectangles are relative to their row, so the row's place in the viewport is added
    // before the click.
    const QPoint at = (card->rect.center() + list->list().rowRect(0).topLeft()).toPoint();
    const qsizetype overlays = RootOverlay::of(&window).entries().size();
    QTest::mouseClick(list->list().viewport(), Qt::LeftButton, {}, at);
    pump();
    // One more overlay entry than before the click: the tap puts something up in the window for
    // the user to answer first.
    EXPECT_EQ(RootOverlay::of(&window).entries().size(), overlays + 1);

    delete list;
    state->dispose();
}

}  // namespace link_preview_card_test
