/*
 * Draws the signed-out preview of a channel or group from what the state holds. A slice of the
 * state drives it: refresh() drops the current page and builds either the loading text or a bar
 * with a scrolling card, and _place() then fits the page, the wallpaper and the caption to the
 * window. The page's widgets take their texts once, when built, so a new preview or language needs
 * a new page rather than an update. Both sign-in buttons only tell the state to leave the preview.
 */
#include "features/modals/compose/public_preview_screen.h"

#include "app/shell.h"
#include "app/title_bar.h"
#include "app/window_media.h"
#include "features/modals/compose/compose_metrics.h"
#include "features/auth/auth.h"
#include "features/modals/compose/compose_parts.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/name_cluster.h"
#include "widgets/slice_builder.h"
#include "widgets/text_block.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace compose {

QString fmt(qint64 n) {
    const auto scaled = [](qint64 value, double unit, QChar suffix) {
        const double x = double(value) / unit;
        // One decimal below 10 of the unit (9.96 reads 10.0), else whole units.
        if (x < 10) return QString::number(std::round(x * 10) / 10, 'f', 1) + suffix;
        return QString::number(std::llround(x)) + suffix;
    };
    // Millions are tested first, so the last return is reached only with 1000 to 999999. Negative
    // counts fall under the second test and stay plain digits.
    if (n >= 1'000'000) return scaled(n, 1e6, u'M');
    if (n < 1000) return QString::number(n);
    return scaled(n, 1e3, u'K');
}

// Only the exact kind "channel" selects the word for subscribers; any other value, an empty one
// included, reads as members.
QString publicPreviewCountLine(const QString &kind, qint64 count) {
    return fmt(count) + u' ' + (kind == "channel"_L1 ? l10n::tr("подписчиков") : l10n::tr("участников"));
}

