/*
 * Shows two modal cards over the window: one for writing a post suggestion to a channel, one for
 * reviewing the suggestions received. Both go through showSuggestModal, which puts a dimming layer
 * into the root overlay and hands a single close callback to the layer, the card's cross and the
 * body. Sending, deciding and loading are coroutines on AppState; each holds a QPointer to its
 * widget and checks it after waiting, since the card may be closed meanwhile. A decision on a row
 * ends with a reload, which replaces all rows of the queue.
 */
#include "features/panels/suggested_posts.h"

#include "features/chat/composer/composer_bars.h"
#include "features/panels/suggested_posts_metrics.h"
#include "features/panels/suggested_posts_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/root_overlay.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The WCAG relative luminance of an sRGB colour.
double suggestLuminance(const QColor &c) {
    // Undoes the sRGB curve for one channel in the range 0 to 1: a straight line near black, a
    // power curve above it.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so white gives 1, black 0 and pure red 0.2126.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Changes only the text colour in a copy of the label's palette; its other colours stay as they
// were.
void tintSuggestLabel(QLabel *label, const QColor &color) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

QLabel *suggestLabel(QWidget *parent, const char *name) {
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // Names and post texts come from other people, so they are shown as typed and never read as
    // rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// The card's "✕".
class CloseCross : public QAbstractButton {
public:
    CloseCross(AppState &state, QWidget *parent)
        : QAbstractButton(parent),
          _s(state) {
        setObjectName(u"suggestClose"_s);
        setAccessibleName(l10n::tr("Закрыть"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto tokens = _s.tokens();
        QPainter p(this);
        p.setFont(ts(tokens->dim, {.size = 15 * tokens->fontScale}).font());
        p.setPen(tokens->dim);
        p.drawText(rect(), Qt::AlignCenter, u"✕"_s);
    }

private:
    AppState &_s;
};

// A panel at most 460 × 560: a header line with the title and "✕", then the body.
class SuggestCard : public QWidget {
public:
    // Takes over `body`: adding it to the layout makes it a child of the card. The layout gives it
    // all the height the header leaves.
    SuggestCard(AppState &state, const char *title, std::function<void()> onClose, QWidget *body)
        : _s(state) {
        setObjectName(u"suggestCard"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(suggest_metrics::kCardMargin, suggest_metrics::kCardMargin - 4,
                                   suggest_metrics::kCardMargin, suggest_metrics::kCardMargin);
        column->setSpacing(suggest_metrics::kGap);
        auto *header = new QHBoxLayout();
        header->setSpacing(8);
        _title = suggestLabel(this, "suggestTitle");
        _title->setWordWrap(false);
        // Keeps the untranslated text, so the title can be translated again later. Only the
        // pointer is stored, so it must be a string that lives as long as the card, such as a
        // literal.
        _titleText = title;
        header->addWidget(_title, 1);
        auto *cross = new CloseCross(state, this);
        QObject::connect(cross, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
            // A local copy, so the function being run stays alive even if closing destroys the
            // card and this connection with it.
            const auto close = onClose;
            if (close) close();
        });
        header->addWidget(cross);
        column->addLayout(header);
        column->addWidget(body, 1);
        // The title gets its text, font and colour only here, so that all three follow a change of
        // language, scale or theme.
        watchTokens(this, state, [this](const ThemeTokens &t) {
            _title->setText(l10n::tr(_titleText));
            _title->setFont(ts(t.text, {.size = suggest_metrics::kTitleSize * t.fontScale, .weight = 700}).font());
            tintSuggestLabel(_title, t.text);
        });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto tokens = _s.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokens->border, 1));
        p.setBrush(tokens->cardBg);
        // Moved in by half a pixel so that the one-pixel border falls on whole pixels and isn't
        // cut at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), suggest_metrics::kCardRadius,
                          suggest_metrics::kCardRadius);
    }

private:
    AppState &_s;
    QLabel *_title = nullptr;
    const char *_titleText;
};

// The root overlay entry: the dimming layer over the whole window, which closes the box when
// tapped, and the card centred above it.
class SuggestModal : public QWidget {
public:
    SuggestModal() { setObjectName(u"suggestModal"_s); }
    // Takes the card as a child, watches it for layout changes and places it at once.
    void setContent(QWidget *content) {
        _content = content;
        _content->setParent(this);
        // The card grows with what it shows (the queue's answer, a longer text).
        _content->installEventFilter(this);
        _place();
    }
    // Called when the dimmed area is tapped; it may be empty. showSuggestModal sets it to the same
    // callback that the card gets.
    std::function<void()> close;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Placed again once the card's layout has taken in the change.
        if (watched == _content && event->type() == QEvent::LayoutRequest)
            QTimer::singleShot(0, this, [this] { _place(); });
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *) override { _place(); }
    void showEvent(QShowEvent *) override { _place(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), fixed::kPopupDim);
    }
    // Accepted so that the press doesn't reach the window below, and so that the matching release
    // comes here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Clicks the card doesn't handle itself rise to this parent, so a release inside the
        // card's rectangle must not close it. Buttons other than the left one don't close it
        // either.
        if (event->button() != Qt::LeftButton || !_content ||
            _content->geometry().contains(event->position().toPoint()))
            return;
        // Copied first, as the call may end this widget together with its `close` member.
        const auto closing = close;
        if (closing) closing();
    }

