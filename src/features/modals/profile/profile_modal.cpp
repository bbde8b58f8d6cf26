/*
 * Draws the profile card over the window and keeps it in step with the state. The constructor
 * resolves a ProfileFace and makes the frame; when a state or presence change gives a different
 * face, _rebuild() replaces the part above the activity, while the activity box, the media browser
 * and the bottom space are made once and kept. Resizes, rebuilds and layout requests of the body
 * lead to _layout(), which fixes the body's width before it measures the height. The selection
 * bar, the item menu and the QR card lie above the panel in that order. Cover gradients and shaped
 * about texts are cached for the whole process, on the UI thread only.
 */
#include "features/modals/profile/profile.h"

#include "app/window_media.h"
#include "features/chat/activity_card/activity_card.h"
#include "features/profile/profile_music_bar.h"
#include "features/modals/profile/profile_actions.h"
#include "features/modals/profile/profile_metrics.h"
#include "features/modals/profile/profile_parts.h"
#include "features/modals/profile/profile_qr.h"
#include "features/modals/profile/profile_standins.h"
#include "features/modals/profile/profile_tokens.h"
#include "l10n/l10n.h"
#include "platform/engine/engine.h"
#include "services/media_image.h"
#include "services/presigned_upload.h"
#include "state/activity_state.h"
#include "state/app_state.h"
#include "state/presence_state.h"
#include "theme/css.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/identity.h"
#include "util/text_style.h"
#include "widgets/collectible_badge.h"
#include "widgets/glass_surface.h"
#include "widgets/grad_avatar.h"
#include "widgets/name_cluster.h"
#include "widgets/slice_builder.h"
#include "widgets/system_aware_horizontal_drag.h"
#include "widgets/username_list.h"

#include <QGlyphRun>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

using profileparts::Tap;

namespace {

constexpr double kTitleSize = 14.5, kTitleLine = 1.35, kSubtitleSize = 12;

// The cover, the window buttons and the avatar; the cover is a cached picture keyed by the
// banner, the photo, the size, the pixel ratio and the tokens.
class CoverHeader : public QWidget {
public:
    // Takes the banner and the photo's address from the face once, so a changed face needs a new
    // header. Until the photo arrives, or if it comes back null, the gradient alone is shown.
    CoverHeader(AppState &state, const ProfileFace &face, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _banner(face.banner) {
        setObjectName(QStringLiteral("profileHeader"));
        setFixedHeight(int(profilem::kHeaderH));
        if (!face.bannerUrl.isEmpty()) {
            platform::Engine *engine = platform::Engine::of(parent);
            MediaImages *images = engine ? &windowMediaImages(*engine) : nullptr;
            QPointer<CoverHeader> self(this);
            // The image may arrive after a rebuild has thrown this header away, hence the guarded
            // pointer that is tested before anything is touched.
            loadFirstFrame(images, MediaImage(absoluteUploadUrl(face.bannerUrl)), this, [self](const QImage &image) {
                if (!self || image.isNull()) return;
                self->_photo = image;
                // The key only says that there is a photo, not which one. Emptying it makes the
                // next paint draw the cover again even if a photo was shown before.
                self->_coverKey.clear();
                self->update();
            });
        }
    }

    // Set by the owner once the header's children exist, and called with the new width on each
    // resize. Until it is set a resize moves nothing.
    std::function<void(int width)> place;

protected:
    void resizeEvent(QResizeEvent *) override {
        if (place) place(width());
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const ThemeTokens &t = *_state.tokens();
        const double ratio = devicePixelRatioF();
        // Keyed by what the picture is drawn from: the colours, not the tokens' identity.
        const QString key = _banner + QLatin1Char('|') + QString::number(width()) + QLatin1Char('|') +
                            QString::number(ratio) + QLatin1Char('|') + QString::number(t.coverA.rgba64(), 16) +
                            QLatin1Char('|') + QString::number(t.coverB.rgba64(), 16) + QLatin1Char('|') +
                            QString::number(t.panelStrong.rgba64(), 16) +
                            (_photo.isNull() ? QString() : QStringLiteral("|photo"));
        if (key != _coverKey) {
            _coverKey = key;
            // Covers with a photo stay out of the shared cache: their key ends in "|photo" for any
            // picture, so one user's photo would turn up on another's card.
            _cover = _photo.isNull() ? _sharedCover(key, t, ratio) : _paintCover(t, ratio);
        }
        p.drawPixmap(0, 0, _cover);
    }

private:
    // Most covers are the banner's gradient alone, alike for every card of a size and theme: those
    // are kept for the process (UI thread only), so that opening a card draws no gradient again.
    QPixmap _sharedCover(const QString &key, const ThemeTokens &t, double ratio) const {
        static QHash<QString, QPixmap> covers;
        if (const auto it = covers.constFind(key); it != covers.constEnd()) return *it;
        // The whole cache is dropped when it holds 16 covers. Headers that show one of them keep
        // their own QPixmap in `_cover`, so they are not affected.
        if (covers.size() >= kSharedCovers) covers.clear();
        return *covers.insert(key, _paintCover(t, ratio));
    }
    static constexpr qsizetype kSharedCovers = 16;

    QPixmap _paintCover(const ThemeTokens &t, double ratio) const {
        // Sized in device pixels, rounded up so that no strip at the edge stays uncovered: at a
        // ratio of 1.25 a height of 150 gives 187.5, thus 188 rows. With the ratio set on the
        // pixmap, the drawing below works in logical units.
        QPixmap pix(QSize(int(std::ceil(width() * ratio)), int(std::ceil(profilem::kCoverH * ratio))));
        pix.setDevicePixelRatio(ratio);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, width(), profilem::kCoverH);
        // The panel's top corners round the cover too.
        QPainterPath shape;
        // The shape reaches 24 px below the picture, which puts its lower rounded corners outside,
        // so only the top two are cut.
        shape.addRoundedRect(box.adjusted(0, 0, 0, profilem::kPanelRadius), profilem::kPanelRadius,
                             profilem::kPanelRadius);
        p.setClipPath(shape);
        if (_banner.startsWith(QLatin1String("linear-gradient"))) {
            p.fillRect(box, Css::linear(_banner).toQt(box));
        } else {
            QLinearGradient g(box.topLeft(), box.bottomRight());
            g.setColorAt(0, t.coverA);
            g.setColorAt(1, t.coverB);
            p.fillRect(box, g);
        }
        // The photo fills the box and keeps its proportions, as the larger of the two scales is
        // used. For 800 by 400 in a box of 420 by 150 that is 0.525, giving 420 by 210, drawn from
        // y = -30 so that 30 px are lost above and below.
        if (!_photo.isNull()) {
            const QSizeF s = _photo.deviceIndependentSize();
            const double k = std::max(box.width() / s.width(), box.height() / s.height());
            const QSizeF d = s * k;
            p.drawImage(QRectF((box.width() - d.width()) / 2, (box.height() - d.height()) / 2, d.width(), d.height()),
                        _photo);
        }
        QColor clear = t.panelStrong;
        clear.setAlpha(0);
        // Shades the top, where the window buttons lie, and melts the bottom into the panel. With
        // a cover 150 high it is clear between 60 and 75 and has the panel's full colour from 147
        // down, so the cover shows no lower edge.
        QLinearGradient fade(box.topLeft(), box.bottomLeft());
        fade.setColorAt(0, profilet::kCoverShade);
        fade.setColorAt(0.4, clear);
        fade.setColorAt(0.5, clear);
        fade.setColorAt(0.98, t.panelStrong);
        fade.setColorAt(1.0, t.panelStrong);
        p.fillRect(box, fade);
        return pix;
    }

