// Part of Composer: the modes, the layout of the writing area, the plate, the round buttons and
// the focus rules (see composer.h).

#include "features/chat/composer/composer.h"

#include "app/desktop_keys.h"
#include "features/chat/composer/composer_bars.h"
#include "features/chat/composer/composer_metrics.h"
#include "features/chat/composer/composer_record.h"
#include "features/chat/composer/composer_round_btn.h"
#include "features/chat/timed_messages_dialog.h"
#include "features/chat/composer/mention_suggestions.h"
#include "features/panels/suggested_posts.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "state/app_state.h"
#include "state/topics_state.h"
#include "state/value_notifier.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/glass_settings.h"
#include "widgets/rounded_interior.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Chooses what the message area of the open chat shows (a join button, a role status, a card with
// a reason, or the writing area), then lays it out, paints it and manages its focus. The
// constructor builds the widgets once; after that refresh() only shows, hides and refills them
// from AppState, which holds the draft, reply, edit and forward. AppState::changed runs _sync()
// and then refresh(), which picks the mode first because the rest depends on it. Height changes
// leave through heightChanged from both refresh() and event(), which share _lastHeight so that one
// change is reported once.
const char *const kClip =
    "M21 12.5l-8.6 8.6a5 5 0 0 1-7.1-7.1l8.6-8.6a3.3 3.3 0 0 1 4.7 4.7l-8.6 8.6a1.7 1.7 0 0 1-2.4-2.4l7.9-7.9";
const char *const kSmile = "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM8.5 14a4.5 4.5 0 0 0 7 0M9 9.5h.01M15 9.5h.01";
const char *const kArrowUp = "M12 19V5M5 12l7-7 7 7";
const char *const kMic = "M12 3a3 3 0 0 0-3 3v6a3 3 0 0 0 6 0V6a3 3 0 0 0-3-3zM5 11a7 7 0 0 0 14 0M12 18v3";

// The join button of a previewed chat.
class JoinButton : public QWidget {
public:
    JoinButton(AppState &state, QWidget *parent)
        : QWidget(parent),
          _s(state) {
        setObjectName(QStringLiteral("joinButton"));
        setFixedHeight(int(composerm::kJoinHeight));
        setCursor(Qt::PointingHandCursor);
    }
    QString text() const {
        return _s.activeChat().kind == QLatin1String("channel") ? l10n::tr("ПОДПИСАТЬСЯ")
                                                                : l10n::tr("ПРИСОЕДИНИТЬСЯ К ГРУППЕ");
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto tokens = _s.tokens();
        const ThemeTokens &t = *tokens;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawn faded while a join is under way, the same state in which mouseReleaseEvent()
        // ignores clicks.
        p.setOpacity(_s.joiningPreview() ? 0.6 : 1.0);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, t.accent);
        gradient.setColorAt(1, t.accentText);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), composerm::kJoinRadius, composerm::kJoinRadius);
        p.fillPath(path, gradient);
        p.setFont(ts(fixed::kOnColor, {.size = 14 * t.fontScale, .weight = 700}).font());
        p.setPen(fixed::kOnColor);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The click counts on release and only inside the button, so moving the pointer off before
        // letting go cancels it.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        if (_s.joiningPreview()) return;
        _s.joinPreview();
    }

private:
    AppState &_s;
};