private:
    // Centres the card, limited by the maximum size, the window margin and its own wish. With a
    // maximum width of 460 and a margin of 20, a window 400 wide would give 360, and one 1000 wide
    // the full 460.
    void _place() {
        if (!_content) return;
        const int w =
            std::max(0, std::min(suggest_metrics::kCardMaxWidth, width() - 2 * suggest_metrics::kWindowMargin));
        // The texts wrap, so the height depends on the width and can be asked for only once the
        // width is settled.
        const int wanted = _content->hasHeightForWidth() ? _content->heightForWidth(w) : _content->sizeHint().height();
        // The outer bound of 0 keeps the height from going negative in a window smaller than its
        // two margins.
        const int h = std::max(
            0, std::min({suggest_metrics::kCardMaxHeight, height() - 2 * suggest_metrics::kWindowMargin, wanted}));
        _content->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }

    QPointer<QWidget> _content;
};

// Inserts one overlay entry holding the card that `build` makes for the close callback. The
// callback removes the entry while it is still inserted; a second call does nothing.
void showSuggestModal(QWidget *context, AppState &state,
                      const std::function<QWidget *(AppState &, std::function<void()>)> &build) {
    auto *entry = new SuggestModal();
    // The close callback can outlive the entry, as coroutines hold copies of it. The guard turns a
    // late call into nothing instead of reaching for a deleted widget.
    const QPointer<SuggestModal> guard(entry);
    const std::function<void()> close = [guard] {
        if (guard) RootOverlay::of(guard.data()).remove(guard.data());
    };
    entry->close = close;
    // The card is in place before the entry is inserted, so the layer is never shown empty.
    entry->setContent(build(state, close));
    RootOverlay::of(context).insert(entry);
}

}  // namespace

// Picks the label colour that can be read on the accent: dark on a bright accent, light on a dark
// one. A luminance exactly on the edge gets the light label.
QColor accentLabelColor(const QColor &accent) {
    return suggestLuminance(accent) > suggest_metrics::kLabelLuminanceEdge ? suggest_tokens::kDarkLabel
                                                                           : suggest_tokens::kLightLabel;
}

void showSuggestPostDialog(QWidget *context, QString chatId, AppState *state) {
    // The state can be passed in or is looked up from the context. If there is none, nothing
    // opens.
    if (!state) state = AppState::of(context);
    if (!context || !state) return;
    showSuggestModal(context, *state, [chatId](AppState &s, std::function<void()> close) -> QWidget * {
        // Made without a parent; the card's layout adopts it in the next step. Both get the same
        // close callback, so sending and the cross end the dialog the same way.
        auto *compose = new SuggestCompose(s, chatId, close);
        return new SuggestCard(s, "Предложить пост", close, compose);
    });
}

void showSuggestionReview(QWidget *context, QString chatId, AppState *state) {
    if (!state) state = AppState::of(context);
    if (!context || !state) return;
    showSuggestModal(context, *state, [chatId](AppState &s, std::function<void()> close) -> QWidget * {
        auto *review = new SuggestReview(s, chatId, close);
        return new SuggestCard(s, "Предложка", close, review);
    });
}

// ---- Buttons ------------------------------------------------------------------------------------