    AppState &_state;
    QString _banner;
    QImage _photo;
    QPixmap _cover;
    QString _coverKey;
};

Tap *winBtn(const char *icon, const QString &name, std::function<void()> onTap, QWidget *parent) {
    auto *b = new Tap(
        [icon](QPainter &p, const QRectF &r, bool) {
            p.setPen(QPen(profilet::kWinBtnBorder, 1));
            p.setBrush(profilet::kWinBtnFill);
            // The half pixel on each side keeps the 1 px border inside the widget, where it is not
            // cut off.
            profileparts::drawBox(p, r.adjusted(0.5, 0.5, -0.5, -0.5), -1);
            profileparts::drawGlyph(p, r, icon, profilem::kWinGlyph, fixed::kOnColor, 2);
        },
        std::move(onTap), parent);
    b->setAccessibleName(name);
    b->setFixedSize(int(profilem::kWinBtn), int(profilem::kWinBtn));
    return b;
}

// The about row: the text over up to 12 lines (one line ends in an ellipsis, more never do),
// "О себе" under it.
class AboutRow : public QWidget {
public:
    AboutRow(AppState &state, QString text, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _text(std::move(text)) {
        // Line breaks of the text end lines in the layout.
        _text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        setObjectName(QStringLiteral("aboutRow"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const int lines = _lineCount(w);
        // Has to add up to what paintEvent() draws: padding, text lines, 2 px, the caption and
        // padding again. At a font scale of 1 a line is 19.575 high and the caption 16.2, so one
        // line gives 59.775, thus 60, and three give 99.
        return int(std::ceil(2 * profilem::kRowPadY + lines * _lineH() + 2 + _subtitleH()));
    }
    // The width of 300 is only a nominal one for layouts that ask for a hint; the height that
    // counts comes from heightForWidth() at the real width.
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }
    /// Lines shown at the current width.
    int shownLines() const { return std::min(_lineCount(width()), profilem::kAboutMaxLines); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        profileparts::plateSvg(p, QPointF(profilem::kRowPadX, profilem::kRowPadY),
                               QString::fromLatin1(profileparts::kIconInfo), profilet::kPlateOther);
        const double left = profilem::kRowPadX + profilem::kPlate + 12, w = width() - left - profilem::kRowPadX;
        // This reference points into `_laid`, so nothing between here and the last use of `laid`
        // may lay out another width.
        const Laid &laid = _laidOut(width());
        const double y = profilem::kRowPadY + laid.lines * _lineH();
        p.setPen(t.text);
        // The runs of the kept layout, drawn as the layout draws them, without laying out again.
        for (const QGlyphRun &run : laid.shaped->runs) p.drawGlyphRun(QPointF(left, profilem::kRowPadY), run);
        profileparts::drawLine(p, QRectF(left, y + 2, w, _subtitleH()), l10n::tr("О себе"), kSubtitleSize * t.fontScale,
                               400, t.dim);
    }

private:
    QFont _font() const {
        const ThemeTokens &t = *_state.tokens();
        return ts(t.text, {.size = kTitleSize * t.fontScale, .weight = 500}).font();
    }
    double _lineH() const { return kTitleSize * _state.tokens()->fontScale * kTitleLine; }
    double _subtitleH() const { return kSubtitleSize * _state.tokens()->fontScale * 1.35; }
    int _lineCount(int w) const { return std::max(1, _laidOut(w).lines); }

    // The text laid out at one row width: its lines, placed, up to the limit, as glyph runs.
    struct Shaped {
        int lines = 0;
        QList<QGlyphRun> runs;
    };
    // An entry matches only if both width and scale do, since the same width at another font scale
    // breaks the lines elsewhere.
    struct Laid {
        int width;
        double scale;
        int lines;
        std::shared_ptr<const Shaped> shaped;
    };
    // The layout asks for the height at a few widths, each many times, and the paint wants the
    // lines of one of them: the last few widths are kept laid out, per width and font scale.
    const Laid &_laidOut(int w) const {
        // The result is a reference to the first entry and is good only until the next call, which
        // may reorder the vector or insert into it.
        const double scale = _state.tokens()->fontScale;
        for (auto it = _laid.begin(); it != _laid.end(); ++it) {
            if (it->width != w || it->scale != scale) continue;
            // Moves the found entry to the front and the ones before it back by one: [A, B, C]
            // asked for C becomes [C, A, B]. The entry used longest ago is therefore the last, the
            // one dropped when a fourth width comes.
            if (it != _laid.begin()) std::rotate(_laid.begin(), it, it + 1);
            return _laid.front();
        }
        // The row width less 54 on the left (padding 12, plate 30, gap 12) and 12 on the right, as
        // in paintEvent(): a row of 388 leaves 322 for text. The minimum of 1 keeps the line width
        // positive for very narrow rows.
        const double textW = std::max(1.0, w - (profilem::kRowPadX + profilem::kPlate + 12) - profilem::kRowPadX);
        std::shared_ptr<const Shaped> shaped = _shared(textW);
        if (_laid.size() >= kLaidKept) _laid.pop_back();
        // The members in braces are evaluated from left to right, so the line count is read before
        // `shaped` is moved away. Their order must stay like this.
        _laid.insert(_laid.begin(), Laid{w, scale, shaped->lines, std::move(shaped)});
        return _laid.front();
    }

    // A profile is opened again and again with the same about text: its lines are kept for the
    // process (UI thread only), per text, font, line height and width, shaped once.
    std::shared_ptr<const Shaped> _shared(double textW) const {
        static QHash<QString, std::shared_ptr<const Shaped>> kept;
        const QFont font = _font();
        const double lineH = _lineH();
        // All that decides the line breaks and the glyph places is in the key, and the text comes
        // last because it may contain the separator. The colour is absent on purpose: it is
        // applied when painting, so a theme change needs no new shaping.
        const QString key = font.key() + QLatin1Char('|') + QString::number(textW) + QLatin1Char('|') +
                            QString::number(lineH) + QLatin1Char('|') + _text;
        if (const auto it = kept.constFind(key); it != kept.constEnd()) return *it;
        QTextLayout layout(_text, font);
        layout.beginLayout();
        int n = 0;
        // Text beyond the limit is not laid out at all, so the line count and the row's height
        // never go past 12 lines.
        while (n < profilem::kAboutMaxLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(textW);
            line.setPosition(QPointF(0, n * lineH + (lineH - line.height()) / 2));
            ++n;
        }
        layout.endLayout();
        auto shaped = std::make_shared<Shaped>(Shaped{n, layout.glyphRuns()});
        // Dropping the whole cache does not pull the text from under a row on screen, because each
        // row shares ownership of the shapes it uses.
        if (kept.size() >= kSharedLaid) kept.clear();
        return *kept.insert(key, std::move(shaped));
    }
    static constexpr qsizetype kSharedLaid = 24;

    static constexpr std::size_t kLaidKept = 3;
    AppState &_state;
    QString _text;
    mutable std::vector<Laid> _laid;  // the latest first
};

// The item menu over the whole area: a tap anywhere outside the menu closes it.
class ProfCtxMenu : public QWidget {
public:
    // press() runs `onTap` without testing it and finds the item by its label, so each item needs
    // a callable and a label of its own.
    struct Item {
        const char *icon;
        QString label;
        std::function<void()> onTap;
    };
    ProfCtxMenu(AppState &state, QPointF pointer, QList<Item> items, std::function<void()> onClose, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _pointer(pointer),
          _items(std::move(items)),
          _onClose(std::move(onClose)) {
        setObjectName(QStringLiteral("ProfCtxMenu"));
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
    }
    QRectF menuRect() const {
        // Taken from the number of items, so the list must hold either three or four; with any
        // other number the height would not match the rows drawn.
        const bool canDelete = _items.size() == 4;
        // Worked out from the current size on each call, so a resized window moves the menu back
        // inside. The pointer is kept in this widget's coordinates, which are the modal's as long
        // as both share a top-left corner.
        return QRectF(profCtxMenuPos(QSizeF(size()), _pointer, canDelete),
                      QSizeF(profilem::kMenuW, profCtxMenuHeight(canDelete)));
    }
    QStringList labels() const {
        QStringList out;
        for (const Item &i : _items) out << i.label;
        return out;
    }
    void press(const QString &label) {
        for (const Item &i : _items)
            if (i.label == label) {
                // Copied first, since `_onClose` gives this menu up for deletion and the item
                // lives inside it. The menu closes before the action runs, so an action that opens
                // or closes something else does not find it still there.
                const std::function<void()> run = i.onTap;
                _onClose();
                run();
                return;
            }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF m = menuRect();
        p.setPen(QPen(t.borderHi, 1));
        p.setBrush(t.panelStrong);
        p.drawRoundedRect(m.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        // The hovered row is found from the real cursor position at paint time; no hover state is
        // kept, and mouse moves merely ask for a repaint.
        const QPointF cursor = mapFromGlobal(QCursor::pos());
        for (int i = 0; i < _items.size(); ++i) {
            const QRectF r = _itemRect(i);
            if (r.contains(cursor)) {
                p.setPen(Qt::NoPen);
                p.setBrush(t.hover);
                p.drawRoundedRect(r.adjusted(4, 0, -4, 0), 10, 10);
            }
            profileparts::drawGlyph(p, QRectF(r.left() + 12, r.top(), 16, r.height()), _items[i].icon, 16, t.dim, 1.8);
            profileparts::drawLine(p, QRectF(r.left() + 40, r.top(), r.width() - 52, r.height()), _items[i].label,
                                   13.5 * t.fontScale, 500, t.text);
        }
    }
    void mouseMoveEvent(QMouseEvent *) override { update(); }
    // Accepted so that it does not travel on to the modal below, which would take it for a press
    // on the scrim.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        e->accept();
        // An item reacts to the release of the left button. Returning at once matters, as the menu
        // has been closed by then and must not be closed a second time below.
        for (int i = 0; i < _items.size(); ++i)
            if (e->button() == Qt::LeftButton && _itemRect(i).contains(e->position())) return press(_items[i].label);
        // A release on the menu's padding does nothing, and one outside closes it with any button.
        if (!menuRect().contains(e->position())) _onClose();
    }

private:
    QRectF _itemRect(int i) const {
        const QRectF m = menuRect();
        return QRectF(m.left(), m.top() + profilem::kMenuPadY + i * profilem::kMenuItemH, m.width(),
                      profilem::kMenuItemH);
    }

    AppState &_state;
    QPointF _pointer;
    QList<Item> _items;
    std::function<void()> _onClose;
};

// The information card's frame: the surface with rounded corners.
class CardFrame : public QWidget {
public:
    CardFrame(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(profileparts::profileSurface(*_state.tokens()));
        p.drawRoundedRect(QRectF(rect()), profilem::kCardRadius, profilem::kCardRadius);
    }

private:
    AppState &_state;
};

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent) {
    auto *label = new profileparts::LineLabel(parent);
    label->setText(text);
    label->setFont(font);
    // The colour goes into the palette because a QFont carries none. It is fixed when the label is
    // made.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

void hairline(QPainter &p, const ThemeTokens &t, const QRectF &r) {
    // Only the width of `r` is used: the line lies along the widget's top edge, between this row
    // and the one above.
    p.fillRect(QRectF(0, 0, r.width(), 0.5), profileparts::profileHairline(t));
}

}  // namespace

// ---- The modal ------------------------------------------------------------------------------------

ProfileModal::ProfileModal(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("ProfileModal"));
    // Made without a parent and handed to the drag area, a child of this modal; the panel goes
    // into it below.
    _stack = new QWidget;
    _stack->setObjectName(QStringLiteral("profileStack"));
    // Only a drag to the right that starts within 40 px of the left edge counts; its final speed
    // decides in endEdgeDrag() whether anything closes.
    _drag = new SystemAwareHorizontalDrag(
        _stack,
        SystemAwareHorizontalDragArgs{.callbacks = {.onEnd = [this](double v) { endEdgeDrag(v); }},
                                      .edgeWidth = profilem::kDragEdge,
                                      .direction = DragDirection::right},
        this);
    const ThemeTokens &t = *state.tokens();
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("profileBody"));
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _scroll->setWidget(_body);
    // The scroll area fills the widget it is given; the panel's own fill shows through instead.
    _body->setAutoFillBackground(false);
    // The panel is as tall as the body (up to its limit): it follows the body when a tab, a page
    // of media or the activity changes the body's height.
    _body->installEventFilter(this);
    _panel = new GlassPanel(GlassPanelArgs{.color = t.panelStrong,
                                           .radius = profilem::kPanelRadius,
                                           .borderColor = t.borderHi,
                                           .shadows = t.bigShadow},
                            _scroll, _stack);

