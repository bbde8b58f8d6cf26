// The appearance page: the bar with the back button, the controls column and the large live
// preview (a miniature window with a chat list and an open chat over the current wallpaper).
// The chat views of the preview are the real ones, laid out offscreen at their minimum width
// and painted scaled from a cached picture; nothing in the preview takes input.

#include "features/appearance/appearance.h"
#include "features/appearance/appearance_page_parts.h"

#include "app/shell.h"
#include "features/appearance/appearance_metrics.h"
#include "features/appearance/appearance_tokens.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/pane/pane_header.h"
#include "features/chat/sidebar/sidebar_chat_preview.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "util/assets.h"
#include "widgets/glass_settings.h"
#include "widgets/glass_surface.h"
#include "widgets/hover_button.h"
#include "widgets/kit_style.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"
#include "util/text_style.h"
#include "theme/watch_tokens.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace appearancepage {

using l10n::tr;

namespace {

inline constexpr auto kChevronLeft = "M15 5l-7 7 7 7";
inline constexpr auto kEye = "M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12zM12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6z";
inline constexpr auto kSampleGradient = "linear-gradient(135deg,#C05CFF,#7C5CFF)";
inline constexpr auto kPhotoAsset = "assets/whats_new/gifts.webp";

// One row per theme variant: the space around and between the inner panels, the corner radius of
// those panels and the corner radius of the window frame, in logical pixels.
struct VariantGeometry {
    double gap, inner, frame;
};
// Indexed by the theme variant. Row 0 has no gap, so its list and chat fill the frame edge to
// edge; the other two rows let the frame show between them.
constexpr VariantGeometry kVariants[] = {{0, 9, 10}, {8, 18, 20}, {13, 24, 26}};

}  // namespace

VariantGeometry geometryOf(const AppState &state) {
    // The clamp keeps the index inside the table whatever number the state holds: -1 takes row 0
    // and 7 takes row 2. A fourth variant needs both a new row and a higher upper bound.
    return kVariants[std::clamp<qint64>(state.appearance.themeVariant, 0, 2)];
}

double previewGap(const AppState &state) { return geometryOf(state).gap; }
double previewInnerRadius(const AppState &state) { return geometryOf(state).inner; }
double previewFrameRadius(const AppState &state) { return geometryOf(state).frame; }

double miniWindowHeight(double available, double gap) {
    // The minimum is applied last and so wins over the space there is. With 600 available and a
    // gap of 13 the wish is 600 - 26 - 4 = 570, then cut to the maximum and raised to the minimum.
    // The result can therefore be taller than `available`, which Preview::_layout() has to allow
    // for.
    return std::max(appearancem::kWindowMinHeight, std::min(available - 2 * gap - 4, appearancem::kWindowMaxHeight));
}

Chat sampleContact() {
    Chat chat;
    chat.id = QStringLiteral("preview-person");
    chat.name = l10n::tr("Лучший друг");
    chat.txt = QStringLiteral("ЛД");
    chat.av = QString::fromLatin1(kSampleGradient);
    chat.online = true;
    return chat;
}

QList<Chat> sampleChats() {
    const std::pair<const char *, const char *> rows[] = {
        {"Друг", "linear-gradient(135deg,#C05CFF,#7C5CFF)"},
        {"Команда", "linear-gradient(135deg,#7C5CFF,#4F46E5)"},
        {"Коллега", "linear-gradient(135deg,#5C8CFF,#7C5CFF)"},
        {"Папа", "linear-gradient(135deg,#FF8A5C,#FF5C7A)"},
    };
    QList<Chat> chats;
    for (const auto &[name, gradient] : rows) {
        Chat chat;
        chat.name = l10n::tr(name);
        // The id is built from the translated name, so it follows the interface language and must
        // not be used as a fixed key.
        chat.id = QStringLiteral("preview-") + chat.name;
        chat.txt = chat.name.left(1);
        chat.av = QString::fromLatin1(gradient);
        chat.time = QStringLiteral("12:30");
        chats.append(chat);
    }
    // Only the first row gets a last-message text; the others keep the default of Chat.
    chats.first().prev = l10n::tr("Фото");
    return chats;
}

