// The appearance controls: the settings section body and the page's controls column, built from
// one list of items, and the reset row with its confirmed double press. The form is built anew
// only when its structure changes (the "Убрать фото" row, the preview link, the language, the
// accent the theme tiles show); every other change is applied to the controls in place, so a
// slider keeps its drag while the values it sets come back through the state.

#include "features/appearance/appearance.h"

#include "features/appearance/appearance_metrics.h"
#include "features/appearance/appearance_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "widgets/glass_settings.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_rows.h"
#include "widgets/kit_style.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using l10n::tr;

// Draws the appearance settings in one of two variants and writes the user's choices back to
// AppState. AppearanceForm watches two slices of that state: a changed Structure leads to
// _build(), which makes new controls, and changed Values lead to _apply(), which updates the
// existing ones through weak pointers. Tiles, swatches, segments and sliders call the state's
// setters, and the new value returns through the Values slice. AppearanceResetRow watches the
// state by itself and replaces its inner row when it is armed or disarmed or when the default test
// changes. appearanceSection() returns the bare form, while appearanceControls() puts the page
// variant into a scroll area.
inline constexpr auto kEyeIcon = "M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12zM12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6z";
inline constexpr auto kSquareIcon = "M5 5h14v14H5z";
inline constexpr auto kBlurIcon = "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 7a5 5 0 1 0 0 10 5 5 0 0 0 0-10zM12 11v2";
inline constexpr auto kSunIcon =
    "M12 16a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 "
    "19.1l1.4-1.4M17.7 6.3l1.4-1.4";
inline constexpr auto kMoonIcon = "M21 13A9 9 0 1 1 11 3a7 7 0 0 0 10 10z";
inline constexpr auto kImageIcon = "M4 5h16v14H4zM4 16l5-5 4 4 3-3 4 4M15 9h.01";
inline constexpr auto kTextFieldIcon = "M4 7V5h16v2M12 5v14M9 19h6";
inline constexpr auto kTextSizeIcon = "M3 19l5-14 5 14M5 14h6M14 19l3.5-9 3.5 9M15.2 16h4.6";
inline constexpr auto kAnimationIcon = "M4 12a8 8 0 0 1 8-8M8 12a4 4 0 0 1 4-4M12 20a8 8 0 0 0 8-8M12 16a4 4 0 0 0 4-4";
inline constexpr auto kSpeedIcon = "M4 16a8 8 0 1 1 16 0M12 16l4-5M12 16h.01";
inline constexpr auto kPlayIcon = "M7 4l13 8-13 8z";
inline constexpr auto kRestartIcon = "M4 12a8 8 0 1 0 2.3-5.6M4 4v5h5";
inline constexpr auto kUndoIcon = "M9 14L4 9l5-5M4 9h10a6 6 0 0 1 0 12h-3";

// The section variant adds a title, the autoplay toggle, a selection click on tiles and swatches
// and, off the phone layout, the preview link. The page variant has none of these and fixes its
// swatches at six to a line.
enum class Form { section, page };

// The three equally wide theme tiles.
class ThemeTiles : public QWidget {
public:
    ThemeTiles(AppState &state, Form form, QWidget *parent = nullptr)
        : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        // The tile callbacks hold the state weakly, so a tap that arrives after the state is gone
        // does nothing.
        QPointer<AppState> self(&state);
        // The accent is handed to the tiles once, at construction, and refresh() does not change
        // it. That is why Structure carries tileAccent: a new accent needs new tiles.
        const QColor accent = state.tokens()->accent;
        const std::pair<const char *, const char *> modes[] = {
            {"light", "Светлая"}, {"dark", "Тёмная"}, {"system", "Системная"}};
        for (const auto &[id, label] : modes) {
            const QString mode = QString::fromLatin1(id);
            auto *tile = new KitThemeTile(
                state, mode, l10n::tr(label), state.appearance.themeMode == mode, accent,
                [self, mode, form] {
                    if (!self) return;
                    if (form == Form::section) kitSelectionClick();
                    self->applyThemeMode(mode);
                },
                this);
            tile->setObjectName(QStringLiteral("theme-") + mode);
            // refresh() reads this property back to decide which tile is selected, so it must hold
            // the same string that applyThemeMode() receives.
            tile->setProperty("mode", mode);
            _tiles.append(tile);
        }
    }
    void refresh(const QString &mode) {
        for (KitThemeTile *tile : _tiles) tile->setSelected(tile->property("mode").toString() == mode);
    }
    // Takes its height from the first tile, which relies on the constructor having filled the
    // list.
    QSize sizeHint() const override { return {300, _tiles.first()->sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *) override {
        // Two gaps separate three tiles. At a width of 300, w is (300 - 20) / 3 = 93.3, so the
        // tiles start at 0, 103 and 207 and are 93 wide, and the last one ends at 300. Rounding
        // each start from the exact value keeps the error from adding up.
        const double w = (width() - 2 * appearancem::kTileGap) / 3;
        for (int i = 0; i < _tiles.size(); ++i)
            _tiles[i]->setGeometry(int(std::round(i * (w + appearancem::kTileGap))), 0, int(w), height());
    }

private:
    QList<KitThemeTile *> _tiles;
};

