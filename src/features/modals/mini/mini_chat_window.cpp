// The mini chat sub-window: see mini_chat_window.h.

#include "features/modals/mini/mini_chat_window.h"

#include "features/modals/mini/mini_rows.h"
#include "features/modals/mini/mini_tokens.h"
#include "features/modals/mini/sub_window_shutdown.h"
#include "l10n/l10n.h"
#include "platform/engine/engine.h"
#include "platform/engine/method_channel.h"
#include "platform/window_manager/window_drag_area.h"
#include "platform/window_manager/window_manager.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"
#include "widgets/virtual_list.h"

#include <QFrame>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kWindowW = 340, kWindowH = 460;
constexpr double kRadius = 16, kHeaderH = 44, kCircle = 26, kPadX = 12, kCloseIcon = 18;
constexpr double kNoticeH = 24, kComposerH = 56, kSend = 40, kSendIcon = 18, kGap = 8;
constexpr double kNameSize = 14, kNoticeSize = 12, kTextSize = 13.5;
constexpr double kBubbleRadius = 14;

namespace mini_chat_window {
const QString kCrossIcon = QStringLiteral("M18 6 6 18M6 6l12 12");
const QString kUpIcon = QStringLiteral("M12 19V5M5 12l7-7 7 7");
}  // namespace mini_chat_window

// Wraps a ready value in a task, the form the channel handler must return. The value is taken by
// copy, so the coroutine owns it.
QCoro::Task<QVariant> answered(QVariant value) { co_return value; }

QString miniChannel() { return QString::fromLatin1(mini::kMiniChannel); }

}  // namespace

namespace mini {

// The window's tokens: the dark set with the start arguments' accent.
class FixedTokens : public TokenSource {
public:
    // Stands in for the application state as the list's token source. The set is built once and
    // the locale version stays 0, so neither theme nor language changes while the window lives.
    explicit FixedTokens(QColor accent)
        : _tokens(std::make_shared<const ThemeTokens>(accent, AppTheme::dark, 1, QStringLiteral("purple"), 1.0)) {}
    std::shared_ptr<const ThemeTokens> tokens() const override { return _tokens; }
    int localeVersion() const override { return 0; }

private:
    std::shared_ptr<const ThemeTokens> _tokens;
};

// JSON numbers are doubles, which hold a 32-bit colour exactly. 0xFF336699 is 4281558681, too
// large for a signed int, hence the wider type; going through qint64 also lets a signed colour
// wrap, so -1 becomes 0xFFFFFFFF. A missing or non-numeric accent gives the default.
QColor accentOf(const QJsonObject &arguments) {
    const QJsonValue v = arguments.value(QStringLiteral("accent"));
    const quint32 argb = v.isDouble() ? quint32(qint64(v.toDouble())) : kDefaultAccent;
    return QColor::fromRgba(argb);
}

}  // namespace mini