namespace {

constexpr double kBarPadX = 16, kBarGap = 10;
constexpr double kCardPad = 24;

// What the page depends on, compared by value. The locale version is part of it because the labels
// are translated while the widgets are built, so a language change has to make the slice unequal
// too.
struct PreviewSlice {
    bool requested = false;
    std::optional<InvitePreview> preview;
    int locale = 0;
    bool operator==(const PreviewSlice &) const = default;
};

// The preview is copied into the slice, so an earlier slice keeps its old value when the state
// changes and the comparison can see the difference.
PreviewSlice selectPreview(const AppState &s) {
    return {s.previews.publicPreviewRequested, s.previews.publicPreview, s.localeVersion()};
}

// An empty address becomes nullopt, so "no picture" has one form. The view serves to find the
// window's photo source; callers pass the screen itself, the same widget whose source refresh()
// records.
GradAvatarArgs avatarOf(const Chat &chat, double size, QWidget *view) {
    return {.av = chat.av,
            .txt = chat.txt,
            .size = size,
            .avatarUrl = chat.avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(chat.avatarUrl),
            .photos = avatarPhotosFor(view)};
}

// Shared by the bar and the card, which set their own sizes. The click handler holds the state
// through a QPointer, so a click after the state is gone does nothing.
GradientButton *signInButton(AppState &state, const QString &label, QWidget *parent) {
    QPointer<AppState> guard(&state);
    auto *button = new GradientButton(
        state, true,
        [guard] {
            if (guard) guard->exitPublicPreviewToAuth();
        },
        parent);
    button->setLabel(label);
    return button;
}

// The bar: avatar, the name with its verified mark over the count line, and "Войти".
class TopBar : public QWidget {
public:
    // The bar has a fixed height and no layout: resizeEvent() places the four children by hand.
    TopBar(AppState &state, const Chat &chat, qint64 count, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(u"previewTopBar"_s);
        setFixedHeight(int(kPreviewBarHeight));
        const ThemeTokens &t = *state.tokens();
        _avatar = new GradAvatar(avatarOf(chat, kPreviewBarAvatar, parent), this);
        _name = new NameCluster(state,
                                {.name = chat.name,
                                 .style = ts(t.text, {.size = 15, .weight = 700}),
                                 .verified = chat.verified,
                                 .community = chat.group,
                                 .badgeSize = kPreviewBadge},
                                this);
        _count = new TextBlock(this);
        // One line at most keeps the count's height predictable, since name and count must fit
        // together in the fixed bar height.
        _count->setMaxLines(1);
        _count->setStyle(ts(t.dim, {.size = 12.5}));
        _count->setText(publicPreviewCountLine(chat.kind, count));
        _button = signInButton(state, l10n::tr("Войти"), this);
        _button->setFixedSize(92, 36);
        _button->setFontSize(13.5);
        watchTokens(this, state);
    }

protected:
    // Places the ends first and gives the texts what is left between them. In a bar 400 wide the
    // button starts at 400 - 16 - 92 = 292, so the texts end at 282 at the latest.
    void resizeEvent(QResizeEvent *) override {
        const int h = height();
        _avatar->setGeometry(int(kBarPadX), int((h - kPreviewBarAvatar) / 2), int(kPreviewBarAvatar),
                             int(kPreviewBarAvatar));
        _button->move(width() - int(kBarPadX) - _button->width(), (h - _button->height()) / 2);
        const int x = _avatar->geometry().right() + int(kBarGap);
        // In a very narrow bar the difference turns negative; clamping to 0 hides the texts
        // instead of passing on a negative width.
        const int w = std::max(0, _button->x() - int(kBarGap) - x);
        // Name and count are centred as one block: the space left above and below their summed
        // heights is the same.
        const int nameH = _name->sizeHint().height();
        const int countH = _count->heightForWidth(w);
        const int top = (h - nameH - countH) / 2;
        // The cluster centres its line; the bar's name starts at the left.
        _name->setGeometry(x, top, std::min(w, _name->sizeHint().width()), nameH);
        _count->setGeometry(x, top + nameH, w, countH);
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.fillRect(rect(), t.panelChat);
        p.fillRect(QRectF(0, height() - 1, width(), 1), t.border);
    }

private:
    AppState &_state;
    GradAvatar *_avatar;
    NameCluster *_name;
    TextBlock *_count;
    GradientButton *_button;
};

// The card: the avatar, the name cluster, the handle, the count, the description and the call to
// sign up.
class InfoCard : public QWidget {
public:
    // Rows appear in the order they are added to the column, so moving a block here moves it on
    // the card.
    InfoCard(AppState &state, const Chat &chat, qint64 count, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(u"previewInfoCard"_s);
        const ThemeTokens &t = *state.tokens();
        // CardArea asks this layout for the card's height at a given width, so the card must keep
        // a layout; without one that call would go through a null pointer.
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(int(kCardPad), int(kCardPad), int(kCardPad), int(kCardPad));
        column->setSpacing(8);
        auto *avatar = new GradAvatar(avatarOf(chat, kPreviewCardAvatar, parent), this);
        avatar->setFixedSize(int(kPreviewCardAvatar), int(kPreviewCardAvatar));
        column->addWidget(avatar, 0, Qt::AlignHCenter);
        column->addSpacing(4);
        // A group sets the community flag and passes no name badges; any other chat passes its own
        // badges.
        auto *name = new NameCluster(state,
                                     {.name = chat.name,
                                      .style = ts(t.text, {.size = kPreviewNameSize, .weight = 800}),
                                      .verified = chat.verified,
                                      .nameBadges = chat.group ? QStringList() : chat.nameBadges,
                                      .community = chat.group,
                                      .badgeSize = kPreviewClusterBadge},
                                     this);
        name->setObjectName(u"previewName"_s);
        column->addWidget(name);
        const auto line = [&](const QString &text, const QColor &color, double size, const char *id) {
            auto *block = new TextBlock(this);
            block->setObjectName(QString::fromLatin1(id));
            block->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            block->setStyle(ts(color, {.size = size}));
            block->setText(text);
            column->addWidget(block);
        };
        // The handle and the description are left out when empty: an empty block would still take
        // the column's spacing of 8 and leave a visible gap.
        if (!chat.username.isEmpty()) line(u"@"_s + chat.username, t.dim, 13.5, "previewUsername");
        line(publicPreviewCountLine(chat.kind, count), t.accentText, 13.5, "previewCount");
        if (!chat.description.isEmpty()) line(chat.description, t.dim, 13.5, "previewDescription");
        column->addSpacing(10);
        auto *button = signInButton(state, l10n::tr("Зарегистрироваться или войти"), this);
        button->setFixedHeight(int(kPreviewWideButton));
        button->setFontSize(14.5);
        column->addWidget(button);
        line(l10n::tr("чтобы писать и подписаться"), t.faint, 11.5, "previewFootnote");
        watchTokens(this, state);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.panelStrong);
        // The outline is 1 wide and centred on its path, so the half-pixel inset puts it on whole
        // pixels and keeps its outer half inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPreviewCardRadius, kPreviewCardRadius);
    }

private:
    AppState &_state;
};

// The page under the bar: the card centred, at most 400 wide, scrolling when taller than the room.
class CardArea : public QScrollArea {
public:
    // The card moves from its first parent into the holder, and setWidget() gives the holder to
    // the scroll area. Deleting the page therefore deletes the card with it.
    CardArea(QWidget *card, QWidget *parent)
        : QScrollArea(parent),
          _card(card) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(u"QScrollArea { background: transparent; }"_s);
        viewport()->setAutoFillBackground(false);
        auto *holder = new QWidget;
        holder->setAutoFillBackground(false);
        card->setParent(holder);
        setWidget(holder);
        // The scroll area must not size the holder, because resizeEvent() works out its height
        // from the card.
        setWidgetResizable(false);
        // The wallpaper shows through: the scroll area would fill the holder with the palette's.
        holder->setAutoFillBackground(false);
    }

