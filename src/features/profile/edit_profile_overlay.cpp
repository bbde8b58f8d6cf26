// The own-profile editor: the overlay, its panel (header, preview, fields, gradients, music
// slot), the user-name check and the save. Texts and gradients go into the editor's working
// copy; photos are picked, framed and stored at once.

#include "features/profile/edit_profile_overlay.h"
#include "features/profile/profile_music_bar.h"

#include "features/chat/file_intake.h"
#include "features/profile/profile.h"
#include "l10n/l10n.h"
#include "services/auth_calls.h"
#include "services/presigned_upload.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/auth_controller.h"
#include "theme/css.h"
#include "theme/watch_tokens.h"
#include "util/identity.h"
#include "util/log.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/keyboard_avoid.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"
#include "widgets/kit_style.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include "edit_profile_overlay_tokens.h"

namespace editprofile {

namespace {

// An upper bound, not a fixed width: layoutIn takes the smaller of this and the window's width
// less 16 on each side, so a 1000 wide window gives 440 and a 360 wide one gives 328.
constexpr double kPanelMaxWidth = 440;
constexpr double kPanelRadius = 24;
constexpr double kPanelEdge = 16;
constexpr double kHeaderHeight = 52;
// The preview: banner 140 high in 192, the avatar 92 (initials 28) in a 4 wide ring of the strong
// panel colour, the badge 30 with a 2.5 wide border flush right; the banner decodes for the
// window's width, at most 440.
constexpr ProfileCoverMetrics kEditorCover{.height = 192,
                                           .bannerHeight = 140,
                                           .avatar = 92,
                                           .avatarFont = 28,
                                           .ring = 4,
                                           .badge = 30,
                                           .badgeBorder = 2.5,
                                           .badgeIcon = 15,
                                           .badgeRight = 0,
                                           .strongPanel = true,
                                           .bannerDecodeCap = 440,
                                           .decodeForWindow = true};
constexpr double kSwatchGap = 12;
constexpr double kSwipeSpeed = 250;  // px/s
constexpr double kEdgeWidth = 40;
// Counted from the last change of the user name, since each change restarts the timer.
constexpr int kCheckDelayMs = 400;
constexpr int kSwatchMs = 180;
constexpr auto kCheck = "M5 12l5 5L20 7";

// The soft foreground of labels: white at 0.5 in the dark theme, dim in the light one.
QColor softText(const ThemeTokens &t) { return kitSoftText(t); }

// A press-and-release target painted by its owner.
class Tap : public QWidget {
public:
    Tap(std::function<void(QPainter &, const QRectF &)> paint, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent),
          _paint(std::move(paint)),
          _onTap(std::move(onTap)) {
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
    }
    // An empty function switches the target off: the cursor becomes an arrow, isActive turns
    // false, and a release does nothing. The repaint lets the paint function pick the other
    // colour.
    void setOnTap(std::function<void()> onTap) {
        _onTap = std::move(onTap);
        setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    bool isActive() const { return bool(_onTap); }
    // The header buttons get their size through setFixedSize, which also sets the minimum, so the
    // layout is offered that same size.
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_paint) _paint(p, QRectF(rect()));
    }
    // Accepting the press makes this widget receive the release and keeps the press from
    // travelling up to the overlay, which would take it as the start of a drag or a scrim tap.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The release arrives here even when the pointer has left the widget, so the bounds are
        // tested: sliding off before letting go abandons the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void(QPainter &, const QRectF &)> _paint;
    std::function<void()> _onTap;
};

// One gradient choice: a ring when selected (180 ms), a circle or a rounded box, a check.
class Swatch : public QWidget {
public:
    Swatch(TokenSource &tokens, QString gradient, bool round, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent),
          _tokens(tokens),
          _gradient(std::move(gradient)),
          _round(round),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("EditProfileSwatch"));
        // _refreshPreview reads this property back and compares it with the draft's gradient to
        // decide which swatch is selected, so it must hold the same string that a tap writes into
        // the draft.
        setProperty("gradient", _gradient);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        // The fill is inset by 5 on each side, so the circle is 40 across and the box 54 by 36;
        // the rest is room for the ring.
        setFixedSize(_round ? QSize(50, 50) : QSize(64, 46));
        _ring.setDuration(kSwatchMs);
        _ring.setStartValue(0.0);
        _ring.setEndValue(1.0);
        connect(&_ring, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    // _refreshPreview calls this on the whole row at each change of the name, so an unchanged
    // state returns early and the ring's animation isn't started again.
    void setSelected(bool selected) {
        if (selected == _selected) return;
        _selected = selected;
        setProperty("selected", selected);
        kitRunTowards(_ring, selected, _tokens);
        update();
    }
    bool isSelected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The animated value counts only during a run. At rest the ring follows _selected, so a
        // swatch that has not been animated yet still paints correctly: 0 when unselected, 1 when
        // selected.
        const double ring =
            _ring.state() == QAbstractAnimation::Running ? _ring.currentValue().toDouble() : (_selected ? 1.0 : 0.0);
        // The 2 wide pen is centred on its path, so an inset of 1 keeps the whole stroke inside
        // the widget. The stroke ends 2 from the edge and the fill starts at 5, which leaves a gap
        // of 3.
        const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (ring > 0) {
            QColor c = t.accent;
            c.setAlphaF(float(ring));
            p.setPen(QPen(c, 2));
            p.setBrush(Qt::NoBrush);
            // For the round swatch the outline is 48 high, so a radius of 24 makes the rounded
            // rectangle a circle.
            const double r = _round ? outer.height() / 2 : 11;
            p.drawRoundedRect(outer, r, r);
        }
        const QRectF inner = QRectF(rect()).adjusted(5, 5, -5, -5);
        QPainterPath shape;
        if (_round) shape.addEllipse(inner);
        else shape.addRoundedRect(inner, 8, 8);
        p.fillPath(shape, Css::linear(_gradient).toQt(inner));
        // The check follows the selection at once, while the ring around it fades in or out.
        if (_selected)
            SvgIcon::paint(
                p, QRectF(inner.center() - QPointF(10, 10), QSizeF(20, 20)),
                {.path = kCheck, .size = 20, .color = edit_profile_overlay_colours::kWhite, .strokeWidth = 2.4});
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && _onTap) _onTap();
    }