// A small text button ("📥 Предложка", "📥 Предложить пост").
class TextButton : public QWidget {
public:
    TextButton(AppState &state, const char *label, double size, bool accent, std::function<void()> onTap,
               QWidget *parent)
        : QWidget(parent),
          _s(state),
          _label(label),
          _size(size),
          _accent(accent),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(24);
    }
    // Translated on each call rather than once in the constructor, so the label follows the
    // current language the next time it is painted.
    QString text() const { return QStringLiteral("📥 ") + l10n::tr(_label); }
    QSize sizeHint() const override {
        const QFontMetricsF fm(ts(fixed::kOnColor, {.size = _size}).font());
        return {int(fm.horizontalAdvance(text())) + 16, 24};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto tokens = _s.tokens();
        QPainter p(this);
        const QColor color = _accent ? tokens->accentText : tokens->dim;
        p.setFont(ts(color, {.size = _size * tokens->fontScale}).font());
        p.setPen(color);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // An empty callback is tolerated: the release is then simply ignored.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    AppState &_s;
    // Only the pointer is kept, so the label must outlive the button. The callers here pass string
    // literals, which do.
    const char *_label;
    double _size;
    bool _accent;
    std::function<void()> _onTap;
};

// The card that says why the user cannot write.
class BlockedCard : public QWidget {
public:
    BlockedCard(AppState &state, QWidget *parent)
        : QWidget(parent),
          _s(state) {
        setObjectName(QStringLiteral("blockedCard"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto tokens = _s.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half pixel inset puts the 1 px pen on whole pixels. For a width of 100 the outline
        // runs from 0.5 to 99.5 and covers columns 0 and 99, instead of being half cut off at the
        // widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), composerm::kCardRadius,
                            composerm::kCardRadius);
        p.fillPath(path, tokens->cardBg);
        p.setPen(QPen(tokens->border, 1));
        p.drawPath(path);
    }

private:
    AppState &_s;
};

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------------

ComposerModeChoice composerModeFor(AppState &state) {
    // The order of the checks decides the mode. A preview wins over everything, the right to post
    // wins over the role status, and the role status is considered only in a sub-window. Whatever
    // is left is blocked and needs a reason text.
    if (state.isPreviewingChat()) return {ComposerMode::preview, {}, false};
    const Chat chat = state.activeChat();
    if (state.canIPost(chat)) return {ComposerMode::writing, {}, false};
    if (state.subWindow && state.miniChannelNeedsRole(chat.id)) return {ComposerMode::roleStatus, {}, false};
    const bool channel = chat.kind == QLatin1String("channel");
    QString text;
    // A closed topic is tested before the chat kind, so its text wins in channels and groups
    // alike.
    if (state.topics().closedForMe()) {
        text = QStringLiteral("Тема закрыта: писать могут только администраторы");
    } else if (channel) {
        text = QStringLiteral("Только администраторы могут публиковать");
    } else {
        const std::optional<ChatAdminState> admin = state.adminState(chat);
        // Without an admin state, or with a restriction value of 0 or less, the general text is
        // used; a positive value such as 1 gives the text about a personal restriction.
        text = (!admin || admin->myRestrictedUntil <= 0) ? QStringLiteral("Вы не можете писать в этой группе")
                                                         : QStringLiteral("Вы ограничены в этой группе");
    }
    // The text is returned untranslated and refresh() passes it through l10n::tr(). The last field
    // offers the suggest-post button, which therefore appears for every blocked channel, even when
    // the reason is a closed topic, and for no group.
    return {ComposerMode::blocked, text, channel};
}

// Lets the text take roughly a third of the window: the height is divided by three times the
// scaled line height and rounded down. Doubling the text scale halves the count before clamping.
// The 0.01 floor keeps a zero or negative scale from dividing by zero or turning the result
// negative, and the clamp keeps at least kMinLines in a very low window.
int composerMaxLines(double windowHeight, double textScale) {
    const double perLine = 3 * composerm::kLineScaleBase * std::max(0.01, textScale);
    return std::clamp(int(std::floor(windowHeight / perLine)), composerm::kMinLines, composerm::kMaxLines);
}

// ---- the plate ------------------------------------------------------------------------------------

class Composer::Plate : public QWidget {
public:
    Plate(Composer *owner)
        : QWidget(owner),
          _owner(owner) {
        setObjectName(QStringLiteral("composerPlate"));
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        const auto tokens = _owner->_s.tokens();
        const ThemeTokens &t = *tokens;
        QPainter p(this);
        const double r = _owner->plateRadius();
        const QColor fill = glassPlateColor(t.isDark(), GlassSettings().plateAlpha());
        // The cheap path: when the dirty rect lies within the filled interior, as it does for
        // ordinary repaints under the text, a flat fill is enough and neither the outline nor the
        // kept picture is touched.
        if (insideRoundedFill(event->rect(), rect(), r)) {
            p.fillRect(event->rect(), fill);
            return;
        }
        // A dirty rect over the outline (a menu opened over the plate, the plate shown again) is
        // copied from the kept picture of the whole plate, drawn when the plate is painted a
        // second time at one size: stroking the whole outline costs more than all the rest.
        const QTransform &device = p.deviceTransform();
        // The kept picture may be copied only where its pixels land one to one on the device: no
        // rotation or shear, the same scale on both axes, and an origin on a whole device pixel.
        // Otherwise the copy would be resampled and the thin outline blurred, so the plate is
        // drawn directly.
        const qreal dpr = device.m11();
        const QPointF origin = device.map(QPointF(0, 0));
        const bool whole = device.type() <= QTransform::TxScale && qFuzzyCompare(dpr, device.m22()) &&
                           std::abs(origin.x() - std::round(origin.x())) < 1e-6 &&
                           std::abs(origin.y() - std::round(origin.y())) < 1e-6;
        // Everything that changes the look of the plate belongs in this key. A new input to
        // _drawOutline() must be added here too, or a stale picture would be copied.
        const Kept key{size(), dpr, fill.rgba(), t.border.rgba(), r};
        // The first paint with a given key draws directly and only remembers it in _paintedKey.
        // The second paint with that key builds the picture, and later ones copy it. While the
        // plate is being resized each size is usually painted once, so no pixmap is allocated for
        // it.
        if (whole && (key == _keptKey || key == _paintedKey)) {
            if (!(key == _keptKey)) {
                // The pixmap is sized in device pixels and then given the ratio, so _drawOutline()
                // can keep working in widget coordinates.
                _kept = QPixmap((QSizeF(size()) * dpr).toSize());
                _kept.setDevicePixelRatio(dpr);
                _kept.fill(Qt::transparent);
                QPainter q(&_kept);
                _drawOutline(q, fill, t.border, r);
                _keptKey = key;
            }
            const QRect dirty = event->rect() & rect();
            // The target is in widget coordinates but the source is in pixmap pixels, hence the
            // factor. At a ratio of 1.5 a dirty rect at (10, 4) of size 20 by 8 reads from (15, 6)
            // a piece of 30 by 12.
            p.drawPixmap(dirty, _kept, QRectF(QPointF(dirty.topLeft()) * dpr, QSizeF(dirty.size()) * dpr));
            return;
        }
        _paintedKey = key;
        _drawOutline(p, fill, t.border, r);
    }

private:
    void _drawOutline(QPainter &p, const QColor &fill, const QColor &border, double r) const {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        p.fillPath(path, fill);
        p.setPen(QPen(border, 1));
        p.drawPath(path);
    }

