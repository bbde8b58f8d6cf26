// The phone settings window below 1000 px: the bar, the detail view of one section, and the
// window that picks between it and the root page.

#include "features/appearance/appearance.h"
#include "features/settings/settings_internal.h"
#include "features/settings/settings_metrics.h"
#include "features/settings/settings_root_page.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/settings_nav.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/glass_backdrop.h"
#include "widgets/glass_surface.h"
#include "widgets/motion_reveal.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace settings {

// ---- SettingsBar ------------------------------------------------------------------------------

namespace {

// A plain tap target (the glass surfaces do not take taps of their own).
class TapArea : public QWidget {
public:
    TapArea(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    // Accepting the press keeps it from travelling on to the parent and makes this widget the
    // receiver of the matching release, even if the pointer has left it by then. Another button
    // than the left one leaves the tap unarmed.
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        _pressed = event->button() == Qt::LeftButton;
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        // A release outside the widget cancels the tap, so a finger can slide off to change its
        // mind.
        const bool tapped = _pressed && rect().contains(event->position().toPoint());
        // Cleared before the callback runs, because the callback may switch the page this widget
        // sits on; no member is touched after it returns.
        _pressed = false;
        if (tapped && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
    bool _pressed = false;
};

// A widget drawn at an opacity through its parent's paint (no graphics effect): the capsule
// renders its glass and title into a picture and draws it at the bar's opacity.
class FadedHolder : public QWidget {
public:
    explicit FadedHolder(QWidget *parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // A plain field: writing it repaints nothing, so the writer has to call update(), as
    // SettingsBar::setTitleOpacity does.
    double opacity = 1;
    // The widget to fade, a child of this holder, set after construction. While it is null the
    // holder paints nothing.
    QWidget *content = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        if (!content || opacity <= 0) return;
        if (opacity >= 1) return;  // the live content draws itself
        const qreal dpr = devicePixelRatioF();
        // Sized in device pixels and then tagged with the ratio, so it draws at logical size but
        // stays sharp: content of 100 x 40 at ratio 2 gets a picture of 200 x 80.
        QPixmap picture(content->size() * dpr);
        picture.setDevicePixelRatio(dpr);
        // A new pixmap has undefined contents, so it must be cleared before the translucent glass
        // is drawn into it.
        picture.fill(Qt::transparent);
        // render() also works on a hidden widget, which matters here: setTitleOpacity hides the
        // content below full strength. Passing DrawChildren alone leaves out the window
        // background, so the picture keeps its transparent surroundings.
        content->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        QPainter p(this);
        p.setOpacity(opacity);
        p.drawPixmap(content->pos(), picture);
    }
};

}  // namespace

// Builds two groups: a tap area that holds the back glass and its chevron, and a fading holder
// that contains the title capsule. _layout reads both _back and _capsule, so the closing
// setTitleOpacity call, which runs it, must stay after they are assigned.
SettingsBar::SettingsBar(AppState &state, QString title, std::function<void()> onBack, double topInset,
                         double titleOpacity, QWidget *parent)
    : QWidget(parent),
      _topInset(topInset),
      _opacity(titleOpacity) {
    setObjectName(QStringLiteral("SettingsBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *chevron = new SvgIcon({.path = QString::fromLatin1(settingsm::kBackPath),
                                 .size = 18,
                                 .color = state.tokens()->text,
                                 .strokeWidth = 1.9});
    auto *backGlass = new LiquidGlass(state, state.glass(),
                                      {.radius = settingsm::kBarBack / 2,
                                       .blur = settingsm::kBarBlur,
                                       .opacity = settingsm::kBarFill,
                                       .width = settingsm::kBarBack,
                                       .height = settingsm::kBarBack},
                                      nullptr, this);
    // Lets presses fall through the glass to the tap area that becomes its parent below.
    backGlass->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *back = new TapArea(std::move(onBack), this);
    back->setObjectName(QStringLiteral("SettingsBarBack"));
    back->setAccessibleName(l10n::tr("Назад"));
    // Moves the glass into the tap area, so that its geometry is relative to the button and
    // _layout finds it among the button's direct children.
    backGlass->setParent(back);
    // The chevron lies over the glass, not inside it: the glass draws its child through its
    // own layer, which a stroked glyph does not survive.
    chevron->setParent(back);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevron->raise();
    _back = back;
    auto *label = new TextBlock;
    label->setText(title);
    label->setMaxLines(1);
    label->setAlignment(Qt::AlignCenter);
    _titleLabel = label;
    auto *holder = new FadedHolder(this);
    auto *capsule = new LiquidGlass(state, state.glass(),
                                    {.radius = settingsm::kBarCapsuleRadius,
                                     .blur = settingsm::kBarBlur,
                                     .opacity = settingsm::kBarFill,
                                     .padding = QMarginsF(16, 9, 16, 9),
                                     .shadow = true},
                                    label, holder);
    capsule->setObjectName(QStringLiteral("SettingsBarTitle"));
    holder->content = capsule;
    _capsule = holder;
    watchTokens(this, state, [chevron, label](const ThemeTokens &t) {
        // Starts from the current arguments and changes just the colour, so path, size and stroke
        // width survive a theme change.
        SvgIconArgs args = chevron->args();
        args.color = t.text;
        chevron->setArgs(args);
        label->setStyle(ts(t.text, {.size = 16, .weight = 500}));
    });
    setTitleOpacity(titleOpacity);
}

// The capsule is as wide as its title asks for, so a new text needs a new layout to stay centred.
void SettingsBar::setTitle(const QString &title) {
    static_cast<TextBlock *>(_titleLabel)->setText(title);
    _layout();
}

// Full strength shows the live capsule, anything lower shows the holder's picture of it. At 0.6,
// for example, the live content is hidden, the picture is drawn at 0.6, taps are still taken, and
// the capsule sits round(0.4 * 6) = 2 px low.
void SettingsBar::setTitleOpacity(double opacity) {
    _opacity = std::clamp(opacity, 0.0, 1.0);
    auto *holder = static_cast<FadedHolder *>(_capsule);
    holder->opacity = _opacity;
    // Below full strength the capsule is drawn as a picture by its holder; it takes taps only
    // from half strength on.
    holder->content->setVisible(_opacity >= 1);
    holder->setAttribute(Qt::WA_TransparentForMouseEvents, _opacity < 0.5);
    holder->setProperty("acceptsInput", _opacity >= 0.5);
    _layout();
    // Needed besides the layout: going from 0.98 to 0.95 leaves the shift at 0, so the unchanged
    // geometry alone would cause no repaint at the new opacity.
    holder->update();
}

QSize SettingsBar::sizeHint() const {
    // With no inset the height is 0 + 8 + 42 = 50. The width is nominal; the detail view takes
    // just the height and stretches the bar over its own width.
    return {360, int(std::ceil(_topInset + settingsm::kBarPadTop + settingsm::kBarBack))};
}

void SettingsBar::resizeEvent(QResizeEvent *) { _layout(); }

// Puts the back button at the left and centres the title in the bar by reserving the button's
// width on the right as well. In a bar 360 wide the room is 252, so a capsule 100 wide starts at
// 12 + 42 + (252 - 100) / 2 = 130 and has its middle at 180.
void SettingsBar::_layout() {
    const int top = int(_topInset + settingsm::kBarPadTop);
    const int side = int(settingsm::kBarPadX);
    const int backSize = int(settingsm::kBarBack);
    _back->setGeometry(side, top, backSize, backSize);
    // Direct children only, so the widgets inside the glass keep the places the glass gives them.
    // The icon is centred at (42 - 18) / 2 = 12 and the other child fills the button.
    for (QWidget *part : _back->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (dynamic_cast<SvgIcon *>(part)) part->setGeometry((backSize - 18) / 2, (backSize - 18) / 2, 18, 18);
        else part->setGeometry(0, 0, backSize, backSize);
    }
    auto *holder = static_cast<FadedHolder *>(_capsule);
    // The lower bound keeps the width from going negative in a bar narrower than 108 px.
    const int room = std::max(0, width() - 2 * side - 2 * backSize);
    const QSize hint = holder->content->sizeHint();
    // A long title is cut to the room instead of running under the back button.
    const int w = std::min(room, hint.width());
    const int h = hint.height();
    // The capsule rises into place as it appears: 6 px low at opacity 0, at rest at 1.
    const int shift = int(std::round((1 - _opacity) * settingsm::kBarTitleShift));
    holder->setGeometry(side + backSize + (room - w) / 2, top + (backSize - h) / 2 + shift, w, h);
    holder->content->setGeometry(0, 0, w, h);
}

// ---- The detail view --------------------------------------------------------------------------

namespace {

// One section under the bar; "appearance" pins the 176 px preview slot over a backdrop.
class DetailView : public QWidget {
public:
    DetailView(AppState &state, QString id)
        : _state(state),
          _id(std::move(id)) {
        setObjectName(QStringLiteral("SettingsDetail"));
        setProperty("sectionId", _id);
        setAttribute(Qt::WA_TranslucentBackground);
        const bool appearance = _id == QLatin1String("appearance");
        // The order of creation is the stacking order: scroll area first, then backdrop, preview
        // and bar, so the content scrolls beneath those three.
        _scroll = new QScrollArea(this);
        _scroll->setObjectName(QStringLiteral("SettingsSectionScroll"));
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->viewport()->setAutoFillBackground(false);
        auto *holder = new QWidget;
        holder->setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(settingsm::kDetailPadX,
                                   settingsm::kDetailPadTop + (appearance ? settingsm::kPreviewExtraTop : 0),
                                   settingsm::kDetailPadX, settingsm::kDetailPadBottom);
        column->addWidget(new MotionReveal(sectionBody(state, _id), {.index = 0, .animated = !state.motionReduced()}));
        // Takes up the spare height, so a short section stays at the top.
        column->addStretch(1);
        _scroll->setWidget(holder);
        holder->setAutoFillBackground(false);  // setWidget turns it on; the panel shows through
        if (appearance) {
            _backdrop = new QWidget(this);
            // Presses on the backdrop reach the scroll area beneath it.
            _backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The backdrop is a plain QWidget without a paintEvent of its own; this view paints it
            // from eventFilter.
            _backdrop->installEventFilter(this);
            _preview = new AppearanceMiniPreview(state, settingsm::kPreviewHeight, this);
        }
        // The bar keeps the back callback, and the guarded pointer turns a late tap into a no-op
        // once the state is gone.
        QPointer<AppState> guard(&state);
        _bar = new SettingsBar(
            state, settingsnav::titleFor(_id),
            [guard] {
                if (guard) guard->settingsBack();
            },
            0, 1, this);
    }
    // Looks the title up again, so the bar can follow a change of language while the section and
    // its views stay.
    void retitle() { _bar->setTitle(settingsnav::titleFor(_id)); }
    const QString &id() const { return _id; }

protected:
    void resizeEvent(QResizeEvent *) override {
        _scroll->setGeometry(rect());
        // Top of the preview: 50 of bar plus 10 of gap is 60. The preview then ends at 60 + 176 =
        // 236, the backdrop at 254, and the section's content starts at 262.
        const double a = settingsm::kBarHeight + 0 + 10;
        if (_backdrop) _backdrop->setGeometry(0, 0, width(), int(settingsm::kPreviewHeight + 18 + a));
        if (_preview)
            _preview->setGeometry(int(settingsm::kPreviewMarginX), int(a),
                                  int(width() - 2 * settingsm::kPreviewMarginX), int(settingsm::kPreviewHeight));
        _bar->setGeometry(0, 0, width(), _bar->sizeHint().height());
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _backdrop && event->type() == QEvent::Paint) {
            // panelStrong down to the preview's bottom, fading out over the last 18 px.
            QPainter p(_backdrop);
            const QColor strong = _state.tokens()->panelStrong;
            QColor clear = strong;
            // The same colour with zero alpha, so the fade changes opacity and not hue.
            clear.setAlpha(0);
            const double h = _backdrop->height();
            QLinearGradient g(0, 0, 0, h);
            g.setColorAt(0, strong);
            // The stop is a fraction of the height: with h = 254 it is 236 / 254, about 0.93,
            // which falls exactly on the preview's bottom edge.
            g.setColorAt((h - 18) / h, strong);
            g.setColorAt(1, clear);
            p.fillRect(_backdrop->rect(), g);
            // Stops the event here, as the backdrop has nothing else to paint.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    AppState &_state;
    QString _id;
    QScrollArea *_scroll;
    // The backdrop and the preview exist just for "appearance"; resizeEvent tests both for null.
    QWidget *_backdrop = nullptr;
    QWidget *_preview = nullptr;
    SettingsBar *_bar;
};

// What the phone window draws, rebuilt when any of it changes.
struct MobileSlice {
    std::shared_ptr<const ThemeTokens> tokens;
    QString section;
    bool reduced = false;
    QString name, handle, avatarUrl, initials, av, banner, bannerUrl;
    bool verified = false;
    // Compared along with the URLs, so a new version rebuilds the root page even when both URLs
    // stay the same.
    qint64 version = 0;
    QString themeMode, locale;
    bool twoFA = false;
    qint64 localeVersion = 0;
    // Tokens are compared by content, not by pointer, so an equal theme in a new object counts as
    // no change; both pointers must be set. A new field has to be added here and in the selector
    // of MobileWindow as well, or its changes go unnoticed.
    bool operator==(const MobileSlice &o) const {
        return *tokens == *o.tokens && section == o.section && reduced == o.reduced && name == o.name &&
               handle == o.handle && avatarUrl == o.avatarUrl && initials == o.initials && av == o.av &&
               banner == o.banner && bannerUrl == o.bannerUrl && verified == o.verified && version == o.version &&
               themeMode == o.themeMode && locale == o.locale && twoFA == o.twoFA && localeVersion == o.localeVersion;
    }
};

// The phone window: the root page without a section, else the detail view; on a full-screen
// panel without corners or a visible border.
class MobileWindow : public QWidget {
public:
    explicit MobileWindow(AppState &state)
        : _state(state) {
        setObjectName(QStringLiteral("SettingsMobileWindow"));
        setAttribute(Qt::WA_TranslucentBackground);
        observeSlice(
            this, &state,
            [](const AppState &s) {
                const OwnUser &own = s.overlays.own;
                // Filled by position, so the values must keep the order of the struct's fields.
                // Many neighbours are strings, and swapping two of them would still compile.
                return MobileSlice{s.tokens(),
                                   s.screens.settingsSection,
                                   s.motionReduced(),
                                   own.name,
                                   own.user,
                                   own.avatarUrl,
                                   own.initials,
                                   own.av,
                                   own.banner,
                                   own.bannerUrl,
                                   own.verified,
                                   s.overlays.ownMediaVersion,
                                   s.appearance.themeMode,
                                   s.language.locale,
                                   s.twoFA(),
                                   s.language.localeVersion};
            },
            [this](const MobileSlice &slice) { _build(slice); });
    }
    QWidget *page() const { return _page; }

protected:
    void resizeEvent(QResizeEvent *) override {
        if (_page) _page->setGeometry(rect());
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The detail view is translucent, so this fill is the background seen behind it.
        p.fillRect(rect(), _state.tokens()->panelStrong);
    }

private:
    // Chooses the page for the new slice: the same section keeps its detail view, another section
    // gets a new one, and an empty section gets a new root page on each change. The update() comes
    // first because the early return would otherwise leave the old panel colour after a theme
    // change.
    void _build(const MobileSlice &slice) {
        update();
        if (!slice.section.isEmpty()) {
            // A detail view keeps its section's views (typed text, focus, scroll) for as long as
            // the section stays; other changes only retitle its bar.
            if (auto *detail = dynamic_cast<DetailView *>(_page.data()); detail && detail->id() == slice.section) {
                detail->retitle();
                return;
            }
            _replace(new DetailView(_state, slice.section));
            return;
        }
        _replace(makeMobileRootPage(_state));
    }
    // Swaps the page. The old one is hidden at once because its deletion waits for the event loop,
    // and until then it would show under the new one.
    void _replace(QWidget *page) {
        if (_page) {
            _page->hide();
            _page->deleteLater();  // the tap that changed the section may be on its stack
        }
        _page = page;
        // setParent leaves a widget hidden, hence the explicit show() below. The geometry is set
        // by hand because resizeEvent runs only when the window itself changes size.
        page->setParent(this);
        page->setGeometry(rect());
        page->show();
    }

    AppState &_state;
    // Becomes null by itself if the page is destroyed, so resizeEvent and _replace need no more
    // than a null test.
    QPointer<QWidget> _page;
};

}  // namespace

// The window belongs to its parent, or to the caller if the parent is null. It keeps a reference
// to the state, which therefore has to outlive it.
QWidget *makeMobileWindow(AppState &state, QWidget *parent) {
    auto *window = new MobileWindow(state);
    window->setParent(parent);
    return window;
}

}  // namespace settings