private:
    TokenSource &_tokens;
    QString _gradient;
    bool _round;
    std::function<void()> _onTap;
    bool _selected = false;
    QVariantAnimation _ring;
};

// A wrapping row of swatches, 12 apart.
class SwatchRow : public QWidget {
public:
    explicit SwatchRow(QList<Swatch *> swatches, QWidget *parent = nullptr)
        : QWidget(parent),
          _swatches(std::move(swatches)) {
        setAttribute(Qt::WA_TranslucentBackground);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The row becomes the owner of the swatches and their coordinate origin, so the positions
        // from _place are relative to the row.
        for (Swatch *s : _swatches) s->setParent(this);
    }
    const QList<Swatch *> &swatches() const { return _swatches; }
    bool hasHeightForWidth() const override { return true; }
    // Measures without moving, since a layout may ask about widths that it does not go on to use.
    int heightForWidth(int width) const override { return int(_place(width, false)); }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    void resizeEvent(QResizeEvent *) override { _place(width(), true); }

private:
    // Walks the swatches left to right and returns the total height; measuring and moving share
    // this one walk, so the reported height matches the real placement. With 50 wide swatches in a
    // width of 360, six fit exactly (the sixth starts at 310 and ends at 360), and a seventh goes
    // to y = 62, for a height of 112.
    double _place(int width, bool move) const {
        double x = 0, y = 0, line = 0;
        for (Swatch *s : _swatches) {
            // The test on x keeps the first swatch of a line in place even when it is wider than
            // the row; without it such a swatch would wrap again and leave an empty line above.
            if (x > 0 && x + s->width() > width) {
                x = 0;
                y += line + kSwatchGap;
                line = 0;
            }
            if (move) s->move(int(x), int(y));
            x += s->width() + kSwatchGap;
            // The tallest swatch so far sets the line's height, and the next line starts below it.
            line = std::max(line, double(s->height()));
        }
        return y + line;
    }
    QList<Swatch *> _swatches;
};

