/*
 * Shows the search strip of the open chat: a text field, a status, two chevrons, a close cross
 * and, when a remote match is selected, a preview box below. State flows one way in: select boils
 * AppState down to a Shown snapshot, and _refresh stores it in _shown, updates the child widgets,
 * lays out and repaints. _layout turns that snapshot into rectangles which paintEvent and
 * mousePressEvent both read, so what is drawn and what can be clicked stay in step. User actions
 * go back only as calls on the state, and the bar picks up their outcome through the next
 * snapshot.
 */
#include "features/chat/search/in_chat_search_bar.h"

#include "features/chat/search/search_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char *kSearchPath = "M21 21l-4.35-4.35M11 4a7 7 0 1 1 0 14 7 7 0 0 1 0-14Z";
const char *kPrevPath = "M18 15l-6-6-6 6";
const char *kNextPath = "M6 9l6 6 6-6";
const char *kClosePath = "M18 6 6 18M6 6l12 12";

// A Unix time of 1 or more is formatted in the local zone; zero or a negative value falls back to
// the time text the message carries.
QString timeLabel(const Message &m) {
    if (m.timeUnix >= 1)
        return QDateTime::fromSecsSinceEpoch(m.timeUnix).toLocalTime().toString(QStringLiteral("HH:mm"));
    return m.time;
}

// The close cross: it acts on the press and takes no focus, so pressing it while the field is
// focused closes the search in one press.
class CloseHit : public QWidget {
public:
    // The callback is invoked without a check, so it must not be empty: calling an empty
    // std::function throws.
    CloseHit(std::function<void()> onPress, QWidget *parent)
        : QWidget(parent),
          _onPress(std::move(onPress)) {
        setObjectName(QStringLiteral("InChatSearchClose"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(l10n::tr("Закрыть"));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return;
        event->accept();
        _onPress();
    }

private:
    std::function<void()> _onPress;
};

}  // namespace

// Builds the snapshot that _refresh works from, assigning only to its own result. The token set is
// kept as a bare address and serves to notice a theme change; colours and font scale are read from
// the live state instead.
InChatSearchBar::Shown InChatSearchBar::select(AppState &s) {
    Shown out;
    out.localeVersion = s.localeVersion();
    out.tokens = s.tokens().get();
    const std::shared_ptr<HistoryLookup> &lookup = s.search.inChatLookup;
    const qsizetype n = s.search.inChatMatches.size();
    // The order of the branches is their priority: loading hides a failure, a failure hides the
    // count, and the count hides the empty result.
    if (s.inChatLoading()) {
        out.status = l10n::tr("Загрузка…");
    } else if (lookup && lookup->failed) {
        out.status = l10n::tr("Повторить");
        // Makes paintEvent underline the status and mousePressEvent accept clicks on it.
        out.retry = true;
    } else if (n > 0) {
        // A plus after the total says that more matches may follow. With index 2, 20 matches and
        // more to come, the status reads "3 из 20+"; the index counts from zero, hence the added
        // one.
        const bool more = s.service && lookup && lookup->more;
        out.status = QString::number(s.search.inChatIndex + 1) + QLatin1Char(' ') + l10n::tr("из") + QLatin1Char(' ') +
                     QString::number(n) + (more ? QStringLiteral("+") : QString());
    } else if (!s.search.inChatQuery.trimmed().isEmpty()) {
        // Reached only with text in the query; a query of nothing but spaces leaves the status
        // empty, and it then takes no width in the bar.
        out.status = l10n::tr("Нет совпадений");
    }
    // Depends on the match count alone, so the chevrons keep working while the status shows
    // loading or a failure, as long as matches are already there.
    out.stepping = n > 0;
    if (const std::optional<Message> remote = s.selectedRemoteMatch()) {
        // The presence of this value is what shows the preview, so a remote match without an id
        // gets an empty string rather than no value.
        out.previewId = remote->id.value_or(QString());
        QStringList header;
        // Empty parts are dropped before joining, so a message without a sender gives date and
        // time with one separator between them and none in front.
        for (const QString &part : {remote->sender.value_or(QString()), remote->localDate(), timeLabel(*remote)})
            if (!part.isEmpty()) header << part;
        out.previewHeader = header.join(QStringLiteral(" · "));
        out.previewText = remote->text.value_or(QString());
    }
    return out;
}

InChatSearchBar::InChatSearchBar(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("InChatSearchBar"));
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("InChatSearchField"));
    _field->setFrame(false);
    _field->setPlaceholderText(l10n::tr("Поиск в чате"));
    _field->setText(state.search.inChatQuery);
    // textEdited fires for the user's edits but not for setText, so when _refresh writes the query
    // into the field, nothing is sent back to the state.
    connect(_field, &QLineEdit::textEdited, this, [this](const QString &text) { _state.setInChatQuery(text); });
    _closeHit = new CloseHit([this] { _closeSearch(); }, this);

    _preview = new QScrollArea(this);
    _preview->setObjectName(QStringLiteral("InChatSearchPreview"));
    _preview->setFrameShape(QFrame::NoFrame);
    _preview->setWidgetResizable(true);
    _preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget below hands it over to the scroll area, which
    // then owns it.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(int(chat_search::kPreviewPadding), int(chat_search::kPreviewPadding) - 2,
                               int(chat_search::kPreviewPadding), int(chat_search::kPreviewPadding) - 2);
    column->setSpacing(2);
    _previewHeader = new QLabel(body);
    _previewText = new QLabel(body);
    for (QLabel *label : {_previewHeader, _previewText}) {
        label->setTextFormat(Qt::PlainText);  // message texts and names come from other people
        label->setWordWrap(true);
        column->addWidget(label);
    }
    // Takes up the spare height, keeping both labels at the top when the text is shorter than the
    // box.
    column->addStretch();
    _preview->setWidget(body);
    _preview->hide();

    // Comes last because _refresh uses the field, the labels and the preview, which must exist by
    // the time it is called. The cast is there because the selector receives a const state while
    // select takes a mutable one.
    observeSlice(
        this, &state, [](const AppState &s) { return select(const_cast<AppState &>(s)); },
        [this](const Shown &shown) { _refresh(shown); });
}

