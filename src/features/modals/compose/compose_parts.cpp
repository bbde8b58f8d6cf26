/*
 * Draws the dialog's pieces and supplies their data: a gradient button, a closing cross, the rows
 * of found users and the invite card with the texts it shows. Previews of chats and guilds are
 * first turned into the same InviteCardData, so the card needn't know which it shows. Widgets with
 * a fixed dark look take the compose colours, the others the theme's tokens. The card stacks its
 * children by measured text heights, and its preferred height repeats the same sum. Photos come
 * from a source that can be set or exchanged later; until one is there, user rows paint initials
 * on a gradient.
 */
#include "features/modals/compose/compose_parts.h"

#include "features/modals/compose/compose_metrics.h"
#include "features/modals/compose/compose_tokens.h"
#include "l10n/l10n.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "util/identity.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace compose {

namespace {

// Used both to measure the name in layoutRow() and to draw it in paintRow(); with two different
// fonts the elided name wouldn't fit its box.
QFont rowNameFont() { return ts(QColor(), {.size = kResultNameSize, .weight = 500}).font(); }

// Made by layoutRow() and carried in RowLayout::data, from where paintRow() casts it back.
struct UserRowPaint : RowPaintData {
    QString name;  // elided to its box
};

// Folds one more value into a hash. The shifted seed makes the result depend on the order, so the
// same values in other places give another hash in general.
quint64 mixHash(quint64 seed, quint64 value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

// ---- GradientButton ----------------------------------------------------------------------------

GradientButton::GradientButton(TokenSource &tokens, bool accentStart, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _accentStart(accentStart),
      _onTap(std::move(onTap)),
      _radius(kButtonRadius),
      _fontSize(kButtonTextSize) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(int(kButtonHeight));
    watchTokens(this, tokens);
}

// The label is only painted, so the accessible name is set along with it; otherwise a screen
// reader would have no text for the button.
void GradientButton::setLabel(const QString &label) {
    if (label == _label) return;
    _label = label;
    setAccessibleName(label);
    update();
}

void GradientButton::setBusy(bool busy) {
    if (busy == _busy) return;
    _busy = busy;
    // A press that began before the change is forgotten, so its release doesn't count as a tap.
    _pressed = false;
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void GradientButton::setRadius(double radius) {
    _radius = radius;
    update();
}

void GradientButton::setSolid(bool solid) {
    _solid = solid;
    update();
}

void GradientButton::setFontSize(double size) {
    _fontSize = size;
    update();
}

QSize GradientButton::sizeHint() const { return {200, int(kButtonHeight)}; }

void GradientButton::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity covers the fill and the label alike, as both are drawn with this painter.
    p.setOpacity(_busy ? kBusyOpacity : 1.0);
    const QRectF box = QRectF(rect());
    QLinearGradient fill(box.topLeft(), box.topRight());
    fill.setColorAt(0, _accentStart ? t.accent : kGradientFrom);
    fill.setColorAt(1, _solid ? t.accent : kGradientTo);
    // Setting a stop at the same position replaces the earlier one, so a solid button is accent
    // from end to end, whatever _accentStart says. Otherwise the fill ends in kGradientTo and
    // starts with the accent or kGradientFrom.
    if (_solid) fill.setColorAt(0, t.accent);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, _radius, _radius);
    p.setPen(fixed::kOnColor);
    p.setFont(ts(QColor(), {.size = _fontSize, .weight = 600}).font());
    // Leaves 8 pixels free on each side: a button 200 wide elides its label at 184.
    const QString shown = QFontMetricsF(p.font()).elidedText(_label, Qt::ElideRight, box.width() - 16);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

// Accepted even when busy or for another mouse button, so that the press doesn't go on to the
// parent widget.
void GradientButton::mousePressEvent(QMouseEvent *event) {
    event->accept();
    _pressed = !_busy && event->button() == Qt::LeftButton;
}

// A tap needs the left press and the release both inside the button; dragging out before letting
// go cancels it. _pressed is cleared before the callback, which may itself set the button busy or
// close the modal around it.
void GradientButton::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const bool tap = _pressed && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tap && !_busy && _onTap) _onTap();
}

// ---- CloseCross --------------------------------------------------------------------------------