    // Both lines must come before the activity slice is made: _buildTop() reads `_face`, and the
    // slice's callback uses `_activity`, which the first _rebuild() creates.
    _face = profileFace(state);
    _rebuild(_face);
    // The activity has a slice of its own: only it rebuilds when activities change.
    auto *activity = new SliceBuilder<ActivityState, std::optional<Activity>>(
        this, &state.activity(),
        [this](const ActivityState &a) -> std::optional<Activity> {
            return _face.own ? a.own() : a.forUser(_face.userId);
        },
        [this](const std::optional<Activity> &a) {
            auto *box = static_cast<QVBoxLayout *>(_activity->layout());
            auto *card = _activity->findChild<ActivityCard *>(QString(), Qt::FindDirectChildrenOnly);
            // No activity and one without a kind are treated alike: the card goes at once, so the
            // body can shrink by its height.
            if (!a || a->kind.isEmpty()) {
                delete card;
                return;
            }
            // The same card takes the next activity, so that its clock and picture carry over.
            if (card) card->setActivity(*a);
            else box->addWidget(new ActivityCard(_state, *a, _activity));
        });
    Q_UNUSED(activity);
    connect(&state, &AppState::changed, this, [this] {
        // The state reports changes of many kinds. Comparing whole faces lets only those that
        // alter something on the card through, so an unrelated change does not replace widgets
        // under the user's pointer.
        ProfileFace next = profileFace(_state);
        if (next == _face) return;
        _face = std::move(next);
        _rebuild(_face);
    });
    // Presence has a notifier of its own, so a user going online or offline has to be followed
    // here as well.
    connect(&state.presence(), &PresenceState::changed, this,
            [this](const ChangeKey &key, quint32) { _onPresence(key.itemId); });
    watchTokens(this, state);
}

void ProfileModal::_onPresence(const QString &userId) {
    // Compares with the resolved user id, so the presence of other users is dropped before a face
    // is computed.
    if (userId != _face.userId) return;
    ProfileFace next = profileFace(_state);
    if (next == _face) return;
    _face = std::move(next);
    _rebuild(_face);
}

void ProfileModal::_rebuild(const ProfileFace &face) {
    ++_builds;
    // The view table makes the card before it places it in the window; what the body looks up
    // through the window (the cover photo, the avatar pictures) is then found only once placed.
    _builtOutsideWindow = !parentWidget();
    auto *column = static_cast<QVBoxLayout *>(_body->layout());
    // Hidden at once, so that the layout no longer counts it, but deleted later: the change that
    // led here may have been started by a tap on one of its own rows, whose handler is still
    // running.
    if (_top) {
        _top->hide();
        _top->deleteLater();
    }
    _top = new QWidget(_body);
    _top->setObjectName(QStringLiteral("profileTop"));
    auto *top = new QVBoxLayout(_top);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    _buildTop(top);
    // Goes in at index 0, above the activity, the browser and the bottom space, which keep their
    // places over all rebuilds.
    column->insertWidget(0, _top);
    // On a shown card, now, not on the layout's next turn: taps see the new rows at once. A
    // hidden card shows it with itself, laid out once at its real width.
    if (_body->isVisible()) _top->show();
    // True on the first build only. Later builds keep these widgets, and with them the activity
    // card and whatever the media browser has loaded or selected.
    if (!_activity) {
        _activity = new QWidget(_body);
        _activity->setObjectName(QStringLiteral("profileActivity"));
        auto *box = new QVBoxLayout(_activity);
        box->setContentsMargins(int(profilem::kCardSide), 6, int(profilem::kCardSide), 2);
        column->addWidget(_activity);
        _browser = new SharedMediaBrowser(
            _state, face.mediaTitle, [this](QPointF at, const Message &m) { openCtx(at, m); }, _body);
        column->addWidget(_browser);
        _bottomSpace = new QWidget(_body);
        column->addWidget(_bottomSpace);
    }
    _browser->setTitle(face.mediaTitle);
    // 60 px instead of 8 lets the last media rows scroll further up while the selection bar floats
    // over the card.
    _bottomSpace->setFixedHeight(face.selecting ? 60 : 8);
    // The QR card was opened for a user id; once the face has none, there is nothing left for it
    // to show.
    if (_qr && face.userId.isEmpty()) closeQr();
    // Comes before _layout() because it may create the selection bar, which has no place until
    // _layout() gives it one.
    _syncOverlays();
    // A resize still to come lays the card out; until then its width is not the real one.
    if (!testAttribute(Qt::WA_PendingResizeEvent)) _layout();
}

void ProfileModal::_buildTop(QVBoxLayout *column) {
    // Fonts and colours taken from `t` here are fixed for this build, whereas the painters below
    // ask for the tokens again on each paint.
    const ThemeTokens &t = *_state.tokens();
    const ProfileFace &f = _face;
    AppState *s = &_state;

    // All that is made in this method ends up under `_top`, so dropping that one widget on the
    // next rebuild takes everything with it.
    auto *header = new CoverHeader(_state, f, _top);
    // Window buttons.
    auto *close = winBtn(
        profileparts::kIconCross, l10n::tr("Закрыть"), [s] { s->closeModal(); }, header);
    close->setObjectName(QStringLiteral("profileClose"));
    Tap *edit = nullptr;
    if (f.own) {
        edit = winBtn(
            profileparts::kIconPencil, l10n::tr("Редактировать"),
            [s] {
                // The profile is closed before the editor opens.
                s->closeModal();
                s->openEditProfile();
            },
            header);
        edit->setObjectName(QStringLiteral("profileEdit"));
    }
    // The avatar ring.
    const bool stories = f.hasStories;
    // Copies for the tap handler, since `f` refers to `_face`, which the next change overwrites.
    const QString userId = f.userId, photo = f.photoUrl, name = f.name;
    // Stories come before the photo: with stories the ring has the accent colour and a tap leaves
    // the card for them; without, a tap opens the photo over the card. With neither, the handler
    // is empty and the avatar does nothing.
    auto *ring = new Tap(
        [s, stories](QPainter &p, const QRectF &r, bool) {
            const ThemeTokens &t = *s->tokens();
            p.setPen(Qt::NoPen);
            p.setBrush(stories ? t.accent : t.panelStrong);
            profileparts::drawBox(p, r, -1);
            // The inner disc is 3 px smaller on each side and has the panel's colour, so 3 px of
            // ring and 3 px of gap surround the avatar.
            p.setBrush(t.panelStrong);
            profileparts::drawBox(p, r.adjusted(3, 3, -3, -3), -1);
        },
        stories || !photo.isEmpty() ? std::function<void()>([s, stories, userId, photo, name] {
            if (stories) {
                s->closeModal();
                s->openUserStories(userId);
            } else {
                s->openImageViewer(photo, name);
            }
        })
                                    : std::function<void()>(),
        header);
    ring->setObjectName(stories ? QStringLiteral("profile-story-ring") : QStringLiteral("profileAvatar"));
    ring->setFixedSize(int(profilem::kAvatarRing), int(profilem::kAvatarRing));
    auto *avatar = new GradAvatar(
        GradAvatarArgs{.av = f.av,
                       .txt = f.initials,
                       .size = profilem::kAvatar,
                       .fontSize = profilem::kAvatarInitials,
                       .avatarUrl = f.photoUrl.isEmpty() ? std::nullopt : std::optional<QString>(f.photoUrl),
                       .photos = avatarPhotosFor(this)},
        ring);
    // Lets presses through to the ring, which owns the tap.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // 6 is half the difference between the ring (108) and the avatar (96).
    avatar->setGeometry(6, 6, int(profilem::kAvatar), int(profilem::kAvatar));
    // The header's children sit by hand, from its width.
    header->place = [close, edit, ring](int w) {
        // At a width of 420 the close button is at x = 376, the edit button at 336 and the ring at
        // 156. The ring spans y = 88 to 196, so it covers the lower part of the 150 px cover and
        // ends with the header.
        close->move(int(w - profilem::kWinBtnInset - profilem::kWinBtn), int(profilem::kWinBtnInset));
        if (edit)
            edit->move(int(w - profilem::kWinBtnInset - 2 * profilem::kWinBtn - profilem::kWinBtnGap),
                       int(profilem::kWinBtnInset));
        ring->move(int((w - profilem::kAvatarRing) / 2), int(profilem::kHeaderH - profilem::kAvatarRing));
    };
    column->addWidget(header);

    // The name with its verified mark, award badges and emoji status.
    column->addSpacing(10);
    auto *nameCluster = new NameCluster(
        _state,
        NameClusterArgs{
            .name = f.name,
            .style = ts(t.text, {.size = profilem::kNameSize * t.fontScale, .weight = 800, .letterSpacing = -0.5}),
            .verified = f.verified,
            .nameBadges = f.nameBadges,
            .badgeSize = profilem::kNameBadge,
            .emojiStatus = f.emojiStatus.isEmpty()
                               ? nullptr
                               : profilestandins::emojiStatusBadge(_state, f.emojiStatus, f.own, nullptr)},
        _top);
    nameCluster->setObjectName(QStringLiteral("profileName"));
    // Margins and places come from nested layouts rather than wrapper widgets: fewer widgets to
    // make, show, lay out and delete on every open.
    auto *nameBox = new QHBoxLayout;
    nameBox->setContentsMargins(16, 0, 16, 0);
    nameBox->addWidget(nameCluster, 0, Qt::AlignHCenter);
    column->addLayout(nameBox);

    // The badge stands for a single collectible handle. With further handles it is left out, and
    // the user name list in the information card shows them all.
    if (f.collectible && f.extraHandles.isEmpty()) {
        column->addSpacing(8);
        auto *badge = new CollectibleBadge(bareHandle(f.handle), _top);
        column->addWidget(badge, 0, Qt::AlignHCenter);
    }
    // The own face is always marked online, so the own card has this line too. For others the text
    // is the presence worked out by profileFace().
    if (f.online || !f.presence.isEmpty()) {
        column->addSpacing(4);
        const bool online = f.online;
        const QString text = online ? l10n::tr("в сети") : f.presence;
        auto *presence = new Tap(
            [s, online, text](QPainter &p, const QRectF &r, bool) {
                const ThemeTokens &t = *s->tokens();
                const QColor c = online ? profilet::kOnline : t.dim;
                const double tw = profileparts::lineWidth(text, profilem::kPresenceSize * t.fontScale, 400);
                // Dot, gap and text are centred as one group: with text 87 wide in a row of 420
                // the group is 7 + 6 + 87 = 100, the dot starts at 160 and the text at 173.
                const double total = profilem::kPresenceDot + 6 + tw, x = (r.width() - total) / 2;
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                p.drawEllipse(QRectF(x, r.center().y() - profilem::kPresenceDot / 2, profilem::kPresenceDot,
                                     profilem::kPresenceDot));
                profileparts::drawLine(p, QRectF(x + profilem::kPresenceDot + 6, 0, tw + 2, r.height()), text,
                                       profilem::kPresenceSize * t.fontScale, 400, c);
            },
            nullptr, _top);
        presence->setObjectName(QStringLiteral("profilePresence"));
        presence->setAccessibleName(text);
        presence->setFixedHeight(20);
        column->addWidget(presence);
    }
    column->addSpacing(18);
    if (!f.own) column->addWidget(buildProfileActions(_state, f, _top));
    _buildInfoCard(column);
    column->addWidget(profilestandins::profileGifts(_state, f.userId, f.name, _top));
    if (!f.own)
        if (QWidget *safety = buildProfileSafety(_state, f, _top)) {
            // The wrapper only adds the margins. It is made after the null test, so a profile
            // without safety rows has no empty space in their place.
            auto *wrap = new QWidget(_top);
            auto *box = new QVBoxLayout(wrap);
            box->setContentsMargins(int(profilem::kCardSide), 0, int(profilem::kCardSide), 16);
            safety->setParent(wrap);
            box->addWidget(safety);
            column->addWidget(wrap);
        }
}

void ProfileModal::_buildInfoCard(QVBoxLayout *column) {
    const ProfileFace &f = _face;
    AppState *s = &_state;
    const bool about = !f.about.isEmpty();
    // The own card has the music row even without a track, while another user's needs an address.
    const bool music = f.own || !f.musicUrl.isEmpty();
    const bool handle = !f.handle.isEmpty();
    // The QR row stands in for the handle row and never joins it: a user with a handle gets the QR
    // button inside that row, one with only an id gets a row of its own.
    const bool qrRow = !handle && !f.userId.isEmpty();
    // Returns before any layout is made, so a profile with none of these rows shows neither an
    // empty card nor its margins.
    if (!about && !music && !handle && !qrRow) return;
    auto *outer = new QVBoxLayout;
    outer->setContentsMargins(int(profilem::kCardSide), 4, int(profilem::kCardSide), 14);
    auto *card = new CardFrame(_state, _top);
    card->setObjectName(QStringLiteral("profileInfo"));
    outer->addWidget(card);
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Whether a row has been added above. It decides the music row's top margin and the line over
    // the last row.
    bool any = false;
    if (about) {
        rows->addWidget(new AboutRow(_state, f.about, card));
        any = true;
    }
    if (music) {
        auto *inset = new QVBoxLayout;
        // Below the about row the margin is 0, because that row ends in 11 px of its own padding;
        // as the first row the bar needs its 11 px itself.
        inset->setContentsMargins(12, any ? 0 : 11, 12, 11);
        inset->addWidget(new ProfileMusicBar(_state, f.own, f.musicUrl, f.musicTitle, false, card));
        rows->addLayout(inset);
        any = true;
    }
    const auto qrBtn = [this, s](QWidget *parent) {
        auto *b = new Tap(
            [s](QPainter &p, const QRectF &r, bool hovered) {
                const ThemeTokens &t = *s->tokens();
                if (hovered) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(t.hover);
                    p.drawRoundedRect(r, 10, 10);
                }
                profileparts::drawGlyph(p, r, profileparts::kIconQr, 17, t.accentText, 1.8);
            },
            [this] { openQr(); }, parent);
        b->setObjectName(QStringLiteral("QrBtn"));
        b->setAccessibleName(l10n::tr("QR-код профиля"));
        b->setFixedSize(34, 34);
        return b;
    };
    if (handle || qrRow) {
        const bool line = any;
        const QString h = f.handle;
        // Only the handle row can be tapped as a whole, and it copies the profile link. The QR row
        // has no handler, so there the button alone opens the code.
        auto *row = new Tap(
            [s, line, handle](QPainter &p, const QRectF &r, bool) {
                const ThemeTokens &t = *s->tokens();
                if (line) hairline(p, t, r);
                profileparts::plateSvg(p, QPointF(profilem::kRowPadX, r.center().y() - profilem::kPlate / 2),
                                       QString::fromLatin1(handle ? profileparts::kIconAt : profileparts::kIconQr),
                                       handle ? profilet::kPlateAt : profilet::kPlateQr);
            },
            handle ? std::function<void()>([s, h] { s->copyProfileLink(h); }) : std::function<void()>(), card);
        row->setObjectName(handle ? QStringLiteral("usernameRow") : QStringLiteral("qrRow"));
        auto *box = new QHBoxLayout(row);
        // The row paints the plate itself, so the left margin of 12 + 30 + 12 = 54 keeps the
        // labels clear of it.
        box->setContentsMargins(int(profilem::kRowPadX + profilem::kPlate + 12), int(profilem::kRowPadY),
                                int(profilem::kRowPadX), int(profilem::kRowPadY));
        box->setSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        const ThemeTokens &t = *_state.tokens();
        if (handle) {
            auto *caption =
                plainLabel(l10n::tr("Имя пользователя"), ts(t.dim, {.size = 12 * t.fontScale}).font(), t.dim, row);
            // The caption and the list below lie over the row and would swallow the tap that
            // copies the link.
            caption->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(caption);
            auto *list = new UsernameList(bareHandle(f.handle), f.extraHandles,
                                          ts(t.text, {.size = 15 * t.fontScale, .weight = 600}),
                                          ts(t.accentText, {.size = 12.5 * t.fontScale}), {}, row);
            list->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(list);
        } else {
            auto *title = plainLabel(l10n::tr("QR-код профиля"),
                                     ts(t.text, {.size = kTitleSize * t.fontScale, .weight = 500}).font(), t.text, row);
            texts->addWidget(title);
            texts->addWidget(
                plainLabel(l10n::tr("Показать QR-код"), ts(t.dim, {.size = 12 * t.fontScale}).font(), t.dim, row));
        }
        box->addLayout(texts, 1);
        // Matches openQr(), which refuses a face without an id, so no button is shown that would
        // do nothing.
        if (!f.userId.isEmpty()) box->addWidget(qrBtn(row), 0, Qt::AlignVCenter);
        rows->addWidget(row);
    }
    column->addLayout(outer);
}