// Runs on every show event, so the field takes the keys again when the bar reappears after being
// hidden.
void InChatSearchBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // After the first frame, so the field is on screen when it takes the keys.
    QTimer::singleShot(0, _field, [field = QPointer<QLineEdit>(_field)] {
        if (field) field->setFocus(Qt::OtherFocusReason);
    });
}

void InChatSearchBar::_refresh(const Shown &shown) {
    // Must be worked out before _shown is overwritten below. The tokens are part of the comparison
    // because the preview's fonts and colours come from them, even when its text is the same.
    const bool previewChanged = shown.previewId != _shown.previewId || shown.previewText != _shown.previewText ||
                                shown.previewHeader != _shown.previewHeader || shown.tokens != _shown.tokens;
    _shown = shown;
    const ThemeTokens &t = *_state.tokens();
    // Written only when it differs, since setText moves the cursor to the end; without the check,
    // typing in the middle of the query would throw the cursor off at each keystroke.
    if (_field->text() != _state.search.inChatQuery) _field->setText(_state.search.inChatQuery);
    _field->setPlaceholderText(l10n::tr("Поиск в чате"));
    QFont fieldFont;
    fieldFont.setPixelSize(qRound(chat_search::kFieldTextPx * t.fontScale));
    _field->setFont(fieldFont);
    QPalette pal = _field->palette();
    pal.setColor(QPalette::Text, t.text);
    pal.setColor(QPalette::PlaceholderText, t.dim);
    pal.setColor(QPalette::Base, Qt::transparent);
    _field->setPalette(pal);
    if (previewChanged) {
        QFont head;
        head.setPixelSize(qRound(chat_search::kPreviewHeaderPx * t.fontScale));
        _previewHeader->setFont(head);
        QFont body;
        body.setPixelSize(qRound(chat_search::kPreviewTextPx * t.fontScale));
        _previewText->setFont(body);
        QPalette dim;
        dim.setColor(QPalette::WindowText, t.dim);
        _previewHeader->setPalette(dim);
        QPalette text;
        text.setColor(QPalette::WindowText, t.text);
        _previewText->setPalette(text);
        _previewHeader->setText(shown.previewHeader);
        _previewText->setText(shown.previewText);
        QPalette back = _preview->palette();
        back.setColor(QPalette::Window, t.headerBg);
        _preview->setPalette(back);
        // The viewport and the body stay unfilled so that the rounded box drawn by paintEvent
        // shows through behind the text. setWidget turns filling on for the body, so it has to be
        // switched off again.
        _preview->viewport()->setAutoFillBackground(false);
        _preview->widget()->setAutoFillBackground(false);
        _preview->setVisible(shown.previewId.has_value());
        // sizeHint grows and shrinks with the preview, and the parent's layout asks for it again
        // only when told.
        updateGeometry();
    }
    // Needed even when the bar keeps its size, because the width of the status decides how much
    // room the field gets.
    _layout();
    update();
}

QSize InChatSearchBar::sizeHint() const {
    double h = chat_search::kBarHeight;
    if (_shown.previewId) {
        const double inner = _preview->widget() ? _preview->widget()->sizeHint().height() : 0;
        // The preview's height is raised to at least 40 and then capped; content of 25 asks for
        // 40, and content taller than the cap scrolls.
        h += chat_search::kPreviewGap + std::min(chat_search::kPreviewMaxHeight, std::max(40.0, inner));
    }
    return QSize(300, int(std::ceil(h)));
}

void InChatSearchBar::resizeEvent(QResizeEvent *) { _layout(); }

