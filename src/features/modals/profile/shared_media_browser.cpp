/*
 * Shows a profile's shared media as tabs with a search field, paints the grid or the rows by hand
 * in one child widget, and adds the bar that acts on the selected items. Data comes in as a slice
 * of the window state: the build step turns it into items, the layout step turns the items into
 * rectangles, and painting, hit tests and picture requests read those rectangles. Input goes out
 * through the state's operations and shows up here once a new slice arrives. Items refer to
 * messages by index, so the two lists have to be replaced together.
 */
#include "features/modals/profile/shared_media_browser.h"

#include "app/window_media.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/modals/profile/profile_metrics.h"
#include "features/modals/profile/profile_parts.h"
#include "features/modals/profile/profile_tokens.h"
#include "l10n/l10n.h"
#include "platform/engine/engine.h"
#include "services/media_image.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/attachment_actions.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/slice_builder.h"
#include "widgets/system_aware_horizontal_drag.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

using profileparts::Tap;

namespace {

// The padding counts on both sides of a label: a 50 px text makes a 74 px chip.
constexpr double kChipH = 30, kChipGap = 6, kChipPadX = 12;
constexpr double kEmptyH = 120;
// The distance on either axis beyond which a press stops being a tap. The test is a strict
// "greater than", so a move of exactly 6 px is still a tap.
constexpr double kTapSlop = 6;

// Skips empty parts, so a row without a duration shows the date alone and no stray dot. If nothing
// is left the result is empty, and the row is then drawn with its title as one centred line.
QString joinDot(const QStringList &parts) {
    QStringList kept;
    for (const QString &p : parts)
        if (!p.isEmpty()) kept << p;
    return kept.join(QStringLiteral(" · "));
}

}  // namespace

// The painted content of the current tab: the grid, the rows or the empty text. It takes its
// presses itself: a short press is a tap, a fast horizontal drag changes the tab.
class SharedMediaContent : public QWidget {
public:
    explicit SharedMediaContent(SharedMediaBrowser *browser)
        : QWidget(browser),
          _b(browser) {
        setObjectName(QStringLiteral("sharedMediaContent"));
        // The recognizer hands over the speed through onEnd, and mouseReleaseEvent reads
        // `_endVelocity` straight after pointerUp, so the callback has to run inside that call.
        _drag.configure({.direction = DragDirection::none},
                        HorizontalDragCallbacks{.onEnd = [this](double v) { _endVelocity = v; }});
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        // During the fade v runs from 0 to 1: the old content's snapshot moves out and pales while
        // the live content comes in from the other side. Going forward at v = 0.25, the snapshot
        // has opacity 0.75 and is shifted by -0.25 * kTabSlide * w; the new content has opacity
        // 0.25 and is shifted by +0.75 * kTabSlide * w.
        if (_b->_fade && _b->_fade->state() == QAbstractAnimation::Running) {
            const double v = _b->_fade->currentValue().toDouble();
            const double sign = _b->_forward ? 1.0 : -1.0;
            p.save();
            p.setOpacity(1.0 - v);
            p.drawPixmap(QPointF(-sign * profilem::kTabSlide * w * v, 0), _b->_outgoing);
            p.restore();
            p.setOpacity(v);
            p.translate(sign * profilem::kTabSlide * w * (1.0 - v), 0);
        }
        _paintItems(p, QRectF(event->rect()));
    }

    void mousePressEvent(QMouseEvent *e) override {
        _pressAt = e->position();
        _moved = false;
        // Cleared at each press, so the speed of an earlier drag cannot change the tab when a
        // later plain click is released.
        _endVelocity.reset();
        // The context menu is asked for on the press itself, and the right button is not passed to
        // the drag recognizer.
        if (e->button() == Qt::RightButton) {
            const int i = _hit(e->position());
            if (i >= 0) _b->contextItem(i, e->globalPosition());
            e->accept();
            return;
        }
        if (e->button() != Qt::LeftButton) return;
        // The recognizer gets window coordinates, here and on moves, so content that scrolls under
        // the pointer does not count as pointer travel.
        _drag.pointerDown(QPointF(mapTo(window(), e->position().toPoint())), PointerKind::mouse);
        e->accept();
    }
    // `_moved` stays set until the next press: dragging away and back to the starting point does
    // not turn into a tap.
    void mouseMoveEvent(QMouseEvent *e) override {
        if (std::abs(e->position().x() - _pressAt.x()) > kTapSlop ||
            std::abs(e->position().y() - _pressAt.y()) > kTapSlop)
            _moved = true;
        _drag.pointerMove(QPointF(mapTo(window(), e->position().toPoint())));
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) return;
        _drag.pointerUp();
        if (_endVelocity) _b->endSwipe(*_endVelocity);
        if (!_moved) {
            const int i = _hit(e->position());
            if (i >= 0) _b->tapItem(i);
        }
    }