// The twelve accent swatches: wrapped across the width and spread to both edges (section), or
// two rows of six spread across it (page).
class Swatches : public QWidget {
public:
    Swatches(AppState &state, Form form, QWidget *parent = nullptr)
        : QWidget(parent),
          _form(form) {
        setAttribute(Qt::WA_TranslucentBackground);
        QPointer<AppState> self(&state);
        for (const QColor &color : appearancet::kPalette) {
            auto *swatch = new KitSwatch(
                state, color, false,
                [self, color, form] {
                    if (!self) return;
                    if (form == Form::section) kitSelectionClick();
                    self->setAccent(color);
                },
                this);
            swatch->setObjectName(QStringLiteral("accent-") + color.name());
            _swatches.append({swatch, color});
        }
        // The swatches are created unselected; this marks the current one.
        refresh(state.appearance.accent);
    }
    void refresh(const std::optional<QColor> &accent) {
        // An empty accent means that none was chosen, so the swatch of the default accent is shown
        // as selected.
        const QColor current = accent.value_or(appearancet::kDefaultAccent);
        // The page compares the 8-bit RGBA values. The section uses QColor's own equality, which
        // also compares the colour spec and the stored components, so two colours that look alike
        // can still differ there.
        for (const auto &[swatch, color] : _swatches)
            swatch->setSelected(_form == Form::page ? color.rgba() == current.rgba() : color == current);
    }
    // There is no layout inside to report this, so the parent layout learns only from this
    // override that the height depends on the width.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Must agree with the line breaking in resizeEvent(). With twelve swatches in a section
        // 320 wide, perLine() gives 6, so there are 2 lines and the height is 2 * 38 + 12 = 88.
        // The page variant gets 2 * 38 + 10 = 86 at any width.
        const int lines = _form == Form::page ? 2 : int(std::ceil(double(_swatches.size()) / perLine(width)));
        const double gap = _form == Form::page ? appearancem::kPaletteRowGap : appearancem::kSwatchGap;
        return int(lines * appearancem::kSwatchSize + (lines - 1) * gap);
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void resizeEvent(QResizeEvent *) override {
        const int n = perLine(width());
        const double lineGap = _form == Form::page ? appearancem::kPaletteRowGap : appearancem::kSwatchGap;
        for (int i = 0; i < _swatches.size(); ++i) {
            const int line = i / n;
            const int col = i % n;
            // The last line may hold fewer swatches than the others. Twelve swatches at five to a
            // line give lines of 5, 5 and 2.
            const int inLine = std::min<int>(n, int(_swatches.size()) - line * n);
            // The width left over is shared between the swatches of a line so that the last one
            // touches the right edge. For six swatches in 320 it is 320 - 228 = 92, the step is 38
            // + 92 / 5 = 56.4, and the sixth starts at 282 and ends at 320.
            const double free = width() - inLine * appearancem::kSwatchSize;
            // A lone swatch stays at the left edge, which also avoids dividing by zero.
            const double x = inLine > 1 ? col * (appearancem::kSwatchSize + free / (inLine - 1)) : 0;
            _swatches[i].first->setGeometry(int(std::round(x)), int(line * (appearancem::kSwatchSize + lineGap)),
                                            int(appearancem::kSwatchSize), int(appearancem::kSwatchSize));
        }
    }

private:
    int perLine(int width) const {
        if (_form == Form::page) return 6;
        // n swatches need n * 38 + (n - 1) * 12, so adding one gap to the width lets it be divided
        // by 50: a width of 320 gives 332 / 50, cut to 6. The lower bound of 1 matters because
        // callers divide by the result.
        return std::max(1,
                        int((width + appearancem::kSwatchGap) / (appearancem::kSwatchSize + appearancem::kSwatchGap)));
    }