CloseCross::CloseCross(TokenSource &tokens, Look look, std::function<void()> onPress, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _look(look),
      _onPress(std::move(onPress)) {
    setFixedSize(int(look.box), int(look.box));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(u"close"_s);
    // A press on the cross leaves the keyboard focus where it is, such as in the text field.
    setFocusPolicy(Qt::NoFocus);
    watchTokens(this, tokens);
}

void CloseCross::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(_look.fixedDark ? kComposeHover : t.hover);
        p.drawRoundedRect(QRectF(rect()), _look.radius, _look.radius);
    }
    const double g = _look.glyph;
    // Centres the glyph in the box: a glyph of 16 in a box of 32 starts at 8.
    const QRectF glyph((width() - g) / 2, (height() - g) / 2, g, g);
    SvgIcon::paint(p, glyph,
                   {.path = QString::fromLatin1(kCrossIcon),
                    .size = g,
                    .color = _look.fixedDark ? kComposeDim : t.dim,
                    .strokeWidth = _look.stroke});
}

// Acts on the press itself, without waiting for the release as GradientButton does. The callback
// is copied to a local first, so it stays alive while it runs even if it brings down this widget.
void CloseCross::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    // Runs last: the press may close the modal that owns this button.
    if (const auto act = _onPress) act();
}

void CloseCross::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void CloseCross::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

// ---- UserRows ----------------------------------------------------------------------------------

void UserRows::setUsers(QList<UserResult> users) {
    // The list isn't told from here; the caller follows with VirtualList::rowsChanged(), as
    // ComposeModal::refresh() does. Pointers from userAt() end with this call.
    _users = std::move(users);
    ++_generation;
}

// Answers null for a row out of range. The row methods below index directly and need a valid row.
const UserResult *UserRows::userAt(int row) const {
    if (row < 0 || row >= _users.size()) return nullptr;
    return &_users.at(row);
}

void UserRows::setPhotoSource(AvatarPhotoSource *source, QObject *context, std::function<void()> arrived) {
    // The source names the photo that arrived, but the listener only needs to know that one did,
    // so the name is dropped. An empty listener is allowed.
    _photoRows.setSource(source, context, [arrived = std::move(arrived)](const QString &) {
        if (arrived) arrived();
    });
}

// Built from the id, not the position or the name, so a user keeps the key when the results are
// reordered: id 42 gives "u:42".
QString UserRows::rowKey(int row) const { return u"u:"_s + _users.at(row).id; }

// Covers the fields paintRow() draws from. A newly painted field has to be added here, or its
// change would leave the version as it was. The arrival of a photo isn't part of it;
// rowPaintStamp() tells that.
quint64 UserRows::rowVersion(int row) const {
    const UserResult &u = _users.at(row);
    return mixHash(mixHash(qHash(u.name), qHash(u.avatar) ^ qHash(u.initials)), qHash(u.avatarUrl));
}

// Exact rather than estimated, since layoutRow() gives every row this same height.
double UserRows::estimateHeight(int, double) const { return kResultRowHeight; }

RowLayout UserRows::layoutRow(int row, double width) {
    ++_layouts;
    RowLayout layout;
    layout.height = kResultRowHeight;
    layout.elements = {{1, QRectF(0, 0, width, kResultRowHeight)}};
    auto paint = std::make_shared<UserRowPaint>();
    const double textX = kComposePad + kResultAvatar + kResultGap;
    // The pad is kept on the right too. Supposing a pad of 16, an avatar of 40 and a gap of 12,
    // the text starts at 68 and a row 400 wide leaves 316 for it. A row too narrow for any text
    // gets 0, not a negative width.
    const double textW = std::max(0.0, width - kComposePad - textX);
    paint->name = QFontMetricsF(rowNameFont()).elidedText(_users.at(row).name, Qt::ElideRight, textW);
    layout.data = paint;
    return layout;
}

