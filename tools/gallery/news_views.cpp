// Gallery views of the release notes and the sign-in card's news corner: the panel (loading and
// with a hovered card), the card menu, the article, the markdown body, the release-notes screen
// wide and compact in both themes, the spinners, the update banner's painter and the phone app
// bar's menu button. The news corner is light on dark in every theme.

#include "gallery.h"

#include "src/features/auth/auth_decorations.h"
#include "src/features/auth/auth_metrics.h"
#include "src/features/auth/markdown_preview.h"
#include "src/features/auth/news_corner.h"
#include "src/features/mobile/mobile_kit.h"
#include "src/features/news/news.h"
#include "src/state/app_state.h"
#include "src/widgets/spin_arc.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace news_views {

namespace {

// A host that owns a window state (motion reduced, so popups stand still) and paints a backdrop.
class Host : public QWidget {
public:
    // Unlike a host with a ready column, this one sets no layout, so each view either places its
    // children by hand or installs a layout of its own.
    explicit Host(AppTheme theme = AppTheme::dark, bool authBackdrop = true)
        : _auth(authBackdrop) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
    }
    AppState *state;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The auth backdrop is one fixed colour whatever the theme; only a host made with
        // authBackdrop false shows its theme's panel colour.
        p.fillRect(rect(), _auth ? authm::kAuthBackdrop : state->tokens()->panelChat);
    }

private:
    bool _auth;
};

// One sample of each block and inline style, with blank lines ending one block before the next
// begins. The text is UTF-8 and has to be read with QString::fromUtf8.
const char *const kSampleBody =
    "# Что нового\n"
    "Короткий абзац с **жирным** словом, *курсивом*, `кодом` и [ссылкой](https://example.org).\n\n"
    "- первый пункт со **смыслом**\n- второй пункт\n\n"
    "1. раз\n2. два\n\n"
    "> Цитата в две строки, которая занимает место.\n\n"
    "```\nfenced code\n  keeps lines\n```\n\n"
    "---\n\n"
    "| a | b |\n|---|---|\n| 1 | 2 |\n";

// mid() returns fewer items when there are not four, so a short list is no error here. The views
// that take the first card or item do need at least one.
QList<NewsItem> sampleItems() { return newestFirst(NewsService::newsNow()).mid(0, 4); }

// The first two callbacks do nothing; the third opens the article. The panel is placed by hand: 20
// + 360 + 20 is 400 and 20 + 660 + 20 is 700, so it has an even margin in the 400 x 700 views and
// leaves free space to its right in the wider ones.
NewsPanel *addPanel(Host *host, bool loading) {
    auto *panel = new NewsPanel(
        sampleItems(), loading, [] {}, [] {},
        [](QWidget *context, const NewsItem &item, QRect rect) { showArticle(context, item, rect); }, host);
    panel->setGeometry(20, 20, 360, 660);
    return panel;
}

QWidget *panelView(bool loading) {
    auto *host = new Host;
    NewsPanel *panel = addPanel(host, loading);
    if (!loading) {
        // Hover the first card.
        NewsCard *card = panel->cards().first();
        // sendEvent() delivers at once, before it returns, so the event can live on the stack. The
        // card gets it directly, with no real pointer over it.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(card, &enter);
    }
    return host;
}

QWidget *menuView() {
    auto *host = new Host;
    NewsPanel *panel = addPanel(host, false);
    // The host gets its size and is shown before the menu opens, because the menu's place is
    // worked out in screen coordinates from the card's place in its window. The size repeats the
    // one registered for this view.
    host->resize(1000, 700);
    host->show();
    NewsCard *card = panel->cards().first();
    card->showContextMenu(card->mapToGlobal(QPoint(300, 60)));
    return host;
}

QWidget *articleView() {
    auto *host = new Host;
    NewsPanel *panel = addPanel(host, false);
    host->resize(1200, 760);
    host->show();
    NewsItem item = sampleItems().first();
    // Works on a copy of the item, so the panel's own card keeps its text. The blank line starts a
    // new block, and the sample then follows the real notes, which may not use every style.
    item.body += QStringLiteral("\n\n") + QString::fromUtf8(kSampleBody);
    showArticle(panel, item, panel->cards().first()->cardRect());
    return host;
}

// Renders the same markdown with both body widgets side by side. Equal stretch gives them the same
// width and the top alignment starts them on one line, so differences are easy to see.
QWidget *bodyView() {
    auto *host = new Host;
    auto *column = new QHBoxLayout(host);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(32);
    column->addWidget(new NewsMarkdownBody(QString::fromUtf8(kSampleBody)), 1, Qt::AlignTop);
    column->addWidget(new MarkdownBody(QString::fromUtf8(kSampleBody)), 1, Qt::AlignTop);
    return host;
}