// A labelled input row with an optional "@" prefix and a placeholder shown while empty.
class EditRow : public KitRowBase {
public:
    EditRow(TokenSource &tokens, const char *label, QString placeholder, QString prefix, int lines, QString text,
            std::function<void(const QString &)> onChanged, QWidget *parent = nullptr)
        : KitRowBase(parent),
          _tokens(tokens),
          _label(label),
          _placeholder(std::move(placeholder)),
          _prefix(std::move(prefix)),
          _lines(lines) {
        setAttribute(Qt::WA_TranslucentBackground);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        const ThemeTokens &t = *tokens.tokens();
        QColor selection = t.accent;
        selection.setAlphaF(0.28f);
        _input = new SelectableEditableText(
            {.style = ts(t.text, {.size = 16.5}),
             .cursorColor = t.accent,
             .selectionColor = selection,
             .maxLines = lines,
             .keyboardType = lines > 1 ? FieldInputType::multiline : FieldInputType::plainText,
             .onChanged =
                 [this, onChanged](const QString &value) {
                     // The row, not the input, paints the placeholder, so it must repaint when the
                     // text becomes empty or stops being so.
                     update();
                     if (onChanged) onChanged(value);
                 }},
            this);
        // Puts the caret behind the existing text, with nothing selected.
        _input->setValue({text, TextSelection::collapsed(int(text.size()))});
        // A field of several lines changes height while typing. The layout is told of the new
        // height, and the input is placed again directly, because the row itself may not get a
        // resize event; resizeEvent ignores its argument, so null will do.
        connect(_input, &SelectableEditableText::heightChanged, this, [this] {
            updateGeometry();
            resizeEvent(nullptr);
        });
    }
    SelectableEditableText *input() const { return _input; }
    bool hasHeightForWidth() const override { return true; }
    // Top margin 11, label, gap 4, input, bottom margin 12. resizeEvent and paintEvent use the
    // same 11 and 4, so the three must change together.
    int heightForWidth(int) const override { return int(11 + _labelHeight() + 4 + _input->sizeHint().height() + 12); }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        const TextStyle label = ts(softText(t), {.size = 12.5});
        p.setFont(label.font());
        p.setPen(label.color);
        p.drawText(QRectF(16, 11, width() - 32, _labelHeight()), Qt::AlignLeft | Qt::AlignVCenter,
                   l10n::tr(QString::fromUtf8(_label)));
        const TextStyle soft = ts(softText(t), {.size = 16.5});
        p.setFont(soft.font());
        p.setPen(soft.color);
        // The prefix and placeholder follow the input's actual geometry. They sit at the top of a
        // multi-line field, where its first line is, and are centred vertically in a single-line
        // one.
        const QRectF field = _input->geometry();
        if (!_prefix.isEmpty())
            p.drawText(QRectF(16, field.top(), _prefixWidth(), _lines > 1 ? field.height() : field.height()),
                       Qt::AlignLeft | (_lines > 1 ? Qt::AlignTop : Qt::AlignVCenter), _prefix);
        if (_input->text().isEmpty())
            p.drawText(field, Qt::AlignLeft | (_lines > 1 ? Qt::AlignTop : Qt::AlignVCenter), _placeholder);
    }
    void resizeEvent(QResizeEvent *) override {
        // The input begins where the prefix ends and stops 16 before the right edge; the lower
        // bound of 0 keeps a very narrow row from giving it a negative width.
        const double left = 16 + _prefixWidth();
        _input->setGeometry(int(left), int(11 + _labelHeight() + 4), std::max(0, int(width() - left - 16)),
                            _input->sizeHint().height());
    }
    void mousePressEvent(QMouseEvent *event) override {
        // A press on the label, the prefix or the margins also puts the focus into the field, so
        // the whole row acts as its target.
        _input->ensureFocus();
        event->accept();
    }

private:
    double _labelHeight() const {
        // Only the font matters here; the colour is a required argument without effect on the
        // measurement.
        return QFontMetricsF(ts(edit_profile_overlay_colours::kWhite, {.size = 12.5}).font()).height();
    }
    double _prefixWidth() const {
        if (_prefix.isEmpty()) return 0;
        // Rounded up and widened by 1, so a prefix measuring 14.3 takes 16 and the input starts at
        // 32.
        return std::ceil(QFontMetricsF(ts(edit_profile_overlay_colours::kWhite, {.size = 16.5}).font())
                             .horizontalAdvance(_prefix)) +
               1;
    }

    TokenSource &_tokens;
    const char *_label;
    QString _placeholder;
    QString _prefix;
    int _lines;
    SelectableEditableText *_input;
};

}  // namespace

// Maps the state of the user-name check to the footer's text and tone. A verdict about the typed
// name comes first; with an empty verdict the footer lists the user's other names, or states the
// naming rule if there are none.
Verdict verdictText(const QString &verdict, const QStringList &extraHandles) {
    // Used twice: as the error for an invalid name, and in the neutral tone as the resting hint.
    const QString rule = l10n::tr("От 3 символов: латиница, цифры и подчёркивания");
    if (verdict == QLatin1String("checking")) return {l10n::tr("Проверка…"), Verdict::Tone::footer};
    if (verdict == QLatin1String("ok")) return {l10n::tr("Имя свободно"), Verdict::Tone::ok};
    if (verdict == QLatin1String("taken")) return {l10n::tr("Имя уже занято"), Verdict::Tone::error};
    if (verdict == QLatin1String("invalid")) return {rule, Verdict::Tone::error};
    const QString extra = extraHandlesCaption(extraHandles);
    if (!extra.isEmpty()) return {l10n::tr("а также") + QLatin1Char(' ') + extra, Verdict::Tone::accent};
    return {rule, Verdict::Tone::footer};
}