    // The inputs of one plate drawing. A default value has an invalid QSize, so neither stored key
    // can match before the first paint.
    struct Kept {
        QSize size;
        qreal dpr = 0;
        QRgb fill = 0, border = 0;
        double radius = 0;
        bool operator==(const Kept &) const = default;
    };
    // Kept apart from the parent, because _build() moves the plate under _writing while its colors
    // and radius still come from the composer.
    Composer *_owner;
    QPixmap _kept;
    Kept _keptKey, _paintedKey;
};

namespace {

class Divider : public QWidget {
public:
    Divider(AppState &state, QWidget *parent)
        : QWidget(parent),
          _s(state) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _s.tokens()->border);
    }

private:
    AppState &_s;
};

}  // namespace

// ---- Composer -------------------------------------------------------------------------------------

Composer::Composer(AppState &state, QWidget *parent)
    : QWidget(parent),
      _s(state) {
    setObjectName(QStringLiteral("composer"));
    _build();
    // _sync() runs before refresh(), so the widgets are shown and measured after the field has
    // been brought in line with the state.
    connect(&_s, &AppState::changed, this, [this] {
        _sync();
        refresh();
    });
    // A draft notification runs only _sync(); the full refresh() is left to AppState::changed.
    connect(&_s.draftNotifier(), &ValueNotifierBase::changed, this, [this] { _sync(); });
    connect(&_s.composerFocusRequests(), &ValueNotifierBase::changed, this, [this] { _takeFocus(); });
    _clearTimer = new QTimer(this);
    _clearTimer->setSingleShot(true);
    _clearTimer->setInterval(composerm::kDelayedClearMs);
    connect(_clearTimer, &QTimer::timeout, this, [this] { fireDelayedClear(); });
    // The first fill is done by hand, since the signals connected above report only later changes.
    _sync();
    refresh();
}