QList<Message> sampleMessages(const std::optional<QByteArray> &photo) {
    Message first;
    first.text = l10n::tr("Привет! Глянул новый дизайн — выглядит шикарно ✨");
    first.time = QStringLiteral("12:30");
    QList<Message> messages{first};
    // Without the photo the list has two messages instead of three, and the reply still quotes the
    // first one, as it does not depend on the photo.
    if (photo) {
        Message second;
        MediaFile file;
        file.name = QStringLiteral("Пример.webp");
        file.kind = QStringLiteral("photo");
        file.isImage = true;
        // The size is stated here, not read from the bytes. Another sample picture with other
        // proportions needs these two numbers changed with it.
        file.w = 480;
        file.h = 270;
        file.bytes = *photo;
        second.media = {file};
        second.time = QStringLiteral("12:30");
        messages.append(second);
    }
    Message third;
    third.out = true;
    third.text = l10n::tr("Двигай ползунки — стекло меняется прямо здесь 👀");
    third.time = QStringLiteral("12:31");
    third.reply = ReplyQuote{.name = l10n::tr("Друг"), .text = *first.text, .msgId = {}};
    messages.append(third);
    return messages;
}

// ---- Scaled ------------------------------------------------------------------------------------

Scaled::Scaled(AppState &state, QWidget *source, double minWidth, Fit fit, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _source(source),
      _minWidth(minWidth),
      _fit(fit) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // The source lives beside the visible area: laid out and shown (so that it finds the window's
    // state and follows it), but never on screen and never under the pointer.
    source->setParent(this);
    // QWidget::setParent() hides the widget it moves, so show() has to come after it.
    source->show();
    source->setAttribute(Qt::WA_TransparentForMouseEvents);
    source->setFocusPolicy(Qt::NoFocus);
    watchTokens(this, state, [this](const ThemeTokens &) { invalidate(); });
}

// Below the minimum width the source keeps that minimum and is shrunk when painted. For a minimum
// of 400, a widget 300 wide lays the source out at 400 and draws it at 0.75, while one 500 wide
// lays it out at 500 and draws it at 1.
double Scaled::layoutWidth() const { return std::max(double(width()), _minWidth); }

// The factor stays at or below 1, because layoutWidth() is at least the widget's own width. The
// test covers a widget of zero width with no minimum, where the division would be 0 / 0.
double Scaled::scale() const { return layoutWidth() > 0 ? width() / layoutWidth() : 1.0; }

QSize Scaled::sourceSize() const {
    // Rounded up, so that a fractional minimum width does not leave the source narrower than
    // asked.
    const int w = int(std::ceil(layoutWidth()));
    return {w, _source->hasHeightForWidth() ? _source->heightForWidth(w) : _source->sizeHint().height()};
}

void Scaled::invalidate() {
    // A null picture is what paintEvent() takes as the sign to draw again. The drawing waits for
    // the next paint, so several calls in a row cost one render.
    _cache = QImage();
    update();
}

void Scaled::resizeEvent(QResizeEvent *) {
    _layoutSource();
    invalidate();
}

void Scaled::_layoutSource() {
    const QSize size = sourceSize();
    // The source ends 64 pixels left of the visible area: one 400 wide spans x from -464 to -64.
    // Its position does not matter to the picture, since render() draws it from its own origin.
    _source->setGeometry(-size.width() - 64, 0, size.width(), size.height());
}