// Everything shown at the start comes from the arguments. Only a JSON true allows posting; a
// missing value, 1 or "true" does not. Members are initialised in the order the class declares
// them, so _accent has to be declared before _tokens and _rows, which read it.
MiniChatView::MiniChatView(platform::WindowController controller, QJsonObject arguments, QWidget *parent)
    : QWidget(parent),
      _controller(std::move(controller)),
      _chatId(arguments.value(QStringLiteral("chatId")).toString()),
      _name(arguments.value(QStringLiteral("name")).toString()),
      _accent(mini::accentOf(arguments)),
      _messages(arguments.value(QStringLiteral("messages")).toArray()),
      _canPost(arguments.value(QStringLiteral("canPost")) == QJsonValue(true)),
      _tokens(std::make_unique<mini::FixedTokens>(_accent)),
      _rows(std::make_unique<mini::MiniRows>(mini::BubbleLook{.outFill = _accent,
                                                              .inFill = mini_tokens::kSubIncoming,
                                                              .radius = kBubbleRadius,
                                                              .tail = std::nullopt,
                                                              .senderAvatar = false})) {
    setObjectName(QStringLiteral("MiniChatView"));
    // Leaves the corners outside the painted rounded frame clear.
    setAttribute(Qt::WA_TranslucentBackground);
    _drag = new platform::WindowDragArea(this);
    _list = new VirtualList(*_rows, *_tokens, VirtualList::Mode::Bottom, this);
    _list->setFrameShape(QFrame::NoFrame);
    _list->viewport()->setAutoFillBackground(false);
    // onChanged uses _hint, which is created just below, so the field must not be given text
    // before that.
    _field = new SelectableEditableText(
        SelectableEditableTextArgs{.style = ts(mini_tokens::kSubWhite, {.size = kTextSize}),
                                   .maxLines = 1,
                                   .onChanged = [this](const QString &text) { _hint->setVisible(text.isEmpty()); },
                                   .onSubmitted = [this](const QString &) { _send(); }},
        this);
    _field->setObjectName(QStringLiteral("miniChatField"));
    _hint = new QLabel(l10n::tr("Сообщение"), this);
    _hint->setTextFormat(Qt::PlainText);
    // The hint lies over the field, so clicks have to pass through it to reach the line.
    _hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    _hint->setFont(ts(mini_tokens::kSubWhite, {.size = kTextSize}).font());
    _hint->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(mini_tokens::kSubHint.name(QColor::HexArgb)));

    mini::installWindowCloseHandler(_controller, this);
    // A refused registration is only logged: the view goes on with the messages and the permission
    // from its start arguments.
    if (!platform::MultiWindow::setChannelHandler(
            QString::fromLatin1(mini::kMiniPushChannel), this,
            [this](QString method, QVariant args) { return answered(_onPush(method, args)); }))
        qCWarning(lcView) << "[MiniChat] another window answers" << mini::kMiniPushChannel;
    _readRows();
    _refresh();
    // Runs once control is back in the event loop, after the window's first set-up steps. With the
    // view as context, the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] { _scrollToBottom(); });
}

MiniChatView::~MiniChatView() = default;

QString MiniChatView::initial() const { return _name.isEmpty() ? QStringLiteral("?") : _name.left(1).toUpper(); }

// At most one notice is shown, and a missing permission goes before a failed send. An empty text
// means no strip at all, which resizeEvent() and paintEvent() both rely on.
QString MiniChatView::noticeText() const {
    if (!_canPost) return l10n::tr("Невозможно отправить сообщение");
    if (_failed) return l10n::tr("Не удалось отправить");
    return {};
}

// Handles what the main window pushes. Bad messages throw before anything is changed, so the rows
// on show stay as they were; an unknown method is ignored and answered with an empty value.
QVariant MiniChatView::_onPush(const QString &method, const QVariant &arguments) {
    if (method == QLatin1String("permission")) {
        // Anything but a real boolean true withdraws the permission.
        _canPost = arguments.typeId() == QMetaType::Bool && arguments.toBool();
        _refresh();
    } else if (method == QLatin1String("messages")) {
        if (arguments.typeId() != QMetaType::QString)
            throw platform::PlatformError(QStringLiteral("bad_arguments"), QStringLiteral("messages must be a text"));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(arguments.toString().toUtf8(), &error);
        // Valid JSON can still be an object, so the parse error alone is not enough.
        if (error.error != QJsonParseError::NoError || !doc.isArray())
            throw platform::PlatformError(QStringLiteral("bad_arguments"),
                                          QStringLiteral("messages must hold a JSON array"));
        // A push carries the whole list and replaces the old one; nothing is appended.
        _messages = doc.array();
        _readRows();
        _scrollToBottom();
    }
    return {};
}

// Rebuilds all rows from _messages. An entry that is not an object still yields an empty bubble,
// so rows and messages keep the same count and order.
void MiniChatView::_readRows() {
    QList<mini::Bubble> rows;
    rows.reserve(_messages.size());
    for (qsizetype i = 0; i < _messages.size(); ++i) {
        const QJsonObject m = _messages.at(i).toObject();
        mini::Bubble b;
        // The key is the position, so the bubble at one place keeps its key from push to push, and
        // the version has to tell whether its content changed.
        b.key = QString::number(i);
        b.out = m.value(QStringLiteral("out")) == QJsonValue(true);
        b.sender = m.value(QStringLiteral("sender")).toString();
        b.text = m.value(QStringLiteral("text")).toString();
        // Computed from the bubble itself, so it must come after the fields are filled.
        b.version = mini::bubbleVersion(b);
        rows.append(std::move(b));
    }
    _rows->rows = std::move(rows);
    _list->rowsChanged();
}

void MiniChatView::_scrollToBottom() { _list->scrollToEdge(VirtualList::Edge::End); }

