/*
 * Shows the rail and keeps it in step with AppState through observed slices. Theme tokens go to
 * _style, the mode with its folders and guilds goes to _rebuild, and each cell watches its own
 * CellFace, which setFace stores and paintEvent draws. _rebuild ends in _layout, which also runs
 * on resize and show and leaves the divider positions for the rail's paintEvent. Taps go the other
 * way: they call the state, and the change comes back through the slices.
 */
#include "features/guilds/rail/unified_rail.h"

#include "app/window_media.h"
#include "features/chat/folder_rail/folder_rail.h"
#include "features/chat/sidebar/sidebar_tokens.h"
#include "features/guilds/guild_icons.h"
#include "features/guilds/guild_kit.h"
#include "features/guilds/guilds_metrics.h"
#include "features/guilds/guilds_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "theme/css.h"
#include "theme/watch_tokens.h"
#include "util/identity.h"
#include "util/text_style.h"
#include "widgets/anim_value.h"
#include "widgets/grad_avatar.h"
#include "widgets/hover_button.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace unified_rail {

// Only the size of `cell` counts, not its position, so the result is in the cell's own
// coordinates, which is what rect() needs.
QRectF pictureBox(const QRect &cell) {
    const double s = guildsm::kCellPicture;
    return QRectF((cell.width() - s) / 2, (cell.height() - s) / 2, s, s);
}

// The badge at the picture's lower right corner: at least as wide as high, ringed in the panel
// colour so that it stands off the picture.
void paintMark(QPainter &p, const QRectF &picture, const QString &text, const QColor &fill, const QColor &ring) {
    const TextStyle style = ts(guilds_colours::kWhite, {.size = guildsm::kMarkText, .weight = 700});
    const QFont font = style.font();
    // Short texts get the minimum width; longer ones grow by their measured advance plus the
    // padding on both sides.
    const double w =
        std::max(guildsm::kMarkMinWidth, QFontMetricsF(font).horizontalAdvance(text) + 2 * guildsm::kMarkPadX);
    const double h = guildsm::kMarkHeight;
    // The width is subtracted from x, so the right edge stays at the picture's right plus the ring
    // plus 4, and a longer text grows to the left, over the picture.
    const QRectF box(picture.right() + guildsm::kMarkRing - w + 4, picture.bottom() + guildsm::kMarkRing - h + 2, w, h);
    p.setPen(QPen(ring, guildsm::kMarkRing));
    p.setBrush(fill);
    // The pen is centred on the outline, so half of the ring lies outside the box and half covers
    // the fill. A radius of half the height gives round ends.
    p.drawRoundedRect(box, h / 2, h / 2);
    p.setFont(font);
    p.setPen(style.color);
    p.drawText(box, Qt::AlignCenter, text);
}

// The voice mark: three bars in the cell colour on a small panel-coloured plate. The animated
// equaliser of the voice views takes this place when they land.
void paintVoiceMark(QPainter &p, const QRectF &picture, const QColor &color, const QColor &plate) {
    const double s = guildsm::kMarkHeight;
    // A square with a radius of half its side, so the plate is a circle. It reaches 4 past the
    // picture's right edge and 2 below it.
    const QRectF box(picture.right() - s + 4, picture.bottom() - s + 2, s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(plate);
    p.drawRoundedRect(box, s / 2, s / 2);
    p.setBrush(color);
    const double bar = 2.4, gap = 1.6;
    const double heights[] = {6, 10, 7};
    // Three bars and two gaps take 3 * 2.4 + 2 * 1.6 = 10.4, so the first bar starts 5.2 left of
    // the centre. With a step of 4 the others start at -1.2 and 2.8, and the last ends at 5.2.
    // Each bar is centred vertically.
    double x = box.center().x() - (3 * bar + 2 * gap) / 2;
    for (double h : heights) {
        p.drawRoundedRect(QRectF(x, box.center().y() - h / 2, bar, h), bar / 2, bar / 2);
        x += bar + gap;
    }
}

QPainterPath rounded(const QRectF &box) {
    QPainterPath path;
    path.addRoundedRect(box, guildsm::kCellPictureRadius, guildsm::kCellPictureRadius);
    return path;
}

// The slice that drives UnifiedRail::_rebuild. The cast is there because the slice gets a const
// state while guilds() is called on a mutable one; the function itself only reads.
UnifiedRail::Structure railStructure(const AppState &s) {
    auto &state = const_cast<AppState &>(s);
    GuildState &g = state.guilds();
    UnifiedRail::Structure out;
    out.chatsMode = !g.activeGuildId.has_value();
    // In guild mode the list stays empty, so entering or leaving a guild changes the structure and
    // makes _rebuild drop or create the folder buttons.
    if (out.chatsMode && s.hasCustomFolders()) out.folders = s.folders;
    out.guilds = g.visibleGuilds();
    return out;
}

}  // namespace unified_rail