void ProfileModal::_syncOverlays() {
    // The selection bar is made the first time items are selected on this card (the layout that
    // follows places it).
    if (_face.selecting && !_selBar) _selBar = new ProfileSelBar(_state, this);
    // The order of the raise() calls is the stacking order: the bar lowest, then the menu, the QR
    // card on top. A new overlay has to be put in at the right place here.
    if (_selBar) {
        _selBar->setVisible(_face.selecting);
        _selBar->raise();
    }
    if (_menu) _menu->raise();
    if (_qr) _qr->raise();
}

void ProfileModal::_layout() {
    // In a window of 1000 by 800 the panel is 420 wide and at most 720 high, and starts at x =
    // 290. Below 444 px the width follows the window less 24, so a window 300 wide gives 276. The
    // later max() calls keep a tiny window from yielding a negative width.
    const double w = std::min(profilem::kPanelMaxW, width() - profilem::kPanelSideGap);
    const double maxH = height() * profilem::kPanelMaxHFraction;
    _drag->setGeometry(rect());
    _body->setFixedWidth(int(std::max(0.0, w)));
    // The browser's grid and chips take their heights from its width: lay them out for the
    // body's width before the body's height is taken.
    _browser->layoutForWidth(int(std::max(0.0, w)));
    // Must follow the two calls above: wrapped about lines and the media grid get their heights
    // from the width, so measuring earlier would give the panel the height for an old width.
    const int forWidth = _body->layout()->totalHeightForWidth(int(w));
    // A layout without any height-for-width item gives no positive answer, and then the plain size
    // hint is used.
    const double contentH = forWidth > 0 ? forWidth : _body->sizeHint().height();
    const double h = std::min(maxH, contentH + 2);
    // Gets the top of a panel of full height as its last argument, 40 in a window 800 high.
    const double top = _panelTop.place(size(), h, (height() - maxH) / 2);
    _panel->setGeometry(int((width() - w) / 2), int(top), int(std::max(0.0, w)), int(h));
    _placeSelBar();
    // Both overlays span the whole modal, not just the panel, so they have to follow each resize.
    if (_menu) _menu->setGeometry(rect());
    if (_qr) _qr->setGeometry(rect());
}