// Takes the first letters of the first two words, in upper case: "  anna maria lee " gives "AM"
// and "anna" gives "A". A blank name falls back to the draft's initials.
QString previewInitials(const QString &typedName, const QString &draftInitials) {
    const QString name = typedName.trimmed();
    if (name.isEmpty()) return draftInitials;
    const QStringList words = name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QString out;
    for (const QString &word : words.mid(0, 2)) out += word.left(1).toUpper();
    return out.isEmpty() ? draftInitials : out;
}

// The open editor: made from the working copy once, when the editor opens.
class EditProfileOverlay::Editor : public QWidget {
public:
    // Needs an existing working copy, which is dereferenced here without a test; _sync checks for
    // it before creating the editor. The fields take their texts from it once, and later changes
    // to the copy do not overwrite what the user types.
    Editor(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("EditProfilePanel"));
        setAttribute(Qt::WA_TranslucentBackground);
        const OwnUser draft = *state.overlays.editProfileCopy;
        _debounce.setSingleShot(true);
        _debounce.setInterval(kCheckDelayMs);
        // _check takes the name by value, so the running coroutine keeps its own string even if
        // _checking changes before the reply.
        connect(&_debounce, &QTimer::timeout, this, [this] { _check(_checking); });

        auto *content = new QWidget;
        content->setAttribute(Qt::WA_TranslucentBackground);
        auto *outer = new QVBoxLayout(content);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        outer->addWidget(_makeHeader());
        _scroll = new QScrollArea;
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->viewport()->setAutoFillBackground(false);
        auto *body = new QWidget;
        body->setAttribute(Qt::WA_TranslucentBackground);
        auto *lines = new QVBoxLayout(body);
        lines->setContentsMargins(16, 16, 16, 20);
        lines->setSpacing(0);
        lines->addWidget(_makePreview());
        lines->addSpacing(12);
        auto *pill = new KitPressable(
            state, [this] { _pick(false); }, new ProfilePhotoPillFace(state));
        pill->setObjectName(QStringLiteral("EditProfilePhotoPill"));
        lines->addWidget(pill, 0, Qt::AlignHCenter);
        lines->addSpacing(24);