private:
    // Gives an index into `_items`, or -1 in the gaps between tiles and on an empty tab. This
    // relies on `_rects` having one entry per item in the same order, as layoutForWidth builds it.
    int _hit(QPointF at) const {
        for (int i = 0; i < _b->_rects.size(); ++i)
            if (_b->_rects[i].contains(at)) return i;
        return -1;
    }

    void _paintItems(QPainter &p, const QRectF &dirty) {
        const ThemeTokens &t = *_b->_state.tokens();
        if (_b->_items.isEmpty()) {
            profileparts::drawLine(p, QRectF(rect()), _b->emptyShown(), 13.5 * t.fontScale, 500, t.dim,
                                   Qt::AlignCenter);
            return;
        }
        const bool grid = _b->_slice.tab == QLatin1String("media");
        for (int i = 0; i < _b->_items.size(); ++i) {
            const QRectF &r = _b->_rects[i];
            if (!r.intersects(dirty)) continue;
            if (grid) _paintTile(p, t, i, r);
            else _paintRow(p, t, i, r);
        }
    }

    // The selection holds message keys, not files. Three photos sent in one message are three
    // tiles here, but they are ticked and unticked together.
    bool _selected(int i) const {
        const Message &m = _b->_messages.at(_b->_items.at(i).message);
        return _b->_slice.selection.contains(AppState::profKey(m));
    }

    // The ring is inset by 0.75 px, half of its 1.5 px pen, so that the stroke stays inside `c`.
    // On a tile the empty check gets a dark fill to stand out from the picture; on a row it is the
    // bare ring.
    void _paintCheck(QPainter &p, const ThemeTokens &t, const QRectF &c, bool on, bool onTile) {
        p.setPen(onTile ? QPen(fixed::kOnColor, 1.5) : QPen(t.border, 1.5));
        p.setBrush(on ? t.accent : (onTile ? QBrush(profilet::kCheckOff) : QBrush(Qt::NoBrush)));
        p.drawEllipse(c.adjusted(0.75, 0.75, -0.75, -0.75));
        if (on) profileparts::drawGlyph(p, c, "M20 6 9 17l-5-5", 12, fixed::kOnColor, 2.4);
    }

    void _paintTile(QPainter &p, const ThemeTokens &t, int i, const QRectF &r) {
        const sharedmedia::Item &item = _b->_items.at(i);
        const MediaFile &file = _b->_messages.at(item.message).media.at(item.file);
        // A null image means that the picture has not arrived or that the item has no address.
        // Both are drawn as the plain square.
        const QImage picture = _b->_pictures.value(_b->_pictureOf(item));
        const bool video = file.kind == QLatin1String("video");
        p.save();
        if (picture.isNull()) {
            // A tile still without its picture is a plain rounded square: drawn without a clip.
            p.setPen(Qt::NoPen);
            p.setBrush(t.cardBg);
            profileparts::drawBox(p, r, profilem::kTileCorner);
            if (video) {
                p.setBrush(profilet::kVideoWash);
                profileparts::drawBox(p, r, profilem::kTileCorner);
            }
        } else {
            QPainterPath clip;
            clip.addRoundedRect(r, profilem::kTileCorner, profilem::kTileCorner);
            p.setClipPath(clip);
            // Cropped to fill the square.
            const QSizeF s = picture.deviceIndependentSize();
            // The larger ratio fills the tile in both directions. A 400 x 200 picture in a 100 px
            // tile gives max(0.25, 0.5) = 0.5 and is drawn at 200 x 100, so 50 px stick out at the
            // left and the right and the clip cuts them off.
            const double scale = std::max(r.width() / s.width(), r.height() / s.height());
            const QSizeF drawn = s * scale;
            p.drawImage(QRectF(r.center().x() - drawn.width() / 2, r.center().y() - drawn.height() / 2, drawn.width(),
                               drawn.height()),
                        picture);
            if (video) p.fillRect(r, profilet::kVideoWash);
        }
        // The play mark and the duration sit well inside the rounded corners.
        if (video) {
            QPainterPath tri;
            const QPointF c = r.center();
            tri.moveTo(c + QPointF(-6, -8));
            tri.lineTo(c + QPointF(9, 0));
            tri.lineTo(c + QPointF(-6, 8));
            tri.closeSubpath();
            p.fillPath(tri, fixed::kOnColor);
            if (!file.dur.isEmpty()) {
                // The plate grows leftwards from the tile's right edge: a 25 px text gives a 35 px
                // plate that starts 40 px from that edge.
                const double tw = profileparts::lineWidth(file.dur, 11, 600) + 10;
                const QRectF label(r.right() - tw - 5, r.bottom() - 22, tw, 17);
                p.setPen(Qt::NoPen);
                p.setBrush(profilet::kDurationBg);
                p.drawRoundedRect(label, 6, 6);
                profileparts::drawLine(p, label, file.dur, 11, 600, fixed::kOnColor, Qt::AlignCenter);
            }
        }
        // Ends the clip before the check and the selection outline are drawn, so neither is cut by
        // the rounded corners.
        p.restore();
        if (_b->_slice.selecting) {
            const bool on = _selected(i);
            _paintCheck(p, t, QRectF(r.right() - 26, r.top() + 6, 20, 20), on, true);
            if (on) MediaSelectionOutline{t.accent, profilem::kTileCorner, 2.5}.paint(p, r);
        }
    }

    void _paintRow(QPainter &p, const ThemeTokens &t, int i, const QRectF &r) {
        const sharedmedia::Item &item = _b->_items.at(i);
        const Message &m = _b->_messages.at(item.message);
        const QString &tab = _b->_slice.tab;
        const bool selected = _b->_slice.selecting && _selected(i);
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accentSoft);
            p.drawRoundedRect(r, 10, 10);
        }
        const char *icon = profileparts::kIconDoc;
        QString title, subtitle;
        // Files and music take their title from one file of the message, so `item.file` must be a
        // valid index on these tabs. Voice and circle rows read the message itself and do not use
        // it.
        if (tab == QLatin1String("files") || tab == QLatin1String("music")) {
            const MediaFile &file = m.media[item.file];
            icon = tab == QLatin1String("music") ? profileparts::kIconMusic : profileparts::kIconDoc;
            title = file.name;
            subtitle = joinDot({file.sizeLabel(), m.localDate()});
        } else if (tab == QLatin1String("voice")) {
            icon = profileparts::kIconMic;
            title = l10n::tr("Голосовое сообщение");
            subtitle = joinDot({m.voice ? m.voice->dur : QString(), m.localDate()});
        } else {
            icon = profileparts::kIconPlayCircle;
            title = l10n::tr("Кружок");
            subtitle = joinDot({m.circle ? m.circle->dur : QString(), m.localDate()});
        }
        const QRectF square(r.left() + 4, r.center().y() - profilem::kRowIcon / 2, profilem::kRowIcon,
                            profilem::kRowIcon);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft);
        p.drawRoundedRect(square, 10, 10);
        profileparts::drawGlyph(p, square, icon, 18, t.accentText, 1.8);
        const double textLeft = square.right() + 12;
        // While selecting, the text ends 36 px from the right edge. The check begins 28 px from
        // it, which leaves 8 px between the two.
        const double textRight = r.right() - (_b->_slice.selecting ? 36 : 8);
        const bool two = !subtitle.isEmpty();
        profileparts::drawLine(
            p, QRectF(textLeft, two ? r.top() + 9 : r.top(), textRight - textLeft, two ? 20 : r.height()), title,
            14 * t.fontScale, 500, t.text);
        if (two)
            profileparts::drawLine(p, QRectF(textLeft, r.top() + 29, textRight - textLeft, 18), subtitle,
                                   12 * t.fontScale, 400, t.dim);
        if (_b->_slice.selecting)
            _paintCheck(p, t, QRectF(r.right() - 28, r.center().y() - 10, 20, 20), selected, false);
    }

    // Also the parent widget. Its lists and rectangles are read afresh at each paint and press, so
    // no copy here can go stale.
    SharedMediaBrowser *_b;
    SystemAwareDragRecognizer _drag;
    QPointF _pressAt;
    bool _moved = false;
    std::optional<double> _endVelocity;
};

