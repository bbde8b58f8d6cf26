/*
 * Shows a message's context menu: a reaction strip above a panel of action rows or tags. MsgMenu
 * runs refresh on the state's change signal; it compares a signature of what is shown, then either
 * updates the kept widgets or builds new ones. _items decides which actions the message offers,
 * _buildRows turns them into entries, and MenuRows paints them, follows the pointer and serves
 * assistive technology. The message is found by its index in the active timeline, and an open
 * request in the state overrides the index held here. Copying an image and saving files run as
 * coroutines that hold the state by a guarded pointer.
 */
#include "features/chat/menus/message_menu.h"

#include "features/chat/bubble/message_bubble.h"
#include "models/media_kind.h"
#include "models/message.h"
#include "models/sticker.h"
#include "features/chat/message_people/message_people.h"
#include "features/chat/menus/menus_metrics.h"
#include "features/chat/pane/chat_pane_tokens.h"
#include "features/chat/pane/context_menu_kit.h"
#include "features/chat/pane/day_grouping.h"
#include "features/chat/pane/quote_choice.h"
#include "features/chat/pane/selection_bar.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "services/attachment_bytes.h"
#include "state/app_state.h"
#include "util/text_style.h"
#include "widgets/emoji_picture.h"
#include "widgets/glass_surface.h"
#include "widgets/hover_button.h"
#include "widgets/static_text_picture.h"
#include "widgets/svg_icon.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStaticText>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <array>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace {

// Row icons: 24-unit outline paths.
namespace icon {
const char *const kDoubleTick = "M2 12l5 5L17 7M9 17l1 1L22 7";
const char *const kReply = "M10 9V5l-7 7 7 7v-4c5 0 8.5 1.6 11 5-1-5-4-10-11-11z";
const char *const kPencil = "M4 20h4L19 9l-4-4L4 16v4zM14 6l4 4";
const char *const kPin = "M9 3h6l-1 6 4 4H6l4-4-1-6zM12 13v8";
const char *const kDownload = "M12 4v11M7 10l5 5 5-5M5 20h14";
const char *const kCopy = "M9 9h11v11H9zM5 15H4V4h11v1";
const char *const kPicture = "M4 5h16v14H4zM4 16l5-5 4 4 3-3 4 4M15 9h.01";
const char *const kDocument = "M6 3h8l5 5v13H6zM14 3v5h5";
const char *const kGlobe = "M12 3a9 9 0 100 18 9 9 0 000-18zM3 12h18M12 3c3 3 3 15 0 18M12 3c-3 3-3 15 0 18";
const char *const kTag = "M3 12V4h8l10 10-8 8L3 12zM7.5 7.5h.01";
const char *const kForward = "M14 9V5l7 7-7 7v-4c-5 0-8.5 1.6-11 5 1-5 4-10 11-11z";
const char *const kFlag = "M5 21V4M5 4h11l-2 4 2 4H5";
const char *const kBin = "M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13";
const char *const kTickCircle = "M12 3a9 9 0 100 18 9 9 0 000-18zM8 12l3 3 5-6";
const char *const kClockBack = "M3 12a9 9 0 109-9 9 9 0 00-7 3.3M3 4v4h4M12 7v5l3 2";
const char *const kChevron = "M6 9l6 6 6-6";
}  // namespace icon