// The same function serves the wide and compact entries; only the registered width, 1200 or 480,
// differs.
QWidget *screenView(AppTheme theme) {
    auto *host = new Host(theme, false);
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(makeNewsScreen(*host->state, [] {}));
    return host;
}

QWidget *decorationsView() {
    auto *host = new Host;
    auto *grid = new QGridLayout(host);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(24);
    int column = 0;
    for (ArcSpinner *spinner :
         std::initializer_list<ArcSpinner *>{new LoadingIndicator, new SmallSpinner, new MiniSpinner, new Spinner}) {
        // The progress is fixed by hand and uses the column before the next line advances it: 0,
        // 0.1, 0.2 and 0.3, so each spinner stands at a different phase.
        spinner->setProgress(0.1 * column);
        grid->addWidget(spinner, 0, column++, Qt::AlignCenter);
    }
    // This spinner is given its geometry directly instead of through a layout, so a fixed 22 x 22
    // box carries it into the grid, in column 4 after the loop.
    auto *simpleBox = new QWidget;
    simpleBox->setFixedSize(22, 22);
    auto *simple = new SimpleSpinner(simpleBox);
    simple->setGeometry(0, 0, 22, 22);
    simple->setProgress(0.5);
    grid->addWidget(simpleBox, 0, column, Qt::AlignCenter);
    // The stretch after the cursor keeps it at the left of the two columns the row spans.
    auto *cursorRow = new QHBoxLayout;
    cursorRow->addWidget(new TypewriterCursor(true));
    cursorRow->addStretch();
    grid->addLayout(cursorRow, 1, 0, 1, 2);
    auto *name = new TolvarUnderline(32);
    name->setValue(0.6);
    grid->addWidget(name, 1, 2, 1, 3, Qt::AlignLeft);
    return host;
}

// The update banner's 14 × 14 spinner at four progress values, drawn large and actual size.
class BannerPainters : public QWidget {
protected:
    // The steps are 0, 0.25, 0.5 and 0.75. Scaled by 5, a spinner is 70 wide, so a step of 90
    // leaves gaps of 20 and the last ends at 360 of the 380 registered. The small one starts at 48
    // to share the large one's centre: 20 + 35 and 48 + 7 are both 55.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), authm::kAuthBackdrop);
        // This widget has no AppState to ask, so it builds its own tokens; only the accent is read
        // from them.
        const ThemeTokens tokens(QColor(0x7C, 0x5C, 0xFF), AppTheme::dark, 1, QString(), 1.0);
        for (int i = 0; i < 4; ++i) {
            // Each drawing restores the painter, otherwise the offsets and the scale would add up
            // from one spinner to the next.
            p.save();
            p.translate(20 + i * 90, 20);
            p.scale(5, 5);
            update_banner::SpinPainter{0.25 * i, tokens.accent}.paint(p, QSizeF(14, 14));
            p.restore();
            p.save();
            p.translate(48 + i * 90, 100);
            update_banner::SpinPainter{0.25 * i, tokens.accent}.paint(p, QSizeF(14, 14));
            p.restore();
        }
    }
};

QWidget *appBarButtonView(AppTheme theme) {
    auto *host = new Host(theme, false);
    auto *row = new QHBoxLayout(host);
    row->addWidget(
        new mobileappbar::IconBtn(*host->state->tokens(), QString::fromLatin1(mobileappbar::kMenuGlyph), [] {}));
    return host;
}

// Registered during static initialisation, so each entry carries a function and builds its widgets
// only when that is called.
const GalleryRegistration kNewsViews{
    {QStringLiteral("news_panel"), {400, 700}, [] { return panelView(false); }},
    {QStringLiteral("news_panel_loading"), {400, 700}, [] { return panelView(true); }},
    {QStringLiteral("news_card_menu"), {1000, 700}, [] { return menuView(); }},
    {QStringLiteral("news_article"), {1200, 760}, [] { return articleView(); }},
    {QStringLiteral("news_markdown_bodies"), {900, 760}, [] { return bodyView(); }},
    {QStringLiteral("news_screen_wide_dark"), {1200, 800}, [] { return screenView(AppTheme::dark); }},
    {QStringLiteral("news_screen_wide_light"), {1200, 800}, [] { return screenView(AppTheme::light); }},
    {QStringLiteral("news_screen_compact_dark"), {480, 800}, [] { return screenView(AppTheme::dark); }},
    {QStringLiteral("news_screen_compact_light"), {480, 800}, [] { return screenView(AppTheme::light); }},
    {QStringLiteral("auth_decorations"), {520, 180}, [] { return decorationsView(); }},
    {QStringLiteral("update_banner_spinner"), {380, 130}, [] { return new BannerPainters; }},
    {QStringLiteral("app_bar_button_dark"), {80, 80}, [] { return appBarButtonView(AppTheme::dark); }},
    {QStringLiteral("app_bar_button_light"), {80, 80}, [] { return appBarButtonView(AppTheme::light); }},
};

}  // namespace

}  // namespace news_views