namespace guildrail {

std::optional<QString> badgeText(qint64 count, bool mention, bool inVoice) {
    // Voice wins over any count: 5 unread while in voice gives no text, since paintEvent draws the
    // voice mark in that corner.
    if (inVoice || count <= 0) return std::nullopt;
    return guildBadgeText(count, mention);
}

// ---- RailCell ----------------------------------------------------------------------------------

RailCell::RailCell(AppState &state, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    _indicator.setDuration(guildsm::kIndicatorMs);
    _indicator.setEasingCurve(QEasingCurve::OutCubic);
    // Both ends are doubles at 0, so the bar is absent at first and the animation interpolates
    // doubles.
    _indicator.setStartValue(0.0);
    _indicator.setEndValue(0.0);
    connect(&_indicator, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize RailCell::sizeHint() const { return QSize(int(guildsm::kCellWidth), int(guildsm::kCellHeight)); }

// Selection is tested first, so moving the pointer over a selected cell does not shrink its bar to
// the short height.
double RailCell::indicatorTarget() const {
    if (_face.selected) return guildsm::kIndicatorSelected;
    if (_face.attention || _hovered) return guildsm::kIndicatorAttention;
    return 0;
}

double RailCell::indicatorHeight() const { return shownValue(_indicator); }

// The face is stored before _retarget, which reads it for the target height. The update is needed
// even when the height stays the same, because the colour, count or selection may have changed.
void RailCell::setFace(const CellFace &face) {
    _face = face;
    ++_faces;
    _retarget();
    update();
}

// The last argument is true when the user wants reduced motion or the cell is not visible, the two
// cases in which no slide is wanted.
void RailCell::_retarget() {
    if (retargetAnimation(_indicator, indicatorTarget(), _state.settings.reduceMotion || !isVisible())) update();
}

void RailCell::paintEvent(QPaintEvent *) {
    // Until the first setFace there are no tokens to paint with, so the cell stays blank.
    if (!_face.tokens) return;
    const ThemeTokens &t = *_face.tokens;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = indicatorHeight();
    // Heights up to half a pixel, at the very start or end of a slide, are not worth drawing.
    if (h > 0.5) {
        // The same priority as in indicatorTarget: the accent when selected, the text colour for
        // unread, else the dim colour. The last also serves a bar that is still shrinking after
        // the pointer has left.
        const QColor colour = _face.selected ? _face.color : _face.attention ? t.text : t.dim;
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        const double w = guildsm::kIndicatorWidth;
        // Against the rail's left edge, rounded on the side that faces the picture.
        QPainterPath bar;
        // The shape is twice as wide as the bar and starts left of the cell. With w = 4 it spans
        // -4 to 4 with a radius of 4, and the clip keeps 0 to 4: a straight left edge and a
        // rounded right one.
        bar.addRoundedRect(QRectF(-w, (height() - h) / 2, 2 * w, h), w, w);
        p.setClipRect(QRectF(0, 0, w, height()));
        p.drawPath(bar);
        p.setClipping(false);
    }
    const QRectF box = unified_rail::pictureBox(rect());
    // Save and restore confine the rounded clip, and whatever paintPicture sets on the painter, to
    // the picture. The mark drawn afterwards hangs over the picture's corner and would be cut off
    // by that clip.
    p.save();
    p.setClipPath(unified_rail::rounded(box));
    paintPicture(p, box, t);
    p.restore();
    if (_face.inVoice) {
        unified_rail::paintVoiceMark(p, box, _face.color, t.panel);
    } else if (const std::optional<QString> text = badge()) {
        unified_rail::paintMark(p, box, *text, _face.color, t.panel);
    }
}

void RailCell::enterEvent(QEnterEvent *) {
    _hovered = true;
    _retarget();
    update();
}

void RailCell::leaveEvent(QEvent *) {
    _hovered = false;
    _retarget();
    update();
}

// Setting the time to the full duration ends a running slide at its end value, so the cell does
// not come back halfway through an old movement.
void RailCell::hideEvent(QHideEvent *) {
    // At rest nothing ticks: a hidden cell jumps to its end state.
    if (_indicator.state() == QAbstractAnimation::Running) _indicator.setCurrentTime(_indicator.duration());
}

// QWidget ignores a press by default, which would hand it to the parent; accepting it makes this
// cell receive the matching release.
void RailCell::mousePressEvent(QMouseEvent *event) { event->accept(); }

void RailCell::mouseReleaseEvent(QMouseEvent *event) {
    // A tap counts on release, and only inside the cell, so pressing and then dragging off cancels
    // it.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (_onTap) _onTap();
}

// ---- ChatsCell ---------------------------------------------------------------------------------

ChatsCell::ChatsCell(AppState &state, QWidget *parent)
    : RailCell(
          state, [&state] { state.guilds().exitGuild(); }, parent) {
    setObjectName(QStringLiteral("RailChatsCell"));
    setAccessibleName(l10n::tr("Чаты"));
    observeSlice(
        this, &state,
        [](const AppState &s) {
            auto &state = const_cast<AppState &>(s);
            const std::shared_ptr<const ThemeTokens> tokens = s.tokens();
            // Attention stays false and mention keeps its default: unread chats show a plain
            // number in the corner but do not raise the bar.
            return CellFace{.tokens = tokens,
                            .selected = !state.guilds().activeGuildId.has_value(),
                            .attention = false,
                            .color = tokens->accent,
                            .count = state.folderUnread(QStringLiteral("all"))};
        },
        [this](const CellFace &face) { setFace(face); });
}

void ChatsCell::paintPicture(QPainter &p, const QRectF &box, const ThemeTokens &t) {
    const bool selected = face().selected;
    // A plain fill is enough, as paintEvent has already clipped the painter to the rounded square.
    p.fillRect(box, selected ? t.accentSoft : t.cardBg);
    const double g = guildsm::kChatsGlyph;
    SvgIcon::paint(p, QRectF(box.center().x() - g / 2, box.center().y() - g / 2, g, g),
                   SvgIconArgs{.path = QString::fromLatin1(guild_icons::kChats),
                               .size = g,
                               .color = selected ? t.accentText : t.dim,
                               .strokeWidth = 1.9});
}

// ---- GuildBtn ----------------------------------------------------------------------------------

GuildBtn::GuildBtn(AppState &state, Guild guild, AvatarPhotoSource *photos, QWidget *parent)
    // A click opens the guild (its last or first channel); nothing waits for it.
    : RailCell(
          state, [&state, id = guild.id] { state.guilds().openGuild(id); }, parent),
      _guild(std::move(guild)),
      _photos(photos) {
    setObjectName(QStringLiteral("RailGuildButton"));
    setAccessibleName(_guild.name);
    // The slice keeps its own copy of the id. setGuild replaces the record but is meant for the
    // same guild, so the id stays right for the life of the button.
    const QString id = _guild.id;
    observeSlice(
        this, &state,
        [id](const AppState &s) {
            GuildState &g = const_cast<AppState &>(s).guilds();
            const std::shared_ptr<const ThemeTokens> tokens = s.tokens();
            const qint64 mentions = g.guildMentions(id);
            // Mentions replace the unread count rather than add to it: 3 mentions among 20 unread
            // give a count of 3 in mention mode, and 20 unread without mentions give a plain 20.
            const qint64 count = mentions > 0 ? mentions : g.guildUnread(id);
            // Looked up anew each time, so the accent follows the current record; if the state no
            // longer has the guild, the theme's accent stands in.
            const std::optional<Guild> guild = g.guildById(id);
            return CellFace{.tokens = tokens,
                            .selected = g.activeGuildId == id,
                            .attention = count > 0,
                            .color = guild ? guildAccent(*guild, *tokens) : tokens->accent,
                            .count = count,
                            .mention = mentions > 0,
                            .inVoice = g.voiceGuildId == id && g.voiceChannelId.has_value()};
        },
        [this](const CellFace &face) { setFace(face); });
}

void GuildBtn::setGuild(const Guild &guild) {
    if (guild == _guild) return;
    // Compared before _guild is overwritten, since afterwards the two addresses would be equal.
    const bool newIcon = guild.iconUrl != _guild.iconUrl;
    _guild = guild;
    setAccessibleName(_guild.name);
    if (newIcon) {
        // The old picture goes at once, so the initials show until the new one arrives. Clearing
        // _requested lets _loadIcon ask again; a hidden button leaves that to its showEvent.
        _icon = QImage();
        _requested.clear();
        if (isVisible()) _loadIcon();
    }
    update();
}

// Loading waits for the first show, when avatarPhotosFor can find the window's source. Later shows
// cost nothing, because _loadIcon returns early for an address it has already requested.
void GuildBtn::showEvent(QShowEvent *) { _loadIcon(); }

void GuildBtn::_loadIcon() {
    if (_guild.iconUrl.isEmpty() || _requested == _guild.iconUrl) return;
    AvatarPhotoSource *photos = _photos ? _photos : avatarPhotosFor(this);
    // _requested is still unset here, so the next show tries again.
    if (!photos) return;
    _requested = _guild.iconUrl;
    // The callback keeps the address it was made for, to compare with the guild's address when the
    // picture arrives.
    const QString asked = _requested;
    photos->load(
        AvatarPhotoRequest{
            .url = photos->absoluteUrl(asked), .variant = std::nullopt, .decodeWidth = guildsm::kGuildIconDecodePx},
        this, [this, asked](const QImage &image) {
            // Drops late answers: if the address changed from A to B while A was loading, A's
            // picture must not replace B's.
            if (asked != _guild.iconUrl) return;
            _icon = image;  // a null picture: the initials stay
            update();
        });
}

void GuildBtn::paintPicture(QPainter &p, const QRectF &box, const ThemeTokens &) {
    if (!_icon.isNull()) {
        // Cropped to fill the square.
        const QSizeF size = QSizeF(_icon.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // An icon of 200 by 100 in a box of 40 by 40 scales to 80 by 40. Centred, it sticks out by
        // 20 on the left and right, and the clip set in paintEvent cuts that off.
        const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                            size.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, _icon);
        return;
    }
    // Without a picture, the gradient and initials both come from the name, so a rename passed to
    // setGuild changes them on the repaint.
    const Identity identity = displayFor(_guild.name);
    p.fillRect(box, QBrush(Css::linear(identity.gradient).toQt(box)));
    const TextStyle style = ts(guilds_colours::kWhite, {.size = guildsm::kCellInitials, .weight = 700});
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(box, Qt::AlignCenter, identity.initials);
}

}  // namespace guildrail

// ---- UnifiedRail -------------------------------------------------------------------------------

UnifiedRail::UnifiedRail(AppState &state, AvatarPhotoSource *photos, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _photos(photos) {
    setObjectName(QStringLiteral("UnifiedRail"));
    const double b = guildsm::kRailButton;
    _drawerIcon =
        new SvgIcon(SvgIconArgs{.path = QString::fromLatin1(guild_icons::kDrawer), .size = 17, .strokeWidth = 1.9});
    _drawer = new HoverButton(_drawerIcon, HoverButtonArgs{}, this);
    _drawer->setObjectName(QStringLiteral("RailDrawerButton"));
    _drawer->setAccessibleName(l10n::tr("Меню"));
    _drawer->setCursor(Qt::PointingHandCursor);
    _drawer->setFixedSize(int(b), int(b));
    _chats = new guildrail::ChatsCell(state, this);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership in setWidget. It is not told to resize the column, so
    // _layout must set the column's size itself.
    _column = new QWidget;
    _scroll->setWidget(_column);
    // The area, its viewport and the column are all made transparent, because the panel and the
    // dividers behind them are painted by the rail.
    for (QWidget *w : {static_cast<QWidget *>(_scroll), _scroll->viewport(), _column}) {
        QPalette palette = w->palette();
        palette.setBrush(QPalette::Window, Qt::transparent);
        w->setPalette(palette);
        w->setAutoFillBackground(false);
    }
    // The folder divider is painted by the rail at a position that depends on the scroll offset,
    // so scrolling must repaint the rail as well.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
    _addIcon =
        new SvgIcon(SvgIconArgs{.path = QString::fromLatin1(guild_icons::kPlus), .size = 22, .strokeWidth = 2.2});
    // A child of the column, so "+" scrolls with the guilds, while the drawer, chats and settings
    // buttons stay in place.
    _add = new HoverButton(_addIcon, HoverButtonArgs{}, _column);
    _add->setObjectName(QStringLiteral("RailAddGuild"));
    _add->setAccessibleName(l10n::tr("Создать сервер"));
    _add->setCursor(Qt::PointingHandCursor);
    _settingsIcon = new SvgIcon(
        SvgIconArgs{.path = QString::fromLatin1(guild_icons::kFolderSettings), .size = 17, .strokeWidth = 1.9});
    _settings = new HoverButton(_settingsIcon, HoverButtonArgs{}, this);
    _settings->setObjectName(QStringLiteral("RailFolderSettings"));
    _settings->setAccessibleName(l10n::tr("Настройки папок"));
    _settings->setCursor(Qt::PointingHandCursor);
    _settings->setFixedSize(int(b), int(b));
    observeSlice(
        this, &state, [](const AppState &s) { return s.tokens(); },
        [this](const std::shared_ptr<const ThemeTokens> &t) { _style(*t); });
    // Registered after the widgets are made, since _rebuild and _layout use nearly all of them.
    observeSlice(this, &state, &unified_rail::railStructure, [this](const Structure &s) { _rebuild(s); });
}

QWidget *UnifiedRail::drawerButton() const { return _drawer; }
QWidget *UnifiedRail::addButton() const { return _add; }
QWidget *UnifiedRail::folderSettingsButton() const { return _settings; }

// Gives null for a guild that has no button in the rail.
guildrail::GuildBtn *UnifiedRail::guildButton(const QString &guildId) const {
    for (guildrail::GuildBtn *button : _guildButtons)
        if (button->guild().id == guildId) return button;
    return nullptr;
}

void UnifiedRail::_style(const ThemeTokens &t) {
    const double b = guildsm::kRailButton;
    // The arguments are replaced as a whole, so the tap, radius and size must be given again on
    // each theme change. The constructor passes empty ones, so the buttons have no tap action
    // until this has run.
    const auto round = [&](HoverButton *button, SvgIcon *icon, QColor colour, std::function<void()> tap, double size) {
        SvgIconArgs args = icon->args();
        args.color = colour;
        icon->setArgs(args);
        button->setArgs(HoverButtonArgs{.onTap = std::move(tap),
                                        .hover = sidebar_colors::navHover(t),
                                        .radius = size / 2,
                                        .width = size,
                                        .height = size});
    };
    round(
        _drawer, _drawerIcon, sidebar_colors::navIcon(t), [this] { _state.openDrawer(); }, b);
    round(
        _settings, _settingsIcon, sidebar_colors::navIcon(t), [this] { _state.openFolderSettings(); }, b);
    SvgIconArgs add = _addIcon->args();
    add.color = guilds_colours::kAddGreen;
    _addIcon->setArgs(add);
    _add->setArgs(HoverButtonArgs{.onTap = [this] { _state.guilds().openCreate(); },
                                  .hover = t.kitSurface,
                                  .radius = guildsm::kCellPictureRadius,
                                  .width = guildsm::kCellPicture,
                                  .height = guildsm::kCellPicture});
    update();
}

void UnifiedRail::_rebuild(const Structure &structure) {
    // Folder buttons are not matched one by one: any difference in the list recreates them all.
    // The second test compares the buttons that exist with the list that is wanted.
    if (structure.folders != _structure.folders || _folders.isEmpty() != structure.folders.isEmpty()) {
        qDeleteAll(_folders);
        _folders.clear();
        for (const Folder &folder : structure.folders) {
            auto *button = new FolderRailButton(_state, folder, _column);
            _folders.append(button);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            button->show();
        }
    }
    // Guild buttons are kept by guild id: a reorder or an archive moves or drops only them.
    QList<guildrail::GuildBtn *> kept;
    // A working copy from which matched buttons are taken, so what is left at the end belongs to
    // guilds that are gone. With buttons A, B, C and new guilds B, A, the kept list is B, A and C
    // is deleted.
    QList<guildrail::GuildBtn *> old = _guildButtons;
    for (const Guild &guild : structure.guilds) {
        guildrail::GuildBtn *button = nullptr;
        for (qsizetype i = 0; i < old.size(); ++i)
            if (old[i]->guild().id == guild.id) {
                button = old.takeAt(i);
                break;
            }
        if (button) {
            // Reusing the button keeps its loaded icon and hover state; setGuild reloads the icon
            // only if its address changed.
            button->setGuild(guild);
        } else {
            button = new guildrail::GuildBtn(_state, guild, _photos, _column);
            button->show();
        }
        kept.append(button);
    }
    qDeleteAll(old);
    _guildButtons = kept;
    _structure = structure;
    // Must come before _layout, which reserves room at the bottom only if this button is to be
    // shown.
    _settings->setVisible(structure.chatsMode);
    _layout();
}

void UnifiedRail::_layout() {
    const int w = width();
    double y = guildsm::kRailTop;
    _drawer->move(int((w - guildsm::kRailButton) / 2), int(y));
    y += guildsm::kRailButton + guildsm::kRailGap;
    _chats->setGeometry(0, int(y), w, int(guildsm::kCellHeight));
    y += guildsm::kCellHeight;
    // Starts the list afresh with the rail's own divider, in rail coordinates. The folder divider
    // may follow as a second entry, in column coordinates, and paintEvent relies on this order.
    _dividerTops = {y + guildsm::kDividerGap};
    y += 2 * guildsm::kDividerGap + guildsm::kDividerHeight;
    double bottom = height() - guildsm::kRailTop;
    // isVisibleTo ignores whether the rail itself is shown, so a layout made before the first show
    // already leaves the right space.
    if (_settings->isVisibleTo(this)) {
        bottom -= guildsm::kRailButton;
        _settings->move(int((w - guildsm::kRailButton) / 2), int(bottom));
        bottom -= guildsm::kRailGap;
    }
    // The list gets what remains between the top part and the bottom button; in a very short rail
    // that would be negative, hence the floor of 0.
    _scroll->setGeometry(0, int(y), w, std::max(0, int(bottom - y)));
    // The scrolling column: folders and their divider, the guilds, "+".
    double cy = 0;
    for (FolderRailButton *button : std::as_const(_folders)) {
        const QSize hint = button->sizeHint();
        button->setGeometry(int((w - hint.width()) / 2), int(cy), hint.width(), hint.height());
        cy += hint.height() + 2;
    }
    if (!_folders.isEmpty()) {
        _dividerTops.append(cy + guildsm::kDividerGap);
        cy += 2 * guildsm::kDividerGap + guildsm::kDividerHeight;
    }
    for (guildrail::GuildBtn *button : std::as_const(_guildButtons)) {
        button->setGeometry(0, int(cy), w, int(guildsm::kCellHeight));
        cy += guildsm::kCellHeight;
    }
    // "+" takes a full cell height, with the button centred in it, so it lines up with the guild
    // pictures above.
    _add->setGeometry(int((w - guildsm::kCellPicture) / 2),
                      int(cy + (guildsm::kCellHeight - guildsm::kCellPicture) / 2), int(guildsm::kCellPicture),
                      int(guildsm::kCellPicture));
    cy += guildsm::kCellHeight;
    // The column is as tall as its contents, which gives the scroll area its range.
    _column->setGeometry(0, 0, w, int(cy));
    update();
    _column->update();
}

void UnifiedRail::resizeEvent(QResizeEvent *) { _layout(); }

void UnifiedRail::showEvent(QShowEvent *) { _layout(); }

void UnifiedRail::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.panel);
    // The half-pixel inset puts the one-pixel border on pixel centres, so it is sharp and not cut
    // at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.rad, t.rad);
    // The rail's own divider under the chats cell; the column's under the folders.
    p.setPen(Qt::NoPen);
    p.setBrush(t.border);
    const double dw = guildsm::kDividerWidth, dh = guildsm::kDividerHeight;
    if (!_dividerTops.isEmpty()) p.drawRoundedRect(QRectF((width() - dw) / 2, _dividerTops[0], dw, dh), dh / 2, dh / 2);
    if (_dividerTops.size() > 1) {
        // Mapping the column's origin takes in the scroll offset. If the list starts at 150 and is
        // scrolled by 30, the origin is at 120, and a divider at 100 in the column is drawn at
        // 220.
        const QPoint at = _column->mapTo(this, QPoint(0, 0));
        const QRectF line((width() - dw) / 2, at.y() + _dividerTops[1], dw, dh);
        // The rail's painter is not clipped to the list, so a divider whose centre has scrolled
        // out is skipped; otherwise it would appear over the fixed buttons.
        if (_scroll->geometry().contains(line.center().toPoint())) p.drawRoundedRect(line, dh / 2, dh / 2);
    }
}

// With no photo source given, each guild button looks one up through avatarPhotosFor when it loads
// its icon.
QWidget *makeUnifiedRail(AppState &state, QWidget *parent) {
    auto *rail = new UnifiedRail(state, nullptr, parent);
    watchTokens(rail, state);
    return rail;
}