// ---- SharedMediaBrowser -------------------------------------------------------------------------

namespace {

// Runs in the initializer list of the delegating constructor, before the browser itself is built,
// and so looks the state up from the parent. Calling it with a null parent is an error of the
// caller.
AppState &stateOf(QWidget *parent) {
    AppState *state = parent ? AppState::of(parent) : nullptr;
    Q_ASSERT_X(state, "SharedMediaBrowser", "the parent must belong to a window with its state");
    return *state;
}

}  // namespace

SharedMediaBrowser::SharedMediaBrowser(QString title, OnContext onContext, QWidget *parent)
    : SharedMediaBrowser(stateOf(parent), std::move(title), std::move(onContext), parent) {}

SharedMediaBrowser::SharedMediaBrowser(AppState &state, QString title, OnContext onContext, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _title(std::move(title)),
      _onContext(std::move(onContext)) {
    setObjectName(QStringLiteral("SharedMediaBrowser"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(int(profilem::kCardSide), 8, int(profilem::kCardSide), 0);
    column->setSpacing(10);

    _header = new profileparts::LineLabel(this);
    _header->setObjectName(QStringLiteral("mediaTitle"));
    column->addWidget(_header);

    _pill = new Tap(
        [this](QPainter &p, const QRectF &r, bool) {
            const ThemeTokens &t = *_state.tokens();
            p.setPen(QPen(t.border, 1));
            p.setBrush(t.cardBg);
            profileparts::drawBox(p, r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2);
            profileparts::drawGlyph(p, QRectF(10, 0, 20, r.height()), profileparts::kIconSearch, 16, t.dim, 2);
            // The placeholder shows while there is no editor yet or its text is empty. The
            // editor's onChanged repaints the pill, which makes the placeholder go with the first
            // letter and return with the last one deleted.
            if (!_field || _field->text().isEmpty())
                profileparts::drawLine(p, r.adjusted(36, 0, -12, 0), sharedmedia::searchPlaceholder(_slice.tab),
                                       14 * t.fontScale, 400, t.dim);
        },
        [this] { _ensureField()->ensureFocus(); }, this);
    _pill->setObjectName(QStringLiteral("searchPill"));
    _pill->setCursor(Qt::IBeamCursor);
    _pill->setFixedHeight(int(profilem::kSearchH));
    // The editor is the heaviest part of the browser and most openings never search: it is built
    // when the pill is pressed or tabbed into, or at once for a query to show. Until then the
    // pill stands in its place in the focus chain.
    _pill->setFocusPolicy(Qt::StrongFocus);
    _pill->installEventFilter(this);
    if (!_state.overlays.profileMediaQuery.isEmpty()) _ensureField();
    column->addWidget(_pill);

    _chips = new Tap(
        [this](QPainter &p, const QRectF &, bool) {
            const ThemeTokens &t = *_state.tokens();
            const QList<sharedmedia::Tab> &all = sharedmedia::tabs();
            // `_chipRects` is empty until the first layout, so the loop is bounded by both lists.
            for (int i = 0; i < all.size() && i < _chipRects.size(); ++i) {
                const bool on = _slice.tab == QLatin1String(all[i].key);
                QColor fill = t.accent;
                fill.setAlphaF(t.isDark() ? 0.2 : 0.14);
                p.setPen(QPen(on ? t.accent : t.border, 1));
                p.setBrush(on ? fill : t.cardBg);
                const QRectF r = _chipRects[i];
                profileparts::drawBox(p, r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2);
                profileparts::drawLine(p, r, l10n::tr(QString::fromUtf8(all[i].label)), 13 * t.fontScale,
                                       on ? 700 : 500, on ? t.accentText : t.dim, Qt::AlignCenter);
            }
        },
        nullptr, this);
    _chips->setObjectName(QStringLiteral("tabChips"));
    _chips->setCursor(Qt::PointingHandCursor);
    // One Tap paints the whole line of chips and its tap callback carries no position. The chip
    // under the pointer is therefore found in eventFilter, from the position of the release.
    _chips->installEventFilter(this);
    column->addWidget(_chips);

    _content = new SharedMediaContent(this);
    column->addWidget(_content);

    // One button serves for the next page and for another try after a failure: the text differs,
    // the call is the same.
    _more = new Tap(
        [this](QPainter &p, const QRectF &r, bool hovered) {
            const ThemeTokens &t = *_state.tokens();
            p.setPen(Qt::NoPen);
            p.setBrush(hovered ? t.hover : t.cardBg);
            p.drawRoundedRect(r, 10, 10);
            profileparts::drawLine(p, r, _slice.failed ? l10n::tr("Повторить") : l10n::tr("Ещё"), 13.5 * t.fontScale,
                                   600, t.accentText, Qt::AlignCenter);
        },
        [this] { appstate::logged(_state.loadMoreMaterials(), "media lookup page"); }, this);
    _more->setObjectName(QStringLiteral("loadMore"));
    _more->setFixedHeight(int(profilem::kMoreH));
    column->addWidget(_more);

    _fade = new QVariantAnimation(this);
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    _fade->setDuration(profilem::kTabFadeMs);
    _fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(_fade, &QVariantAnimation::valueChanged, _content, [this] { _content->update(); });
    connect(_fade, &QVariantAnimation::finished, this, [this] {
        // The snapshot is as large as the whole content, so it is released as soon as the fade
        // ends. The update then paints the content once at rest, without shift or opacity.
        _outgoing = QPixmap();
        _content->update();
    });

    watchTokens(this, _state);
    // Comes after the child widgets and the fade, because `_build` uses the pill, the chips, the
    // content, the "more" button and the animation.
    auto *slice = new SliceBuilder<AppState, Slice>(this, &_state, &SharedMediaBrowser::_select,
                                                    [this](const Slice &s) { _build(s); });
    Q_UNUSED(slice);
    setTitle(_title);
}

SelectableEditableText *SharedMediaBrowser::_ensureField() {
    if (_field) return _field;
    const ThemeTokens &t = *_state.tokens();
    SelectableEditableTextArgs args;
    args.style = ts(t.text, {.size = 14 * t.fontScale});
    args.cursorColor = t.accent;
    args.selectionColor = t.accentSoft;
    args.onChanged = [this](const QString &text) {
        _pill->update();
        _state.searchProfileMedia(text);
    };
    _field = new SelectableEditableText(std::move(args));
    _field->setObjectName(QStringLiteral("searchField"));
    const QString query = _state.overlays.profileMediaQuery;
    // The editor starts with the query already in force in the state and the caret behind its last
    // character, so building it late does not lose a search.
    _field->setValue({query, TextSelection::collapsed(int(query.size()))});
    auto *pillRow = new QHBoxLayout(_pill);
    pillRow->setContentsMargins(36, 0, 12, 0);
    pillRow->addWidget(_field, 1, Qt::AlignVCenter);
    // The editor takes the pill's place in the focus chain.
    _pill->setFocusPolicy(Qt::NoFocus);
    QWidget::setTabOrder(_pill, _field);
    // A child added to a widget that is already on screen is not visible at once, yet the callers
    // focus the editor right after this. Activating the layout first gives the editor its place
    // before it is shown. In a hidden pill it appears together with the pill.
    if (_pill->isVisible()) {
        pillRow->activate();
        _field->show();
    }
    return _field;
}

bool SharedMediaBrowser::fading() const { return _fade->state() == QAbstractAnimation::Running; }

// An empty title hides the header, and the column then keeps no room for it. Font and colour are
// taken from the theme at the moment of the call.
void SharedMediaBrowser::setTitle(const QString &title) {
    _title = title;
    const ThemeTokens &t = *_state.tokens();
    _header->setFont(ts(t.text, {.size = 16 * t.fontScale, .weight = 700}).font());
    QPalette pal = _header->palette();
    pal.setColor(QPalette::WindowText, t.text);
    _header->setPalette(pal);
    _header->setText(title);
    _header->setVisible(!title.isEmpty());
}

// The messages are not part of the slice: their version and count stand for them, and `_build`
// fetches the list itself. The const_cast is needed because profileMsgs() is not a const method.
SharedMediaBrowser::Slice SharedMediaBrowser::_select(const AppState &s) {
    AppState &state = const_cast<AppState &>(s);
    return Slice{.tab = s.overlays.profileTab,
                 .query = s.overlays.profileMediaQuery,
                 .selecting = s.overlays.profileSelecting,
                 .selection = s.overlays.profileSelection,
                 .loading = s.materialsLoading(),
                 .failed = s.materialsFailed(),
                 .more = s.materialsMore(),
                 .msgsVersion = s.msgsVersion,
                 .msgCount = state.profileMsgs().size()};
}

QString SharedMediaBrowser::emptyShown() const {
    if (!_items.isEmpty()) return QString();
    return sharedmedia::emptyText(_slice.loading, _slice.failed, _slice.query);
}

void SharedMediaBrowser::_build(const Slice &slice) {
    QList<Message> messages = _state.profileMsgs();
    QList<sharedmedia::Item> items = sharedmedia::buildItems(slice.tab, slice.query, messages);
    if (_seenTab != slice.tab) {
        // On the first build there is no earlier tab and the direction is left as it was. Later,
        // going from tab 3 to tab 1 tests 1 >= 3, which is false, and the slide is mirrored.
        if (_seenTab) _forward = sharedmedia::tabIndex(slice.tab) >= sharedmedia::tabIndex(*_seenTab);
        _seenTab = slice.tab;
    }
    // The key tells contents apart by tab and by empty or not. A search that still finds something
    // is repainted without a fade, while one that goes from results to none changes "media" into
    // "empty:media" and fades.
    const QString key = items.isEmpty() ? QStringLiteral("empty:") + slice.tab : slice.tab;
    const bool changed = !_contentKey.isEmpty() && key != _contentKey;
    if (changed && !_state.motionReduced() && _content->isVisible() && _content->width() > 0) {
        // grab() paints the content from the old lists, so it must run before they are replaced
        // below. It also comes before stop(): if a fade is still under way, the next one starts
        // from the blend then on screen.
        _outgoing = _content->grab();
        _fade->stop();
        _fade->start();
    } else if (changed) {
        // Stopping a fade halfway does not emit finished, so the snapshot has to be dropped here
        // as well.
        _fade->stop();
        _outgoing = QPixmap();
    }
    _contentKey = key;
    _slice = slice;
    _messages = std::move(messages);
    _items = std::move(items);
    // Hidden while a page is loading, so that the same page cannot be asked for by a second press.
    _more->setVisible(slice.more && !slice.loading);
    // Makes the pair kept in `_laidOut` out of date, so the next layout runs even if the width is
    // unchanged.
    ++_builtSerial;
    // Before the browser's first resize its width is not the one it will have: the resize (or
    // the host, through layoutForWidth) lays it out.
    if (!testAttribute(Qt::WA_PendingResizeEvent)) _layoutContent();
    _pill->update();
    _chips->update();
    _content->update();
}

void SharedMediaBrowser::_layoutContent() { layoutForWidth(width()); }

// Works out the chip and item rectangles for a width the widget need not have yet. The pair of
// build number and width is stored before the work starts: setting the children's heights can
// resize the browser and lead back here, and that inner call then returns at once.
void SharedMediaBrowser::layoutForWidth(int width) {
    if (_laidOut == std::pair(_builtSerial, width)) return;
    _laidOut = std::pair(_builtSerial, width);
    const double w = std::max(0, width - int(2 * profilem::kCardSide));
    // The chips wrap like words.
    _chipRects.clear();
    const ThemeTokens &t = *_state.tokens();
    double x = 0, y = 0;
    for (const sharedmedia::Tab &tab : sharedmedia::tabs()) {
        const bool on = _slice.tab == QLatin1String(tab.key);
        // Measured in the weight the chip is painted with. The chosen chip is bolder and so wider,
        // which means that changing the tab can move the place where the line wraps.
        const double cw =
            profileparts::lineWidth(l10n::tr(QString::fromUtf8(tab.label)), 13 * t.fontScale, on ? 700 : 500) +
            2 * kChipPadX;
        // With w = 200 and chips of 90, 80 and 70 px, the first two start at 0 and 96. The third
        // would run from 182 to 252, so it goes to x = 0, y = 36. The test x > 0 keeps a chip
        // wider than the whole line from leaving an empty line above it.
        if (x > 0 && x + cw > w) {
            x = 0;
            y += kChipH + kChipGap;
        }
        _chipRects.append(QRectF(x, y, cw, kChipH));
        x += cw + kChipGap;
    }
    _chips->setFixedHeight(int(y + kChipH));

    _rects.clear();
    double h = kEmptyH;
    if (!_items.isEmpty() && _slice.tab == QLatin1String("media")) {
        // The gaps lie between tiles, one fewer than the columns. With 3 columns and a gap of 4,
        // for example, 308 px would give tiles of (308 - 8) / 3 = 100 px.
        const double tile = (w - (profilem::kGridColumns - 1) * profilem::kGridGap) / profilem::kGridColumns;
        for (int i = 0; i < _items.size(); ++i)
            _rects.append(QRectF((i % profilem::kGridColumns) * (tile + profilem::kGridGap),
                                 (i / profilem::kGridColumns) * (tile + profilem::kGridGap), tile, tile));
        // Rounds up so that a part-filled last row gets its height: with 3 columns, 7 items would
        // give (7 + 2) / 3 = 3 rows.
        const int rows = int((_items.size() + profilem::kGridColumns - 1) / profilem::kGridColumns);
        h = rows * tile + (rows - 1) * profilem::kGridGap;
    } else if (!_items.isEmpty()) {
        for (int i = 0; i < _items.size(); ++i) _rects.append(QRectF(0, i * profilem::kRowH, w, profilem::kRowH));
        h = _items.size() * profilem::kRowH;
    }
    // Tile sizes can be fractions; rounding up keeps the last row from being cut.
    _content->setFixedHeight(int(std::ceil(h)));
    // Put off to the next pass of the event loop, because the new height reaches the geometry and
    // the visible region only after the layouts around it have run.
    QTimer::singleShot(0, this, [this] { _requestVisible(); });
}

// The address is also the key of `_requested` and `_pictures`. A video gives its poster, not the
// clip. An item without a file of its own, or a file without an address, gives an empty string,
// which `_requestVisible` skips.
QString SharedMediaBrowser::_pictureOf(const sharedmedia::Item &item) const {
    if (item.file < 0) return QString();
    const MediaFile &file = _messages[item.message].media[item.file];
    const std::optional<QString> &address = file.kind == QLatin1String("video") ? file.poster : file.url;
    return address.value_or(QString());
}

void SharedMediaBrowser::_requestVisible() {
    if (_slice.tab != QLatin1String("media") || !_content->isVisible()) return;
    // The visible region leaves out what the parents clip, so inside a scroll area this is the
    // part of the grid on screen.
    const QRect seen = _content->visibleRegion().boundingRect();
    if (seen.isEmpty()) return;
    platform::Engine *engine = platform::Engine::of(this);
    MediaImages *images = engine ? &windowMediaImages(*engine) : nullptr;
    for (int i = 0; i < _items.size() && i < _rects.size(); ++i) {
        if (!_rects[i].intersects(QRectF(seen))) continue;
        const QString address = _pictureOf(_items[i]);
        if (address.isEmpty() || _requested.contains(address)) continue;
        // Noted before the load starts, so the scroll steps that follow while it is running do not
        // ask for the same picture again.
        _requested.insert(address);
        // The picture may arrive after the browser has been destroyed; the guarded pointer is null
        // by then and the callback does nothing.
        QPointer<SharedMediaBrowser> self(this);
        loadFirstFrame(images, MediaImage(address, std::nullopt, profilem::kTileDecodeWidth), this,
                       [self, address](const QImage &image) {
                           if (!self || image.isNull()) return;
                           self->_pictures.insert(address, image);
                           self->_content->update();
                       });
    }
}

void SharedMediaBrowser::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layoutContent();
}

void SharedMediaBrowser::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The page around the browser scrolls it; pictures are asked for as tiles come into view.
    if (!_scrollBar) {
        // Follows the nearest scroll area among the parents. The search is made on showing, when
        // the browser has its place in the page, and is repeated on later shows until a scroll bar
        // has been found.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(w);
            if (!area) continue;
            _scrollBar = area->verticalScrollBar();
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _requestVisible(); });
            break;
        }
    }
    QTimer::singleShot(0, this, [this] { _requestVisible(); });
}