// The painter is handed in by the caller, so its state is saved and restored around the row. The
// pointer's row and the current row get the same highlight.
void UserRows::paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &layout, const RowPaintState &state) {
    const UserResult &u = _users.at(row);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (state.hovered || state.current) p.fillRect(rect, kComposeHover);
    const QRectF avatar(rect.left() + kComposePad, rect.top() + (kResultRowHeight - kResultAvatar) / 2, kResultAvatar,
                        kResultAvatar);
    const QImage photo = u.avatarUrl.isEmpty() ? QImage() : _photo(u.avatarUrl);
    // The image is null without a URL or while no photo is at hand; the gradient with initials is
    // painted then.
    if (!photo.isNull()) {
        GradAvatar::paintPhoto(p, avatar, photo);
    } else {
        GradAvatarArgs args;
        args.av = u.avatar;
        args.txt = u.initials;
        args.size = kResultAvatar;
        GradAvatar::paintFallback(p, avatar.topLeft(), args);
    }
    const auto *paint = static_cast<const UserRowPaint *>(layout.data.get());
    // The same sum as in layoutRow(), where the name was elided to this width; the two have to
    // stay equal.
    const double textX = kComposePad + kResultAvatar + kResultGap;
    p.setFont(rowNameFont());
    p.setPen(kComposeText);
    p.drawText(QRectF(rect.left() + textX, rect.top(), rect.width() - textX - kComposePad, kResultRowHeight),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, paint ? paint->name : u.name);
    p.restore();
}

QString UserRows::rowAccessibleName(int row) const { return _users.at(row).name; }

// Tells how the avatar would be painted now: 0 without a URL, 1 with the photo at hand, 2 while it
// is missing. When a photo arrives the stamp goes from 2 to 1, although rowVersion() stays the
// same.
std::optional<quint64> UserRows::rowPaintStamp(int row) const {
    const QString &url = _users.at(row).avatarUrl;
    if (url.isEmpty()) return 0;
    return _photoRows.has(url) ? 1 : 2;
}

QImage UserRows::_photo(const QString &url) { return _photoRows.photo(url, kResultAvatar); }

// ---- Card texts --------------------------------------------------------------------------------

QString chatInviteLine(const Chat &chat, qint64 count) {
    // Any kind other than "channel" is worded as a group. A channel with 12 members reads "Канал ·
    // 12 подписч." before translation, a group "Группа · 12 участн."; the number has no digit
    // grouping.
    const bool channel = chat.kind == "channel"_L1;
    return (channel ? l10n::tr("Канал") : l10n::tr("Группа")) + u" · "_s + QString::number(count) + u' ' +
           (channel ? l10n::tr("подписч.") : l10n::tr("участн."));
}

// The button's text follows alreadyMember, the same flag by which ComposeModalState::openOrJoin()
// chooses between opening and joining.
InviteCardData chatCardData(const InvitePreview &preview) {
    return {.av = preview.chat.av,
            .txt = preview.chat.txt,
            .avatarUrl = preview.chat.avatarUrl,
            .name = preview.chat.name,
            .line = chatInviteLine(preview.chat, preview.memberCount),
            .description = preview.chat.description,
            .button = preview.alreadyMember ? l10n::tr("Открыть") : l10n::tr("Вступить")};
}

InviteCardData guildCardData(const GuildInvitePreview &preview) {
    // A chat's preview brings its avatar and initials along; for a guild both are derived from the
    // name.
    const Identity identity = displayFor(preview.guild.name);
    return {
        .av = identity.gradient,
        .txt = identity.initials,
        .avatarUrl = preview.guild.iconUrl,
        .name = preview.guild.name,
        .line = l10n::tr("Сервер") + u" · "_s + QString::number(preview.guild.memberCount) + u' ' + l10n::tr("участн."),
        .description = preview.guild.description,
        .button = preview.alreadyMember ? l10n::tr("Открыть") : l10n::tr("Вступить")};
}

// ---- InviteCard --------------------------------------------------------------------------------

namespace {
// The vertical gaps above the name, the line, the description and the button, shared by
// preferredHeight() and _layout().
constexpr double kNameGap = 10, kLineGap = 3, kDescriptionGap = 8, kButtonGap = 16;
}

