// The application's scroll bars: thin, with no track and no arrow buttons, the thumb coloured by
// the window's tokens, on plain scroll areas and on the painted list alike.

#include "counting_rows.h"
#include "fake_tokens.h"
#include "widgets/scroll_bar_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace scroll_bar_style_test {

namespace {

// The minimum is 0, so the content is `maximum + page` long and `value` runs from 0 to `maximum`.
// Position and value are set alike, as on a bar that is not being dragged. The rectangle is
// upright; a caller that wants a horizontal bar must change the orientation and transpose the
// rectangle itself.
QStyleOptionSlider barOption(int length, int maximum, int page, int value) {
    QStyleOptionSlider option;
    option.orientation = Qt::Vertical;
    option.rect = QRect(0, 0, scrollbar::kThicknessPx, length);
    option.minimum = 0;
    option.maximum = maximum;
    option.pageStep = page;
    option.sliderPosition = value;
    option.sliderValue = value;
    return option;
}

// The bar drawn alone on a transparent picture, so the track shows as nothing at all.
QImage paintBar(QScrollBar &bar) {
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the widget's palette background out of the
    // picture; with it, the pixels beside the thumb would not stay transparent. The empty region
    // means the whole widget.
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Restores the process's style after a test that installs the application's one.
struct AppStyleGuard {
    // Builds a new Fusion style because setStyle deletes the application style it replaces, so a
    // pointer saved beforehand could not be put back.
    ~AppStyleGuard() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
};

}  // namespace

TEST(ScrollBarStyle, ThinThumbWithoutTrackOrButtons) {
    ScrollBarStyle style;
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarExtent), 4);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing), 0);

    // Thumb length is groove · page / (maximum + page), and its offset is the free length · value
    // / maximum. For {300, 100, 150} that is 200 · 100 / 400 = 50 px, with 150 · 150 / 300 = 75 px
    // above it. With a maximum of 100000 the share is about 0.2 px, so the minimum length applies,
    // and the last value must still end exactly at 200.
    struct Case {
        int maximum, page, value;
        QRect thumb;
    };
    // A 200 px groove: the thumb takes the page's share of the range, never less than the
    // minimum, and sits by the value; nothing to scroll leaves no thumb.
    const Case cases[] = {
        {100, 100, 0, QRect(0, 0, 4, 100)},
        {100, 100, 100, QRect(0, 100, 4, 100)},
        {300, 100, 150, QRect(0, 75, 4, 50)},
        {100000, 100, 0, QRect(0, 0, 4, scrollbar::kMinThumbPx)},
        {100000, 100, 100000, QRect(0, 200 - scrollbar::kMinThumbPx, 4, scrollbar::kMinThumbPx)},
        {0, 100, 0, QRect()},
    };
    for (const Case &c : cases) {
        const QStyleOptionSlider option = barOption(200, c.maximum, c.page, c.value);
        SCOPED_TRACE(testing::Message() << "max " << c.maximum << " value " << c.value);
        EXPECT_EQ(style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider), c.thumb);
        // With no buttons taking up length, the groove is the bar's whole rectangle, even in the
        // case that has no thumb.
        EXPECT_EQ(style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove), option.rect);
        for (QStyle::SubControl button : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine,
                                          QStyle::SC_ScrollBarFirst, QStyle::SC_ScrollBarLast})
            EXPECT_TRUE(style.subControlRect(QStyle::CC_ScrollBar, &option, button).isEmpty());
    }

    // Presses above and below the thumb page; on it they drag.
    const QStyleOptionSlider middle = barOption(200, 300, 100, 150);
    // The thumb covers rows 75 to 124 here, so the three presses at 10, 100 and 190 fall before,
    // on and after it.
    EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &middle, QPoint(2, 10)), QStyle::SC_ScrollBarSubPage);
    EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &middle, QPoint(2, 100)), QStyle::SC_ScrollBarSlider);
    EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &middle, QPoint(2, 190)), QStyle::SC_ScrollBarAddPage);
}

TEST(ScrollBarStyle, ALongThumbIsTheSameRoundedShapeWithoutSeams) {
    // The thumb is blitted in bands: every pixel must match one translucent rounded rectangle.
    ScrollBarStyle style;
    QWidget host;
    const QColor colour = ScrollBarStyle::thumbColor(&host, host.palette(), false);
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        SCOPED_TRACE(orientation == Qt::Vertical ? "vertical" : "horizontal");
        // A page of 300 in a content of 400 gives a 300 px thumb on the 400 px bar, long enough to
        // have a straight stretch between its rounded ends.
        QStyleOptionSlider option = barOption(400, 100, 300, 0);
        option.orientation = orientation;
        if (orientation == Qt::Horizontal) option.rect = option.rect.transposed();
        const QRect thumb = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider);
        // Guards the test itself: a short thumb could match without its long middle ever being
        // drawn.
        ASSERT_GT(std::max(thumb.width(), thumb.height()), 200);
        QImage drawn(option.rect.size(), QImage::Format_ARGB32_Premultiplied), want = drawn;
        drawn.fill(Qt::transparent);
        want.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            style.drawComplexControl(QStyle::CC_ScrollBar, &option, &p, &host);
        }
        {
            QPainter p(&want);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            // A radius of 2 is half the 4 px thickness, so both ends are semicircles.
            p.drawRoundedRect(QRectF(thumb), 2, 2);
        }
        int worst = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor a = drawn.pixelColor(x, y), b = want.pixelColor(x, y);
                // The scan covers the whole bar, not just the thumb, so paint outside it counts
                // too. Since the colour is translucent, bands that overlapped would show as higher
                // alpha and a gap as lower.
                worst = std::max({worst, std::abs(a.alpha() - b.alpha()), std::abs(a.red() - b.red()),
                                  std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            }
        EXPECT_LE(worst, 3);
    }
}