void ProfileModal::_placeSelBar() {
    if (!_selBar) return;
    const QSize bar = _selBar->sizeHint();
    // Keeps at least 12 px free on each side: a bar that wants 500 in a modal 400 wide gets 376
    // and starts at x = 12.
    const int bw = std::min(bar.width(), width() - 24);
    _selBar->setGeometry((width() - bw) / 2, height() - 24 - bar.height(), bw, bar.height());
}

void ProfileModal::resizeEvent(QResizeEvent *) { _layout(); }

bool ProfileModal::eventFilter(QObject *watched, QEvent *e) {
    // Qt sends this to the body when something inside it wants another size. With a resize pending
    // the call is left to resizeEvent(), as the present width is about to change. The event is
    // passed on, so the body's own layout still sees it.
    if (watched == _body && e->type() == QEvent::LayoutRequest && !testAttribute(Qt::WA_PendingResizeEvent)) _layout();
    return QWidget::eventFilter(watched, e);
}

bool ProfileModal::event(QEvent *e) {
    // Happens once per card made without a parent: the rebuild finds one and clears the flag, so
    // moving the card later builds nothing. buildCount() is 2 for such a card before any change of
    // its face.
    if (e->type() == QEvent::ParentChange && _builtOutsideWindow && parentWidget()) _rebuild(_face);
    if (e->type() == QEvent::Show) _panelTop.reset();  // a new opening is centred
    return QWidget::event(e);
}

