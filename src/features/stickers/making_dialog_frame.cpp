/*
 * Draws and drives the frame that the sticker-making dialogs share: free functions place, paint
 * and style its pieces, and MakingDialog connects them to events. A refresh in a subclass goes
 * from _refreshHeader through its own parts to _refreshFooter, which lays the frame out last, once
 * the body's content is settled. Layout leaves its result in _panel, which both painting and the
 * press-outside test read. Dropped files travel from dropEvent through _onDrop to the subclass's
 * _takeDropped, and _dragging lights the panel's border until then.
 */
#include "features/stickers/making_dialog_frame.h"

#include "features/chat/file_intake.h"
#include "features/stickers/sticker_making_metrics.h"
#include "features/stickers/sticker_making_tokens.h"
#include "features/stickers/stickers.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/hover_button.h"
#include "widgets/svg_icon.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace making_dialog {

// The half-pixel inset centres the one-pixel pen on the outermost pixels, so the border stays
// sharp and is not cut off at the widget's edge. A widget 100 wide gets a path from 0.5 to 99.5.
void paintCardBox(QPainter &p, const QWidget &w, const QColor &border, const QColor &fill, double radius) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(w.rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Only the position and button are looked at, so the caller must pass a release event. The
// position is rounded first: in a widget 100 wide, 99.4 becomes 99 and counts, while 99.6 becomes
// 100 and falls outside.
bool isTapRelease(const QWidget &w, const QMouseEvent *event) {
    return event->button() == Qt::LeftButton && w.rect().contains(event->position().toPoint());
}

StickerImage *centredImage(CustomSticker sticker, double box, double tile, bool animate, QWidget *parent) {
    auto *image = new StickerImage(std::move(sticker), box, animate, parent);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The cast drops a half pixel: a tile of 75 and a box of 56 give 9.5, so the image starts at
    // 9.
    const int inset = int((tile - box) / 2);
    image->setGeometry(inset, inset, int(box), int(box));
    return image;
}

// A row of n tiles has n - 1 gaps, so one gap is added to the width before dividing by tile plus
// gap. With a gap of 10 and tiles of 90, a width of 290 gives 300 / 100 = 3 columns and 289 gives
// 2.
int tileColumns(int width, double tile) {
    return std::max(1, int((width + sticker_making_metrics::kRowGap) / (tile + sticker_making_metrics::kRowGap)));
}

QRectF layoutFrame(const QWidget &host, const Frame &frame, double headerHeight, double maxHeight, DialogTop *top) {
    // In a window smaller than both margins the difference turns negative; the clamp gives the
    // panel a size of zero instead.
    const double availW = std::max(0.0, host.width() - 2 * sticker_making_metrics::kWindowMargin);
    const double availH = std::max(0.0, host.height() - 2 * sticker_making_metrics::kWindowMargin);
    const double panelW = std::min(sticker_making_metrics::kDialogMaxWidth, availW);
    const int bodyW = std::max(0, int(panelW));
    // The width has to be fixed and the layout activated before the height is measured, because
    // wrapped content gets taller as it gets narrower and a stale layout would answer for earlier
    // content.
    frame.body->setFixedWidth(bodyW);
    frame.body->layout()->activate();
    const double bodyH = frame.body->layout()->hasHeightForWidth() ? frame.body->layout()->heightForWidth(bodyW)
                                                                   : frame.body->sizeHint().height();
    // The smallest limit wins. With a maximum of 600, 500 available and 120 for header and footer,
    // a body of 300 gives a panel of 420; a body of 500 would need 620, so the panel stops at 500
    // and the body scrolls in the remaining 380.
    const double panelH = std::min({maxHeight, availH, headerHeight + bodyH + sticker_making_metrics::kFooterHeight});
    const double panelTop =
        top ? top->place(host.size(), panelH, sticker_making_metrics::kWindowMargin) : (host.height() - panelH) / 2;
    const QRectF panel((host.width() - panelW) / 2, panelTop, panelW, panelH);
    frame.title->setGeometry(int(panel.left() + sticker_making_metrics::kDialogPad), int(panel.top()),
                             int(panelW - 2 * sticker_making_metrics::kDialogPad - 32), int(headerHeight));
    // The 32-pixel button starts 28 before the padding line, so it reaches 4 pixels into the
    // padding and leaves 4 between itself and the title, whose width was cut by 32.
    frame.close->setGeometry(int(panel.right() - sticker_making_metrics::kDialogPad - 28),
                             int(panel.top() + (headerHeight - 32) / 2), 32, 32);
    frame.scroll->setGeometry(int(panel.left()), int(panel.top() + headerHeight), int(panelW),
                              std::max(0, int(panelH - headerHeight - sticker_making_metrics::kFooterHeight)));
    // Both buttons share the width left by the two paddings and the 10-pixel gap between them: a
    // panel of 400 with a padding of 16 gives (400 - 32 - 10) / 2 = 179 each.
    const double buttonW = (panelW - 2 * sticker_making_metrics::kDialogPad - 10) / 2;
    const double buttonY = panel.bottom() - sticker_making_metrics::kFooterHeight +
                           (sticker_making_metrics::kFooterHeight - sticker_making_metrics::kButtonHeight) / 2;
    frame.cancel->setGeometry(int(panel.left() + sticker_making_metrics::kDialogPad), int(buttonY), int(buttonW),
                              int(sticker_making_metrics::kButtonHeight));
    frame.create->setGeometry(int(panel.left() + sticker_making_metrics::kDialogPad + buttonW + 10), int(buttonY),
                              int(buttonW), int(sticker_making_metrics::kButtonHeight));
    return panel;
}

void paintPanel(QPainter &p, const QRect &all, const QRectF &panel, bool dragging, const ThemeTokens &t) {
    p.fillRect(all, sticker_making_tokens::kScrim);
    p.setPen(QPen(dragging ? t.accentBord : t.borderHi, dragging ? 2 : 1));
    p.setBrush(t.panelStrong);
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), sticker_making_metrics::kPanelRadius,
                      sticker_making_metrics::kPanelRadius);
}