// Sends through the main window and waits for its answer. The field keeps its text until the
// answer is true, so a failed message can be sent again. _sending turns away a second send from
// Enter or the button meanwhile.
QCoro::Task<> MiniChatView::_send() {
    QPointer self(this);
    // Both forms are needed: the trimmed one is sent, the raw one is compared later. For " hi "
    // the message is "hi", and the field is cleared only if it still holds " hi ".
    const QString typed = _field->value().text;
    const QString text = typed.trimmed();
    if (text.isEmpty() || !_canPost || _sending) co_return;
    _sending = true;
    _failed = false;
    _refresh();
    // Stays false on an exception and on any answer other than boolean true, so all of these show
    // the failure notice.
    bool ok = false;
    try {
        QVariantMap args;
        args.insert(QStringLiteral("chatId"), _chatId);
        args.insert(QStringLiteral("text"), text);
        const QString channel = miniChannel(), method = QStringLiteral("send");
        const QVariant answer = co_await platform::MultiWindow::invokeChannelMethod(channel, method, args);
        ok = answer.typeId() == QMetaType::Bool && answer.toBool();
    } catch (const std::exception &e) {
        qCWarning(lcView).noquote() << "[MiniChat] send failed: " + QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(lcView).noquote() << "[MiniChat] send failed: unknown error";
    }
    // The view can be destroyed during the wait, so no member may be touched between the await and
    // this check.
    if (!self) co_return;
    // What the user typed meanwhile stays.
    if (ok && _field->value().text == typed) _field->setValue({});
    _hint->setVisible(_field->value().text.isEmpty());
    _sending = false;
    _failed = !ok;
    _refresh();
}

// Announces the closing before the first wait, then tells the main window, then shuts this window
// down. The order matters: after the shutdown there would be no one left to send the message.
QCoro::Task<> MiniChatView::_close() {
    QPointer self(this);
    Q_EMIT closing();
    try {
        const QString channel = miniChannel(), method = QStringLiteral("close");
        co_await platform::MultiWindow::invokeChannelMethod(channel, method);
    } catch (...) {
        // The main window is gone or does not answer; the window closes all the same.
    }
    if (!self) co_return;
    co_await mini::shutdownSubWindow(_controller);
}

// Must follow each change of the permission, the failure or the sending flag. Those change the
// heights at the bottom but not the widget's size, so Qt would send no resize event; the handler
// is called directly and takes null because it ignores its argument.
void MiniChatView::_refresh() {
    _field->setVisible(_canPost);
    _hint->setVisible(_canPost && _field->value().text.isEmpty());
    resizeEvent(nullptr);
    update();
}

// The hit box is the icon plus 3 on each side. In a window 340 wide it starts at 340 - 12 - 18 - 6
// = 304 and spans 10 to 34, centred in the header of 44.
QRectF MiniChatView::closeRect() const {
    return QRectF(width() - kPadX - kCloseIcon - 6, (kHeaderH - kCloseIcon) / 2 - 3, kCloseIcon + 6, kCloseIcon + 6);
}

// Empty without permission, so a click can never land in it. At 340 by 460 it is a square of 40 at
// 288, 412, centred in the composer's band.
QRectF MiniChatView::sendRect() const {
    if (!_canPost) return {};
    return QRectF(width() - kPadX - kSend, height() - kComposerH / 2 - kSend / 2, kSend, kSend);
}

void MiniChatView::resizeEvent(QResizeEvent *) {
    // The drag area ends where the close box begins; over the box it would take the clicks meant
    // for closing.
    _drag->setGeometry(QRectF(0, 0, closeRect().left(), kHeaderH).toRect());
    // Composer and notice each take height only when present. At 460 high with both, bottom is 80
    // and the list gets 460 - 44 - 80 - 4 = 332; when posting is not allowed only the notice
    // counts, and the list gets 388.
    const double bottom = (_canPost ? kComposerH : 0) + (noticeText().isEmpty() ? 0 : kNoticeH);
    _list->setGeometry(QRectF(0, kHeaderH, width(), std::max(0.0, height() - kHeaderH - bottom - 4)).toRect());
    const double fieldH = _field->sizeHint().height();
    // At 340 wide the field starts at 16 and is 264 wide, so it ends at 280, one gap of 8 before
    // the send button.
    const QRectF field(kPadX + 4, height() - kComposerH / 2 - fieldH / 2, width() - 2 * kPadX - kSend - kGap - 4,
                       fieldH);
    _field->setGeometry(field.toRect());
    _hint->setGeometry(field.toRect());
}