AccentButton::AccentButton(AppState &state, const char *label, bool compact, QWidget *parent)
    : QAbstractButton(parent),
      _s(state),
      _label(label),
      _compact(compact) {
    setCursor(Qt::PointingHandCursor);
    setText(l10n::tr(_label));
    // A compact button keeps the width of its label, as in a suggestion's action line; the other
    // fills the line it stands in.
    setSizePolicy(compact ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A new language or font scale changes the label's width, so the layout is told to ask for the
    // size again.
    watchTokens(this, state, [this](const ThemeTokens &) {
        setText(l10n::tr(_label));
        updateGeometry();
    });
}

// A busy button is disabled as well as dimmed, so it can't be clicked again until the call ends.
// Setting the same value twice does nothing.
void AccentButton::setBusy(bool busy) {
    if (busy == _busy) return;
    _busy = busy;
    setEnabled(!busy);
    update();
}

QSize AccentButton::sizeHint() const {
    const auto tokens = _s.tokens();
    // Must stay the same size and weight as the font in paintEvent, or the label won't fit the
    // measured width.
    const QFontMetricsF fm(
        ts(tokens->text, {.size = suggest_metrics::kButtonSize * tokens->fontScale, .weight = 600}).font());
    // Rounded up so that the last letter isn't cut: a label 80.3 wide counts as 81, plus the
    // padding on both sides.
    return {int(std::ceil(fm.horizontalAdvance(text()))) + 2 * suggest_metrics::kButtonPadding,
            _compact ? suggest_metrics::kCompactButtonHeight : suggest_metrics::kButtonHeight};
}

void AccentButton::paintEvent(QPaintEvent *) {
    const auto tokens = _s.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_busy) p.setOpacity(suggest_metrics::kBusyOpacity);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens->accent);
    p.drawRoundedRect(QRectF(rect()), suggest_metrics::kButtonRadius, suggest_metrics::kButtonRadius);
    // Worked out on each paint, so the label stays readable when the theme brings another accent.
    const QColor label = accentLabelColor(tokens->accent);
    p.setFont(ts(label, {.size = suggest_metrics::kButtonSize * tokens->fontScale, .weight = 600}).font());
    p.setPen(label);
    p.drawText(rect(), Qt::AlignCenter, text());
}

GhostButton::GhostButton(AppState &state, const char *label, QWidget *parent)
    : QAbstractButton(parent),
      _s(state),
      _label(label) {
    setCursor(Qt::PointingHandCursor);
    setText(l10n::tr(_label));
    // Always as wide as its label, so two such buttons can stand side by side with free space
    // after them.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    watchTokens(this, state, [this](const ThemeTokens &) {
        setText(l10n::tr(_label));
        updateGeometry();
    });
}

// Follows the same rule as AccentButton::setBusy; SuggestionRow switches both buttons together.
void GhostButton::setBusy(bool busy) {
    if (busy == _busy) return;
    _busy = busy;
    setEnabled(!busy);
    update();
}

QSize GhostButton::sizeHint() const {
    const auto tokens = _s.tokens();
    const QFontMetricsF fm(
        ts(tokens->dim, {.size = suggest_metrics::kButtonSize * tokens->fontScale, .weight = 600}).font());
    return {int(std::ceil(fm.horizontalAdvance(text()))) + 2 * suggest_metrics::kButtonPadding,
            suggest_metrics::kCompactButtonHeight};
}

void GhostButton::paintEvent(QPaintEvent *) {
    const auto tokens = _s.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_busy) p.setOpacity(suggest_metrics::kBusyOpacity);
    p.setPen(QPen(tokens->border, 1));
    p.setBrush(Qt::NoBrush);
    // Inset by half a pixel for a sharp one-pixel outline; the filled AccentButton has no outline
    // and uses the full rectangle.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), suggest_metrics::kButtonRadius,
                      suggest_metrics::kButtonRadius);
    p.setFont(ts(tokens->dim, {.size = suggest_metrics::kButtonSize * tokens->fontScale, .weight = 600}).font());
    p.setPen(tokens->dim);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- The suggest dialog -------------------------------------------------------------------------