void tintLabel(QLabel *label, const TextStyle &style) {
    label->setFont(style.font());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, style.color);
    label->setPalette(pal);
}

// Changes only the look and the cursor. The button still emits clicks when faded, so whoever
// handles them has to check for itself whether to act.
void styleFooterButton(QPushButton *b, const ThemeTokens &t, bool primary, bool enabled) {
    b->setFont(ts(t.text, {.size = 14 * t.fontScale, .weight = 600}).font());
    QColor fill = primary ? t.accent : t.hover;
    QColor ink = primary ? sticker_making_tokens::kBadgeInk : t.text;
    if (!enabled) {
        // Scales the alpha the colour already has rather than replacing it, so a translucent token
        // stays in proportion: 0.8 at an opacity of 0.5 becomes 0.4.
        fill.setAlphaF(fill.alphaF() * float(sticker_making_metrics::kDisabledOpacity));
        ink.setAlphaF(ink.alphaF() * float(sticker_making_metrics::kDisabledOpacity));
    }
    b->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 12px; }"_s.arg(
        fill.name(QColor::HexArgb), ink.name(QColor::HexArgb)));
    b->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Web links among the URLs are left out, so the list may be empty even though the drop is
// accepted.
QStringList acceptLocalFiles(QDropEvent *event) {
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    event->acceptProposedAction();
    return paths;
}

// ---- MakingDialog ---------------------------------------------------------------------------------

MakingDialog::MakingDialog(AppState &state, FrameNames names, double maxHeight, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _maxHeight(maxHeight) {
    setObjectName(QLatin1String(names.dialog));
    setAcceptDrops(true);
    _title = new QLabel(this);
    _title->setObjectName(QLatin1String(names.title));
    _title->setTextFormat(Qt::PlainText);
    _title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    _close = new HoverButton(
        new SvgIcon({.path = QString::fromLatin1(kCrossPath), .size = 18, .color = state.tokens()->dim}),
        {.onTap = [this] { _dismiss(); }, .hover = state.tokens()->hover, .radius = 16, .width = 32, .height = 32},
        this);
    _close->setObjectName(QLatin1String(names.close));
    _close->setAccessibleName(l10n::tr("Закрыть"));

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it. Its layout is set before that call, as QScrollArea requires.
    _body = new QWidget;
    _body->setObjectName(QLatin1String(names.body));
    _column = new QVBoxLayout(_body);
    _column->setContentsMargins(int(sticker_making_metrics::kDialogPad), 4, int(sticker_making_metrics::kDialogPad),
                                12);
    _column->setSpacing(10);
    _scroll->setWidget(_body);
    // setWidget fills the content; the panel's own fill shows through instead.
    _body->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);

    _cancel = new QPushButton(this);
    _cancel->setObjectName(QLatin1String(names.cancel));
    _cancel->setFixedHeight(int(sticker_making_metrics::kButtonHeight));
    _createButton = new QPushButton(this);
    _createButton->setObjectName(QLatin1String(names.create));
    _createButton->setFixedHeight(int(sticker_making_metrics::kButtonHeight));
    connect(_cancel, &QPushButton::clicked, this, [this] { _dismiss(); });
    connect(_createButton, &QPushButton::clicked, this, [this] {
        // A faded button can still be clicked, so the condition is asked again at the moment of
        // the click.
        if (_createEnabled()) _create();
    });
}