void ProfileModal::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), _state.tokens()->scrim);
}

void ProfileModal::mousePressEvent(QMouseEvent *e) {
    // Compares the panel's place inside `_stack` with a position in the modal, which holds while
    // the drag area and the stack start at the modal's top-left corner.
    _pressOnScrim = !_panel->geometry().contains(e->position().toPoint());
    e->accept();
}

void ProfileModal::mouseReleaseEvent(QMouseEvent *e) {
    e->accept();
    // Press and release must both be outside the panel, so dragging from the card onto the scrim,
    // or the other way round, does not close it.
    if (_pressOnScrim && !_panel->geometry().contains(e->position().toPoint())) _state.closeModal();
    _pressOnScrim = false;
}

void ProfileModal::endEdgeDrag(double velocityX) {
    // Exactly 250 px/s is not enough, and a slow or leftward drag changes nothing.
    if (velocityX <= profilem::kDragCloseSpeed) return;
    // One drag goes back one step: an open profile editor closes first, then the chat info may
    // step back, and the profile itself closes only when chatInfoBack() reports that there was no
    // step to take.
    if (_state.overlays.editProfileOpen) {
        _state.closeEditProfile();
        return;
    }
    if (!_state.chatInfoBack()) _state.closeModal();
}

void ProfileModal::openQr() {
    // Needs an id, and a second request while the card is open keeps the one there.
    if (_face.userId.isEmpty() || _qr) return;
    _qrOpen = true;
    // The card gets the values of this moment. A later change of the face does not update it;
    // _rebuild() only closes it when the user id is gone.
    _qr = new ProfileQrOverlay(
        _state,
        ProfileQrArgs{.name = _face.name,
                      .handle = _face.handle,
                      .realHandle = _face.qrHandle,
                      .photoUrl = _face.photoUrl,
                      .av = _face.av,
                      .initials = _face.initials,
                      .userId = _face.userId},
        [this] { closeQr(); }, this);
    _qr->setGeometry(rect());
    _qr->show();
    _qr->raise();
}