        // A changed name touches nothing but the preview, whose initials follow the typing. The
        // text itself reaches the working copy in save().
        _name = new EditRow(state, "Имя", l10n::tr("Ваше имя"), {}, 1, draft.name,
                            [this](const QString &) { _refreshPreview(); });
        // Kept for comparison: going back to the name the profile already has needs no check.
        _initialHandle = bareHandle(draft.username);
        _user = new EditRow(state, "Имя пользователя", QStringLiteral("username"), QStringLiteral("@"), 1,
                            _initialHandle, [this](const QString &) { _recheckUsername(); });
        // No change callback, because nothing else in the editor depends on this text; save()
        // reads it from the field.
        _bio = new EditRow(state, "О себе", l10n::tr("Пара слов о себе"), {}, 3, draft.bio, {});
        _footer = new KitFooter(state, QString());
        QList<Swatch *> avatars, banners;
        // The swatch callbacks hold a guarded pointer to the state and no pointer to the editor. A
        // tap only patches the working copy; the observer at the end of this constructor then sees
        // the new gradient and calls _refresh, which moves the ring and repaints the preview.
        QPointer<AppState> guard(&state);
        for (const char *g : kAvatarSwatches) {
            const QString gradient = QString::fromLatin1(g);
            avatars.append(new Swatch(state, gradient, true, [guard, gradient] {
                if (guard) guard->patchEditProfile({.av = gradient});
            }));
        }
        for (const char *g : kBannerSwatches) {
            const QString gradient = QString::fromLatin1(g);
            banners.append(new Swatch(state, gradient, false, [guard, gradient] {
                if (guard) guard->patchEditProfile({.banner = gradient});
            }));
        }
        _avatarSwatches = new SwatchRow(avatars);
        _bannerSwatches = new SwatchRow(banners);
        auto *music = makeOwnProfileMusicBar(state, true);
        lines->addWidget(new KitForm(state, {new KitCaption(state, l10n::tr("Профиль")), _name, _user, _bio, _footer,
                                             new KitCaption(state, l10n::tr("Цвет аватара")),
                                             new KitFlushRow(QMarginsF(16, 12, 16, 12), _avatarSwatches),
                                             new KitCaption(state, l10n::tr("Цвет баннера")),
                                             new KitFlushRow(QMarginsF(16, 12, 16, 12), _bannerSwatches),
                                             new KitCaption(state, l10n::tr("Музыка профиля")),
                                             new KitFlushRow(QMarginsF(16, 0, 14, 12), music)}));
        lines->addStretch(1);
        _scroll->setWidget(body);
        // Must come after setWidget, which turns the background fill of its widget on. Without
        // this line the body would cover the glass with an opaque colour.
        body->setAutoFillBackground(false);
        outer->addWidget(_scroll, 1);
        _glass = new GlassPanel({.radius = kPanelRadius, .clip = true}, content);
        // Lifted above an on-screen keyboard; a desktop reports none, so the panel keeps its place.
        _avoid = new KeyboardAvoid(_glass, this);
        // The two subscriptions stand last because their callbacks reach _refresh, which uses the
        // title, the button, the footer, the preview and both swatch rows without null tests.
        watchTokens(this, state, [this](const ThemeTokens &t) {
            _glass->setArgs({.color = t.panelStrong,
                             .radius = kPanelRadius,
                             .borderColor = t.borderHi,
                             .shadows = t.bigShadow,
                             .clip = true});
            _refresh();
        });
        // The selector joins both gradients, the user's names and the language number into one
        // string, so a change in one of them changes the key. The copy can already be gone while a
        // closed editor waits for its deletion, hence the empty OwnUser as a substitute.
        observeSlice(
            this, &state,
            [](const AppState &s) {
                return s.overlays.editProfileCopy.value_or(OwnUser()).av + u'|' +
                       s.overlays.editProfileCopy.value_or(OwnUser()).banner + u'|' +
                       s.overlays.own.usernames.join(u',') + u'|' + QString::number(s.language.localeVersion);
            },
            [this](const QString &) { _refresh(); });
    }

    SelectableEditableText *name() const { return _name->input(); }
    SelectableEditableText *user() const { return _user->input(); }
    SelectableEditableText *bio() const { return _bio->input(); }
    QWidget *glass() const { return _glass; }
    KeyboardAvoid *avoid() const { return _avoid; }
    /// The painted panel (its shadows left out) in this widget's coordinates.
    QRect panelRect() const {
        // The glass reports its panel in its own coordinates; the two offsets carry it through the
        // keyboard wrapper into the editor. The overlay uses the result to tell a press on the
        // scrim from one on the panel.
        return _glass->panelRect().translated(QPointF(_avoid->pos() + _glass->pos())).toAlignedRect();
    }
    const QString &verdict() const { return _verdict; }
    QTimer *debounce() { return &_debounce; }
    // Only a known refusal blocks saving. An empty verdict, "ok" and "checking" let it through, so
    // the user does not have to wait for a slow or failed check.
    bool canFinish() const { return _verdict != QLatin1String("taken") && _verdict != QLatin1String("invalid"); }

    void save() {
        if (!canFinish()) return;
        // The typed texts live in the fields until this point, so they must enter the working copy
        // before saveProfile, which gets no arguments.
        _state.patchEditProfile({.name = name()->text(), .user = user()->text(), .bio = bio()->text()});
        _state.saveProfile();
    }
    // Drops a reply that no longer fits the field: if "ann" was asked about and the field now says
    // "anna", the late answer changes nothing.
    void applyCheck(const QString &name, const std::optional<UsernameCheck> &reply) {
        if (user()->text().trimmed() != name) return;
        // No reply means the check failed. The verdict becomes empty, so the footer returns to its
        // hint and saving is not blocked.
        if (!reply) _verdict.clear();
        else if (!reply->valid) _verdict = QStringLiteral("invalid");
        else _verdict = reply->available ? QStringLiteral("ok") : QStringLiteral("taken");
        _refresh();
    }
    // Centres the panel in the area, with its height capped to leave 16 above and below: in a
    // window 700 high it grows to 668 at most, and a longer body scrolls inside it.
    void layoutIn(const QRect &area) {
        const double w = std::min(kPanelMaxWidth, area.width() - 2 * kPanelEdge);
        const double natural = kHeaderHeight + _scroll->widget()->sizeHint().height() + 4;
        const double h = std::min(natural, area.height() - 2 * kPanelEdge);
        // The editor covers the whole overlay from its origin, so both share one coordinate system
        // and panelRect can be compared directly with the overlay's mouse positions.
        setGeometry(area);
        const QRectF box = _glass->panelRect();
        // The glass widget is larger than its painted panel by the room for the shadows. These
        // margins are added around the wanted rectangle, so the visible panel, and not the widget
        // with its shadows, ends up centred at the computed size.
        const QMarginsF shadows(box.left(), box.top(), _glass->width() - box.right(), _glass->height() - box.bottom());
        const QRectF panel((area.width() - w) / 2, (area.height() - h) / 2, w, h);
        _avoid->setGeometry(panel.marginsAdded(shadows).toAlignedRect());
        _avoid->setInsets(0, 0);
    }