// The children are made before the tokens are watched, because _applyTokens() styles them and lays
// them out.
InviteCard::InviteCard(TokenSource &tokens, Look look, AvatarPhotoSource *photos, std::function<void()> onButton,
                       QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _look(look),
      _photos(photos) {
    setObjectName(u"inviteCard"_s);
    _avatar = new GradAvatar({.size = look.avatar, .fontSize = look.initials, .photos = photos}, this);
    _name = new TextBlock(this);
    _name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _name->setMaxLines(2);
    _line = new TextBlock(this);
    _line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _line->setMaxLines(1);
    _description = new TextBlock(this);
    _description->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _description->setMaxLines(kCardDescriptionLines);
    _button = new GradientButton(tokens, look.accentStart, std::move(onButton), this);
    watchTokens(this, tokens, [this](const ThemeTokens &) { _applyTokens(); });
}

// A style changes the font and so the measured heights, which is why a layout follows.
void InviteCard::_applyTokens() {
    const ThemeTokens &t = *_tokens.tokens();
    const QColor text = _look.fixedDark ? kComposeText : t.text;
    const QColor dim = _look.fixedDark ? kComposeDim : t.dim;
    _name->setStyle(ts(text, {.size = kCardNameSize, .weight = 700}));
    _line->setStyle(ts(dim, {.size = kCardLineSize}));
    _description->setStyle(ts(dim, {.size = kCardDescriptionSize}));
    _layout();
}

// Equal data returns at once, which keeps repeated refreshes of the modal cheap. The texts are set
// before the layout that measures them, and updateGeometry() tells a surrounding layout that
// sizeHint() has changed.
void InviteCard::setData(const InviteCardData &data) {
    if (data == _data) return;
    _data = data;
    _applyAvatar();
    _name->setText(data.name);
    _line->setText(data.line);
    _description->setText(data.description);
    _description->setVisible(!data.description.isEmpty());
    _button->setLabel(data.button);
    _layout();
    updateGeometry();
}

// The avatar receives its source with its other arguments, so all of them are handed over again.
void InviteCard::setPhotoSource(AvatarPhotoSource *photos) {
    if (photos == _photos) return;
    _photos = photos;
    _applyAvatar();
}

// An empty URL is passed on as no URL at all.
void InviteCard::_applyAvatar() {
    _avatar->setArgs({.av = _data.av,
                      .txt = _data.txt,
                      .size = _look.avatar,
                      .fontSize = _look.initials,
                      .avatarUrl = _data.avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(_data.avatarUrl),
                      .photos = _photos});
}

void InviteCard::setBusy(bool busy) { _button->setBusy(busy); }

// Has to add up the same parts as _layout(), or the button would be cut off or leave a gap. With
// an avatar of 72, a name of 24, a line of 18 and a button of 40 it is 72+10+24+3+18+16+40 = 183;
// a description of 30 adds 8+30 and makes 221. Fractions are rounded up so that the last pixel row
// fits.
int InviteCard::preferredHeight(int width) const {
    double h = _look.avatar + kNameGap + _name->heightForWidth(width) + kLineGap + _line->heightForWidth(width);
    if (!_data.description.isEmpty()) h += kDescriptionGap + _description->heightForWidth(width);
    h += kButtonGap + kButtonHeight;
    return int(std::ceil(h));
}

QSize InviteCard::sizeHint() const { return {280, preferredHeight(280)}; }

void InviteCard::resizeEvent(QResizeEvent *) { _layout(); }

// Stacks the children from the top over the full width, with the avatar centred. The running y
// stays fractional and is cut only for each placement, so the rounding doesn't add up. With the
// sizes above and no description, the name lands at 82, the line at 109 and the button at 143.
void InviteCard::_layout() {
    const int w = width();
    double y = 0;
    _avatar->setGeometry(int((w - _look.avatar) / 2), 0, int(_look.avatar), int(_look.avatar));
    y += _look.avatar + kNameGap;
    const int nameH = _name->heightForWidth(w);
    _name->setGeometry(0, int(y), w, nameH);
    y += nameH + kLineGap;
    const int lineH = _line->heightForWidth(w);
    _line->setGeometry(0, int(y), w, lineH);
    y += lineH;
    // An empty description takes neither height nor gap, so the button moves up to follow the
    // line.
    if (!_data.description.isEmpty()) {
        y += kDescriptionGap;
        const int descriptionH = _description->heightForWidth(w);
        _description->setGeometry(0, int(y), w, descriptionH);
        y += descriptionH;
    }
    y += kButtonGap;
    _button->setGeometry(0, int(y), w, int(kButtonHeight));
}

}  // namespace compose