SuggestCompose::SuggestCompose(AppState &state, QString chatId, std::function<void()> close, QWidget *parent)
    : QWidget(parent),
      _s(state),
      _chatId(std::move(chatId)),
      _close(std::move(close)) {
    setObjectName(u"suggestCompose"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(suggest_metrics::kGap + 4);
    _field = new QPlainTextEdit(this);
    _field->setObjectName(u"suggestText"_s);
    // Tab moves on to the send button instead of writing a tab into the text, so the dialog can be
    // used from the keyboard.
    _field->setTabChangesFocus(true);
    _field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(_field);
    _send = new AccentButton(state, "Отправить на модерацию", false, this);
    _send->setObjectName(u"suggestSend"_s);
    column->addWidget(_send);
    column->addStretch(1);
    // The click starts the coroutine and returns at once; the name is what a failure is logged
    // under.
    connect(_send, &QAbstractButton::clicked, this, [this] { appstate::logged(_submit(), "suggest.submit"); });
    // Sent when lines are added, removed or wrapped differently, so the field follows the text
    // while it is typed.
    connect(_field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { _fitField(); });
    watchTokens(this, state, [this](const ThemeTokens &t) {
        _field->setFont(ts(t.text, {.size = suggest_metrics::kBodySize * t.fontScale}).font());
        // The background and border colours are written with their alpha, as themes may use
        // see-through ones; the text colour goes without.
        _field->setStyleSheet(
            u"QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: "
            u"%4px; padding: %5px; }"_s
                .arg(t.fieldBg.name(QColor::HexArgb), t.text.name(), t.border.name(QColor::HexArgb))
                .arg(suggest_metrics::kFieldRadius)
                .arg(suggest_metrics::kFieldPadding));
        // Another font scale changes the line height without changing the text, so the height is
        // worked out again.
        _fitField();
    });
}

// Focus is given when the field is shown, so that typing can start without a click.
void SuggestCompose::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _field->setFocus(Qt::OtherFocusReason);
}

void SuggestCompose::_fitField() {
    // Three lines high, growing with the text to six, then scrolling.
    const double lines = std::clamp(_field->document()->documentLayout()->documentSize().height(),
                                    double(suggest_metrics::kFieldMinLines), double(suggest_metrics::kFieldMaxLines));
    // A plain text edit's layout reports its height in lines, not pixels, which is why the clamped
    // count is multiplied by the line spacing. Four lines at a spacing of 18 make 72, plus padding
    // and document margin above and below; the last 2 pixels are the top and bottom border from
    // the style sheet.
    const QFontMetricsF fm(_field->font());
    const int height = int(std::ceil(lines * fm.lineSpacing())) + 2 * suggest_metrics::kFieldPadding +
                       2 * int(_field->document()->documentMargin()) + 2;
    // Resizing can lay the document out again and lead back here, so an unchanged height is left
    // alone.
    if (_field->height() != height) _field->setFixedHeight(height);
}

// Sends the text and closes the card only when it was accepted. On a refusal or an exception the
// card stays open with its text.
QCoro::Task<> SuggestCompose::_submit() {
    if (_send->busy()) co_return;
    const QString text = _field->toPlainText();
    // Copied into the coroutine, so that calling it doesn't depend on a member of a widget that
    // the call may destroy.
    const std::function<void()> close = _close;
    // Text of only spaces or line breaks counts as nothing to send, and the button then simply
    // closes the card. Other text is sent as typed, untrimmed.
    if (text.trimmed().isEmpty()) {
        if (close) close();
        co_return;
    }
    QPointer self(this);
    _send->setBusy(true);
    // The text can't be edited while it is being sent, so what stays on screen after a failure is
    // what was tried.
    _field->setReadOnly(true);
    bool accepted = false;
    try {
        accepted = co_await _s.submitSuggestion(_chatId, text);
    } catch (...) {
        // An exception is logged and leaves `accepted` false, so it takes the same path as a
        // refusal.
        qCWarning(lcState).noquote() << "[SuggestCompose] send failed:"
                                     << appstate::failureText(std::current_exception());
    }
    // The card may have been closed during the wait. No member may be touched before this check.
    if (!self) co_return;
    if (accepted) {
        if (close) close();
        co_return;
    }
    // The toast says it failed; the text stays for another try.
    _send->setBusy(false);
    _field->setReadOnly(false);
}

// ---- A suggestion -------------------------------------------------------------------------------