Composer::~Composer() {
    // Takes the filter off the application before the members that eventFilter() reads are
    // destroyed.
    _watchPressesOutside(false);
    // The recording glue goes first, while the buttons it watches are still there.
    delete _recording;
    _recording = nullptr;
    // The window's focus slot forgets this composer's field when it still holds it.
    if (_slotWindow) {
        DesktopKeys &keys = DesktopKeys::of(_slotWindow);
        // Cleared only if the slot still points at this editor, so a composer that has registered
        // in the same window since then keeps its place.
        if (keys.composerFocus == _field->editor()) keys.composerFocus = nullptr;
    }
}

void Composer::_build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _joinButton = new JoinButton(_s, this);
    column->addWidget(_joinButton);

    // Created without a chat; refresh() supplies the id each time the mode calls for this widget.
    // The byline below works the same way.
    _roleStatus = new ChannelRoleStatus(_s, QString(), this);
    column->addWidget(_roleStatus);

    _blockedCard = new BlockedCard(_s, this);
    auto *blockedColumn = new QVBoxLayout(_blockedCard);
    blockedColumn->setContentsMargins(16, 14, 16, 14);
    blockedColumn->setSpacing(6);
    _blockedLabel = new QLabel(_blockedCard);
    _blockedLabel->setObjectName(QStringLiteral("blockedText"));
    _blockedLabel->setTextFormat(Qt::PlainText);
    _blockedLabel->setAlignment(Qt::AlignCenter);
    _blockedLabel->setWordWrap(true);
    blockedColumn->addWidget(_blockedLabel);
    // The chat id is read when the button is tapped, not when it is built, so one button serves
    // whichever chat is open at that moment.
    _suggestPostButton = new TextButton(
        _s, "Предложить пост", 13, true, [this] { showSuggestPostDialog(this, _s.openChat.activeChatId, &_s); },
        _blockedCard);
    _suggestPostButton->setObjectName(QStringLiteral("suggestPost"));
    blockedColumn->addWidget(_suggestPostButton, 0, Qt::AlignHCenter);
    column->addWidget(_blockedCard);

    _writing = new QWidget(this);
    auto *area = new QVBoxLayout(_writing);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(6);
    _byline = new ChannelPostByline(_s, QString(), _writing);
    area->addWidget(_byline, 0, Qt::AlignLeft);
    _reviewButton = new TextButton(
        _s, "Предложка", 11.5, false, [this] { showSuggestionReview(this, _s.openChat.activeChatId, &_s); }, _writing);
    _reviewButton->setObjectName(QStringLiteral("suggestionReview"));
    area->addWidget(_reviewButton, 0, Qt::AlignRight);
    _mentions = new MentionSuggestions(_s, _writing);
    _mentions->onPick = [this](int index) { _onMentionPicked(index); };
    area->addWidget(_mentions);
    _stickers = new StickerSuggestions(_s, _writing);
    _stickers->onPick = [this](int index) { _onStickerPicked(index); };
    area->addWidget(_stickers);

    _plate = new Plate(this);
    _plate->setParent(_writing);
    auto *plateColumn = new QVBoxLayout(_plate);
    // The 1 px margin keeps the bars and the field row off the outline that the plate paints along
    // its edge.
    plateColumn->setContentsMargins(1, 1, 1, 1);
    plateColumn->setSpacing(0);
    _forwardBar = new ForwardBar(_s, _plate);
    plateColumn->addWidget(_forwardBar);
    _forwardDivider = new Divider(_s, _plate);
    plateColumn->addWidget(_forwardDivider);
    _compBar = new CompBar(_s, _plate);
    plateColumn->addWidget(_compBar);
    _compDivider = new Divider(_s, _plate);
    plateColumn->addWidget(_compDivider);

    auto *fieldRow = new QWidget(_plate);
    fieldRow->setObjectName(QStringLiteral("fieldRow"));
    fieldRow->setMinimumHeight(composerm::kFieldRowMinHeight);
    auto *row = new QHBoxLayout(fieldRow);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    // The composer is only the first parent: adding the button to the row's layout moves it under
    // fieldRow. The emoji button goes the same way.
    _attach = new RoundBtn(_s, kClip, this);
    _attach->setObjectName(QStringLiteral("attachButton"));
    _attach->setAccessibleName(l10n::tr("Прикрепить"));
    _attach->onTap = [this] { _pickFilesDirect(); };
    _attach->onHover = [this](bool over) { _s.attachHover(over); };
    row->addWidget(_attach, 0, Qt::AlignBottom);
    auto *timed = new TimedMessagesButton(_s, fieldRow);
    row->addWidget(timed, 0, Qt::AlignBottom | Qt::AlignHCenter);

    SelectableEditableTextArgs args;
    const auto tokens = _s.tokens();
    args.style = ts(tokens->text, {.size = composerm::kFieldTextSize * tokens->fontScale});
    args.cursorColor = tokens->accent;
    args.backgroundCursorColor = tokens->faint;
    QColor selection = tokens->accent;
    selection.setAlphaF(0.3f);
    args.selectionColor = selection;
    args.maxLines = composerm::kMaxLines;
    args.minLines = 1;
    args.onChanged = [this](const QString &text) { _onFieldChanged(text); };
    args.onSubmitted = [this](const QString &) { _sendNow(); };
    args.onKey = [this](QKeyEvent &event) { return _handleKey(event); };
    args.pasteText = [] { return platform::Clipboard::instance().text(); };
    // The field reports a global position, while the format menu is placed in the coordinates of
    // the window.
    args.onSecondaryTapAt = [this](QPoint global) {
        QWidget *win = window();
        _openFormatMenu(win->mapFromGlobal(global));
    };
    _field = new SelectableEditableText(std::move(args), fieldRow);
    _field->setObjectName(QStringLiteral("composerField"));
    _field->setMinimumHeight(composerm::kFieldMinHeight);
    _field->setContentsMargins(6, 0, 6, 0);
    // A field that grows or shrinks by a line changes the composer's size hint, so the layout
    // around the composer must be told to measure it again.
    connect(_field, &SelectableEditableText::heightChanged, this, [this] { updateGeometry(); });
    row->addWidget(_field, 1, Qt::AlignVCenter);

    _emoji = new RoundBtn(_s, kSmile, this);
    _emoji->setObjectName(QStringLiteral("emojiButton"));
    _emoji->setAccessibleName(l10n::tr("Эмодзи и стикеры"));
    _emoji->onTap = [this] { _s.toggleStickerPanel(); };
    row->addWidget(_emoji, 0, Qt::AlignBottom);

    // A fixed slot without a layout, so the send and record buttons lie on top of each other and
    // can cross-fade without moving the row. _updateActionButton() decides which of them shows.
    auto *action = new QWidget(fieldRow);
    action->setFixedSize(composerm::kRoundBtn, composerm::kRoundBtn);
    _send = new RoundBtn(_s, kArrowUp, action, true);
    _send->setObjectName(QStringLiteral("sendButton"));
    _send->setAccessibleName(l10n::tr("Отправить"));
    _send->onTap = [this] { _sendNow(); };
    _record = new RoundBtn(_s, kMic, action);
    _record->setObjectName(QStringLiteral("recordButton"));
    _record->setAccessibleName(l10n::tr("Записать голосовое"));
    row->addWidget(action, 0, Qt::AlignBottom);
    plateColumn->addWidget(fieldRow);
    // Created after the record button, which it is given. Its changes run refresh(), which hides
    // the suggestions while a hold is running and brings them back afterwards.
    _recording = new ComposerRecording(_s, *this, fieldRow, _record);
    connect(_recording, &ComposerRecording::changed, this, [this] { refresh(); });
    area->addWidget(_plate);
    column->addWidget(_writing);

    _actionSwitch.setStartValue(0.0);
    _actionSwitch.setEndValue(1.0);
    connect(&_actionSwitch, &QVariantAnimation::valueChanged, this, [this] { _updateActionButton(); });
}