// The name field is null until this runs, so it must be called before _styleNameField.
void MakingDialog::_addNameField(const char *objectName) {
    _name = new QLineEdit(_body);
    _name->setObjectName(QLatin1String(objectName));
    _name->setFixedHeight(int(sticker_making_metrics::kFieldHeight));
    _column->addWidget(_name);
    connect(_name, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(_name, &QLineEdit::returnPressed, this, [this] { _create(); });
}

void MakingDialog::_refreshHeader(const ThemeTokens &t, const QString &title) {
    _title->setText(title);
    tintLabel(_title, ts(t.text, {.size = 16 * t.fontScale, .weight = 700}));
    // The cast relies on the child still being the SvgIcon given to the button in the constructor;
    // putting another widget there would break it.
    static_cast<SvgIcon *>(_close->child())
        ->setArgs({.path = QString::fromLatin1(kCrossPath), .size = 18, .color = t.dim});
}

void MakingDialog::_styleNameField(const ThemeTokens &t, const QString &placeholder) {
    _name->setPlaceholderText(placeholder);
    _name->setFont(ts(t.text, {.size = 14 * t.fontScale}).font());
    _name->setStyleSheet(
        u"QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
        " padding: 0 12px; }"_s.arg(t.inputBg.name(QColor::HexArgb), t.text.name(), t.border.name(QColor::HexArgb)));
}

void MakingDialog::_refreshFooter(const ThemeTokens &t) {
    _cancel->setText(l10n::tr("Отмена"));
    styleFooterButton(_cancel, t, false, true);
    _createButton->setText(l10n::tr("Создать"));
    styleFooterButton(_createButton, t, true, _createEnabled());
    // Has to follow the texts and the subclass's own changes, since the panel's height is measured
    // from the body. The repaint is needed as well, because the panel is painted and not a widget
    // of its own.
    _layout();
    update();
}

// Passing _top on each call is what lets the panel keep its place between layouts instead of being
// centred anew.
void MakingDialog::_layout() {
    _panel = layoutFrame(*this, {_title, _close, _scroll, _body, _cancel, _createButton},
                         sticker_making_metrics::kDialogHeader, _maxHeight, &_top);
}

void MakingDialog::resizeEvent(QResizeEvent *) { _layout(); }

void MakingDialog::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPanel(p, rect(), _panel, _dragging, t);
    _paintOverPanel(p, t);
}

void MakingDialog::mousePressEvent(QMouseEvent *event) {
    // Tests the rectangle of the last layout, so a press on an empty part of the panel does
    // nothing, and one on the scrim closes the dialog with whichever mouse button.
    if (!_panel.contains(event->position())) _dismiss();
}

void MakingDialog::dragEnterEvent(QDragEnterEvent *event) {
    // Leaving the event unaccepted here means Qt will not deliver a drop of other data, such as
    // plain text.
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    if (_dragging) return;
    _dragging = true;
    _draggingChanged();
}

void MakingDialog::dragLeaveEvent(QDragLeaveEvent *) {
    if (!_dragging) return;
    _dragging = false;
    _draggingChanged();
}

// The paths are copied out first because the event and its data last only as long as this handler,
// while reading the files goes on after it returns.
void MakingDialog::dropEvent(QDropEvent *event) { _onDrop(acceptLocalFiles(event)); }

QCoro::Task<> MakingDialog::_onDrop(QStringList paths) {
    // The dialog may be closed and deleted while the files are being read, so this pointer is
    // checked after the co_await, before _takeDropped touches any member.
    QPointer<MakingDialog> self(this);
    // Qt sends no leave event after a drop, so the highlight has to be cleared here, before the
    // wait, or it would stay lit while the files are read.
    _dragging = false;
    _draggingChanged();
    try {
        QList<MediaFile> files = co_await fromXFiles(std::move(paths));
        if (!self) co_return;
        _takeDropped(files);
    } catch (const std::exception &e) {
        qCWarning(lcView).noquote() << "[" + objectName() + "] drop not read:" << e.what();
    }
}

}  // namespace making_dialog