    Form _form;
    QList<std::pair<KitSwatch *, QColor>> _swatches;
};

// What the form shows in place: applied to the existing controls on every change.
struct Values {
    QString themeMode;
    std::optional<QColor> accent;
    int preset = -1;
    double glass = 0;
    double scrim = 0;
    double fontScale = 1;
    bool reduceMotion = false;
    bool adaptive = true;
    bool autoplay = true;
    bool operator==(const Values &) const = default;
};

// What the form is built from: a change of any of these builds it anew.
struct Structure {
    bool hasImage = false;
    bool phone = false;
    // The accent from the tokens as a plain number, since the theme tiles are painted with it and
    // cannot take a new one later.
    QRgb tileAccent = 0;
    // Captions and titles are translated while the form is built, so a language change has to
    // build it again.
    qint64 localeVersion = 0;
    bool operator==(const Structure &) const = default;
};

// Keeps the value inside the range of the font slider: a token scale of 1.5 is shown as 1.3, and
// one of 0.8 as 0.85. The limits must match those given to the slider in _build().
double clampedFontScale(const AppState &s) { return std::clamp(s.tokens()->fontScale, 0.85, 1.3); }

// The initialiser is positional and must follow the field order of Values. Several neighbours
// share a type, so two swapped doubles or bools would still compile and drive the wrong control.
Values valuesOf(const AppState &s) {
    return Values{s.appearance.themeMode,         s.appearance.accent,        s.glassPreset(),
                  s.appearance.glassTransparency, s.appearance.wallScrim,     clampedFontScale(s),
                  s.settings.reduceMotion,        s.settings.adaptiveQuality, s.settings.autoplayVideos};
}

// The controls form of either kind; builds its KitForm from the state and keeps it current.
class AppearanceForm : public QWidget {
public:
    AppearanceForm(AppState &state, Form form, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state),
          _form(form) {
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(form == Form::section ? QStringLiteral("AppearanceSection")
                                            : QStringLiteral("AppearanceControls"));
        _lines = new QVBoxLayout(this);
        _lines->setContentsMargins(0, 0, 0, 0);
        _lines->setSpacing(0);
        // The constructor does not call _build() itself; filling the form is left to this
        // observer.
        observeSlice(
            this, &state, [this](const AppState &s) { return _structureOf(s); },
            [this](const Structure &) { _build(); });
        // Slider values, toggles and the selected preset, tile and swatch travel by this second
        // slice, so changing them does not replace the control being used.
        observeSlice(this, &state, &valuesOf, [this](const Values &v) { _apply(v); });
    }

protected:
    // The top-level window is known only once the form sits in its final tree, so the filter is
    // installed on show. If the form is later shown in another window, the filter moves there.
    // Showing it again in the same window changes nothing.
    void showEvent(QShowEvent *) override {
        QWidget *top = window();
        if (top == _window) return;
        if (_window) _window->removeEventFilter(this);
        _window = top;
        // A form that is its own window gets no filter and checks the phone layout only here.
        if (top && top != this) top->installEventFilter(this);
        _recheckPhone();
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _window && event->type() == QEvent::Resize) _recheckPhone();
        // The form only listens: returning false lets the window handle its resize as usual.
        return false;
    }

private:
    Structure _structureOf(const AppState &s) const {
        return Structure{!s.appearance.wallpaperImage.isEmpty(), _phone, s.tokens()->accent.rgba(),
                         s.language.localeVersion};
    }

    // The phone layout depends on the window and not on AppState, so a change of it does not come
    // through the state. The form is built directly, and only when the answer flips, not on every
    // resize step.
    void _recheckPhone() {
        const bool phone = kitIsPhone(window());
        if (phone == _phone) return;
        _phone = phone;
        _build();
    }

    void _build();
    void _apply(const Values &v);

    AppState &_state;
    Form _form;
    bool _phone = false;
    QVBoxLayout *_lines;
    // A weak pointer, so that showEvent() does not remove its filter from a window that has been
    // destroyed.
    QPointer<QWidget> _window;
    // These pointers are set by _build() and read by _apply(). Being weak, they turn null when a
    // control is deleted.
    QPointer<ThemeTiles> _tiles;
    QPointer<Swatches> _swatches;
    QPointer<KitSegmentedBase> _presets;
    QPointer<KitSlider> _glass, _scrim, _font;
    QPointer<KitToggle> _reduce, _adaptive, _autoplay;
};

