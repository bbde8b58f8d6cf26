#include "features/chat/folder_rail/folder_rail.h"

#include "features/chat/folder_editor_dialog/folder_editor_dialog.h"
#include "features/chat/folder_rail/folder_rail_metrics.h"
#include "state/app_state.h"
#include "util/colour.h"
#include "util/text_style.h"
#include "widgets/slice_builder.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include "folder_rail_tokens.h"

namespace {

constexpr QLatin1StringView kAllFolder("all");

// The glyph's square, centred at the top of the button.
QRectF glyphRect(double width) {
    return QRectF((width - folderrailm::kGlyph) / 2, folderrailm::kPadTop, folderrailm::kGlyph, folderrailm::kGlyph);
}

// The unread pill: at least as wide as high, pinned over the glyph's upper right corner.
QRectF badgeRect(const QRectF &glyph, const QString &text) {
    const QFont font = ts(folder_rail_colours::kWhite, {.size = folderrailm::kBadgeText, .weight = 700}).font();
    const double w = std::max(folderrailm::kBadgeMinWidth,
                              QFontMetricsF(font).horizontalAdvance(text) + 2 * folderrailm::kBadgePadX);
    const double right = glyph.right() + folderrailm::kBadgeRight;
    return QRectF(right - w, glyph.top() - folderrailm::kBadgeAbove, w, folderrailm::kBadgeHeight);
}

// The badge: the count in white on the fill colour, ringed by the border colour.
void paintBadge(QPainter &p, const QRectF &box, const QString &text, const QColor &border, const QColor &fill) {
    const double r = box.height() / 2;
    p.setPen(QPen(border, folderrailm::kBadgeBorder));
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);
    const TextStyle style = ts(folder_rail_colours::kWhite, {.size = folderrailm::kBadgeText, .weight = 700});
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

// ---- FolderRailButton -----------------------------------------------------------------------------

FolderRailButton::FolderRailButton(AppState &state, Folder folder, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _folder(std::move(folder)) {
    setObjectName(QStringLiteral("FolderRailButton"));
    setAccessibleName(_folder.name);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    _longPress.setSingleShot(true);
    _longPress.setInterval(folderrailm::kLongPressMs);
    connect(&_longPress, &QTimer::timeout, this, [this] {
        _longPressed = true;
        _secondary();
    });
    const QString id = _folder.id;
    observeSlice(
        this, &state,
        [id](const AppState &s) {
            return FolderRailFace{s.tokens(), s.openChat.folderId == id, const_cast<AppState &>(s).folderUnread(id)};
        },
        [this](const FolderRailFace &face) { _apply(face); });
}

void FolderRailButton::_apply(const FolderRailFace &face) {
    _face = face;
    ++_builds;
    update();
}

QSize FolderRailButton::sizeHint() const {
    return QSize(int(folderrailm::kButtonWidth),
                 int(folderrailm::kPadTop + folderrailm::kGlyph + folderrailm::kNameGap + folderrailm::kNameHeight +
                     folderrailm::kPadBottom));
}

void FolderRailButton::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The hover fill: full when selected, lighter under the pointer, none otherwise.
    QColor fill = Qt::transparent;
    if (_face.selected) fill = t.hover;
    else if (_hovered) fill = scaledAlpha(t.hover, folderrailm::kHoverOpacity);
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), folderrailm::kFillRadius, folderrailm::kFillRadius);
    }
    const QRectF glyph = glyphRect(width());
    QFont emoji = ts(t.text, {.size = folderrailm::kGlyphFont}).font();
    p.setFont(emoji);
    p.setPen(t.text);
    p.drawText(glyph, Qt::AlignCenter, _folder.emoji);
    if (_face.unread > 0) paintBadge(p, badgeRect(glyph, badgeText()), badgeText(), t.panel, t.accent);
    const TextStyle name = ts(_face.selected ? t.accentText : t.dim, {.size = folderrailm::kNameSize, .weight = 600});
    p.setFont(name.font());
    p.setPen(name.color);
    const QRectF nameBox(folderrailm::kNamePadX, glyph.bottom() + folderrailm::kNameGap,
                         width() - 2 * folderrailm::kNamePadX, folderrailm::kNameHeight);
    p.drawText(nameBox, Qt::AlignCenter,
               QFontMetricsF(name.font()).elidedText(_folder.name, Qt::ElideRight, nameBox.width()));
}

void FolderRailButton::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void FolderRailButton::leaveEvent(QEvent *) {
    _hovered = false;
    _longPress.stop();
    update();
}

void FolderRailButton::hideEvent(QHideEvent *) { _longPress.stop(); }

void FolderRailButton::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() == Qt::RightButton) {
        _secondary();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    _longPressed = false;
    // Only a folder with a secondary action waits for a long press.
    if (_folder.id != kAllFolder) _longPress.start();
}

void FolderRailButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _longPress.stop();
    if (_longPressed) {
        _longPressed = false;
        return;
    }
    if (rect().contains(event->position().toPoint())) _tap();
}

void FolderRailButton::_tap() { _state.setFolder(_folder.id); }

void FolderRailButton::_secondary() {
    // The built-in folder of all chats has no editor.
    if (_folder.id == kAllFolder) return;
    showFolderEditorDialog(this, _folder.id);
}