void Scaled::paintEvent(QPaintEvent *) {
    const QSize size = sourceSize();
    // The source's height can change while this widget keeps its size, for instance when the
    // conversation gains its photo. No resize event arrives then, so the size is checked here,
    // before the source is rendered.
    if (_source->size() != size) _layoutSource();
    const double k = scale();
    const QSizeF shown(size.width() * k, size.height() * k);
    const double dpr = devicePixelRatioF();
    const auto tokens = _state.tokens();
    // Tokens are compared by value: a glass change hands out equal tokens anew.
    const bool sameTokens = _cacheTokens && (_cacheTokens == tokens || *_cacheTokens == *tokens);
    // The picture is kept while the tokens, its size in device pixels and the pixel ratio all
    // match. A change inside the source shows in none of these, so whoever changes the source must
    // call invalidate().
    if (_cache.isNull() || !sameTokens || _cache.size() != (shown * dpr).toSize() || _cache.devicePixelRatio() != dpr) {
        // At least one pixel each way: a QImage with an empty side is null and cannot be painted
        // on.
        _cache = QImage((shown * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        _cache.fill(Qt::transparent);
        QPainter p(&_cache);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Maps source units straight to device pixels. A source of 400 by 200 at k = 0.75 on a
        // display with ratio 2 gives a picture of 600 by 300, drawn at a scale of 1.5, so text is
        // rasterised at its final size and not resampled.
        p.scale(dpr * k, dpr * k);
        // DrawChildren alone leaves out the window background, so the picture stays transparent
        // where the source paints nothing.
        _source->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        p.end();
        // Set after the painting. A painter opened on an image that already has a pixel ratio
        // applies it by itself, and the explicit scale above would then count it twice.
        _cache.setDevicePixelRatio(dpr);
        _cacheTokens = tokens;
        ++_renders;
    }
    QPainter p(this);
    // Bottom centre: what does not fit is cut at the top.
    const QPointF at((width() - shown.width()) / 2, _fit == Fit::bottom ? height() - shown.height() : 0);
    // The picture's pixel ratio makes it appear at its logical size. With Fit::bottom, a picture
    // 150 high in a widget 100 high starts at y = -50, so the newest messages stay visible; a
    // shorter one rests on the bottom edge.
    p.drawImage(at, _cache);
}

// ---- SampleConversation ------------------------------------------------------------------------

SampleConversation::SampleConversation(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Builds the text bubbles at once, so the conversation has content and a height before the
    // photo arrives, or if it does not arrive.
    _rebuild();
    _loadPhoto(QPointer(this));
}

namespace {

// The file's bytes; empty when it cannot be read. Runs on a worker.
QByteArray readFile(QString path) {
    // The path comes by value, so the worker has its own copy and touches no widget.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Static and given a guarded pointer, because the widget can be destroyed while the file is being
// read. Members may be reached after the wait only once `self` has been tested.
QCoro::Task<> SampleConversation::_loadPhoto(QPointer<SampleConversation> self) {
    // The path is found here: the application's folder is not to be asked from a worker.
    const QString path = Assets::path(QString::fromLatin1(kPhotoAsset));
    const QByteArray bytes = co_await QtConcurrent::run(&readFile, path);
    // Empty bytes mean an unreadable or empty file. _photo then stays unset and the conversation
    // keeps its two text bubbles.
    if (!self || bytes.isEmpty()) co_return;
    // Stored before the rebuild, which reads _photo to decide whether there is a photo message.
    self->_photo = bytes;
    self->_rebuild();
}

// Replaces the whole set of bubbles instead of inserting the photo one. The bubbles are children
// of this widget and the list merely points at them, so it must be cleared as soon as they are
// deleted.
void SampleConversation::_rebuild() {
    qDeleteAll(_bubbles);
    _bubbles.clear();
    for (const Message &m : sampleMessages(_photo)) {
        auto *bubble = new PreviewMessageBubble(m, this);
        // A child added to a parent that is already visible stays hidden until it is shown, which
        // is the case for the rebuild after the photo has loaded.
        bubble->show();
        _bubbles.append(bubble);
    }
    _layout();
    updateGeometry();
    // The Scaled parent still holds a picture of the old bubbles and has to be told. In the
    // constructor's own rebuild the parent is not a Scaled yet, and the cast gives null.
    if (auto *scaled = dynamic_cast<Scaled *>(parentWidget())) scaled->invalidate();
}

// Must agree with _layout(), as Scaled sizes the conversation by this number and cuts off what
// lies beyond it.
int SampleConversation::heightForWidth(int width) const {
    int h = 0;
    for (QWidget *b : _bubbles) h += b->heightForWidth(width);
    // Gaps lie between bubbles, so three bubbles of 40, 120 and 40 give 200 plus two gaps. The
    // size is signed, so an empty list gives -1 here and the maximum turns it into 0.
    return h + int(std::max<qsizetype>(0, _bubbles.size() - 1) * appearancem::kMessageGap);
}

QSize SampleConversation::sizeHint() const {
    const int w = int(appearancem::kConversationMinWidth);
    return {w, heightForWidth(w)};
}

void SampleConversation::resizeEvent(QResizeEvent *) { _layout(); }

void SampleConversation::_layout() {
    int y = 0;
    for (QWidget *b : _bubbles) {
        const int h = b->heightForWidth(width());
        b->setGeometry(0, y, width(), h);
        y += h + int(appearancem::kMessageGap);
    }
}

// ---- The mini chat list and the mini chat ------------------------------------------------------

namespace {

// The title is painted by the widget itself and the rows are child widgets placed by hand beneath
// it. Both sides take the title's height from _titleHeight(), which keeps them from overlapping.
class ChatListContent : public QWidget {
public:
    explicit ChatListContent(AppState &state, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QList<Chat> chats = sampleChats();
        for (qsizetype i = 0; i < chats.size(); ++i)
            _rows.append(new SidebarChatPreview(state, chats.at(i), i == 0, this));
        // A new font scale changes the title's height and can change the rows' own heights without
        // any resize, so the rows are placed again with the tokens.
        watchTokens(this, state, [this](const ThemeTokens &) { _layout(); });
    }

protected:
    void resizeEvent(QResizeEvent *) override { _layout(); }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        const TextStyle title = ts(t.text, {.size = 15 * t.fontScale, .weight = 700});
        p.setFont(title.font());
        p.setPen(title.color);
        p.drawText(QRectF(4, 0, width() - 8, _titleHeight()), Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("Чаты"));
    }

private:
    // Grows with the font: at a scale of 1.25 the title takes 25 pixels and the rows start that
    // much lower.
    double _titleHeight() const { return 20 * _state.tokens()->fontScale; }
    void _layout() {
        // Rows keep their own height and are stacked from the top. In a short panel the last ones
        // run past the bottom edge; they are not squeezed.
        double y = _titleHeight() + appearancem::kListPadding;
        for (SidebarChatPreview *row : _rows) {
            const int h = row->sizeHint().height();
            row->setGeometry(0, int(y), width(), h);
            y += h;
        }
    }

    AppState &_state;
    QList<SidebarChatPreview *> _rows;
};

// A glass plate's colour follows the glass transparency and live blur, which leave the tokens
// as they are: the plate repaints on their own signals.
void followGlass(QWidget *plate, AppState &state) {
    // The plate is the context object of both connections, so they end with it and the lambdas
    // cannot run on a deleted widget.
    QObject::connect(&state.glass(), &GlassSettings::transparencyChanged, plate, [plate] { plate->update(); });
    QObject::connect(&state.glass(), &GlassSettings::blurChanged, plate, [plate] { plate->update(); });
}

// The composer strip: a rounded plate with the placeholder.
class ComposerStrip : public QWidget {
public:
    explicit ComposerStrip(AppState &state, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        watchTokens(this, state);
        followGlass(this, state);
    }
    // Shared by the painting and by Preview::composerTextSize(), so the size reported is the size
    // drawn.
    double textSize() const { return appearancem::kComposerText * _state.tokens()->fontScale; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel, so that the one pixel border falls on whole pixels and is not
        // cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Half the strip's height gives fully round ends. It relies on MiniChatContent giving the
        // strip exactly kComposerHeight.
        const double r = appearancem::kComposerHeight / 2;
        p.setPen(QPen(t.borderHi, 1));
        p.setBrush(_state.glass().glassPlate(t));
        p.drawRoundedRect(box, r, r);
        const TextStyle style = ts(t.faint, {.size = textSize()});
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(box.adjusted(14, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("Сообщение"));
    }

private:
    AppState &_state;
};

// Stacks the header, the conversation and the composer by hand. Its three parts are public because
// Preview's accessors reach through to them.
class MiniChatContent : public QWidget {
public:
    explicit MiniChatContent(AppState &state, QWidget *parent = nullptr)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Each Scaled becomes the parent, and so the owner, of the view created inline for it.
        header = new Scaled(state, new ChatPaneHeader(state, sampleContact()), appearancem::kHeaderMinWidth,
                            Scaled::Fit::top, this);
        header->setObjectName(QStringLiteral("AppearancePreviewHeader"));
        conversation = new Scaled(state, new SampleConversation(state), appearancem::kConversationMinWidth,
                                  Scaled::Fit::bottom, this);
        conversation->setObjectName(QStringLiteral("AppearancePreviewConversation"));
        composer = new ComposerStrip(state, this);
        composer->setObjectName(QStringLiteral("AppearancePreviewComposer"));
    }

    Scaled *header;
    Scaled *conversation;
    ComposerStrip *composer;

protected:
    void resizeEvent(QResizeEvent *) override {
        using namespace appearancem;
        const int w = width();
        header->setGeometry(0, 0, w, int(kHeaderHeight));
        // The composer is placed from the bottom and the header from the top; the conversation
        // gets what is left between them, down to zero height in a very short window.
        const int composerTop = int(height() - kComposerMargin - kComposerHeight);
        composer->setGeometry(int(kComposerMargin), composerTop, int(w - 2 * kComposerMargin), int(kComposerHeight));
        const int top = int(kHeaderHeight + kConversationMargin);
        conversation->setGeometry(int(kConversationMargin), top, int(w - 2 * kConversationMargin),
                                  std::max(0, int(composerTop - kConversationMargin - top)));
    }
};

// The eye badge over the preview.
class Badge : public QWidget {
public:
    explicit Badge(AppState &state, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        watchTokens(this, state);
        followGlass(this, state);
    }
    QSize sizeHint() const override {
        const ThemeTokens &t = *_state.tokens();
        const QFontMetricsF m(ts(t.text, {.size = 12.5 * t.fontScale, .weight = 600}).font());
        // 28 is the 14 pixel margin on both sides, 16 the icon and 6 the space after it. A label
        // 90 wide makes a badge of 140, and paintEvent() starts the text at 14 + 16 + 6 = 36 and
        // gives it 140 - 50 = 90. Text, font and these numbers must be changed in both places
        // together.
        return {int(std::ceil(m.horizontalAdvance(l10n::tr("Живое превью")) + 16 + 6 + 28)),
                int(appearancem::kBadgeHeight)};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(t.border, 1));
        p.setBrush(_state.glass().glassPlate(t));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        SvgIcon::paint(p, QRectF(14, (height() - 16) / 2.0, 16, 16),
                       {.path = QString::fromLatin1(kEye), .size = 16, .color = t.text, .strokeWidth = 1.8});
        const TextStyle style = ts(t.text, {.size = 12.5 * t.fontScale, .weight = 600});
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(QRectF(36, 0, width() - 50, height()), Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("Живое превью"));
    }

private:
    AppState &_state;
};

}  // namespace

// ---- Preview -------------------------------------------------------------------------------------

Preview::Preview(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("AppearancePreview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _wallpaper = new Wallpaper(state, state.glass(), nullptr, this);
    _wallpaper->setObjectName(QStringLiteral("AppearancePageWallpaper"));
    _badge = new Badge(state, this);
    _badge->setObjectName(QStringLiteral("AppearancePreviewBadge"));
    _list = new GlassPanel({}, new ChatListContent(state), this);
    _list->setObjectName(QStringLiteral("AppearancePreviewList"));
    auto *content = new MiniChatContent(state);
    // Kept as a plain QWidget, since the header cannot name a class that is local to this source
    // file. The accessors below cast it back.
    _chatContent = content;
    _chatWallpaper = new Wallpaper(state, state.glass(), content);
    _chatWallpaper->setObjectName(QStringLiteral("AppearanceChatWallpaper"));
    _chat = new GlassPanel({}, _chatWallpaper, this);
    _chat->setObjectName(QStringLiteral("AppearancePreviewChat"));
    // Has no content of its own: it draws the window's panel and shadows, while the list and the
    // chat are siblings laid over it.
    _frame = new GlassPanel({}, nullptr, this);
    _frame->setObjectName(QStringLiteral("AppearancePreviewWindow"));
    // The order of the two calls matters. The frame goes to the bottom first and the wallpaper
    // then goes below it; the other way round the wallpaper would cover the frame.
    _frame->lower();
    _wallpaper->lower();
    // The variant and the tokens are what _layout() takes from the state, directly or through the
    // badge's size. Anything else it comes to read has to join this pair, or a change of it would
    // go unnoticed until the next resize.
    observeSlice(
        this, &state,
        [](const AppState &s) {
            return std::pair{s.appearance.themeVariant, s.tokens()};
        },
        [this](const auto &) { _layout(); });
}

// The static casts hold because the constructor sets _chatContent to a MiniChatContent and nothing
// assigns it again.
Scaled *Preview::header() const { return static_cast<MiniChatContent *>(_chatContent)->header; }
Scaled *Preview::conversation() const { return static_cast<MiniChatContent *>(_chatContent)->conversation; }
double Preview::composerTextSize() const { return static_cast<MiniChatContent *>(_chatContent)->composer->textSize(); }

void Preview::resizeEvent(QResizeEvent *) { _layout(); }

void Preview::_layout() {
    using namespace appearancem;
    const ThemeTokens &t = *_state.tokens();
    const VariantGeometry g = geometryOf(_state);
    _wallpaper->setGeometry(rect());
    const QRectF safe = QRectF(rect()).adjusted(kSafeMargin, kSafeMargin, -kSafeMargin, -kSafeMargin);
    const QSize badge = _badge->sizeHint();
    _badge->setGeometry(int(safe.center().x() - badge.width() / 2.0), int(safe.top()), badge.width(), badge.height());
    // The room below the badge. The height stops at zero, so a very small preview does not yield
    // an inverted rectangle.
    const QRectF avail(safe.left(), safe.top() + badge.height() + kBadgeGap, safe.width(),
                       std::max(0.0, safe.height() - badge.height() - kBadgeGap));
    const double w = std::max(0.0, std::min(kWindowMaxWidth, avail.width()));
    const double h = miniWindowHeight(avail.height(), g.gap);
    // Centred when it fits: a window 400 high in 500 starts 50 below the top. One that its minimum
    // height makes taller than the room, say 560 in 500, starts at the top and runs over the
    // bottom, leaving the badge uncovered.
    _window = QRectF(avail.center().x() - w / 2, avail.top() + std::max(0.0, (avail.height() - h) / 2), w, h);
    _frame->setArgs(
        {.color = t.panel, .radius = g.frame, .borderColor = t.border, .shadows = t.bigShadow, .clip = false});
    // The frame's widget holds its shadows around the panel: the panel itself is the window.
    _frame->setGeometry(_window.toAlignedRect());
    // The frame has just been given the window's own size, to learn how much of the widget its
    // shadows take. If the panel lies 40 in from the left and the right, a window 600 wide needs a
    // widget 680 wide that starts 40 further left. The arguments must be set before this, as they
    // hold the shadows.
    const QRectF panel = _frame->panelRect();
    const QMarginsF shadow(panel.left(), panel.top(), _frame->width() - panel.right(),
                           _frame->height() - panel.bottom());
    _frame->setGeometry((_window + shadow).toAlignedRect());
    const QRectF inner = _window.adjusted(g.gap, g.gap, -g.gap, -g.gap);
    // Decided by the room there is and not by the window's width, which is capped at
    // kWindowMaxWidth.
    _listShown = avail.width() >= kListFromWidth;
    _list->setVisible(_listShown);
    double chatLeft = inner.left();
    if (_listShown) {
        _list->setArgs({.color = t.panel,
                        .radius = g.inner,
                        .borderColor = t.border,
                        .padding = QMarginsF(kListPadding, kListPadding, kListPadding, kListPadding)});
        _list->setGeometry(QRectF(inner.left(), inner.top(), kListWidth, inner.height()).toAlignedRect());
        // With the list shown in variant 1 the chat starts at the list's width plus 8; with the
        // list hidden it starts at the inner left edge and takes the full width.
        chatLeft += kListWidth + (g.gap > 0 ? g.gap : 0);
    }
    _chat->setArgs({.color = t.panelChat, .radius = g.inner, .borderColor = t.border, .clip = true});
    _chat->setGeometry(QRectF(chatLeft, inner.top(), inner.right() - chatLeft, inner.height()).toAlignedRect());
    // The wallpaper in the chat gets the same radius as the panel around it, so their corners
    // coincide.
    _chatWallpaper->setCornerRadius(g.inner);
    // The badge was created before the panels and would lie under them where they overlap.
    _badge->raise();
}

}  // namespace appearancepage

// ---- AppearancePage ------------------------------------------------------------------------------

namespace {

// The back button's face: a left chevron and "Назад" in the accent text colour.
class BackFace : public QWidget {
public:
    explicit BackFace(AppState &state, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The label's width depends on the font scale, so the size hint is announced as changed
        // when the tokens are.
        watchTokens(this, state, [this](const ThemeTokens &) { updateGeometry(); });
    }
    QSize sizeHint() const override {
        const ThemeTokens &t = *_state.tokens();
        const QFontMetricsF m(ts(t.accentText, {.size = appearancem::kBackSize * t.fontScale}).font());
        // The chevron takes 18 pixels and the text starts at 20, the same offset as in
        // paintEvent().
        return {int(std::ceil(20 + m.horizontalAdvance(l10n::tr("Назад")))), 32};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        SvgIcon::paint(p, QRectF(0, (height() - 18) / 2.0, 18, 18),
                       {.path = QString::fromLatin1(appearancepage::kChevronLeft), .size = 18, .color = t.accentText});
        const TextStyle style = ts(t.accentText, {.size = appearancem::kBackSize * t.fontScale});
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(QRectF(20, 0, width() - 20, height()), Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("Назад"));
    }

private:
    AppState &_state;
};

}  // namespace

AppearancePage::AppearancePage(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("AppearancePage"));
    // The tap handler holds a guarded pointer, so a tap after the state is gone does nothing.
    QPointer<AppState> self(&state);
    _back = new HoverButton(new BackFace(state),
                            {.onTap =
                                 [self] {
                                     if (self) self->closeAppearance();
                                 },
                             .hover = state.tokens()->hover,
                             .radius = 10,
                             .padding = QMarginsF(8, 0, 10, 0),
                             .height = 36},
                            this);
    _back->setObjectName(QStringLiteral("AppearanceBack"));
    _back->setAccessibleName(l10n::tr("Назад"));
    _controls = appearanceControls(state);
    _controls->setParent(this);
    // _layout() uses the back button, the controls and the preview without testing them, so all
    // three must exist before the token watch below is set up.
    _preview = new appearancepage::Preview(state, this);
    // The back button's label follows the font scale: its box is laid out again with it.
    watchTokens(this, state, [this](const ThemeTokens &) { _layout(); });
}

void AppearancePage::resizeEvent(QResizeEvent *) { _layout(); }

void AppearancePage::_layout() {
    using namespace appearancem;
    const int top = int(kTitleBarRoom);
    const QSize back = _back->sizeHint();
    _back->setGeometry(12, int(top + (kBarHeight - back.height()) / 2), back.width(), back.height());
    // One pixel is left under the bar for the hairline, which would otherwise be hidden by the
    // controls and the preview. The tint in paintEvent() starts at the same height.
    const int bodyTop = int(top + kBarHeight + 1);
    _controls->setGeometry(0, bodyTop, int(kColumnWidth), height() - bodyTop);
    // Rounded up to clear the vertical hairline: a column of 380 with a hairline of 0.5 would put
    // the preview at 381.
    const int previewLeft = int(std::ceil(kColumnWidth + kHairline));
    // A page narrower than the column gives the preview zero width instead of a negative one.
    _preview->setGeometry(previewLeft, bodyTop, std::max(0, width() - previewLeft), height() - bodyTop);
}

void AppearancePage::paintEvent(QPaintEvent *) {
    using namespace appearancem;
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The strip above, kTitleBarRoom high, is left unpainted by this page.
    const QRectF body(0, kTitleBarRoom, width(), height() - kTitleBarRoom);
    p.fillRect(body, t.panelStrong);
    const double barBottom = kTitleBarRoom + kBarHeight;
    p.fillRect(QRectF(0, barBottom + 1, kColumnWidth, height() - barBottom - 1),
               t.isDark() ? appearancet::kColumnTintDark : appearancet::kColumnTintLight);
    // The hairlines come after the fills, so that neither the body colour nor the column tint
    // covers them.
    p.fillRect(QRectF(0, barBottom, width(), kHairline), t.kitHairline);
    p.fillRect(QRectF(kColumnWidth, barBottom, kHairline, height() - barBottom), t.kitHairline);
    const TextStyle title = ts(t.text, {.size = kTitleSize * t.fontScale, .weight = 700});
    p.setFont(title.font());
    p.setPen(title.color);
    // The inset is the same on both sides, which keeps the title centred on the page although the
    // back button is on the left alone. On a page 800 wide with an inset of 100 the text is
    // centred in 100 to 700, around 400.
    p.drawText(QRectF(kBackBalance, kTitleBarRoom, width() - 2 * kBackBalance, kBarHeight), Qt::AlignCenter,
               l10n::tr("Оформление"));
}

// The parent owns the page; with a null parent that falls to the caller.
QWidget *makeAppearancePage(AppState &state, QWidget *parent) { return new AppearancePage(state, parent); }