KitSlider *slider(AppState &state, double value, double min, double max, std::function<void(double)> onChanged,
                  const char *startIcon, const char *endIcon) {
    auto *view = new KitSlider(state, value, min, max, std::move(onChanged), QString::fromLatin1(startIcon),
                               QString::fromLatin1(endIcon));
    // The three sliders share one release callback; changes during the drag go through onChanged
    // instead.
    view->setOnReleased(state.boundSettleSliders());
    return view;
}

// Empties the layout, collects the rows in display order, wraps them in one KitForm and brings
// them up to date. It can run from either the structure observer or _recheckPhone(), so it reads
// everything it needs from the state again.
void AppearanceForm::_build() {
    // The old form may be handling the tap that changed the structure: it leaves the tree now
    // and is deleted once that tap is done.
    while (QLayoutItem *item = _lines->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // Hidden before it loses its parent, because a widget without a parent is a window of
            // its own.
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting that item does not delete the widget
        // it wraps, so both need their own cleanup.
        delete item;
    }
    AppState &s = _state;
    QPointer<AppState> self(&s);
    const bool section = _form == Form::section;
    QList<QWidget *> items;
    if (section) {
        items << new KitTitle(s, l10n::tr("Оформление"));
        // This row depends on _phone, which is why a flip in _recheckPhone() has to rebuild.
        if (!_phone) {
            auto *open = new KitLinkRow(
                s, l10n::tr("Открыть с живым превью"),
                [self] {
                    // Closing the settings deletes this row and this callback with it: the
                    // state is kept on the stack.
                    const QPointer<AppState> app = self;
                    if (!app) return;
                    app->closeSettings();
                    app->openAppearance();
                },
                QString::fromLatin1(kEyeIcon), appearancet::kPlatePurple);
            open->setObjectName(QStringLiteral("appearance-open-preview"));
            items << open;
        }
    }
    // The assignment inside the expression keeps a pointer for _apply() while the same widget goes
    // into the list.
    items << new KitCaption(s, l10n::tr("Тема")) << (_tiles = new ThemeTiles(s, _form));
    items << new KitCaption(s, l10n::tr("Акцент")) << (_swatches = new Swatches(s, _form));

    items << new KitCaption(s, l10n::tr("Плотность интерфейса"));
    _presets =
        new KitSegmentedBase(s, {QStringLiteral("Default"), QStringLiteral("OverGlass"), QStringLiteral("MaxGlass")},
                             s.glassPreset(), [self](int index) {
                                 if (self) self->setVariant(index);
                             });
    _presets->setObjectName(QStringLiteral("glass-presets"));
    items << _presets;

    items << new KitCaption(s, l10n::tr("Прозрачность интерфейса"));
    _glass = slider(s, s.appearance.glassTransparency, 0, 1, s.setGlassTransparency(), kSquareIcon, kBlurIcon);
    _glass->setObjectName(QStringLiteral("glass-transparency"));
    items << _glass;

    items << new KitCaption(s, l10n::tr("Затемнение фона"));
    // The range stops short of both ends, so this slider can set neither 0 nor 1.
    _scrim = slider(s, s.appearance.wallScrim, 0.2, 0.92, s.setWallScrim(), kSunIcon, kMoonIcon);
    _scrim->setObjectName(QStringLiteral("wall-scrim"));
    items << _scrim;

    items << new KitCaption(s, l10n::tr("Фон чата"));
    auto *own = new KitLinkRow(s, l10n::tr("Свой фон"), s.boundTask(&AppState::pickChatBackground),
                               QString::fromLatin1(kImageIcon), appearancet::kPlateBlue);
    own->setObjectName(QStringLiteral("appearance-own-background"));
    items << own;
    // The same test as hasImage in _structureOf(): picking or clearing a picture changes the
    // structure, and this row comes or goes with the next build.
    if (!s.appearance.wallpaperImage.isEmpty()) {
        auto *remove = new KitLinkRow(
            s, l10n::tr("Убрать фото"),
            [self] {
                if (self) self->clearChatBackground();
            },
            {}, std::nullopt, true);
        remove->setObjectName(QStringLiteral("appearance-remove-background"));
        items << remove;
    }

    items << new KitCaption(s, l10n::tr("Размер текста"));
    _font = slider(s, clampedFontScale(s), 0.85, 1.3, s.setFontScale(), kTextFieldIcon, kTextSizeIcon);
    _font->setObjectName(QStringLiteral("font-scale"));
    items << _font << new KitSpacer;

    items << (_reduce = new KitToggle(s, l10n::tr("Уменьшить движение"), s.settings.reduceMotion, s.setReduceMotion(),
                                      QString::fromLatin1(kAnimationIcon), appearancet::kPlateGreen));
    items << (_adaptive =
                  new KitToggle(s, l10n::tr("Упрощать эффекты на слабом устройстве"), s.settings.adaptiveQuality,
                                s.setAdaptiveQuality(), QString::fromLatin1(kSpeedIcon), appearancet::kPlateOrange));
    // On the page _autoplay stays null and _apply() passes over it.
    if (section)
        items << (_autoplay =
                      new KitToggle(s, l10n::tr("Автовоспроизведение видео"), s.settings.autoplayVideos,
                                    s.setAutoplayVideos(), QString::fromLatin1(kPlayIcon), appearancet::kPlateBlue));

    items << new KitCaption(s, l10n::tr("По умолчанию")) << new AppearanceResetRow(s);
    items << new KitFooter(
        s,
        l10n::tr("Тема, акцент, стекло, фон и размер текста вернутся к исходным. Нажмите дважды, чтобы подтвердить."));
    _lines->addWidget(new KitForm(s, items));
    // Ends with the same update that later changes use, so new controls and refreshed ones show
    // the state by one route.
    _apply(valuesOf(s));
}