protected:
    // The holder is as tall as the viewport or the padded card, whichever is more. With a viewport
    // 400 high, a card of 500 gives 532, so it scrolls with 16 above and below; with 800 the
    // holder stays 800 and the card sits at 150.
    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        const int pad = 16;
        const int w = std::min(int(kPreviewCardMaxWidth), viewport()->width() - 2 * pad);
        // A layout without height-for-width answers -1, in which case the size hint's height is
        // used.
        const int h =
            _card->layout()->heightForWidth(w) > 0 ? _card->layout()->heightForWidth(w) : _card->sizeHint().height();
        const int holderH = std::max(viewport()->height(), h + 2 * pad);
        widget()->resize(viewport()->width(), holderH);
        _card->setGeometry((viewport()->width() - w) / 2, (holderH - h) / 2, w, h);
    }

private:
    QWidget *_card;
};

// What stands alone in the middle until the state holds the chat: "Загрузка…" in the dim colour.
class Spinner : public TextBlock {
public:
    Spinner(AppState &state, QWidget *parent)
        : TextBlock(parent) {
        setObjectName(u"previewSpinner"_s);
        setAlignment(Qt::AlignCenter);
        setStyle(ts(state.tokens()->dim, {.size = 14}));
        setText(l10n::tr("Загрузка…"));
    }
};

// The page of one chat: the bar above the card area.
class PreviewPage : public QWidget {
public:
    // The bar and the card are given the screen as parent, so their avatars look up photos from
    // it; adding them to the layout and the scroll area reparents them. The stretch of 1 gives the
    // card area all the height below the fixed bar.
    PreviewPage(AppState &state, const InvitePreview &preview, QWidget *parent)
        : QWidget(parent) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new TopBar(state, preview.chat, preview.memberCount, parent));
        column->addWidget(new CardArea(new InfoCard(state, preview.chat, preview.memberCount, parent), this), 1);
    }
};

}  // namespace

PublicPreviewScreen::PublicPreviewScreen(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(u"PublicPreviewScreen"_s);
    // Created first, the wallpaper lies at the bottom of the stacking order, under the caption and
    // each later page.
    _wallpaper = new Wallpaper(state, state.glass(), nullptr, this);
    // The window is frameless: without its caption the visitor could not move or close it.
    _caption = new TitleBar(state, this);
    observeSlice(this, &state, &selectPreview, [this](const PreviewSlice &) { refresh(); });
}

// isVisibleTo() ignores whether the screen itself is on display, so the answer follows the width
// rule in _place() even before the window is shown.
QWidget *PublicPreviewScreen::captionBar() const { return _caption->isVisibleTo(this) ? _caption : nullptr; }

// The width that decides between wide and narrow is the window's, since the screen may be only a
// part of it; a screen that is its own window uses its own width.
void PublicPreviewScreen::_place() {
    const QWidget *win = window();
    const bool wide = isWideWindow(win && win != this ? win->width() : width());
    _wallpaper->setGeometry(rect());
    _caption->setVisible(wide);
    _caption->setGeometry(0, 0, width(), titlebar::kHeight);
    // A page built by refresh() is newer than the caption and would stack above it, so the caption
    // is raised each time.
    _caption->raise();
    const int top = wide ? titlebar::kHeight : 0;
    if (_page) _page->setGeometry(0, top, width(), std::max(0, height() - top));
}

// The photo source is recorded before building, so event() compares against the one this page's
// avatars use. _page is null while the new page is being built, so nothing can reach the deleted
// one.
void PublicPreviewScreen::refresh() {
    _photos = avatarPhotosFor(this);
    delete _page;
    _page = nullptr;
    const std::optional<InvitePreview> &preview = _state.previews.publicPreview;
    if (!preview) {
        _page = new Spinner(_state, this);
    } else {
        _page = new PreviewPage(_state, *preview, this);
    }
    _place();
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    _page->show();
}

// Moving into a window can change the photo source, and avatars keep the one they were built with,
// so the page is rebuilt. An unchanged source leaves it alone, which spares a rebuild at each
// show. The wallpaper test skips events that come before the constructor has created it.
bool PublicPreviewScreen::event(QEvent *event) {
    if (_wallpaper && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) &&
        avatarPhotosFor(this) != _photos)
        refresh();
    return QWidget::event(event);
}

void PublicPreviewScreen::resizeEvent(QResizeEvent *) { _place(); }

QWidget *makePublicPreviewScreen(AppState &state, QWidget *parent) { return new PublicPreviewScreen(state, parent); }

}  // namespace compose