// Slow drags are ignored, and so is a swipe for which there is no target tab. A negative speed, a
// drag to the left, is passed on as true. The tab is set in the state alone; the content follows
// when `_build` gets the new slice.
void SharedMediaBrowser::endSwipe(double velocityX) {
    if (std::abs(velocityX) < profilem::kSwipeSpeed) return;
    const std::optional<QString> next = sharedmedia::swipeTarget(_slice.tab, velocityX < 0);
    if (next) _state.setProfileTab(*next);
}

void SharedMediaBrowser::tapItem(int index) {
    if (index < 0 || index >= _items.size()) return;
    // The item and its message are copied because the calls below change the state, and a rebuild
    // may replace both lists while they are still in use.
    const sharedmedia::Item item = _items[index];
    const Message m = _messages[item.message];
    // While selecting, a tap toggles the message and opens nothing, on whichever tab.
    if (_slice.selecting) {
        _state.toggleProfileSel(AppState::profKey(m));
        return;
    }
    const QString &tab = _slice.tab;
    if (tab == QLatin1String("media")) {
        const QList<Message> all = _messages;
        _state.openMediaViewerIn(all, MediaRef{.viewKey = m.viewKey(), .index = item.file, .file = m.media[item.file]});
    } else if (tab == QLatin1String("files")) {
        openDocument(_state, m.media[item.file]);
    } else if (tab == QLatin1String("music")) {
        // A message can hold several tracks, so the file's index goes along. Voice messages and
        // circles are one to a message and need none.
        _state.playProfileClip(m, item.file);
    } else {
        _state.playProfileClip(m);
    }
}