// Each pointer is tested because a form need not have every control: the page variant has no
// autoplay toggle.
void AppearanceForm::_apply(const Values &v) {
    if (_tiles) _tiles->refresh(v.themeMode);
    if (_swatches) _swatches->refresh(v.accent);
    if (_presets) _presets->setSelected(v.preset);
    // A slider being dragged shows where the pointer is; the others follow the state.
    if (_glass && !_glass->isPressed()) _glass->setValue(v.glass);
    if (_scrim && !_scrim->isPressed()) _scrim->setValue(v.scrim);
    if (_font && !_font->isPressed()) _font->setValue(v.fontScale);
    if (_reduce) _reduce->setValue(v.reduceMotion);
    if (_adaptive) _adaptive->setValue(v.adaptive);
    if (_autoplay) _autoplay->setValue(v.autoplay);
}

}  // namespace

// ---- The reset row ----------------------------------------------------------------------------

AppearanceResetRow::AppearanceResetRow(AppState &state, QWidget *parent)
    : KitRowBase(parent),
      _state(state) {
    setObjectName(QStringLiteral("appearance-reset"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Set before the observer is registered, so shownOpacity() has a proper answer from the start.
    _default = state.appearanceIsDefault();
    observeSlice(
        this, &state,
        [](const AppState &s) {
            // The locale version is part of the slice because the row's texts are translated in
            // _rebuild().
            return std::pair{s.appearanceIsDefault(), s.language.localeVersion};
        },
        [this](const std::pair<bool, qint64> &slice) {
            // Stored first, since _rebuild() takes the subtitle, the fading and the tap handler
            // from it.
            _default = slice.first;
            _rebuild();
        });
}

AppearanceResetRow::~AppearanceResetRow() {
    // The timer is a child of this row and is deleted only after this body has run, so it is
    // stopped here to keep it from firing during teardown.
    if (_timer) _timer->stop();
}

// Null until the first arming tap creates the timer.
QTimer *AppearanceResetRow::disarmTimer() const { return _timer.data(); }

double AppearanceResetRow::dividerInset() const { return kit::kIconInset; }

// Reports the same value that _rebuild() gives to the opacity effect: 0.45 when there is nothing
// to reset, otherwise 1.
double AppearanceResetRow::shownOpacity() const { return _default ? appearancem::kResetInertOpacity : 1.0; }

// The first tap arms the row and starts a 3000 ms timer. A second tap after 2 seconds resets the
// look; without one, the timer disarms the row at 3 seconds and the next tap only arms it again.
// The default test asks the state directly, not the stored _default.
void AppearanceResetRow::_tap() {
    if (_state.appearanceIsDefault()) return;
    if (_armed) {
        if (_timer) _timer->stop();
        _armed = false;
        _rebuild();
        // Called last, after the row is disarmed and redrawn: the reset changes the state that
        // this row and the form around it observe, and a rebuild caused by it must find _armed
        // already false.
        _state.resetAppearance();
        return;
    }
    _armed = true;
    _rebuild();
    if (!_timer) {
        _timer = new QTimer(this);
        _timer->setSingleShot(true);
        connect(_timer, &QTimer::timeout, this, [this] { _disarm(); });
    }
    // Starting a timer that already exists gives it the full interval again.
    _timer->start(appearancem::kResetArmMs);
}

void AppearanceResetRow::_disarm() {
    if (!_armed) return;
    _armed = false;
    _rebuild();
}

// Replaces the whole inner row, because its title, colour, subtitle, icon and tap handler all
// depend on _armed and _default.
void AppearanceResetRow::_rebuild() {
    if (_row) {
        // It may be handling the tap that rebuilds it: out of the tree now, deleted after.
        _row->hide();
        _row->setParent(nullptr);
        _row->deleteLater();
    }
    const ThemeTokens &t = *_state.tokens();
    KitRowArgs args;
    args.icon = QString::fromLatin1(kRestartIcon);
    args.iconColor = appearancet::kPlateGrey;
    args.title = _armed ? l10n::tr("Нажмите ещё раз, чтобы сбросить") : l10n::tr("Сбросить оформление");
    if (_armed) args.titleColor = kit::kDestructive;
    if (_default) args.subtitle = l10n::tr("Сейчас всё по умолчанию");
    if (!_armed) args.trailing = new SvgIcon({.path = QString::fromLatin1(kUndoIcon), .size = 16, .color = t.faint});
    // In the default state the row gets no tap handler at all.
    if (!_default) args.onTap = [this] { _tap(); };
    _row = new KitRow(_state, args, this);
    if (_default) {
        auto *fade = new QGraphicsOpacityEffect(_row);
        // Fades the entire row, icon and texts included. The row owns its effect, so both are
        // deleted together.
        fade->setOpacity(appearancem::kResetInertOpacity);
        _row->setGraphicsEffect(fade);
    }
    // No layout manages the inner row, so it is placed by hand here and again in resizeEvent().
    _row->setGeometry(rect());
    // A child added to a parent that is already visible stays hidden until it is shown.
    _row->show();
    updateGeometry();
    // The subtitle comes and goes with the default test: the group card around the row lays its
    // rows out again at the new height.
    if (QWidget *card = parentWidget()) card->updateGeometry();
}

// Size questions go to the inner row; before there is one, the answer is zero height.
int AppearanceResetRow::heightForWidth(int width) const { return _row ? _row->heightForWidth(width) : 0; }

QSize AppearanceResetRow::sizeHint() const { return _row ? _row->sizeHint() : QSize(); }

void AppearanceResetRow::resizeEvent(QResizeEvent *) {
    if (_row) _row->setGeometry(rect());
}

// ---- The two forms --------------------------------------------------------------------------------

QWidget *appearanceSection(AppState &state) { return new AppearanceForm(state, Form::section); }

// Returns a scroll area without a parent, so the caller has to place it or delete it. The holder
// and the form inside belong to the scroll area.
QWidget *appearanceControls(AppState &state) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("AppearanceControlsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the width of the viewport, so the form wraps to the column and needs no
    // horizontal scrolling.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(16, 16, 16, 24);
    column->addWidget(new AppearanceForm(state, Form::page));
    // Takes up the spare height, so that a short form stays at the top and is not stretched.
    column->addStretch(1);
    scroll->setWidget(holder);
    // Must come after setWidget(), which switches autoFillBackground on for the widget it
    // receives. Set earlier, it would be overwritten and the holder would paint an opaque
    // background.
    holder->setAutoFillBackground(false);
    return scroll;
}