private:
    QWidget *_makeHeader() {
        auto *header = new QWidget;
        header->setFixedHeight(int(kHeaderHeight));
        header->setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(6, 6, 6, 6);
        const auto textButton = [this](const char *label, bool bold) {
            auto *button = new Tap(
                [this, label, bold](QPainter &p, const QRectF &r) {
                    const ThemeTokens &t = *_state.tokens();
                    // The paint function has no pointer to its button, so it recovers it from the
                    // painter's device. The cast to Tap relies on Tap::paintEvent opening the
                    // painter on itself; with a device that isn't a widget the label is painted as
                    // active.
                    auto *self =
                        static_cast<Tap *>(p.device() == nullptr ? nullptr : dynamic_cast<QWidget *>(p.device()));
                    const bool active = !self || self->isActive();
                    const TextStyle style =
                        ts(active ? t.accentText : softText(t), {.size = 15.5, .weight = bold ? 700 : 400});
                    p.setFont(style.font());
                    p.setPen(style.color);
                    p.drawText(r, Qt::AlignCenter, l10n::tr(QString::fromUtf8(label)));
                },
                {});
            const TextStyle style =
                ts(edit_profile_overlay_colours::kWhite, {.size = 15.5, .weight = bold ? 700 : 400});
            // The label's width plus 12 on each side. The height of 40 is what the 52 high header
            // leaves between its margins of 6.
            button->setFixedSize(
                int(std::ceil(QFontMetricsF(style.font()).horizontalAdvance(l10n::tr(QString::fromUtf8(label))) + 24)),
                40);
            return button;
        };
        auto *cancel = textButton("Отмена", false);
        cancel->setObjectName(QStringLiteral("EditProfileCancel"));
        QPointer<AppState> guard(&_state);
        cancel->setOnTap([guard] {
            if (guard) guard->closeEditProfile();
        });
        // Gets no handler here: _refresh installs or removes it to match the current verdict.
        _done = textButton("Готово", true);
        _done->setObjectName(QStringLiteral("EditProfileDone"));
        _title = new TextBlock;
        _title->setMaxLines(1);
        _title->setAlignment(Qt::AlignHCenter);
        row->addWidget(cancel);
        row->addWidget(_title, 1, Qt::AlignVCenter);
        row->addWidget(_done);
        return header;
    }

    QWidget *_makePreview() {
        QPointer<AppState> guard(&_state);
        _preview = new ProfileCover(
            _state, kEditorCover, [this](bool banner) { _pick(banner); },
            [guard] {
                if (guard) appstate::logged(guard->clearOwnBanner(), "banner removal");
            });
        _preview->setObjectName(QStringLiteral("EditProfilePreview"));
        return _preview;
    }

    void _refreshPreview() {
        // A closed editor stays alive until its deferred deletion and can still be called by its
        // observers, when the working copy no longer exists.
        if (!_state.overlays.editProfileCopy) return;
        const OwnUser &draft = *_state.overlays.editProfileCopy;
        // The draft's photos are those the profile had when the editor opened: no version.
        _preview->setLook({.bannerGradient = draft.banner,
                           .bannerAddress = draft.bannerUrl.isEmpty() ? QString() : absoluteUploadUrl(draft.bannerUrl),
                           .av = draft.av,
                           .initials = previewInitials(name()->text(), draft.initials),
                           .avatarUrl = draft.avatarUrl});
        // Selection follows from the draft and not from the last tap, so it also shows the
        // gradient the profile had on opening. A gradient outside the list leaves the row without
        // a selection.
        for (Swatch *s : _avatarSwatches->swatches()) s->setSelected(s->property("gradient").toString() == draft.av);
        for (Swatch *s : _bannerSwatches->swatches())
            s->setSelected(s->property("gradient").toString() == draft.banner);
    }

    // Brings the title, footer, button and preview in line with the present verdict, theme and
    // language. It sets them all from current values, so it may be called at any time after
    // construction.
    void _refresh() {
        const ThemeTokens &t = *_state.tokens();
        _title->setText(l10n::tr("Редактировать профиль"));
        _title->setStyle(ts(t.text, {.size = 16, .weight = 600}));
        // The names other than the main one: with the main name "ann" and the list "ann, ann_b",
        // only "ann_b" remains for the footer.
        QStringList extra;
        for (const QString &h : _state.overlays.own.usernames)
            if (!sameHandle(h, _state.overlays.own.user)) extra.append(h);
        const Verdict v = verdictText(_verdict, extra);
        _footer->setText(v.text);
        const QColor color = v.tone == Verdict::Tone::ok       ? edit_profile_overlay_colours::kOk
                             : v.tone == Verdict::Tone::error  ? edit_profile_overlay_colours::kError
                             : v.tone == Verdict::Tone::accent ? t.accentText
                                                               : kitSoftText(t);
        _footer->setStyle(ts(color, {.size = 13}));
        // An empty function greys the button out and makes it deaf to taps while the name is taken
        // or invalid.
        _done->setOnTap(canFinish() ? std::function<void()>([this] { save(); }) : std::function<void()>());
        _refreshPreview();
    }

    // Stopping the timer first makes it count from the latest change: typing "an" and then "ann"
    // within 400 ms sends one check, for "ann". An empty field or the original name cancels the
    // pending check and clears the verdict.
    void _recheckUsername() {
        const QString name = user()->text().trimmed();
        _debounce.stop();
        if (!name.isEmpty() && name != _initialHandle) {
            _verdict = QStringLiteral("checking");
            _checking = name;
            _debounce.start();
        } else {
            _verdict.clear();
        }
        _refresh();
    }

    // The task starts from the timer and nobody waits for it, so errors have to end here; they are
    // handled as a missing reply.
    QCoro::Task<> _check(QString name) {
        // The editor may be closed and deleted while the request is under way, so its members must
        // not be touched after the co_await without testing this pointer.
        QPointer self(this);
        try {
            const std::optional<UsernameCheck> reply = co_await _state.auth().checkUsername(name);
            if (self) self->applyCheck(name, reply);
        } catch (...) {
            if (self) self->applyCheck(name, std::nullopt);
        }
    }

    QCoro::Task<> _pick(bool banner) { return pickOwnPhoto(this, banner); }

    AppState &_state;
    QTimer _debounce;
    // Empty, "checking", "ok", "taken" or "invalid"; verdictText and canFinish compare against
    // these exact strings.
    QString _verdict;
    // The name the running debounce timer will ask about when it fires.
    QString _checking;
    QString _initialHandle;
    QScrollArea *_scroll = nullptr;
    GlassPanel *_glass = nullptr;
    KeyboardAvoid *_avoid = nullptr;
    TextBlock *_title = nullptr;
    Tap *_done = nullptr;
    ProfileCover *_preview = nullptr;
    EditRow *_name = nullptr;
    EditRow *_user = nullptr;
    EditRow *_bio = nullptr;
    KitFooter *_footer = nullptr;
    SwatchRow *_avatarSwatches = nullptr;
    SwatchRow *_bannerSwatches = nullptr;
};