// Works from the right edge inwards: cross, next, previous, status; the field gets what is left
// between the search icon and the status.
void InChatSearchBar::_layout() {
    const double w = width();
    _plate = QRectF(0, 0, w, chat_search::kBarHeight);
    const double cy = chat_search::kBarHeight / 2;
    _icon = QRectF(chat_search::kBarPadding, cy - chat_search::kSearchIconPx / 2, chat_search::kSearchIconPx,
                   chat_search::kSearchIconPx);
    _closeIcon = QRectF(w - chat_search::kBarPadding - chat_search::kCloseIconPx, cy - chat_search::kCloseIconPx / 2,
                        chat_search::kCloseIconPx, chat_search::kCloseIconPx);
    _next = QRectF(_closeIcon.left() - 8 - chat_search::kChevronBox, cy - chat_search::kChevronBox / 2,
                   chat_search::kChevronBox, chat_search::kChevronBox);
    _prev = _next.translated(-chat_search::kChevronBox, 0);
    QFont status;
    status.setPixelSize(qRound(chat_search::kStatusTextPx * _state.tokens()->fontScale));
    // Measured at the same pixel size paintEvent draws with, so the two must change together. An
    // empty status has zero width, and the field then ends about 14 pixels before the previous
    // chevron (6 + 8).
    const double statusW = _shown.status.isEmpty() ? 0 : QFontMetricsF(status).horizontalAdvance(_shown.status) + 2;
    _status = QRectF(_prev.left() - 6 - statusW, cy - 10, statusW, 20);
    const double fieldLeft = _icon.right() + 8;
    // In a very narrow bar the remaining width would turn negative, so it stops at zero.
    _field->setGeometry(int(fieldLeft), int(cy - 14), std::max(0, int(_status.left() - 8 - fieldLeft)), 28);
    // The clickable area is larger than the drawn cross by the touch margin on each side.
    _closeHit->setGeometry(_closeIcon
                               .adjusted(-chat_search::kCloseTouchMargin, -chat_search::kCloseTouchMargin,
                                         chat_search::kCloseTouchMargin, chat_search::kCloseTouchMargin)
                               .toRect());
    if (_shown.previewId) {
        const int top = int(chat_search::kBarHeight + chat_search::kPreviewGap);
        _preview->setGeometry(0, top, int(w), std::max(0, height() - top));
    }
}

void InChatSearchBar::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.headerBg);
    // The half pixel inset puts the one pixel outline on whole pixels inside the widget; on the
    // bare edge half of it would be cut off.
    p.drawRoundedRect(_plate.adjusted(0.5, 0.5, -0.5, -0.5), chat_search::kBarRadius, chat_search::kBarRadius);
    if (_shown.previewId) {
        // Must match the geometry _layout gives the scroll area, which lies on top of this box.
        const QRectF box(0, chat_search::kBarHeight + chat_search::kPreviewGap, width(),
                         height() - chat_search::kBarHeight - chat_search::kPreviewGap);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), chat_search::kBarRadius, chat_search::kBarRadius);
    }
    SvgIcon::paint(p, _icon,
                   SvgIconArgs{.path = QString::fromLatin1(kSearchPath),
                               .size = chat_search::kSearchIconPx,
                               .color = t.dim,
                               .strokeWidth = 1.8});
    if (!_shown.status.isEmpty()) {
        QFont status;
        status.setPixelSize(qRound(chat_search::kStatusTextPx * t.fontScale));
        status.setUnderline(_shown.retry);
        p.setFont(status);
        p.setPen(t.faint);
        p.drawText(_status, Qt::AlignRight | Qt::AlignVCenter, _shown.status);
    }
    const QColor chevron = _shown.stepping ? t.text : t.faint;
    for (const auto &[rect, path] : {std::pair{_prev, kPrevPath}, std::pair{_next, kNextPath}}) {
        const QRectF icon(rect.center().x() - chat_search::kChevronPx / 2,
                          rect.center().y() - chat_search::kChevronPx / 2, chat_search::kChevronPx,
                          chat_search::kChevronPx);
        SvgIcon::paint(p, icon,
                       SvgIconArgs{.path = QString::fromLatin1(path),
                                   .size = chat_search::kChevronPx,
                                   .color = chevron,
                                   .strokeWidth = 1.8});
    }
    SvgIcon::paint(p, _closeIcon,
                   SvgIconArgs{.path = QString::fromLatin1(kClosePath),
                               .size = chat_search::kCloseIconPx,
                               .color = t.dim,
                               .strokeWidth = 2});
}

// The cross is a child widget and handles its own presses. A click on the retry status goes
// through nextMatch, just like the next chevron. Anything else goes to the base class, which
// ignores the press so that it can reach the parent.
void InChatSearchBar::mousePressEvent(QMouseEvent *event) {
    const QPointF at = event->position();
    if (_shown.stepping && _prev.contains(at)) _state.prevMatch();
    else if (_shown.stepping && _next.contains(at)) _state.nextMatch();
    else if (_shown.retry && _status.contains(at)) _state.nextMatch();
    else QWidget::mousePressEvent(event);
}

void InChatSearchBar::_closeSearch() {
    // clear emits no textEdited, so the state learns of the closing only from the call below.
    _field->clear();
    _state.closeChatSearch();
}