// Uses the smaller-bar variant of the radius whenever a reply, an edit or a forward aimed at the
// open chat puts a bar on top of the plate. Both the painting and refresh() call this, so they
// agree on when the shape has changed.
double Composer::plateRadius() const {
    const bool forwardHere =
        _s.viewer.forwardMsgs && _s.viewer.forwardTargetId && *_s.viewer.forwardTargetId == _s.openChat.activeChatId;
    return (barShown() || forwardHere) ? composerm::kPlateRadiusWithBar : composerm::kPlateRadius;
}

// Decides between the send and record buttons. A draft of spaces alone counts as empty, while a
// forward waiting for the open chat counts as content even without text. A forward aimed at
// another chat does not.
bool Composer::hasContent() const {
    if (!_s.openChat.draftText.trimmed().isEmpty()) return true;
    return _s.viewer.forwardMsgs && _s.viewer.forwardTargetId && *_s.viewer.forwardTargetId == _s.openChat.activeChatId;
}

bool Composer::barShown() const { return _s.replyTo().has_value() || _s.openChat.editing.has_value(); }

// Zero means no animation: refresh() then does not start the switch and the buttons change at
// once.
int Composer::switchDurationMs() const { return _s.motionReduced() ? 0 : composerm::kSwitchMs; }

// Brings every widget in line with the current state. It can be called at any time after _build()
// and as often as needed: animations, plate repaints and heightChanged are triggered only by a
// real difference from the remembered values.
void Composer::refresh() {
    _mode = composerModeFor(_s);
    const QString chatId = _s.openChat.activeChatId;
    _joinButton->setVisible(_mode.mode == ComposerMode::preview);
    _joinButton->update();
    _roleStatus->setVisible(_mode.mode == ComposerMode::roleStatus);
    if (_mode.mode == ComposerMode::roleStatus) _roleStatus->setChatId(chatId);
    _blockedCard->setVisible(_mode.mode == ComposerMode::blocked);
    if (_mode.mode == ComposerMode::blocked) {
        const auto tokens = _s.tokens();
        _blockedLabel->setText(l10n::tr(_mode.blockedText));
        _blockedLabel->setFont(ts(tokens->dim, {.size = 13 * tokens->fontScale}).font());
        QPalette palette = _blockedLabel->palette();
        palette.setColor(QPalette::WindowText, tokens->dim);
        _blockedLabel->setPalette(palette);
        _suggestPostButton->setVisible(_mode.suggestPost);
    }
    const bool writing = _mode.mode == ComposerMode::writing;
    _writing->setVisible(writing);
    // The writing branch below is skipped in the other modes, so the press filter has to be
    // removed here or it would stay on the application.
    if (!writing) _watchPressesOutside(false);
    if (writing) {
        const Chat chat = _s.activeChat();
        const bool channel = chat.kind == QLatin1String("channel");
        // A held recording puts the lock rail where the suggestions would stand.
        const bool held = _recording && _recording->holdRunning();
        _byline->setVisible(channel && chat.signMessages && !_s.openChat.editing);
        // Asks about visibility relative to _writing, because isVisible() would be false while the
        // window itself is not yet shown and the byline would miss its chat id.
        if (_byline->isVisibleTo(_writing)) _byline->setChatId(chat.id);
        _reviewButton->setVisible(channel && !held);
        _mentions->setMembers(_s.mentionMatches());
        _mentions->setVisible(!held && !_s.mentionMatches().isEmpty());
        // Uses the same condition as the visibility of the suggestions, so the filter is installed
        // exactly while they are meant to show.
        _watchPressesOutside(!held && !_s.mentionMatches().isEmpty());
        _stickers->setStickers(_s.suggestedStickers());
        _stickers->setVisible(!held && !_stickers->stickers().isEmpty());
        const bool forwardHere =
            _s.viewer.forwardMsgs && _s.viewer.forwardTargetId && *_s.viewer.forwardTargetId == chatId;
        _forwardBar->setVisible(forwardHere);
        _forwardDivider->setVisible(forwardHere);
        if (forwardHere) _forwardBar->refresh();
        const bool bar = barShown();
        _compBar->setVisible(bar);
        _compDivider->setVisible(bar);
        if (bar) _compBar->refresh();
        _attach->setActive(_s.composer.attachMenuOpen);
        _emoji->setActive(_s.composer.stickerPanelOpen);
        const bool content = hasContent();
        // The switch starts only when the answer flips, not on each keystroke. Typing the first
        // letter flips it to true; the second letter leaves the running animation alone.
        if (content != _hadContent) {
            _hadContent = content;
            _actionSwitch.stop();
            _actionSwitch.setDuration(switchDurationMs());
            if (_actionSwitch.duration() > 0) _actionSwitch.start();
        }
        _updateActionButton();
        _updateLineLimit();
        std::shared_ptr<const ThemeTokens> tokens = _s.tokens();
        QColor selection = tokens->accent;
        selection.setAlphaF(0.3f);
        _field->setColors(tokens->text, selection);
        _field->setPlaceholder(l10n::tr("Сообщение"), tokens->faint);
        const double radius = plateRadius();
        // Themes are compared by pointer. Holding the old one in _plateTokens keeps it alive, so a
        // new theme cannot appear at the same address and pass for the old one.
        if (tokens != _plateTokens || radius != _plateRadius) {
            _plateTokens = std::move(tokens);
            _plateRadius = radius;
            _plate->update();
        }
    }
    _applyFocusRules();
    _registerFocusSlot();
    // The remembered height is updated before the signal goes out, so a listener that causes
    // another refresh() does not get the same change reported again.
    if (sizeHint().height() != _lastHeight) {
        _lastHeight = sizeHint().height();
        updateGeometry();
        Q_EMIT heightChanged();
    }
}