// One emoji of the reaction strip: a circle that grows its emoji under the pointer.
class ReactEmoji : public QWidget {
public:
    // The tap handler is kept as given and may be empty. The animation only drives repaints;
    // paintEvent reads the scale from it.
    ReactEmoji(AppState &state, QString emoji, bool selected, double diameter, std::function<void()> onTap,
               QWidget *parent)
        : QWidget(parent),
          _state(state),
          _emoji(std::move(emoji)),
          _selected(selected),
          _onTap(std::move(onTap)) {
        setFixedSize(int(diameter), int(diameter));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(_emoji);
        _grow.setDuration(menus::kEmojiHoverMs);
        _grow.setEasingCurve(QEasingCurve::OutCubic);
        _grow.setStartValue(1.0);
        _grow.setEndValue(menus::kEmojiHoverScale);
        connect(&_grow, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    QString emoji() const { return _emoji; }
    void setSelected(bool selected) {
        if (selected == _selected) return;
        _selected = selected;
        update();
    }

protected:
    void enterEvent(QEnterEvent *) override { _hover(true); }
    void leaveEvent(QEvent *) override { _hover(false); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A press that is dragged off and released outside the box does nothing. The handler comes
        // last because it can change the state, and with it this strip.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = Qt::transparent;
        // Selection wins over hover, so an emoji already chosen keeps its accent fill under the
        // pointer.
        if (_selected) {
            fill = t.accent;
            fill.setAlphaF(0.24f);
        } else if (_hovered) {
            fill = t.hover;
        }
        if (fill.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawEllipse(QRectF(rect()));
        }
        // The animation's value counts only while it runs. At rest the hover flag alone decides,
        // which is why reduced motion can skip the animation and just repaint: the scale then
        // jumps between 1 and 1.22.
        const double scale = _grow.state() == QAbstractAnimation::Running ? _grow.currentValue().toDouble()
                                                                          : (_hovered ? menus::kEmojiHoverScale : 1.0);
        QFont f = font();
        // A 36-pixel circle gives 36 * 0.56 = 20 pixels at rest and 24 fully grown, fractions cut.
        // The floor of 1 is there because Qt rejects a pixel size of zero.
        f.setPixelSize(std::max(1, int(width() * menus::kEmojiShare * scale)));
        EmojiPicture::drawCentred(p, QRectF(rect()), _emoji, f, t.text);
    }

private:
    void _hover(bool on) {
        if (_hovered == on) return;
        _hovered = on;
        if (_state.motionReduced()) {
            update();
            return;
        }
        // Starting from the stopped state puts the value at the end the direction begins from: 1
        // going forward, 1.22 going backward. The direction is therefore set before the start.
        _grow.stop();
        _grow.setDirection(on ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        _grow.start();
    }

    AppState &_state;
    QString _emoji;
    bool _selected;
    bool _hovered = false;
    std::function<void()> _onTap;
    QVariantAnimation _grow;
};

// Declared ahead because the MenuRows constructor installs it, while its body needs
// MenuRowsAccessible, which in turn needs the whole of MenuRows.
QAccessibleInterface *menuRowsFactory(const QString &className, QObject *object);

// The action rows, their dividers and the footer, painted by one widget: the pointer's row gets
// the hover fill, and a press and release on one row runs its action. One widget instead of a
// button tree per row keeps opening a menu cheap.
class MenuRows : public QWidget {
public:
    struct Entry {
        enum class Kind { item, divider, footer } kind = Kind::item;
        QString icon;
        QString label;  // shown as it stands
        bool destructive = false;
        std::function<void()> act;
    };

    MenuRows(AppState &state, QList<Entry> entries, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state) {
        // A function-local static runs its initialiser once per process, so the first MenuRows
        // installs the factory and later ones do not add it again.
        static const bool factoryInstalled = [] {
            QAccessible::installFactory(menuRowsFactory);
            return true;
        }();
        Q_UNUSED(factoryInstalled);
        setMouseTracking(true);
        setEntries(std::move(entries));
    }

    // The rows of another message, or of the same one changed: the widget stays, and labels
    // seen before keep their prepared texts.
    void setEntries(QList<Entry> entries) {
        _entries = std::move(entries);
        _tops.clear();
        _heights.clear();
        // The tops are a running sum that starts at the panel's padding. An item of 36, a divider
        // of 9 and another item get the tops 6, 42 and 51.
        double y = menus::kPanelPad;
        for (const Entry &e : _entries) {
            _tops << y;
            _heights << heightOf(e);
            y += _heights.last();
        }
        _height = y + menus::kPanelPad;
        // Both are indexes into the old list. Kept, a press begun before the change could run
        // whatever row now has that index.
        _hovered = -1;
        _pressed = -1;
        // Emptying this is the signal to lay the labels out again: paintEvent compares sizes only,
        // and a new list may be as long as the old one. The icons are emptied for the same reason,
        // as they are kept by index.
        _texts.clear();
        _icons.clear();
        // The scroll area keeps its content at least this tall, so a cut panel scrolls.
        setMinimumHeight(int(std::ceil(_height)));
        updateGeometry();
        update();
        // Tells assistive technology that the children changed, and builds the event only when
        // something is listening.
        if (QAccessible::isActive()) {
            QAccessibleEvent event(this, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&event);
        }
    }
    QSize sizeHint() const override { return QSize(int(menus::kMsgMenuWidth), int(std::ceil(_height))); }

    // What the rows' accessible children read.
    int entryCount() const { return int(_entries.size()); }
    const Entry &entry(int i) const { return _entries[i]; }
    QRectF box(int i) const { return _box(i); }
    bool isHovered(int i) const { return i == _hovered; }
    void run(int i) {
        // Checks index and kind itself, so callers such as an accessible row left from a longer
        // list may pass any number.
        if (i < 0 || i >= _entries.size() || _entries[i].kind != Entry::Kind::item) return;
        // A copy, because the action may lead to setEntries, which replaces the list while the
        // function is still running.
        const std::function<void()> act = _entries[i].act;
        if (act) act();
    }

protected:
    void mouseMoveEvent(QMouseEvent *e) override { _hover(_itemAt(e->position())); }
    void leaveEvent(QEvent *) override { _hover(-1); }
    void mousePressEvent(QMouseEvent *e) override {
        // Any other button clears the remembered row, so its release cannot complete a tap.
        _pressed = e->button() == Qt::LeftButton ? _itemAt(e->position()) : -1;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        const int at = e->button() == Qt::LeftButton ? _itemAt(e->position()) : -1;
        // Press and release must meet on the same action row; sliding to a neighbour before
        // letting go cancels.
        const bool tapped = at >= 0 && at == _pressed;
        _pressed = -1;
        e->accept();
        // Last, since the action may replace the entries and hide this widget.
        if (tapped) run(at);
    }
    void resizeEvent(QResizeEvent *event) override {
        // Only the width matters to the label layout: a footer is elided to it. A change of height
        // alone keeps the prepared labels.
        if (event->size().width() == event->oldSize().width()) return;
        _texts.clear();
        _prepared.clear();
    }
    void paintEvent(QPaintEvent *event) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // From here on _texts has one element per entry, which the indexing below relies on.
        // Dividers get one too, though it is not drawn.
        if (_texts.size() != _entries.size()) _prepareTexts();
        // Entries without a kept icon get an empty one, whose empty document makes the code below
        // build it.
        _icons.resize(_entries.size());
        for (int i = 0; i < _entries.size(); ++i) {
            const Entry &e = _entries[i];
            const QRectF box = _box(i);
            // _hover asks to repaint only the row it left and the row it entered, so the others
            // are skipped here.
            if (!event->rect().intersects(box.toAlignedRect())) continue;
            if (e.kind == Entry::Kind::divider) {
                p.fillRect(
                    QRectF(box.left() + menus::kItemPadX, box.center().y(), box.width() - 2 * menus::kItemPadX, 1),
                    t.border);
                continue;
            }
            const bool footer = e.kind == Entry::Kind::footer;
            if (i == _hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(t.hover);
                p.drawRoundedRect(box, menus::kItemRadius, menus::kItemRadius);
            }
            const QColor colour = footer ? t.dim : e.destructive ? pane::kDanger : t.text;
            const double side = footer ? menus::kFooterIcon : menus::kItemIcon;
            const QRectF iconBox(box.left() + menus::kItemPadX, box.top() + (box.height() - side) / 2, side, side);
            Icon &icon = _icons[i];
            // The size in device pixels, so a move to a screen with another scale makes the kept
            // picture stale.
            const QSize pixels = SvgIcon::pixelsFor(p, iconBox);
            // Two levels of reuse: a new colour needs a new SVG document and so a new picture,
            // while a new pixel size only needs the same document drawn again. Hovering changes
            // neither.
            if (icon.colour != colour || icon.document.isEmpty()) {
                icon.colour = colour;
                icon.document =
                    svgIconDocument(SvgIconArgs{.path = e.icon, .size = side, .color = colour, .strokeWidth = 1.8});
                icon.picture = QPixmap();
            }
            if (icon.picture.isNull() || icon.picture.size() != pixels)
                icon.picture = SvgIcon::pictureOf(icon.document, pixels);
            SvgIcon::paintPicture(p, iconBox, icon.picture);
            StaticTextPicture &text = *_texts[i];
            const double textX = iconBox.right() + (footer ? menus::kFooterGap : menus::kItemIconGap);
            text.draw(p, QPointF(textX, box.top() + (box.height() - text.size().height()) / 2), colour);
        }
    }

private:
    // An action whose label does not fit the menu's fixed width takes a second line, and its row
    // grows; every other row has its kind's height.
    double heightOf(const Entry &e) const {
        switch (e.kind) {
        case Entry::Kind::divider: return menus::kDividerHeight;
        case Entry::Kind::footer: return menus::kFooterHeight;
        case Entry::Kind::item: break;
        }
        // Measured with the fonts of this moment, not with _fonts, which is filled only at the
        // first paint.
        const QFont font = _fontsNow()[0];
        const QStaticText label = _wrapped(e.label, font);
        // One line measures about one font height and two lines about two, so 1.5 tells them apart
        // without depending on exact rounding.
        if (label.size().height() < 1.5 * QFontMetricsF(font).height()) return menus::kItemHeight;
        // If the two lines measure 34, the row becomes 34 + 2 * 8 = 50 instead of 36.
        return std::max(menus::kItemHeight, label.size().height() + 2 * menus::kItemWrapPadY);
    }
    // Index 0 is the action font and 1 the footer font. _prepareTexts relies on this order when it
    // uses the `footer` flag as an index.
    std::array<QFont, 2> _fontsNow() const {
        const ThemeTokens &t = *_state.tokens();
        return {textFont(menus::kItemText * t.fontScale), textFont(menus::kFooterText * t.fontScale)};
    }
    // The room of an action's label in the menu's fixed width.
    static double _labelRoom() {
        // 222 - 12 - 20 - 16 - 11 = 163 pixels. It uses the fixed menu width, not the widget's,
        // because heights are computed before the widget has its final size.
        return menus::kMsgMenuWidth - 2 * menus::kPanelPad - 2 * menus::kItemPadX - menus::kItemIcon -
               menus::kItemIconGap;
    }
    static QStaticText _wrapped(const QString &label, const QFont &font) {
        QStaticText text(label);
        text.setTextFormat(Qt::PlainText);
        text.setTextWidth(_labelRoom());
        // Lays the text out with this font now, so that heightOf reads a size that belongs to it.
        // Without this the size would come from a default font.
        text.prepare(QTransform(), font);
        return text;
    }
    // The row's full hit and hover area. Left and right follow the current width, top and height
    // come from setEntries.
    QRectF _box(int i) const { return QRectF(menus::kPanelPad, _tops[i], width() - 2 * menus::kPanelPad, _heights[i]); }
    // Gives -1 for dividers, the footer and the padding, so neither hover nor press can rest on
    // them.
    int _itemAt(QPointF at) const {
        for (int i = 0; i < _entries.size(); ++i)
            if (_entries[i].kind == Entry::Kind::item && _box(i).contains(at)) return i;
        return -1;
    }
    void _hover(int at) {
        if (at == _hovered) return;
        // The row left and the row entered are repainted, not the whole widget. The old box has to
        // be marked before _hovered changes.
        if (_hovered >= 0) update(_box(_hovered).toAlignedRect());
        _hovered = at;
        if (_hovered >= 0) update(_box(_hovered).toAlignedRect());
        setCursor(at >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // The labels laid out once per label, font and width: actions wrapped, footers elided.
    void _prepareTexts() {
        // Set in the window's text face, as the chat menu and every other panel are.
        const std::array<QFont, 2> fonts = _fontsNow();
        // Footers name each message's own time: past a few hundred labels the kept ones start over.
        if (fonts[0] != _fonts[0] || fonts[1] != _fonts[1] || _prepared.size() > kKeptLabels) _prepared.clear();
        _fonts[0] = fonts[0];
        _fonts[1] = fonts[1];
        _texts.clear();
        for (int i = 0; i < _entries.size(); ++i) {
            const Entry &e = _entries[i];
            const bool footer = e.kind == Entry::Kind::footer;
            // The prefix keeps kinds apart: the same words as a footer and as an action differ in
            // font and in how they are cut.
            const QString key = (footer ? QStringLiteral("f:") : QStringLiteral("i:")) + e.label;
            if (const auto found = _prepared.constFind(key); found != _prepared.cend()) {
                _texts << found.value();
                continue;
            }
            const QRectF box = _box(i);
            // Has to match where paintEvent starts the text, or the footer would be elided to the
            // wrong room.
            const double textX =
                box.left() + menus::kItemPadX +
                (footer ? menus::kFooterIcon + menus::kFooterGap : menus::kItemIcon + menus::kItemIconGap);
            const double room = box.right() - menus::kItemPadX - textX;
            // The footer's time is cut to its line; an action's label wraps as its row was measured.
            QStaticText text =
                footer ? QStaticText(QFontMetrics(_fonts[footer]).elidedText(e.label, Qt::ElideRight, int(room)))
                       : _wrapped(e.label, _fonts[0]);
            text.setTextFormat(Qt::PlainText);
            // Shared between both containers, so when setEntries empties _texts the label lives on
            // in _prepared and is found by its key the next time.
            auto label = std::make_shared<StaticTextPicture>(std::move(text), _fonts[footer]);
            _texts << label;
            _prepared.insert(key, label);
        }
    }

    static constexpr qsizetype kKeptLabels = 256;

    struct Icon {
        QColor colour;
        QString document;  // the icon's SVG in that colour
        QPixmap picture;   // the document drawn at the device's pixels, kept between paints
    };

    AppState &_state;
    QList<Entry> _entries;
    QList<double> _tops;
    QList<double> _heights;
    // Includes the padding above the first row and below the last.
    double _height = 0;
    // The index of an action row, or -1 for none; the same holds for _pressed.
    int _hovered = -1;
    int _pressed = -1;
    QFont _fonts[2];
    // Per entry, and per kind and label for this width and these fonts; each label keeps the
    // picture of its glyphs, so a menu opened again blits its labels.
    QList<std::shared_ptr<StaticTextPicture>> _texts;
    QHash<QString, std::shared_ptr<StaticTextPicture>> _prepared;
    QList<Icon> _icons;  // per entry
};

// What assistive technology reads of the painted rows: each action row is a menu item that can
// be pressed, the footer a line of text; dividers are left out. Read afresh on every question.
class MenuRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuRowAccessible(MenuRows *rows, int entry)
        : _rows(rows),
          _entry(entry) {}

    // The entry list can shrink while an assistive client still holds this object. An index past
    // the end then reports itself as invalid instead of reading the list.
    bool isValid() const override { return _rows && _entry < _rows->entryCount(); }
    // A painted row has no QObject of its own; its window and parent are found through the
    // MenuRows widget.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _rows ? _rows->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override {
        return _rows ? QAccessible::queryAccessibleInterface(_rows.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return _isItem() ? QAccessible::MenuItem : QAccessible::StaticText; }
    QString text(QAccessible::Text t) const override {
        return isValid() && t == QAccessible::Name ? _rows->entry(_entry).label : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        // The box is in the widget's coordinates, while accessibility expects screen coordinates.
        const QRect local = _rows->box(_entry).toAlignedRect();
        return QRect(_rows->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.hotTracked = _rows->isHovered(_entry);
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: the action interface is the second base, so its address differs from
        // that of the object, and a void pointer to the object itself would be misread.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override {
        return _isItem() ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override {
        // Takes the same path as a mouse tap. MenuRows::run ignores the footer and indexes out of
        // range.
        if (_rows && name == QAccessibleActionInterface::pressAction()) _rows->run(_entry);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    bool _isItem() const { return isValid() && _rows->entry(_entry).kind == MenuRows::Entry::Kind::item; }

    // Becomes null when the widget is destroyed, which the methods above test before they use it.
    QPointer<MenuRows> _rows;
    int _entry;  // index into the rows' entries
};

// Presents the painted widget as a popup menu with one child per row. Children are made when first
// asked for and kept by entry index, while child indexes skip the dividers: with item, divider,
// item, child 1 is entry 2. A child reads its entry anew each time, so it survives a change of the
// list.
class MenuRowsAccessible : public QAccessibleWidget {
public:
    explicit MenuRowsAccessible(MenuRows *rows)
        : QAccessibleWidget(rows, QAccessible::PopupMenu) {}
    ~MenuRowsAccessible() override {
        // The children have no QObject whose end would remove them from Qt's registry, so they are
        // deleted here by id.
        for (QAccessible::Id id : std::as_const(_ids)) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(_read().size()); }
    QAccessibleInterface *child(int index) const override {
        const QList<int> read = _read();
        if (index < 0 || index >= read.size()) return nullptr;
        const int entry = read[index];
        auto found = _ids.constFind(entry);
        if (found == _ids.cend()) {
            auto *rows = static_cast<MenuRows *>(widget());
            // Registering hands the object to Qt's registry; only the id is kept. Insert returns
            // the new position, so the lookup below serves both cases.
            found = _ids.insert(entry, QAccessible::registerAccessibleInterface(new MenuRowAccessible(rows, entry)));
        }
        return QAccessible::accessibleInterface(found.value());
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        const QList<int> read = _read();
        for (qsizetype i = 0; i < read.size(); ++i) {
            const auto found = _ids.constFind(read[i]);
            // A child that was never asked for has no id and cannot be the one searched for, so it
            // is passed over and not created.
            if (found != _ids.cend() && QAccessible::accessibleInterface(found.value()) == child) return int(i);
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface *row = child(i);
            // Both sides are in screen coordinates, as the row's rect is already mapped.
            if (row && row->rect().contains(x, y)) return row;
        }
        return nullptr;
    }

private:
    // The entries read, in order: all but the dividers.
    QList<int> _read() const {
        QList<int> read;
        const auto *rows = static_cast<const MenuRows *>(widget());
        // The test of `rows` covers a widget that is already gone: the list is then empty and the
        // child count zero.
        for (int i = 0; rows && i < rows->entryCount(); ++i)
            if (rows->entry(i).kind != MenuRows::Entry::Kind::divider) read << i;
        return read;
    }

    mutable QHash<int, QAccessible::Id> _ids;  // per entry, registered on the first question
};

QAccessibleInterface *menuRowsFactory(const QString &className, QObject *object) {
    // MenuRows declares no Q_OBJECT, so Qt knows it by the class name of its base, QWidget. The
    // cast below picks it out from the plain widgets; null leaves those to other factories.
    if (className != QLatin1String("QWidget")) return nullptr;
    if (auto *rows = dynamic_cast<MenuRows *>(object)) return new MenuRowsAccessible(rows);
    return nullptr;
}

QScrollArea *bareScroll(QWidget *content, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content follows the viewport's width and is stretched to its height, but is never made
    // smaller than its minimum height. MenuRows sets that minimum, and so the rows scroll.
    scroll->setWidgetResizable(true);
    // The panel under it paints the fill: the scroll area and its content stay see-through.
    for (QWidget *w : {static_cast<QWidget *>(scroll), scroll->viewport(), content}) {
        QPalette palette = w->palette();
        palette.setBrush(QPalette::Window, Qt::transparent);
        palette.setBrush(QPalette::Base, Qt::transparent);
        w->setPalette(palette);
        w->setAutoFillBackground(false);
    }
    // Takes ownership of the content and switches its autoFillBackground on again. It is the
    // transparent palette set above that keeps the content see-through after this call.
    scroll->setWidget(content);
    return scroll;
}

}  // namespace

// ---- Module functions ------------------------------------------------------------------------------

namespace message_menu {

// Gives "day в HH:mm", or only the part that is known when the other is empty. With neither it is
// empty, and _buildRows then leaves the footer out.
QString _msgWhen(const AppState &state, const Message &m) {
    const QString date = m.localDate();
    const QString day = date.isEmpty() ? QString() : dayLabel(date, state.today());
    // A timestamp below 1 counts as unset and falls back to the time string the message carries.
    // Otherwise the clock time is in the local zone.
    const QString time =
        m.timeUnix < 1 ? m.time : QDateTime::fromSecsSinceEpoch(m.timeUnix).time().toString(QStringLiteral("HH:mm"));
    if (day.isEmpty()) return time;
    if (time.isEmpty()) return day;
    return day + QLatin1Char(' ') + l10n::tr("в") + QLatin1Char(' ') + time;
}

// Takes the file name from the last part of the path, without the query: "a/clip.mp4?x=1" gives
// "clip.mp4". With no dot, or with a leading one, the result is the stem with ".webm", as it is
// for a missing url.
QString _mediaName(const std::optional<QString> &url, const QString &stem) {
    const QString whole = url.value_or(QString());
    const QString path = whole.left(whole.indexOf(QLatin1Char('?')) < 0 ? whole.size() : whole.indexOf('?'));
    // Without a slash lastIndexOf gives -1, and adding 1 makes the whole path the name.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.contains(QLatin1Char('.')) && !name.startsWith(QLatin1Char('.'))) return name;
    return stem + QStringLiteral(".webm");
}

QList<MediaFile> _saveables(const Message &m) {
    QList<MediaFile> out;
    // A file qualifies with bytes in hand or with a url to fetch them from. One that has neither
    // would only add a failed save.
    for (const MediaFile &f : m.media)
        if ((f.bytes && !f.bytes->isEmpty()) || !f.url.value_or(QString()).isEmpty()) out << f;
    // Voice and circle are separate fields of the message, not part of its media, so they are
    // wrapped as plain files to go through the same saving path.
    const auto bare = [](const QString &url, const QString &stem) {
        MediaFile f;
        f.name = _mediaName(url, stem);
        f.size = 0;
        f.isImage = false;
        f.url = url;
        f.kind = QStringLiteral("file");
        return f;
    };
    if (m.voice && !m.voice->url.value_or(QString()).isEmpty())
        out << bare(*m.voice->url, QStringLiteral("voice_message"));
    if (m.circle && !m.circle->url.value_or(QString()).isEmpty())
        out << bare(*m.circle->url, QStringLiteral("video_note"));
    return out;
}

// The file comes by value so that the coroutine owns it across suspension. Whatever
// attachmentBytes throws becomes nullopt, which leaves the callers one kind of failure to handle.
QCoro::Task<std::optional<QByteArray>> _mediaBytes(MediaFile file) {
    try {
        co_return co_await attachmentBytes(std::move(file));
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> _copyImage(QPointer<AppState> state, MediaFile file) {
    const std::optional<QByteArray> bytes = co_await _mediaBytes(std::move(file));
    // The state may be destroyed while the coroutine waits, so the pointer is tested after each
    // wait and before it is used again.
    if (!state) co_return;
    if (!bytes) {
        state->showToast(l10n::tr("Не удалось скопировать"));
        co_return;
    }
    const bool copied = co_await platform::Clipboard::instance().setImage(*bytes);
    if (!state) co_return;
    state->showToast(copied ? l10n::tr("Изображение скопировано") : l10n::tr("Не удалось скопировать"));
}

QCoro::Task<> _downloadFiles(QPointer<AppState> state, QList<MediaFile> files) {
    int saved = 0, failed = 0;
    // One file at a time: the next fetch starts only after the previous save has finished, so two
    // saves from one call never overlap. The list is the coroutine's own copy.
    for (const MediaFile &file : files) {
        const std::optional<QByteArray> bytes = co_await _mediaBytes(file);
        if (!state) co_return;
        // One file that cannot be fetched is counted and the rest still get their turn.
        if (!bytes) {
            ++failed;
            continue;
        }
        try {
            const QString name = file.name.isEmpty() ? QStringLiteral("file") : file.name;
            const std::optional<QString> path =
                co_await state->saveWindowsAttachment(*bytes, l10n::tr("Сохранить"), name);
            if (!state) co_return;
            // A save that returns no path counts neither as saved nor as failed. If that is so for
            // every file, no toast appears.
            if (path) ++saved;
        } catch (...) {
            if (!state) co_return;
            ++failed;
        }
    }
    // A success decides the message: two saved and one failed shows the count 2. The failure text
    // appears only when nothing was saved.
    if (saved == 1) state->showToast(l10n::tr("Сохранено"));
    else if (saved > 1) state->showToast(l10n::tr("Сохранено файлов:") + QLatin1Char(' ') + QString::number(saved));
    else if (failed > 0) state->showToast(l10n::tr("Не удалось сохранить"));
}

}  // namespace message_menu

// ---- MsgMenu -----------------------------------------------------------------------------------------

struct MsgMenu::Row {
    QString icon;
    QString label;  // the source text; "—" for the divider
    std::function<void()> act;
    bool destructive = false;
};

MsgMenu::MsgMenu(AppState &state, qint64 index, bool outgoing, double width, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _index(index),
      _outgoing(outgoing),
      _width(width) {
    setObjectName(QStringLiteral("MsgMenu"));
    // The signal fires for changes that have nothing to do with this message; the signature test
    // in refresh makes those cheap.
    connect(&state, &AppState::changed, this, &MsgMenu::refresh);
    refresh();
}

std::optional<Message> MsgMenu::_message() const {
    // The overlay follows the request's index, which the state keeps on its message.
    const std::optional<CtxMenu> &req = _state.composer.ctxMenu;
    const qint64 index = req && req->kind == QLatin1String("msg") ? req->msgIndex : _index;
    // Written through the const, since the const methods _signature and sizeHint's callers share
    // this lookup. Code that reads _index should do so after calling _message, or it may see the
    // index from before the timeline moved.
    const_cast<MsgMenu *>(this)->_index = index;
    const QList<Message> timeline = _state.activeMsgs();
    // The message may be gone, or another chat with a shorter timeline active. The caller then
    // gets nothing, and refresh empties the menu.
    if (index < 0 || index >= timeline.size()) return std::nullopt;
    return timeline[index];
}

QString MsgMenu::_signature() const {
    // Comes first because it brings _index up to date, and _index is part of the text below.
    const std::optional<Message> m = _message();
    if (!m) return QStringLiteral("none");
    auto &s = const_cast<AppState &>(_state);
    // Refresh notices a change only through these fields, so a new input to the menu's looks has
    // to be added here. The separator keeps neighbours apart: "1" and "12" must not read like "11"
    // and "2".
    return QStringList{m->viewKey(),
                       QString::number(_index),
                       QString::number(_outgoing),
                       QString::number(messageLiveSig(*m)),
                       _state.composer.msgTextSelection.value_or(QString()),
                       QString::number(s.messageIsPinned(*m)),
                       QString::number(_palette),
                       QString::number(_expanded),
                       QString::number(_state.localeVersion()),
                       QString::number(qintptr(_state.tokens().get()))}
        .join(QChar(0x1F));
}

// Lists the actions in the order they appear. Most of them capture the index by value, so the rows
// must be rebuilt when it moves; the index is part of the signature for that reason.
QList<MsgMenu::Row> MsgMenu::_items(const Message &m) {
    using namespace message_menu;
    QList<Row> rows;
    AppState &s = _state;
    const qint64 i = _index;
    const Chat chat = s.activeChat();
    const QString text = m.text.value_or(QString());
    const QString selection = s.composer.msgTextSelection.value_or(QString()).trimmed();
    const QList<MediaFile> saveables = _saveables(m);
    QList<MediaFile> images, files;
    for (const MediaFile &f : m.media) {
        // The two lists are filled independently: one feeds the image copy action, the other the
        // file name action.
        if (viewerPage(f) && f.kind != QLatin1String("video")) images << f;
        if (f.kind == QLatin1String("file")) files << f;
    }
    const bool mayPost = s.canIPost(chat);
    const QPointer<AppState> guard(&s);
    const auto admin = s.admin.adminStates.constFind(s.active());
    // Needs both a message id and a loaded admin state that makes readers visible; an unknown
    // admin state means no row.
    if (m.id && !m.id->isEmpty() && admin != s.admin.adminStates.cend() && admin->readersVisible) {
        const QString id = *m.id;
        // The window is looked up now and held by a guarded pointer, because after closeCtx the
        // action should not depend on the menu.
        const QPointer<QWidget> top(window());
        rows.append({icon::kDoubleTick, QStringLiteral("Кто прочитал"), [&s, id, top] {
                         s.closeCtx();
                         if (top) showMessagePeople(top, id);
                     }});
    }
    if (mayPost) rows.append({icon::kReply, QStringLiteral("Ответить"), [&s, i] { s.replyToMessage(i); }});
    if (!text.isEmpty() && mayPost) {
        rows.append({icon::kReply, QStringLiteral("Ответить с цитатой"), [this, &s, i, m, selection, text] {
                         // The selection is quoted only if it still occurs in the text as it was
                         // when the rows were built. If it is empty or does not match, the user
                         // picks the quote in a separate step.
                         if (!selection.isEmpty() && text.contains(selection)) s.replyWithQuote(i, selection);
                         else chooseQuote(window(), s, m);
                     }});
    }
    if (_outgoing && !text.isEmpty())
        rows.append({icon::kPencil, QStringLiteral("Изменить"), [&s, i] { s.editMessage(i); }});
    if (s.canIPin(chat)) {
        if (s.messageIsPinned(m)) rows.append({icon::kPin, QStringLiteral("Открепить"), [&s] { s.unpin(); }});
        else rows.append({icon::kPin, QStringLiteral("Закрепить"), [&s, i] { s.pinMessage(i); }});
    }
    if (!saveables.isEmpty()) {
        // The menu closes first, then the saving runs on without being awaited. The coroutine
        // receives its own copies of the pointer and the list, so it does not depend on this
        // lambda staying alive.
        rows.append({icon::kDownload, QStringLiteral("Сохранить как…"), [guard, saveables] {
                         guard->closeCtx();
                         _downloadFiles(guard, saveables);
                     }});
    }
    if (!text.isEmpty()) rows.append({icon::kCopy, QStringLiteral("Копировать текст"), [&s, i] { s.copyMessage(i); }});
    if (!selection.isEmpty()) {
        rows.append(
            {icon::kCopy, QStringLiteral("Копировать выделенное"), [&s, selection] { s.copySelectedText(selection); }});
    }
    if (!images.isEmpty()) {
        // With several images only the first is copied. It is captured as a value, so the message
        // may change meanwhile.
        const MediaFile first = images.first();
        rows.append({icon::kPicture, QStringLiteral("Копировать изображение"), [guard, first] {
                         guard->closeCtx();
                         _copyImage(guard, first);
                     }});
    }
    if (!files.isEmpty()) {
        const QString name = files.first().name;
        rows.append({icon::kDocument, QStringLiteral("Копировать имя файла"), [&s, name] {
                         s.closeCtx();
                         platform::Clipboard::instance().setText(name);
                         s.showToast(l10n::tr("Имя файла скопировано"));
                     }});
    }
    if (!text.isEmpty() && s.language.translationAvailable != false) {
        // The chat is fixed together with the index, as an index means something only within its
        // chat.
        const QString chatId = s.active();
        rows.append({icon::kGlobe, m.translationShown ? QStringLiteral("Скрыть перевод") : QStringLiteral("Перевести"),
                     [&s, chatId, i] {
                         s.closeCtx();
                         s.toggleMessageTranslation(chatId, i);
                     }});
    }
    if (s.isSavedActive()) {
        // Leaves the menu open: the flag is part of the signature, so refresh swaps the rows for
        // the tag palette.
        rows.append({icon::kTag, QStringLiteral("Добавить тег"), [this] {
                         _palette = true;
                         refresh();
                     }});
    }
    rows.append({icon::kForward, QStringLiteral("Переслать"), [&s, i] { s.forwardMessage(i); }});
    // Offered only for someone else's message that is not a system one and has an id.
    if (!_outgoing && !m.system && m.id && !m.id->isEmpty())
        rows.append({icon::kFlag, QStringLiteral("Пожаловаться"), [&s, m] { s.openMessageReport(m); }});
    const bool forAllOffered = _outgoing || s.canDeleteOthersHere();
    rows.append({icon::kBin, QStringLiteral("Удалить"),
                 [this, &s, i, forAllOffered] {
                     // Read before closeCtx, as the menu may not be usable after it. What follows
                     // works with captured values and the state.
                     QWidget *context = window();
                     s.closeCtx();
                     // In the saved chat there is no choice to offer, so the message is deleted at
                     // once.
                     if (s.isSavedActive()) {
                         s.deleteMessage(i);
                         return;
                     }
                     const QPointer<AppState> g(&s);
                     // The answer comes later, when the state may be gone, so both callbacks go
                     // through the guarded pointer.
                     showDeleteChoice(
                         context,
                         [g, i] {
                             if (g) g->deleteMessage(i);
                         },
                         [g, i] {
                             if (g) g->deleteMessageForMe(i);
                         },
                         forAllOffered);
                 },
                 true});
    // The dash is a marker, not a caption: _buildRows recognises the divider by this label.
    rows.append({QString(), QStringLiteral("—"), {}});
    rows.append({icon::kTickCircle, QStringLiteral("Выбрать"), [&s, i] { s.enterSelect(i); }});
    return rows;
}

QWidget *MsgMenu::_buildStrip(const Message &m) {
    AppState &s = _state;
    // Both sides are brought to one canonical form before comparing, so that variants of the same
    // emoji still match.
    QSet<QString> mine;
    for (const Reaction &r : m.reacts)
        if (r.me) mine.insert(canonReactionEmoji(r.e));
    auto *content = new QWidget;
    // The strip outlives one message (see _updateInPlace): a tap reacts to the message shown.
    const auto pick = [this](const QString &e) {
        return [this, e] { _state.addReaction(_state.active(), _index, e); };
    };
    if (!_expanded) {
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(int(menus::kStripPad), int(menus::kStripPad), int(menus::kStripPad),
                                int(menus::kStripPad));
        row->setSpacing(2);
        for (const QString &e : quickReactions())
            row->addWidget(new ReactEmoji(s, e, mine.contains(canonReactionEmoji(e)), menus::kEmoji, pick(e), content));
        auto *chevron = new HoverButton(
            new SvgIcon(SvgIconArgs{.path = icon::kChevron, .size = 18, .color = s.tokens()->dim, .strokeWidth = 2}),
            HoverButtonArgs{.onTap = [this] { toggleStrip(); },
                            .hover = s.tokens()->hover,
                            .radius = menus::kEmoji / 2,
                            .width = menus::kEmoji,
                            .height = menus::kEmoji},
            content);
        chevron->setAccessibleName(l10n::tr("Все реакции"));
        row->addWidget(chevron);
        // Emoji of 36 with 6 above and below make the strip 48 high, so a radius of 24 gives it
        // round ends.
        auto *pill = new GlassPanel(
            GlassPanelArgs{
                .color = s.tokens()->cardBg, .radius = menus::kStripHeight / 2, .borderColor = s.tokens()->border},
            content);
        pill->setObjectName(QStringLiteral("ReactStrip"));
        return pill;
    }
    // Seven columns of 36 plus 6 on each side make 264, which is kGridWidth, so the spacing has to
    // stay 0.
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(int(menus::kStripPad), int(menus::kStripPad), int(menus::kStripPad),
                             int(menus::kStripPad));
    grid->setSpacing(0);
    const QStringList &all = allReactions();
    // Filled row by row: the emoji at k = 9 goes to row 1, column 2.
    for (int k = 0; k < all.size(); ++k) {
        grid->addWidget(
            new ReactEmoji(s, all[k], mine.contains(canonReactionEmoji(all[k])), menus::kEmoji, pick(all[k]), content),
            k / menus::kGridColumns, k % menus::kGridColumns);
    }
    // The grid can be taller than the 176 pixels that sizeHint and _layout allow it, so it
    // scrolls.
    auto *scroll = bareScroll(content, nullptr);
    auto *panel = new GlassPanel(
        GlassPanelArgs{.color = s.tokens()->cardBg, .radius = menus::kPanelRadius, .borderColor = s.tokens()->border},
        scroll);
    panel->setObjectName(QStringLiteral("ReactStrip"));
    return panel;
}

// Appends to _labels and _actions, so the caller must have emptied them. Given a MenuRows in
// `reuse` it refills that widget; null or another type leads to a new one.
QWidget *MsgMenu::_buildRows(const QList<Row> &rows, const Message &m, QWidget *reuse) {
    QList<MenuRows::Entry> entries;
    for (const Row &r : rows) {
        // The source text is kept, not the translation, so chooseRow works alike in every
        // language. Dividers take a place too, which keeps both lists in step.
        _labels << r.label;
        _actions << r.act;
        if (r.label == QStringLiteral("—")) entries.append({MenuRows::Entry::Kind::divider, {}, {}, false, {}});
        else entries.append({MenuRows::Entry::Kind::item, r.icon, l10n::tr(r.label), r.destructive, r.act});
    }
    // The footer: when an own or edited message was sent or edited.
    const QString when = message_menu::_msgWhen(_state, m);
    if ((m.out || _outgoing || m.edited) && !when.isEmpty()) {
        entries.append({MenuRows::Entry::Kind::divider, {}, {}, false, {}});
        entries.append(
            {MenuRows::Entry::Kind::footer, m.edited ? icon::kClockBack : icon::kDoubleTick, when, false, {}});
    }
    if (auto *kept = dynamic_cast<MenuRows *>(reuse)) {
        kept->setEntries(std::move(entries));
        return kept;
    }
    return new MenuRows(_state, entries);
}

QWidget *MsgMenu::_buildPalette() {
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(int(menus::kPanelPad), int(menus::kPanelPad), int(menus::kPanelPad),
                             int(menus::kPanelPad));
    grid->setSpacing(int(menus::kTagSpacing));
    const QStringList tags = {
        QStringLiteral("⭐"), QStringLiteral("🔥"), QStringLiteral("📌"), QStringLiteral("💡"),
        QStringLiteral("🔗"), QStringLiteral("📄"), QStringLiteral("✅"), QStringLiteral("❤") + QChar(0xFE0F)};
    // With a width of 222 this is (222 - 12 + 6) / 44 = 4 tags per row, so the eight fill two
    // rows. The one spacing added makes up for the last button, which has none after it. The
    // minimum of 1 prevents a division by zero below.
    const int perRow = std::max(
        1, int((_width - 2 * menus::kPanelPad + menus::kTagSpacing) / (menus::kTagButton + menus::kTagSpacing)));
    AppState &s = _state;
    const qint64 i = _index;
    for (int k = 0; k < tags.size(); ++k) {
        auto *label = new QLabel(tags[k]);
        QFont f = label->font();
        f.setPixelSize(int(menus::kTagEmoji));
        label->setFont(f);
        label->setTextFormat(Qt::PlainText);
        const QString tag = tags[k];
        // Unlike the strip's taps this holds the index from the time of building. That works
        // because _updateInPlace refuses while the palette is shown, so a moved index builds it
        // anew.
        auto *button = new HoverButton(label,
                                       HoverButtonArgs{.onTap = [&s, i, tag] { s.addSavedTagByIdx(i, tag); },
                                                       .hover = s.tokens()->hover,
                                                       .radius = 10,
                                                       .width = menus::kTagButton,
                                                       .height = menus::kTagButton},
                                       content);
        button->setAccessibleName(tag);
        grid->addWidget(button, k / perRow, k % perRow);
    }
    return content;
}

// Points the kept menu at another message and back to its first view. The parked flag has to fall
// before refresh, which does nothing while it is set.
void MsgMenu::retarget(qint64 index, bool outgoing) {
    _parked = false;
    _index = index;
    _outgoing = outgoing;
    _palette = false;
    _expanded = false;
    refresh();
}

// Puts the menu aside for reuse with its widgets intact. Until retarget is called it ignores state
// changes; showing it again does not end that by itself.
void MsgMenu::park() {
    _parked = true;
    hide();
    // Shown again, the menu repaints its whole box, which holds every child.
    _quietChildren.quiet(this);
}

void MsgMenu::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _quietChildren.restore();
}

// The part of the signature that cannot be followed by updating the kept widgets. A difference
// here forces a full rebuild.
QString MsgMenu::_structure() const {
    // The widgets' own colours and texts come from the tokens and the language; the flags
    // choose between the strip and the grid, the rows and the palette.
    return QStringList{QString::number(_palette), QString::number(_expanded), QString::number(_state.localeVersion()),
                       QString::number(qintptr(_state.tokens().get()))}
        .join(QChar(0x1F));
}

void MsgMenu::_clear() {
    // A row's own click may be running, so the old widgets go later.
    for (QWidget *old : {_strip, static_cast<QWidget *>(_panel)}) {
        if (!old) continue;
        old->hide();
        old->deleteLater();
    }
    // Null pointers stand for an empty menu: sizeHint, _layout and _updateInPlace test them first.
    _strip = nullptr;
    _panel = nullptr;
    _scroll = nullptr;
    _labels.clear();
    _actions.clear();
    _builtStructure.clear();
}

bool MsgMenu::_updateInPlace(const Message &m) {
    // The six emoji and the painted rows stay; only their marks and entries follow the message.
    if (!_strip || !_panel || _palette || _expanded || _builtStructure != _structure()) return false;
    auto *rows = dynamic_cast<MenuRows *>(_scroll->widget());
    if (!rows) return false;
    QSet<QString> mine;
    for (const Reaction &r : m.reacts)
        if (r.me) mine.insert(canonReactionEmoji(r.e));
    // ReactEmoji has no Q_OBJECT, so findChildren cannot search for it by type; the cast sorts it
    // out, and the chevron is passed over.
    for (QWidget *child : _strip->findChildren<QWidget *>())
        if (auto *e = dynamic_cast<ReactEmoji *>(child)) e->setSelected(mine.contains(canonReactionEmoji(e->emoji())));
    // _buildRows appends, so without this the old labels would stay in front and chooseRow would
    // run outdated actions.
    _labels.clear();
    _actions.clear();
    _buildRows(_items(m), m, rows);
    // Fits the rows to the viewport again: a shorter list may no longer need to scroll.
    _scroll->setWidgetResizable(true);
    return true;
}

// Tries the cheapest way first: the same signature changes nothing, the same structure refills the
// kept widgets, and anything else builds strip and panel anew.
void MsgMenu::refresh() {
    if (_parked) return;
    const QString signature = _signature();
    if (signature == _built) return;
    _built = signature;
    const std::optional<Message> m = _message();
    if (!m) {
        // Without a message the size hint becomes 0 by 0. The signature is now "none", so further
        // changes stop early until a message is found again.
        _clear();
        updateGeometry();
        return;
    }
    if (_updateInPlace(*m)) {
        _layout();
        updateGeometry();
        Q_EMIT rebuilt();
        return;
    }
    _clear();
    // Has to follow _clear, which empties it.
    _builtStructure = _structure();
    _strip = _buildStrip(*m);
    _strip->setParent(this);
    // With the palette shown _buildRows is not called, so the label list stays empty and chooseRow
    // finds nothing.
    QWidget *content = _palette ? _buildPalette() : _buildRows(_items(*m), *m, nullptr);
    _scroll = bareScroll(content, nullptr);
    _panel = new GlassPanel(GlassPanelArgs{.color = _state.tokens()->cardBg,
                                           .radius = menus::kPanelRadius,
                                           .borderColor = _state.tokens()->border,
                                           .shadows = _state.tokens()->shadow},
                            _scroll, this);
    _panel->setObjectName(QStringLiteral("MsgMenuPanel"));
    // Children added to a parent that is already visible stay hidden until they are shown.
    _strip->show();
    _panel->show();
    _layout();
    updateGeometry();
    Q_EMIT rebuilt();
}

QSize MsgMenu::sizeHint() const {
    if (!_strip || !_panel) return QSize(0, 0);
    const double stripW = _expanded ? menus::kGridWidth : _strip->sizeHint().width();
    const double w = std::max(_width, stripW);
    const double stripH = _expanded ? std::min(menus::kGridMaxHeight, double(_strip->sizeHint().height()))
                                    : double(_strip->sizeHint().height());
    // Asks the content, not the scroll area, for its height, so that the panel is as tall as its
    // rows while the limit allows.
    const double panelH = _scroll->widget()->sizeHint().height() + 2 * GlassPanel::kBorderWidth;
    // When the limit cuts the height, the panel takes the loss and scrolls; the strip keeps its
    // size.
    const double h = std::min(_limit.height(), stripH + menus::kGap + panelH);
    return QSize(int(std::min(w, _limit.width())), int(std::ceil(h)));
}

void MsgMenu::setLimit(QSizeF limit) {
    if (limit == _limit) return;
    _limit = limit;
    updateGeometry();
    // Called directly because a new limit need not lead to a resize event.
    _layout();
}

void MsgMenu::resizeEvent(QResizeEvent *) { _layout(); }

// An ignored press would travel on to the parent widget, so clicks in the gap or beside the strip
// stop here.
void MsgMenu::mousePressEvent(QMouseEvent *event) { event->accept(); }

void MsgMenu::_layout() {
    if (!_strip || !_panel) return;
    const double stripW = std::min(double(width()), _expanded ? menus::kGridWidth : double(_strip->sizeHint().width()));
    const double stripH = _expanded ? std::min(menus::kGridMaxHeight, double(_strip->sizeHint().height()))
                                    : double(_strip->sizeHint().height());
    _strip->setGeometry(0, 0, int(stripW), int(stripH));
    const double top = stripH + menus::kGap;
    const double panelW = std::min(double(width()), _width);
    // The panel gets what the strip leaves: at a height of 300 with a 48-pixel strip it starts at
    // 56 and is 244 high. The floor of 0 covers a menu shorter than the strip and the gap.
    _panel->setGeometry(0, int(top), int(panelW), std::max(0, int(height() - top)));
}

QStringList MsgMenu::rowLabels() const { return _labels; }

void MsgMenu::toggleStrip() {
    _expanded = !_expanded;
    refresh();
}

// Runs a row by its untranslated label and tells whether it did. The divider's dash is found too,
// but has no action and gives false. With equal labels the first one counts.
bool MsgMenu::chooseRow(const QString &label) {
    const qsizetype at = _labels.indexOf(label);
    if (at < 0 || !_actions[at]) return false;
    // A copy, because the action may cause a refresh that clears _actions while it runs.
    const std::function<void()> act = _actions[at];
    act();
    return true;
}