// The handler gets the whole message, whichever of its files was under the pointer. Without a
// handler a right click does nothing.
void SharedMediaBrowser::contextItem(int index, QPointF globalPos) {
    if (!_onContext || index < 0 || index >= _items.size()) return;
    const Message m = _messages[_items[index].message];
    _onContext(globalPos, m);
}

bool SharedMediaBrowser::eventFilter(QObject *watched, QEvent *event) {
    // Tab or a press (the pill takes focus on a click) hands the focus on to the editor.
    if (watched == _pill && !_field && event->type() == QEvent::FocusIn) {
        // The reason is passed on, so the editor can still tell focus by Tab from focus by mouse.
        // This happens once: building the editor takes the pill out of the focus chain.
        _ensureField()->editor()->setFocus(static_cast<QFocusEvent *>(event)->reason());
        return true;
    }
    if (watched == _chips && event->type() == QEvent::MouseButtonRelease) {
        const auto *e = static_cast<QMouseEvent *>(event);
        // Chip i belongs to tab i, since the layout appends one rectangle per tab in the same
        // order. A release in the gap between chips is left to the normal handling.
        for (int i = 0; i < _chipRects.size(); ++i)
            if (_chipRects[i].contains(e->position())) {
                _state.setProfileTab(QString::fromLatin1(sharedmedia::tabs()[i].key));
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- ProfileSelBar --------------------------------------------------------------------------------

ProfileSelBar::ProfileSelBar(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    // The bar keeps no selection of its own: the label is read from the window state at each
    // paint, and the buttons call the state's operations, which act on the selection held there.
    setObjectName(QStringLiteral("ProfileSelBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 7, 8, 7);
    row->setSpacing(8);
    auto *close = new Tap(
        [this](QPainter &p, const QRectF &r, bool hovered) {
            const ThemeTokens &t = *_state.tokens();
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(t.hover);
                p.drawEllipse(r);
            }
            profileparts::drawGlyph(p, r, profileparts::kIconCross, 16, t.text, 2);
        },
        [this] { pressClose(); }, this);
    close->setObjectName(QStringLiteral("selClose"));
    close->setAccessibleName(l10n::tr("Закрыть"));
    close->setFixedSize(34, 34);
    row->addWidget(close);
    // A Tap without a handler serves as the label. It asks for its text when painted, so a change
    // of the count needs a repaint and no new text. The stretch of 1 gives it the width the
    // buttons leave over.
    auto *count = new Tap(
        [this](QPainter &p, const QRectF &r, bool) {
            const ThemeTokens &t = *_state.tokens();
            profileparts::drawLine(p, r, label(), 14 * t.fontScale, 600, t.text);
        },
        nullptr, this);
    count->setObjectName(QStringLiteral("selLabel"));
    count->setMinimumWidth(130);
    row->addWidget(count, 1);
    // Builds the two text buttons alike. Of the fixed 112 px, 30 on the left go to the icon and 8
    // on the right stay free, which leaves 74 px for the text.
    const auto action = [this](const char *icon, const QString &text, bool danger, std::function<void()> onTap) {
        auto *b = new Tap(
            [this, icon, text, danger](QPainter &p, const QRectF &r, bool hovered) {
                const ThemeTokens &t = *_state.tokens();
                const QColor c = danger ? profilet::kSelDelete : t.accentText;
                p.setPen(Qt::NoPen);
                p.setBrush(hovered ? t.hover : t.cardBg);
                p.drawRoundedRect(r, 10, 10);
                profileparts::drawGlyph(p, QRectF(r.left() + 8, r.top(), 18, r.height()), icon, 16, c, 2);
                profileparts::drawLine(p, r.adjusted(30, 0, -8, 0), text, 13.5 * t.fontScale, 600, c);
            },
            std::move(onTap), this);
        b->setFixedSize(112, int(profilem::kSelBarActionH));
        b->setAccessibleName(text);
        return b;
    };
    auto *forward = action(profileparts::kIconForward, l10n::tr("Переслать"), false, [this] { pressForward(); });
    forward->setObjectName(QStringLiteral("selForward"));
    row->addWidget(forward);
    auto *del = action(profileparts::kIconBin, l10n::tr("Удалить"), true, [this] { pressDelete(); });
    del->setObjectName(QStringLiteral("selDelete"));
    row->addWidget(del);
    watchTokens(this, state);
}

QString ProfileSelBar::label() const { return _state.profSelLabel(); }
void ProfileSelBar::pressClose() { _state.exitProfileSelection(); }
void ProfileSelBar::pressForward() { _state.forwardProfileSel(); }
void ProfileSelBar::pressDelete() { _state.deleteProfileSel(); }
QSize ProfileSelBar::sizeHint() const { return QSize(420, 48); }

void ProfileSelBar::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.borderHi, 1));
    p.setBrush(t.panelStrong);
    // The inset of half a pixel puts the 1 px border on whole pixels, inside the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// An accepted press is not passed on to the parent widget, so a click between the buttons ends at
// the bar.
void ProfileSelBar::mousePressEvent(QMouseEvent *event) { event->accept(); }