SuggestionRow::SuggestionRow(AppState &state, QString chatId, SuggestionPost post,
                             std::function<QCoro::Task<>()> reload, QWidget *parent)
    : QWidget(parent),
      _s(state),
      _chatId(std::move(chatId)),
      _post(std::move(post)),
      _reload(std::move(reload)) {
    setObjectName(u"suggestionRow"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(suggest_metrics::kRowPadding, suggest_metrics::kRowPadding, suggest_metrics::kRowPadding,
                               suggest_metrics::kRowPadding);
    column->setSpacing(6);
    _author = suggestLabel(this, "suggestionAuthor");
    _text = suggestLabel(this, "suggestionText");
    // Set once, because the post's text never changes within a row; a reload makes new rows
    // instead. The author's label is set below, as its fallback is translated.
    _text->setText(_post.text);
    column->addWidget(_author);
    column->addWidget(_text);
    auto *actions = new QHBoxLayout();
    actions->setSpacing(8);
    _publish = new AccentButton(state, "Опубликовать", true, this);
    _publish->setObjectName(u"suggestionPublish"_s);
    _reject = new GhostButton(state, "Отклонить", this);
    _reject->setObjectName(u"suggestionReject"_s);
    actions->addWidget(_publish);
    actions->addWidget(_reject);
    actions->addStretch(1);
    column->addLayout(actions);
    // Both buttons run the same coroutine and differ only in the flag and the name used for
    // logging.
    connect(_publish, &QAbstractButton::clicked, this,
            [this] { appstate::logged(_decide(true), "suggestion.publish"); });
    connect(_reject, &QAbstractButton::clicked, this,
            [this] { appstate::logged(_decide(false), "suggestion.reject"); });
    watchTokens(this, state, [this](const ThemeTokens &t) {
        _author->setText(authorText());
        _author->setFont(ts(t.accentText, {.size = 12.5 * t.fontScale, .weight = 600}).font());
        tintSuggestLabel(_author, t.accentText);
        _text->setFont(ts(t.text, {.size = suggest_metrics::kBodySize * t.fontScale}).font());
        tintSuggestLabel(_text, t.text);
    });
}

// A post without an author's name is shown under a translated word for "anonymous".
QString SuggestionRow::authorText() const { return _post.authorName.isEmpty() ? l10n::tr("Аноним") : _post.authorName; }

// Both buttons change together, so a post can't be rejected while its publishing is still under
// way.
void SuggestionRow::_setBusy(bool busy) {
    _busy = busy;
    _publish->setBusy(busy);
    _reject->setBusy(busy);
}

QCoro::Task<> SuggestionRow::_decide(bool approve) {
    // One call per row at a time: the row stays busy until the call and the reload end.
    if (_busy) co_return;
    QPointer self(this);
    _setBusy(true);
    // Copies for the coroutine: the row can be destroyed while a call is waiting, and its members
    // with it.
    const QString chatId = _chatId;
    const QString id = _post.id;
    const std::function<QCoro::Task<>()> reload = _reload;
    try {
        if (approve) co_await _s.approveSuggestion(chatId, id);
        else co_await _s.rejectSuggestion(chatId, id);
        // The reload callback points to the SuggestReview that owns this row. If the row is gone
        // the review may be too, so the callback must not be called.
        if (!self) co_return;
        // Fetches the queue again, which also replaces this row. It is only marked for later
        // deletion then, so the coroutine can still finish.
        if (reload) co_await reload();
    } catch (...) {
        // A failed decision and a failed reload both end here; the row then becomes usable again
        // for another try.
        qCWarning(lcState).noquote() << "[SuggestionRow] decision failed:"
                                     << appstate::failureText(std::current_exception());
    }
    if (!self) co_return;
    _setBusy(false);
}

void SuggestionRow::paintEvent(QPaintEvent *) {
    const auto tokens = _s.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens->border, 1));
    p.setBrush(tokens->fieldBg);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), suggest_metrics::kRowRadius,
                      suggest_metrics::kRowRadius);
}

// ---- The review queue ---------------------------------------------------------------------------