EditProfileOverlay::EditProfileOverlay(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("EditProfileOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Watches only whether a working copy exists, so changes inside it do not rebuild the editor
    // or lose the typed text.
    observeSlice(
        this, &state, [](const AppState &s) { return s.overlays.editProfileCopy.has_value(); },
        [this](bool) { _sync(); });
    watchTokens(this, state, [this](const ThemeTokens &) { update(); });
}

EditProfileOverlay::~EditProfileOverlay() = default;

// This and the accessors below give null or an empty value while the editor is closed. The widgets
// belong to the editor and go with it, so callers must not keep the pointers past closing.
SelectableEditableText *EditProfileOverlay::nameField() const { return _editor ? _editor->name() : nullptr; }
SelectableEditableText *EditProfileOverlay::userField() const { return _editor ? _editor->user() : nullptr; }
SelectableEditableText *EditProfileOverlay::bioField() const { return _editor ? _editor->bio() : nullptr; }
QWidget *EditProfileOverlay::panel() const { return _editor ? _editor->glass() : nullptr; }
QRect EditProfileOverlay::panelRect() const { return _editor ? _editor->panelRect() : QRect(); }
KeyboardAvoid *EditProfileOverlay::keyboardAvoid() const { return _editor ? _editor->avoid() : nullptr; }
QString EditProfileOverlay::verdict() const { return _editor ? _editor->verdict() : QString(); }
QTimer *EditProfileOverlay::debounce() const { return _editor ? _editor->debounce() : nullptr; }
bool EditProfileOverlay::canFinish() const { return _editor && _editor->canFinish(); }

void EditProfileOverlay::finish() {
    if (_editor) _editor->save();
}

void EditProfileOverlay::cancel() { _state.closeEditProfile(); }

void EditProfileOverlay::applyCheck(const QString &name, const std::optional<UsernameCheck> &reply) {
    if (!_editor) return;
    // Stops a check that is still waiting for its delay, so it can't go out later and replace the
    // verdict set here.
    _editor->debounce()->stop();
    _editor->applyCheck(name, reply);
}

// Makes the editor's existence match that of the working copy. A call that finds them matching
// already creates and deletes nothing.
void EditProfileOverlay::_sync() {
    const bool open = _state.overlays.editProfileCopy.has_value();
    if (open && !_editor) {
        _editor = new Editor(_state, this);
        // A child created after its parent is on screen stays hidden until shown explicitly.
        _editor->show();
        _layout();
    } else if (!open && _editor) {
        _editor->hide();
        // Deletion is deferred because closing can start inside the editor: a tap on its cancel
        // button clears the working copy, which can lead here while that button's mouse handler is
        // still running.
        _editor->deleteLater();
        // Cleared at once, so reopening before the deferred deletion builds a new editor from the
        // new working copy.
        _editor = nullptr;
    }
    update();
}

void EditProfileOverlay::_layout() {
    if (_editor) _editor->layoutIn(rect());
    // The gesture depends on the window's size, so it is set up again at each layout.
    _drag.configure({.insets = systemBackGestureInsets(),
                     .screenSize = QSizeF(size()),
                     .edgeWidth = kEdgeWidth,
                     .direction = DragDirection::right},
                    {.onEnd =
                         [this](double velocity) {
                             _dragged = true;
                             // A rightward drag closes the editor, without saving, when it is
                             // released faster than 250 px/s; a slower one leaves it open.
                             if (velocity > kSwipeSpeed) cancel();
                         },
                     .onCancel = [this] { _dragged = true; }});
}

void EditProfileOverlay::paintEvent(QPaintEvent *) {
    if (!_editor) return;
    QPainter p(this);
    p.fillRect(rect(), _state.tokens()->scrim);
}

void EditProfileOverlay::resizeEvent(QResizeEvent *) { _layout(); }

void EditProfileOverlay::mousePressEvent(QMouseEvent *event) {
    // Accepted even without an editor or for another button, so the press doesn't pass to the
    // widgets beneath the overlay.
    event->accept();
    if (!_editor || event->button() != Qt::LeftButton) return;
    _dragged = false;
    // Remembers where the press began: a press on the panel that is released over the scrim must
    // not close the editor.
    _scrimPressed = !_editor->panelRect().contains(event->position().toPoint());
    _drag.pointerDown(event->position(), PointerKind::mouse);
}

void EditProfileOverlay::mouseMoveEvent(QMouseEvent *event) {
    if (_drag.isTracking()) _drag.pointerMove(event->position());
    // Once the movement counts as a drag, the release can no longer be taken for a scrim tap.
    if (_drag.isAccepted()) _scrimPressed = false;
}

void EditProfileOverlay::mouseReleaseEvent(QMouseEvent *event) {
    // Read before pointerUp, which ends the gesture. Its callback may also close the editor, which
    // is why the condition below tests _editor again.
    const bool accepted = _drag.isAccepted();
    if (_drag.isTracking()) _drag.pointerUp();
    // A tap on the scrim closes; a drag decides by its speed alone.
    if (_scrimPressed && !accepted && !_dragged && _editor &&
        !_editor->panelRect().contains(event->position().toPoint()))
        cancel();
    _scrimPressed = false;
}

}  // namespace editprofile