// Draws one step of the swap between send and record. When the animation is not running, progress
// counts as 1, which is also the path for reduced motion. Halfway, at 0.5, the incoming button is
// at about 1.09, since OutBack overshoots, and the outgoing one at 1 - 0.125 = 0.875. At 1 the
// outgoing button is hidden, so it cannot take clicks.
void Composer::_updateActionButton() {
    const double t =
        _actionSwitch.state() == QAbstractAnimation::Running ? _actionSwitch.currentValue().toDouble() : 1.0;
    RoundBtn *shown = _hadContent ? _send : _record;
    RoundBtn *gone = _hadContent ? _record : _send;
    shown->setVisible(true);
    shown->setReveal(QEasingCurve(QEasingCurve::OutBack).valueForProgress(t));
    gone->setVisible(t < 1.0);
    gone->setReveal(1.0 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(t));
    shown->raise();
}

// The limit depends on the window height and the font scale, so it is worked out again on refresh,
// resize and show.
void Composer::_updateLineLimit() {
    const QWidget *win = window();
    const double height = win ? win->height() : 700;
    _field->setMaxLines(composerMaxLines(height, _s.tokens()->fontScale));
}

// Catches height changes that come from the children without a refresh(), such as the field
// wrapping to another line. The event still goes to QWidget afterwards.
bool Composer::event(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest) {
        const int h = sizeHint().height();
        if (h != _lastHeight) {
            _lastHeight = h;
            Q_EMIT heightChanged();
        }
    }
    return QWidget::event(event);
}