void ProfileModal::closeQr() {
    _qrOpen = false;
    if (!_qr) return;
    // Reached from the card's own close callback too, so the card is hidden now and deleted once
    // its handler has returned. Clearing the pointer right away lets openQr() make a new card
    // before that.
    _qr->hide();
    _qr->deleteLater();
    _qr = nullptr;
}

void ProfileModal::openCtx(QPointF globalPos, const Message &message) {
    // There is at most one menu: an older one goes before the new position and message are stored,
    // because closeCtx() clears both.
    closeCtx();
    _ctxPos = QPointF(mapFromGlobal(globalPos.toPoint()));
    _ctxMsg = message;
    AppState *s = &_state;
    // The handlers run long after this call, when the referenced message may have been replaced by
    // a reload, so they share a copy.
    const Message m = message;
    QList<ProfCtxMenu::Item> items{
        {profileparts::kIconEye, l10n::tr("Перейти к сообщению"), [s, m] { s->jumpToProfileMessage(m); }},
        {profileparts::kIconForward, l10n::tr("Переслать"), [s, m] { s->forwardProfileMessage(m); }}};
    // On the own profile any item can be deleted, on another user's only messages sent from this
    // account. This is what makes the list four items long rather than three, and ProfCtxMenu
    // takes its height from that.
    if (_face.own || m.out)
        items.append({profileparts::kIconBin, l10n::tr("Удалить"), [s, m] { s->deleteProfileMessage(m); }});
    items.append(
        {profileparts::kIconTicked, l10n::tr("Выделить"), [s, m] { s->enterProfileSelection(AppState::profKey(m)); }});
    auto *menu = new ProfCtxMenu(
        _state, *_ctxPos, std::move(items), [this] { closeCtx(); }, this);
    menu->setGeometry(rect());
    menu->show();
    menu->raise();
    _menu = menu;
    // The new menu was just raised above everything, so an open QR card has to be put back on top.
    if (_qr) _qr->raise();
}