// Lets the user pick an image, crop it and store it as the banner or the avatar. A cancelled or
// empty step ends the run without changing the profile.
QCoro::Task<> pickOwnPhoto(QWidget *context, bool banner) {
    QPointer<QWidget> view(context);
    AppState *found = context ? AppState::of(context) : nullptr;
    if (!found) co_return;
    QPointer<AppState> state(found);
    try {
        std::optional<QByteArray> picked = co_await pickStillBytes(context);
        // Both pointers are tested because the widget and the state may have been destroyed while
        // the picker was open; the widget is still needed as the parent view of the crop step.
        if (!view || !state || !picked || picked->isEmpty()) co_return;
        // Arguments are named locals: this compiler destroys temporaries inside a co_await twice.
        QByteArray source = std::move(*picked);
        // The banner is cropped three times as wide as high, the avatar square.
        const double aspect = banner ? 3.0 : 1.0;
        std::optional<QByteArray> cropped = co_await showPhotoCrop(context, std::move(source), !banner, aspect);
        // From here on the state alone is needed, so a finished crop is still stored when the
        // editor has been closed in the meantime.
        if (!state || !cropped || cropped->isEmpty()) co_return;
        // The extension comes from the cropped bytes, since the crop may have produced another
        // format than the picked file had.
        QString name = (banner ? QStringLiteral("banner.") : QStringLiteral("avatar.")) + imageExtFor(*cropped);
        QByteArray bytes = std::move(*cropped);
        if (banner) co_await state->setOwnBannerPhoto(std::move(bytes), std::move(name));
        else co_await state->setOwnAvatarPhoto(std::move(bytes), std::move(name));
    } catch (...) {
        // The editor discards this task, so a failure in picking, cropping or storing would
        // otherwise leave no trace.
        qCWarning(lcView) << "own photo change failed";
    }
}

QWidget *makeEditProfileOverlay(AppState &state, QWidget *parent) {
    return new editprofile::EditProfileOverlay(state, parent);
}