SuggestReview::SuggestReview(AppState &state, QString chatId, std::function<void()> close, QWidget *parent)
    : QWidget(parent),
      _s(state),
      _chatId(std::move(chatId)),
      _close(std::move(close)) {
    setObjectName(u"suggestReview"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(suggest_metrics::kGap);
    _status = suggestLabel(this, "suggestStatus");
    _status->setAlignment(Qt::AlignCenter);
    column->addWidget(_status);
    _byline = new ChannelPostByline(state, _chatId, this);
    // Fixed at its natural height, so it doesn't take a share of the space meant for the list.
    _byline->setFixedHeight(_byline->sizeHint().height());
    column->addWidget(_byline, 0, Qt::AlignLeft);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"suggestList"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list = new QWidget(scroll);
    scroll->viewport()->setAutoFillBackground(false);
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(suggest_metrics::kGap);
    // A stretch at the end pushes the rows to the top. It must stay the last item, as _rebuild
    // inserts each new row just before it.
    _rows->addStretch(1);
    scroll->setWidget(_list);
    // The card's own surface shows behind the rows (setWidget turned the list's filling on).
    _list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // The byline follows the channel's signature choice.
    connect(&state, &AppState::changed, this, [this] {
        // A hidden byline needs no refresh here, since _rebuild refreshes it whenever it decides
        // on showing it.
        if (_byline->isVisible()) _byline->refresh();
    });
    watchTokens(this, state, [this](const ThemeTokens &t) {
        _status->setFont(ts(t.dim, {.size = suggest_metrics::kBodySize * t.fontScale}).font());
        tintSuggestLabel(_status, t.dim);
    });
    // Run before any answer is there, so that the card opens with the loading text; the reload
    // then fills it.
    _rebuild();
    appstate::logged(reload(), "suggestions.reload");
}

// Asks whether the label was hidden on purpose, not whether it is on screen, so the answer is
// right even before the card is shown. byline() works the same way.
QString SuggestReview::statusText() const { return _status->isHidden() ? QString() : _status->text(); }

QList<SuggestionRow *> SuggestReview::rows() const {
    QList<SuggestionRow *> out;
    for (int i = 0; i < _rows->count(); ++i) {
        // The stretch at the end has no widget, so the cast gives null for it and it is left out.
        if (auto *row = qobject_cast<SuggestionRow *>(_rows->itemAt(i)->widget())) out.append(row);
    }
    return out;
}

ChannelPostByline *SuggestReview::byline() const { return _byline->isHidden() ? nullptr : _byline; }

// Fetches the queue and shows it. The constructor starts it, and so does each row after a
// decision.
QCoro::Task<> SuggestReview::reload() {
    QPointer self(this);
    QList<SuggestionPost> items = co_await _s.fetchSuggestions(_chatId);
    // The card may be closed while the queue is loading; the answer is then dropped.
    if (!self) co_return;
    applyItems(std::move(items));
}

// From here on `_items` has a value, so even an empty answer reads as "no posts" and not as still
// loading.
void SuggestReview::applyItems(QList<SuggestionPost> items) {
    _items = std::move(items);
    _rebuild();
}

// Brings the whole queue in line with `_items`: unset shows the loading text, empty the "no posts"
// text, and anything else the list. The status line and the list are never shown together.
void SuggestReview::_rebuild() {
    // The list's parent is the scroll area's viewport, and the viewport's parent is the scroll
    // area itself.
    auto *scroll = _list->parentWidget() ? _list->parentWidget()->parentWidget() : nullptr;
    const bool empty = !_items || _items->isEmpty();
    _status->setText(!_items ? l10n::tr("Загрузка…") : l10n::tr("Нет предложенных постов"));
    _status->setHidden(!empty);
    const std::optional<Chat> chat = _s.chatById(_chatId);
    // The byline appears only above a filled queue and only if the channel exists and signs its
    // messages.
    _byline->setHidden(empty || !chat || !chat->signMessages);
    _byline->refresh();
    if (scroll) scroll->setHidden(empty);
    // The rows are made again from the answer, in the order received.
    for (SuggestionRow *row : rows()) {
        // Taken out of the layout now but deleted later, because this may run inside the reload
        // that one of these rows is waiting for. Hidden, so it isn't seen until then.
        _rows->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // Nothing has been received yet, so there are no rows to make and only the loading text shows.
    if (!_items) return;
    for (const SuggestionPost &post : *_items) {
        // The callback holds this review. The rows are children of its list, so they go when it
        // goes.
        auto *row = new SuggestionRow(
            _s, _chatId, post, [this] { return reload(); }, _list);
        // Before the stretch, the last item: with two rows in place the count is 3 and the new row
        // goes in at index 2.
        _rows->insertWidget(_rows->count() - 1, row);
        // Shown now, not on the layout's later turn, so that the list's size counts it.
        row->show();
    }
    // The list asks for its rows' height, up to what the card leaves it; the rest scrolls.
    if (scroll) scroll->setMinimumHeight(std::min(_list->sizeHint().height(), suggest_metrics::kListMaxHeight));
    // The card around the queue is sized by its host: tell it the size changed.
    if (QWidget *card = parentWidget()) QCoreApplication::postEvent(card, new QEvent(QEvent::LayoutRequest));
}