// Keeps exactly one filter on the application however often refresh() repeats the same wish. The
// filter sees the events of the whole application, so it stays on no longer than needed.
void Composer::_watchPressesOutside(bool watch) {
    if (watch == _watchingPresses) return;
    _watchingPresses = watch;
    if (watch) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
}

bool Composer::eventFilter(QObject *watched, QEvent *event) {
    // Installed on the application only while the mention suggestions show.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    // A press in another window, such as a separate dialog, leaves the suggestions open.
    if (static_cast<QWidget *>(watched)->window() != window()) return false;
    // By place, not by receiver: a press that a row leaves unhandled travels on to the parents.
    const QPointF at = static_cast<QMouseEvent *>(event)->globalPosition();
    const auto over = [&at](const QWidget *w) { return w->rect().contains(w->mapFromGlobal(at).toPoint()); };
    if (over(_mentions) || over(_field)) return false;
    // A press anywhere else closes the suggestions; the press itself goes on to its target.
    _s.clearMentions();
    return false;
}

// The composer paints nothing of its own; the plate, the cards and the buttons each draw
// themselves.
void Composer::paintEvent(QPaintEvent *) {}

void Composer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _updateLineLimit();
}

void Composer::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // refresh() skips the registration while the composer is hidden, so it is made up for here.
    _registerFocusSlot();
    _updateLineLimit();
}