void ProfileModal::closeCtx() {
    _ctxPos.reset();
    _ctxMsg.reset();
    if (!_menu) return;
    _menu->hide();
    // Often called from the menu's own mouse handler through its close callback, so the menu must
    // survive until that handler returns.
    _menu->deleteLater();
    _menu = nullptr;
}

QStringList profCtxMenuLabels(const QWidget *menu) {
    // ProfCtxMenu is local to this file, so outside code holds it as a QWidget. A null pointer or
    // another kind of widget fails the cast and gives an empty list.
    const auto *m = dynamic_cast<const ProfCtxMenu *>(menu);
    return m ? m->labels() : QStringList();
}

QRectF profCtxMenuRect(const QWidget *menu) {
    const auto *m = dynamic_cast<const ProfCtxMenu *>(menu);
    return m ? m->menuRect() : QRectF();
}

void profCtxMenuPress(QWidget *menu, const QString &label) {
    // Goes the same way as a click, closing the menu before the action runs; an unknown label does
    // nothing.
    if (auto *m = dynamic_cast<ProfCtxMenu *>(menu)) m->press(label);
}

int profileAboutLines(const QWidget *modal) {
    // AboutRow has no Q_OBJECT, so the lookup cannot tell it from another QWidget by type and
    // relies on the object name. No other widget in the modal may be called "aboutRow". A profile
    // without an about text gives 0.
    const auto *row = modal->findChild<const AboutRow *>(QStringLiteral("aboutRow"));
    return row ? row->shownLines() : 0;
}

QWidget *makeProfileModal(AppState &state, QWidget *parent) { return new ProfileModal(state, parent); }