void MiniChatView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(frame, mini_tokens::kSubFill);
    p.setPen(QPen(mini_tokens::kSubBorder, 1));
    p.drawPath(frame);

    const QRectF circle(kPadX, (kHeaderH - kCircle) / 2, kCircle, kCircle);
    p.setPen(Qt::NoPen);
    p.setBrush(_accent);
    p.drawEllipse(circle);
    p.setFont(ts(mini_tokens::kSubWhite, {.size = 12, .weight = 600}).font());
    p.setPen(mini_tokens::kSubWhite);
    p.drawText(circle, Qt::AlignCenter, initial());
    const QFont nameFont = ts(mini_tokens::kSubWhite, {.size = kNameSize, .weight = 600}).font();
    // The name runs from 48 to 8 before the close box, 248 in a window 340 wide, and a longer one
    // is elided to that width.
    const double nameX = circle.right() + 10, nameW = closeRect().left() - 8 - nameX;
    p.setFont(nameFont);
    p.drawText(QRectF(nameX, 0, nameW, kHeaderH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(_name, Qt::ElideRight, nameW));
    QRectF cross(0, 0, kCloseIcon, kCloseIcon);
    cross.moveCenter(closeRect().center());
    SvgIcon::paint(
        p, cross,
        SvgIconArgs{.path = mini_chat_window::kCrossIcon, .size = kCloseIcon, .color = mini_tokens::kSubGlyph});

    const QString notice = noticeText();
    if (!notice.isEmpty()) {
        // Uses the same heights as resizeEvent(), so the strip falls in the room the list leaves:
        // at 460 high it starts at 380 above the composer, or at 436 without one.
        const double top = height() - (_canPost ? kComposerH : 0) - kNoticeH;
        p.setFont(ts(mini_tokens::kSubWhite, {.size = kNoticeSize}).font());
        p.setPen(mini_tokens::kSubNotice);
        p.drawText(QRectF(kPadX, top, width() - 2 * kPadX, kNoticeH), Qt::AlignCenter, notice);
    }
    if (_canPost) {
        const QRectF send = sendRect();
        p.setPen(Qt::NoPen);
        p.setBrush(_accent);
        // The painter keeps this opacity, so the arrow drawn after the circle fades with it while
        // a send is under way.
        p.setOpacity(_sending ? 0.55 : 1.0);
        p.drawEllipse(send);
        QRectF arrow(0, 0, kSendIcon, kSendIcon);
        arrow.moveCenter(send.center());
        SvgIcon::paint(
            p, arrow,
            SvgIconArgs{.path = mini_chat_window::kUpIcon, .size = kSendIcon, .color = mini_tokens::kSubWhite});
    }
}

// The returned tasks are not awaited and run on by themselves, which is why both coroutines check
// that the view still exists after waiting.
void MiniChatView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    if (closeRect().contains(event->position())) _close();
    else if (sendRect().contains(event->position())) _send();
}

// Sets the view as the engine's root before the window is prepared for showing, so it has content
// when it appears. Without an engine or a window manager it ends early and shows nothing.
QCoro::Task<> runMiniChatWindowView(platform::WindowController controller, QJsonObject arguments) {
    QPointer<platform::Engine> engine = controller.engine;
    if (!engine) co_return;
    auto *view = new MiniChatView(controller, arguments);
    engine->setRootView(view);
    QPointer<platform::WindowManager> manager = platform::WindowManager::of(*engine);
    if (!manager) co_return;
    co_await manager->ensureInitialized();
    // The manager can go away during the wait, so its pointer is tested again before use.
    if (!manager) co_return;
    platform::WindowOptions options;
    options.size = QSize(kWindowW, kWindowH);
    options.center = false;
    options.backgroundColor = mini_tokens::kSubWindowBackground;
    options.skipTaskbar = false;
    // The view paints its own header and has its own drag area and close box, which replace the
    // system title bar.
    options.hideTitleBar = true;
    // Named, not a temporary of the awaited expression, which the compiler mishandles.
    std::function<QCoro::Task<>()> ready = [engine] { return mini::showFrameless(engine); };
    co_await manager->waitUntilReadyToShow(options, std::move(ready));
}
