// Gallery views of the rich message text: every style, nesting, code, own links, addresses,
// mentions, hashtags, spoilers hidden and revealed, the trailing meta room, and the link card
// with a long address, each in the dark and the light theme.

#include "gallery.h"

#include "src/features/chat/richtext/link_confirm.h"
#include "src/features/chat/richtext/tolvar_link_text.h"
#include "src/state/app_state.h"
#include "src/theme/theme_tokens.h"
#include "src/util/text_style.h"

#include <QPainter>
#include <QVBoxLayout>

namespace richtext_views {

namespace {

// Lays out sample messages and a link card on plain stages painted in the theme's chat colour.
// samplesView() needs no AppState: it passes tokens straight to each text view, then changes some
// views by their position in the list. linkCardView() uses CardStage, which adds a state for the
// card to read. The stages do not set their own size; it comes only from the registration entries
// at the end.
ThemeTokens tokensOf(AppTheme theme) { return ThemeTokens(QColor(0x7C, 0x5C, 0xFF), theme, 1, QString(), 1.0); }

class Stage : public QWidget {
public:
    explicit Stage(AppTheme theme)
        : _tokens(tokensOf(theme)) {}
    // Held by value, so references to it, as in samplesView(), last as long as the stage.
    ThemeTokens _tokens;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _tokens.panelChat);
    }
};

QWidget *samplesView(AppTheme theme) {
    auto *stage = new Stage(theme);
    auto *column = new QVBoxLayout(stage);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    const ThemeTokens &t = stage->_tokens;
    // The order matters: positions 4, 5 and 6 get special treatment in the loop below, so a new
    // sample placed before them shifts those cases.
    const QStringList texts{
        "**bold** *italic* __underline__ ~~strike~~ `code` and ||spoiler||",
        "**bold with *italic* and __underline ~~strike~~__** then ```fenced\ncode block```",
        "Join https://hadrel.chat/club or visit example.com/docs?page=1.",
        "Hi @alice and @everyone, see #release and [the notes](https://example.org)",
        "Revealed: ||the secret answer is 42||",
        "Dragged over: a selected stretch of **this** line",
        "A reply that ends near the edge of the bubble with its time",
    };
    for (int k = 0; k < texts.size(); ++k) {
        TolvarLinkTextInput input;
        input.text = texts[k];
        input.style = ts(t.text, {.size = 14});
        input.linkStyle = SpanStyle{t.accentText, 600, true};
        input.hashtags = true;
        // Only the last sample reserves 64 at its end, as room for the time of a message.
        if (k == texts.size() - 1) input.trailing = 64;
        auto *view = new TolvarLinkTextView(input, stage);
        view->setMotionReduced(true);  // a still picture: particles at a fixed phase
        if (k == 4) {
            // Opens the spoilers of this sample through their own tap handler; the one in the
            // first sample stays hidden.
            for (const auto &s : view->paragraph().spoilers()) s->onTap(true);
        }
        if (k == 5) {
            // Offsets are taken from the displayed text, not from the source with its markup.
            // Without the asterisks the selection runs from 16 to 40, while in the source " line"
            // begins at 44.
            const QString shown = view->paragraph().displayText();
            const int from = int(shown.indexOf("selected"));
            view->setSelection({from, int(shown.indexOf(" line"))});
        }
        column->addWidget(view);
    }
    // Takes up the spare height, so the samples stay together at the top.
    column->addStretch();
    return stage;
}

// The card takes its colours from the window's state, so this stage carries one in the theme.
class CardStage : public Stage {
public:
    // The background still comes from the tokens in Stage and the card's colours from this state,
    // so both are given the same theme.
    explicit CardStage(AppTheme theme)
        : Stage(theme) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
    }
    // Disposal happens here, before QWidget deletes the state as a child.
    ~CardStage() override { state->dispose(); }
    AppState *state = nullptr;
};

QWidget *linkCardView(AppTheme theme) {
    auto *stage = new CardStage(theme);
    // An empty child that serves only as the widget from which the card is opened.
    auto *place = new QWidget(stage);
    confirmOpenLink(place,
                    "https://example.com/articles/2026/12/a-very-long-address-that-goes-on/"
                    "and-on-with-many-segments?utm_source=chat&utm_medium=message&utm_campaign=winter"
                    "&ref=abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz");
    return stage;
}

const GalleryRegistration kRichTextViews{
    {QStringLiteral("richtext_samples"), {560, 470}, [] { return samplesView(AppTheme::dark); }},
    {QStringLiteral("richtext_samples_light"), {560, 470}, [] { return samplesView(AppTheme::light); }},
    {QStringLiteral("richtext_link_card"), {480, 520}, [] { return linkCardView(AppTheme::dark); }},
    {QStringLiteral("richtext_link_card_light"), {480, 520}, [] { return linkCardView(AppTheme::light); }},
};

}  // namespace

}  // namespace richtext_views