TEST(ScrollBarStyle, ThumbTakesTheWindowsTokensAndLeavesTheTrackClear) {
    ScrollBarStyle style;
    QWidget window;
    auto *tokens = new FakeTokens(AppTheme::dark);
    // The window owns the tokens and is also the bar's parent, which ties the bar to these
    // colours; the loose bar below has no such window.
    tokens->setParent(&window);
    auto *bar = new QScrollBar(Qt::Vertical, &window);
    bar->setStyle(&style);
    // Half of the 200 px bar is thumb, rows 0 to 99, so row 50 samples the thumb and row 150 the
    // bare track.
    bar->setRange(0, 100);
    bar->setPageStep(100);
    bar->setValue(0);
    bar->resize(4, 200);
    EXPECT_EQ(bar->sizeHint().width(), 4);

    for (AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        // The same bar is painted again after the switch, so a colour held over from the first
        // theme would fail the second round.
        tokens->set(theme);
        const QImage image = paintBar(*bar);
        const QColor thumb = image.pixelColor(2, 50);
        QColor want = tokens->current->faint;  // the two themes' differ
        want.setAlphaF(float(scrollbar::kIdleAlpha));
        SCOPED_TRACE(appThemeName(theme).toStdString());
        EXPECT_NEAR(thumb.alpha(), want.alpha(), 2);
        // Colour gets a wider tolerance than alpha because dividing a premultiplied channel by a
        // partial alpha magnifies its rounding.
        EXPECT_NEAR(thumb.red(), want.red(), 3);
        EXPECT_NEAR(thumb.green(), want.green(), 3);
        EXPECT_NEAR(thumb.blue(), want.blue(), 3);
        EXPECT_EQ(image.pixelColor(2, 150).alpha(), 0) << "no track under the thumb's way";
    }
    // `rgb()` drops the alpha, so the two states must differ in the colour itself, not merely in
    // opacity.
    EXPECT_NE(ScrollBarStyle::thumbColor(bar, bar->palette(), false).rgb(),
              ScrollBarStyle::thumbColor(bar, bar->palette(), true).rgb())
        << "a hovered or dragged thumb stands out";

    // Outside any window with tokens the palette gives the colour.
    QScrollBar loose(Qt::Vertical);
    EXPECT_EQ(ScrollBarStyle::tokensFor(&loose), nullptr);
    EXPECT_EQ(ScrollBarStyle::thumbColor(&loose, loose.palette(), true).rgb(),
              loose.palette().color(QPalette::WindowText).rgb());
}

TEST(ScrollBarStyle, EveryScrollAreaAndThePaintedListGetTheThinBar) {
    // Declared first so that it is destroyed last, after the window and its widgets have gone.
    AppStyleGuard restore;
    installScrollBarStyle();
    // A QPointer turns null if the second install deletes this style, so the comparison cannot
    // pass by a new style reusing the old address.
    QPointer<QStyle> installed = QApplication::style();
    ASSERT_TRUE(qobject_cast<ScrollBarStyle *>(installed.data()));
    installScrollBarStyle();
    EXPECT_EQ(QApplication::style(), installed.data()) << "a second install keeps the style";

    QWidget window;
    window.resize(300, 200);
    FakeTokens tokens;
    CountingRows rows(40);
    auto *list = new VirtualList(rows, tokens, VirtualList::Mode::Top, &window);
    list->setGeometry(0, 0, 150, 200);
    auto *area = new QScrollArea(&window);
    auto *content = new QWidget;
    // At 1000 px tall the content overflows the 200 px area and needs the vertical bar, while its
    // 100 px width fits beside it.
    content->setMinimumSize(100, 1000);
    area->setWidget(content);
    // A frame would also take width from the viewport and upset the 150 - 4 sum below.
    area->setFrameShape(QFrame::NoFrame);
    area->setGeometry(150, 0, 150, 200);
    window.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(list->verticalScrollBar()->width(), 4);
    EXPECT_EQ(list->viewport()->width(), 150 - 4) << "the list's own bar takes 4 px of the width";
    EXPECT_EQ(area->verticalScrollBar()->width(), 4);
    EXPECT_EQ(area->viewport()->width(), 150 - 4);
}

}  // namespace scroll_bar_style_test