// Publishes this composer's editor as the field that the window's DesktopKeys should use. A hidden
// composer, or one that is its own window, does not claim the slot. When the composer has moved to
// another window, the old slot is released first, unless a different editor has taken it
// meanwhile.
void Composer::_registerFocusSlot() {
    QWidget *win = window();
    if (!win || win == this || !isVisible()) return;
    DesktopKeys &keys = DesktopKeys::of(win);
    if (_slotWindow && _slotWindow != win) {
        DesktopKeys &old = DesktopKeys::of(_slotWindow);
        if (old.composerFocus == _field->editor()) old.composerFocus = nullptr;
    }
    _slotWindow = win;
    keys.composerFocus = _field->editor();
}

// While the input is locked the editor cannot gain focus by click or Tab. NoFocus does not take
// away focus it already has, so that is dropped separately.
void Composer::_applyFocusRules() {
    const bool locked = _s.imeLocked();
    _field->editor()->setFocusPolicy(locked ? Qt::NoFocus : Qt::StrongFocus);
    if (locked && _field->editor()->hasFocus()) {
        QPointer<Composer> self(this);
        // Deferred to the next turn of the event loop, so focus does not change in the middle of
        // refresh().
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            self->_field->editor()->clearFocus();
            AppState::hideIme();
        });
    }
}

// Answers a focus request on the next turn of the event loop. The conditions are tested then and
// not at the time of the request, so a mode change or a lock made in the same turn is taken into
// account.
void Composer::_takeFocus() {
    QPointer<Composer> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->_field->editor()->hasFocus() || self->_s.imeLocked()) return;
        // A composer off screen (another layout, no chat) never holds the keys.
        if (self->_mode.mode != ComposerMode::writing || !self->isVisible()) return;
        self->_field->editor()->setFocus(Qt::OtherFocusReason);
    });
}
