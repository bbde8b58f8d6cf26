/*
 * Shows the modal dialogs for a chat's topics: the topics menu, the actions on one topic, the
 * question before a delete, and the editor. Each flow describes its content in a builder callback;
 * _topicDialog wraps that in a TopicDialog, pushes it as a popup route and waits for the value
 * passed to finish(). An invalid QVariant means the dialog was dismissed or no navigator was
 * found, and the flow then ends without changing a topic. The app state can go away during a wait,
 * so the flows hold it in a QPointer and test it afterwards. Changes to topics are requested after
 * the dialog has closed.
 */
#include "features/chat/topics/topic_dialogs.h"

#include "app/root_navigator.h"
#include "features/chat/topics/topic_info_panel.h"
#include "features/chat/topics/topics_metrics.h"
#include "features/chat/topics/topics_tokens.h"
#include "features/modals/modals.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/topics_state.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/keyboard_avoid.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"
#include "widgets/kit_rows_tokens.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// SVG path data for the menu row icons. Keep it plain ASCII, because menuRow reads it with
// fromLatin1. The two lock icons share the same body and differ in the first part of the path, the
// shackle.
constexpr char kAddIcon[] = "M12 5v14M5 12h14";
constexpr char kInfoPath[] = "M12 8h.01M11 12h1v5h1M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18z";
constexpr char kMediaIcon[] = "M4 5h16v14H4zM4 15l4-4 5 5 3-3 4 4";
constexpr char kEditIcon[] = "M4 20h4L19 9l-4-4L4 16zM13 7l4 4";
constexpr char kLockIcon[] = "M7 11V8a5 5 0 0 1 10 0v3M5 11h14v10H5z";
constexpr char kOpenLockIcon[] = "M7 11V8a5 5 0 0 1 9.6-2M5 11h14v10H5z";
constexpr char kDeleteIcon[] = "M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13";

// A follow-up of a dialog runs only while the view that opened it is still on screen.
bool stillShown(const QPointer<QWidget> &context) { return context && context->isVisible(); }

// The button of the dialogs: painted, fires on press, takes no focus.
class TopicButton : public QWidget {
public:
    TopicButton(AppState &state, QString label, std::function<void()> action, std::optional<QColor> color,
                QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state),
          _label(std::move(label)),
          _action(std::move(action)),
          _color(color) {
        setObjectName(QStringLiteral("TopicButton"));
        setAccessibleName(_label);
        // Without focus on press, the editor's title field keeps the keyboard while its save
        // button is clicked.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(int(topics_ui::kButtonHeight));
        watchTokens(this, state);
    }
    QString label() const { return _label; }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return;
        // Accepting the press keeps it from travelling up to the dialog behind the button. The
        // action comes last because it may finish the dialog that owns this button.
        event->accept();
        if (_action) _action();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeTokens &t = *_state.tokens();
        p.setPen(Qt::NoPen);
        // The accent is looked up at each paint, so a button without its own colour follows a
        // theme change, while one given a colour, such as the red delete button, keeps it.
        p.setBrush(_color.value_or(t.accent));
        p.drawRoundedRect(QRectF(rect()), topics_ui::kButtonRadius, topics_ui::kButtonRadius);
        p.setFont(ts(QColor(), {.size = topics_ui::kButtonText, .weight = 700}).font());
        p.setPen(fixed::kOnColor);
        p.drawText(rect(), Qt::AlignCenter, _label);
    }

private:
    AppState &_state;
    QString _label;
    std::function<void()> _action;
    std::optional<QColor> _color;
};

// The editor's icon choices: tiles wrapped and centred; the chosen one is outlined, and the
// outline moves over 140 ms.
class IconTiles : public QWidget {
public:
    IconTiles(AppState &state, QStringList icons, QString chosen, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state),
          _icons(std::move(icons)),
          _chosen(std::move(chosen)) {
        setObjectName(QStringLiteral("TopicIconTiles"));
        _change.setDuration(topics_ui::kTileChangeMs);
        _change.setStartValue(0.0);
        _change.setEndValue(1.0);
        // The animated value is not stored anywhere: each step just asks for a repaint, and
        // paintEvent reads the current value from the animation.
        connect(&_change, &QVariantAnimation::valueChanged, this, [this] { update(); });
        watchTokens(this, state);
    }
    QString chosen() const { return _chosen; }
    QRectF tileRect(int index) const {
        // n tiles need n tiles plus n - 1 gaps, so one gap is added to the width before dividing
        // by tile plus gap. The lower bound of 1 keeps a very narrow widget from dividing by zero
        // on the next line.
        const int perLine =
            std::max(1, int((width() + topics_ui::kTileGap) / (topics_ui::kTile + topics_ui::kTileGap)));
        const int line = index / perLine;
        const int inLine = std::min<int>(perLine, int(_icons.size()) - line * perLine);
        const double lineW = inLine * topics_ui::kTile + (inLine - 1) * topics_ui::kTileGap;
        const double x0 = (width() - lineW) / 2;
        return QRectF(x0 + (index % perLine) * (topics_ui::kTile + topics_ui::kTileGap),
                      line * (topics_ui::kTile + topics_ui::kTileGap), topics_ui::kTile, topics_ui::kTile);
    }
    bool hasHeightForWidth() const override { return true; }
    // Must count tiles per line exactly as tileRect does, or the last line would be cut off or
    // leave a blank strip. The line count rounds up: 12 icons at 5 per line give (12 + 5 - 1) / 5
    // = 3 lines, with two gaps between them.
    int heightForWidth(int w) const override {
        const int perLine = std::max(1, int((w + topics_ui::kTileGap) / (topics_ui::kTile + topics_ui::kTileGap)));
        const int lines = (int(_icons.size()) + perLine - 1) / perLine;
        return int(lines * topics_ui::kTile + (lines - 1) * topics_ui::kTileGap);
    }
    QSize sizeHint() const override {
        // 28 is the sum of the editor's left and right dialog margins, 14 each, so the hint is
        // close to the width the tiles get there.
        return QSize(int(topics_ui::kWideDialog - 28), heightForWidth(int(topics_ui::kWideDialog - 28)));
    }
    void choose(const QString &icon) {
        // An icon outside the list is refused, and choosing the current one again does not restart
        // the animation.
        if (icon == _chosen || !_icons.contains(icon)) return;
        // The old choice is remembered so that paintEvent can fade its outline out while the new
        // one fades in.
        _previous = _chosen;
        _chosen = icon;
        // With reduced motion the animation is put straight at its end. It is then not running,
        // and paintEvent takes any state but running as fully changed.
        if (_state.settings.reduceMotion) _change.setCurrentTime(topics_ui::kTileChangeMs);
        else _change.start();
        update();
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        // A press in the gap between tiles matches no rectangle and leaves the choice as it is.
        for (int i = 0; i < _icons.size(); ++i)
            if (tileRect(i).contains(event->position())) choose(_icons[i]);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeTokens &t = *_state.tokens();
        const double k = _change.state() == QAbstractAnimation::Running ? _change.currentValue().toDouble() : 1.0;
        for (int i = 0; i < _icons.size(); ++i) {
            const QString &icon = _icons[i];
            const QRectF box = tileRect(i);
            // The share of the chosen look each tile has. A quarter of the way through, k is 0.25:
            // the new tile gets 0.25, the previous one 0.75 and the others 0. Once the animation
            // stops k is 1, so the previous tile drops to 0 and is drawn as a plain tile again.
            const double weight = icon == _chosen ? k : icon == _previous ? 1 - k : 0;
            QColor fill = t.accentSoft;
            fill.setAlphaF(fill.alphaF() * weight);
            QColor border = t.accent;
            border.setAlphaF(weight);
            p.setBrush(weight > 0 ? fill : t.fieldBg);
            p.setPen(weight > 0 ? QPen(border, topics_ui::kTileBorder) : QPen(t.border, 1));
            // Qt centres the pen on the path, so half of the outline falls outside it; the inset
            // makes room for that half inside the tile.
            p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), topics_ui::kTileRadius, topics_ui::kTileRadius);
            // The hash is drawn as bold text in the accent colour with a size of its own, while
            // the other choices are emoji in the regular weight.
            const bool hash = icon == QLatin1String("#");
            p.setFont(
                ts(QColor(), {.size = hash ? topics_ui::kTileHash : topics_ui::kTileEmoji, .weight = hash ? 700 : 400})
                    .font());
            p.setPen(hash ? t.accent : t.text);
            p.drawText(box, Qt::AlignCenter, icon);
        }
    }

private:
    AppState &_state;
    QStringList _icons;
    QString _chosen;
    QString _previous;
    QVariantAnimation _change;
};

// The editor's title field over the caller's controller, which keeps the text while the dialog
// rebuilds and is read when it closes.
ModTextField *makeTitleField(AppState &state, KitTextController &controller, QWidget *parent) {
    auto *field = new ModTextField(state, controller, l10n::tr("Название темы"), 1, {}, parent);
    field->setObjectName(QStringLiteral("TopicTitleField"));
    return field;
}

KitRow *menuRow(AppState &state, const char *icon, QColor plate, const QString &title, std::function<void()> tap,
                std::optional<QColor> titleColor = std::nullopt) {
    // The row's tap closure is moved in and lives as long as the row. The rows share one object
    // name, so the accessible name is what tells them apart.
    auto *row = new KitRow(state, KitRowArgs{.icon = QString::fromLatin1(icon),
                                             .iconColor = plate,
                                             .title = title,
                                             .onTap = std::move(tap),
                                             .titleColor = titleColor});
    row->setObjectName(QStringLiteral("TopicMenuRow"));
    row->setAccessibleName(title);
    return row;
}

}  // namespace

// ---- Rules --------------------------------------------------------------------------------------

TopicActionRights topicActionRights(const std::optional<TopicsPage> &page, const TopicInfo &topic) {
    // An empty id marks the general topic, here and in the flows below.
    const bool general = topic.id.isEmpty();
    // Without a loaded page nobody counts as a manager, so the rights fall back to the topic's own
    // flag.
    const bool manages = page && page->canManage;
    TopicActionRights r;
    r.remove = manages && !general;
    // The topic's own canManage flag is enough to edit an ordinary topic but not to remove it, and
    // for the general topic it is ignored. With canManage false on the page and true on an
    // ordinary topic, edit is true and remove is false.
    r.edit = manages || (!general && topic.canManage);
    r.footnote = general && manages;
    return r;
}

QString cutTopicTitle(const QString &title) {
    // Counts what a reader sees as characters, not UTF-16 units, so an emoji made of several code
    // points is kept or dropped whole. If the limit were 3, "ab👍🏽cd" would give "ab👍🏽": the third
    // boundary is at position 6, as the emoji with its skin tone takes 4 units. Shorter titles run
    // out of boundaries and come back unchanged, as does the empty one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == topics_ui::kTitleGraphemes) return title.left(finder.position());
    }
    return title;
}

QStringList topicIconChoices(bool general) {
    QStringList icons{QStringLiteral("💬"),          QStringLiteral("📌"), QStringLiteral("📢"), QStringLiteral("❓"),
                      QStringLiteral("💡"),          QStringLiteral("🎮"), QStringLiteral("🎵"), QStringLiteral("📚"),
                      QStringLiteral("🛠\uFE0F"), QStringLiteral("🎨"), QStringLiteral("⚽"), QStringLiteral("🍕")};
    // The editor takes the first entry as the default icon, so the hash has to lead for the
    // general topic; for other topics the default is the speech bubble.
    if (general) icons.prepend(QStringLiteral("#"));
    return icons;
}

// ---- The frame ----------------------------------------------------------------------------------

TopicDialog::TopicDialog(AppState &state, const QString &title, QMarginsF margins, double width, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _title(title),
      _margins(margins),
      _width(width) {
    setObjectName(QStringLiteral("TopicDialog"));
    setAccessibleName(title);
    // The dialog itself must be able to take focus, or Escape would not reach keyPressEvent in
    // dialogs that have no input field.
    setFocusPolicy(Qt::StrongFocus);
    _column = new QWidget;
    auto *col = new QVBoxLayout(_column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(int(topics_ui::kTitleGap));
    _titleLabel = new QLabel(title, _column);
    _titleLabel->setObjectName(QStringLiteral("TopicDialogTitle"));
    // The title can be a chat or topic name typed by a user; plain text keeps any markup in it
    // from being interpreted.
    _titleLabel->setTextFormat(Qt::PlainText);
    _titleLabel->setAlignment(Qt::AlignCenter);
    _titleLabel->setFont(ts(QColor(), {.size = topics_ui::kDialogTitle, .weight = 700}).font());
    col->addWidget(_titleLabel);
    _scroll = new QScrollArea(_column);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area sizes the content to its own width, which lets wrapped text and the icon
    // tiles flow; what does not fit in height scrolls.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The glass panel under it paints the fill: the scroll area and its content stay see-through.
    for (QWidget *w : {static_cast<QWidget *>(_scroll), _scroll->viewport()}) clearFill(w);
    col->addWidget(_scroll, 1);
    const ThemeTokens &t = *state.tokens();
    _panel = new GlassPanel(GlassPanelArgs{.color = t.panelStrong,
                                           .radius = topics_ui::kDialogRadius,
                                           .borderColor = t.border,
                                           .shadows = t.bigShadow,
                                           .padding = margins},
                            _column);
    _avoid = new KeyboardAvoid(_panel, this);
    watchTokens(this, state, [this](const ThemeTokens &tokens) {
        // Starts from the panel's present arguments and changes only the theme colours and
        // shadows, so the radius and padding given at construction survive a theme change.
        GlassPanelArgs args = _panel->args();
        args.color = tokens.panelStrong;
        args.borderColor = tokens.border;
        args.shadows = tokens.bigShadow;
        _panel->setArgs(args);
        QPalette pal = _titleLabel->palette();
        pal.setColor(QPalette::WindowText, tokens.text);
        _titleLabel->setPalette(pal);
        update();
    });
}

void TopicDialog::setContent(QWidget *content) {
    _content = content;
    // The scroll area takes ownership of the content and would delete an earlier one.
    _scroll->setWidget(content);
    clearFill(content);  // setWidget turns the fill on
    _layout();
}

QRect TopicDialog::panelRect() const { return _avoid->geometry(); }

void TopicDialog::finish(const QVariant &result) {
    // Only the first result counts. A press on the dimmed area or a second button press after that
    // neither emits the signal again nor pops another route.
    if (_done) return;
    _done = true;
    Q_EMIT finished(result);
    // The pop is requested only when the navigator reports this dialog at an index above 0;
    // otherwise the finished signal is the sole outcome.
    if (RootNavigator *navigator = RootNavigator::of(this); navigator && navigator->routeIndexOf(this) > 0)
        navigator->maybePop(result);
}

void TopicDialog::_layout() {
    // The panel is as wide as asked for, unless the window less an edge on both sides is narrower;
    // the outer max keeps a tiny window from giving a negative width.
    const double w = std::max(0.0, std::min(_width, width() - 2.0 * topics_ui::kDialogEdge));
    // The width left for the content decides its height below, so it is worked out first. A panel
    // 300 wide with side margins of 14 leaves 300 - 28 - 2 = 270. The same 2 is added back to the
    // natural height.
    const double inner = w - _margins.left() - _margins.right() - 2;
    double contentH = 0;
    if (_content) {
        // Content that wraps is measured at the real width, since its size hint may assume another
        // width and give the wrong height.
        contentH = _content->hasHeightForWidth() ? _content->heightForWidth(int(inner)) : _content->sizeHint().height();
    }
    const double natural =
        _margins.top() + _margins.bottom() + 2 + _titleLabel->sizeHint().height() + topics_ui::kTitleGap + contentH;
    // Content taller than the window allows is capped here, and the scroll area takes up the
    // difference while the title stays in view.
    const double h = std::max(0.0, std::min(natural, height() - 2.0 * topics_ui::kDialogEdge));
    _avoid->setGeometry(int((width() - w) / 2), int(_top.place(size(), h, topics_ui::kDialogEdge)), int(w), int(h));
}

void TopicDialog::resizeEvent(QResizeEvent *) { _layout(); }

void TopicDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), _state.tokens()->scrim);
}

void TopicDialog::mousePressEvent(QMouseEvent *event) {
    // A press outside the panel dismisses the dialog, and the invalid QVariant tells the waiting
    // flow that nothing was chosen.
    if (!_avoid->geometry().contains(event->position().toPoint())) finish(QVariant());
}

void TopicDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        finish(QVariant());
        return;
    }
    // Other keys go to the base class, which leaves them unhandled so that a parent can still get
    // them.
    QWidget::keyPressEvent(event);
}

QCoro::Task<QVariant> _topicDialog(QWidget *context, AppState &state, QString title,
                                   std::function<QWidget *(TopicDialog &)> content, QMarginsF margins, double width) {
    RootNavigator *navigator = context ? RootNavigator::of(context) : nullptr;
    // Without a navigator the caller gets the same invalid value as after a dismissal, so it needs
    // no separate case.
    if (!navigator) co_return QVariant();
    auto *dialog = new TopicDialog(state, title, margins, width);
    // The builder needs the finished dialog, because the closures it makes call finish() on it.
    // They belong to widgets inside the dialog, so their reference to it does not outlive it.
    dialog->setContent(content(*dialog));
    // Runs once control is back in the event loop, after push has been called. The builder has
    // queued its own focus request by then, so in the editor the title field gets the focus first
    // and the dialog does not take it away. With the dialog as context, the call is dropped if the
    // dialog is already gone.
    QTimer::singleShot(0, dialog, [dialog] {
        if (!dialog->focusWidget()) dialog->setFocus();
    });
    const QVariant result = co_await navigator->push(dialog, RootNavigator::RouteKind::popup);
    co_return result;
}

QWidget *_topicButton(AppState &state, const QString &label, std::function<void()> action,
                      std::optional<QColor> color) {
    return new TopicButton(state, label, std::move(action), color);
}

void clearFill(QWidget *w) {
    QPalette palette = w->palette();
    // Window is the brush behind an ordinary widget and Base the one behind a scroll area's
    // viewport, so both are cleared for one helper to serve both.
    palette.setBrush(QPalette::Window, Qt::transparent);
    palette.setBrush(QPalette::Base, Qt::transparent);
    w->setPalette(palette);
    w->setAutoFillBackground(false);
}

// ---- The menus ----------------------------------------------------------------------------------

QCoro::Task<> showTopicsMenu(QWidget *context) {
    AppState *found = context ? AppState::of(context) : nullptr;
    if (!found) co_return;
    QPointer<AppState> state(found);
    QPointer<QWidget> from(context);
    // The chat is fixed before the menu opens, so the info choices still act on it if another chat
    // becomes active while the menu is up.
    const QString chatId = state->active();
    const std::optional<TopicsPage> page = state->topics().pageFor(chatId);
    // A page that has not loaded hides the row for a new topic; the other two rows are always
    // there.
    const bool canCreate = page && page->canCreate;
    AppState &s = *state;
    const std::function<QWidget *(TopicDialog &)> build = [&s, canCreate](TopicDialog &dialog) -> QWidget * {
        QList<QWidget *> rows;
        // Makes the tap handler of a row. It keeps only the pointer to the choice, which is fine
        // for string literals as they last for the whole program; do not pass it a temporary
        // buffer.
        const auto close = [&dialog](const char *choice) {
            return [&dialog, choice] { dialog.finish(QString::fromLatin1(choice)); };
        };
        if (canCreate) rows << menuRow(s, kAddIcon, topics_ui::kPlateBlue, l10n::tr("Новая тема"), close("new"));
        rows << menuRow(s, kInfoPath, kit::kDefaultPlate, l10n::tr("Информация о группе"), close("info"));
        rows << menuRow(s, kMediaIcon, topics_ui::kPlateGreen, l10n::tr("Медиа «Общей»"), close("general"));
        return new KitForm(s, rows);
    };
    const QString title = state->activeChat().name;
    const QVariant choice = co_await _topicDialog(context, s, title, build);
    // The wait can outlast both the app state and the view. The state is tested first because the
    // lines below use it, and a dismissed menu ends here too.
    if (!state || !stillShown(from) || !choice.isValid()) co_return;
    const QString picked = choice.toString();
    if (picked == QLatin1String("new")) co_await showTopicEditor(from, std::nullopt);
    else if (picked == QLatin1String("info")) state->openChatInfo(chatId);
    else if (picked == QLatin1String("general")) co_await showTopicInfo(from, chatId, std::nullopt);
}

QCoro::Task<> showTopicActions(QWidget *context, TopicInfo topic) {
    AppState *found = context ? AppState::of(context) : nullptr;
    if (!found) co_return;
    QPointer<AppState> state(found);
    QPointer<QWidget> from(context);
    AppState &s = *state;
    const QString chatId = s.active();
    const bool general = topic.id.isEmpty();
    // Rights are worked out once, before the menu opens, and the rows are built from that copy.
    const TopicActionRights rights = topicActionRights(s.topics().pageFor(chatId), topic);
    const bool closed = topic.closed;
    const std::function<QWidget *(TopicDialog &)> build = [&s, rights, closed, general](TopicDialog &dialog) {
        const auto close = [&dialog](const char *choice) {
            return [&dialog, choice] { dialog.finish(QString::fromLatin1(choice)); };
        };
        QList<QWidget *> items;
        items << menuRow(s, kInfoPath, kit::kDefaultPlate, l10n::tr("Информация о теме"), close("info"));
        if (rights.edit) {
            items << menuRow(s, kEditIcon, topics_ui::kPlateBlue, l10n::tr("Изменить тему"), close("edit"));
            items << menuRow(s, closed ? kOpenLockIcon : kLockIcon, topics_ui::kPlateOrange,
                             closed ? l10n::tr("Открыть тему") : l10n::tr("Закрыть тему"), close("close"));
        }
        if (rights.remove) {
            items << new KitSpacer;
            items << menuRow(s, kDeleteIcon, kit::kDestructive, l10n::tr("Удалить тему"), close("delete"),
                             kit::kDestructive);
        }
        if (rights.footnote && general) {
            items << new KitFooter(s, l10n::tr("Основную тему нельзя удалить: в ней вся история группы. Её можно "
                                               "закрыть — тогда писать смогут только администраторы."));
        }
        return static_cast<QWidget *>(new KitForm(s, items));
    };
    const QString title = general ? s.topics().generalTitle(chatId) : topic.title;
    const QVariant choice = co_await _topicDialog(context, s, title, build);
    if (!state || !stillShown(from) || !choice.isValid()) co_return;
    const QString picked = choice.toString();
    if (picked == QLatin1String("info")) {
        // A named local: a conditional's temporary inside a co_await expression is destroyed
        // twice by this compiler.
        const std::optional<TopicInfo> shown = general ? std::nullopt : std::optional<TopicInfo>(topic);
        co_await showTopicInfo(from, chatId, shown);
    } else if (picked == QLatin1String("edit")) {
        co_await showTopicEditor(from, topic);
    } else if (picked == QLatin1String("close")) {
        // Flips the state held in the flow's own copy of the topic, the same one that chose the
        // row's text, so the request matches what the user pressed. The missing title and icon
        // differ from empty strings, which the editor uses for the defaults.
        const std::optional<bool> flip = !topic.closed;
        co_await state->topics().update(chatId, topic, std::nullopt, std::nullopt, flip);
    } else if (picked == QLatin1String("delete")) {
        // A second dialog opens after the menu has closed. The state has to be tested again after
        // it, since this is another wait.
        const bool confirmed = co_await confirmTopicDelete(from, *state, topic.title);
        if (!state || !confirmed) co_return;
        co_await state->topics().deleteTopic(chatId, topic);
    }
}

QCoro::Task<bool> confirmTopicDelete(QWidget *context, AppState &state, QString title) {
    QPointer<AppState> guard(&state);
    const QString text = QStringLiteral("«") + title + QStringLiteral("» ") +
                         l10n::tr("и все её сообщения удалятся у всех участников. Это нельзя отменить.");
    const std::function<QWidget *(TopicDialog &)> build = [&state, text](TopicDialog &dialog) -> QWidget * {
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(16);
        auto *label = new QLabel(text, box);
        label->setObjectName(QStringLiteral("TopicDeleteText"));
        // The text includes the topic's title, which must show as typed and not as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
        label->setFont(ts(QColor(), {.size = topics_ui::kConfirmText}).font());
        watchTokens(label, state, [label](const ThemeTokens &t) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, t.dim);
            label->setPalette(pal);
        });
        col->addWidget(label);
        col->addWidget(_topicButton(
            state, l10n::tr("Удалить"), [&dialog] { dialog.finish(true); }, kit::kDestructive));
        return box;
    };
    const QVariant result = co_await _topicDialog(context, state, l10n::tr("Удалить тему?"), build,
                                                  QMarginsF(20, 20, 20, 20), topics_ui::kWideDialog);
    // Only a press on the delete button gives true. Dismissal gives an invalid result and counts
    // as a no, as does an app state that has gone away meanwhile.
    co_return guard &&result.isValid() && result.toBool();
}

// ---- The editor ---------------------------------------------------------------------------------

QCoro::Task<bool> showTopicEditor(QWidget *context, std::optional<TopicInfo> topic) {
    AppState *found = context ? AppState::of(context) : nullptr;
    if (!found) co_return false;
    QPointer<AppState> state(found);
    QPointer<QWidget> from(context);
    AppState &s = *state;
    const QString chatId = s.active();
    // There are three cases: no topic means a new one, a topic with an empty id is the general
    // one, and any other is an ordinary edit.
    const bool general = topic && topic->id.isEmpty();
    const QStringList icons = topicIconChoices(general);
    const QString startTitle = general ? s.topics().generalTitle(chatId) : topic ? topic->title : QString();
    // A stored icon that is not among the choices is kept: no tile is outlined, and chosen()
    // returns it unchanged unless the user picks another.
    const QString startIcon = topic && !topic->icon.isEmpty() ? topic->icon : icons.first();
    // The field and the tiles live in the dialog; their values are read when it closes.
    auto picked = std::make_shared<std::pair<QString, QString>>(startTitle, startIcon);
    // Shared between this coroutine and the button's closure, so the text outlives the dialog's
    // widgets. The field works on this controller by reference, so the controller must not go
    // before it.
    auto titleText = std::make_shared<KitTextController>(startTitle);
    const std::function<QWidget *(TopicDialog &)> build = [&s, picked, titleText, icons, topic](TopicDialog &dialog) {
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        ModTextField *field = makeTitleField(s, *titleText, box);
        col->addWidget(field);
        col->addSpacing(14);
        auto *caption = new KitCaption(s, l10n::tr("Значок"), box);
        col->addWidget(caption);
        col->addSpacing(6);
        auto *tiles = new IconTiles(s, icons, picked->second, box);
        col->addWidget(tiles);
        col->addSpacing(16);
        const QString label = topic ? l10n::tr("Сохранить") : l10n::tr("Создать");
        col->addWidget(_topicButton(s, label, [&dialog, titleText, tiles, picked] {
            // The values are copied before finish(), which may lead to the dialog's removal and
            // the tiles with it. A dismissal skips this step, and the start values are then never
            // used.
            picked->first = titleText->text();
            picked->second = tiles->chosen();
            dialog.finish(true);
        }));
        QTimer::singleShot(0, field, [field] { field->input()->ensureFocus(); });
        return box;
    };
    const QString title = topic ? l10n::tr("Изменить тему") : l10n::tr("Новая тема");
    const QVariant result =
        co_await _topicDialog(context, s, title, build, QMarginsF(14, 18, 14, 14), topics_ui::kWideDialog);
    if (!state || !result.isValid() || !result.toBool()) co_return false;
    // Trimming comes before the length cut, so leading spaces do not use up the limit, and a title
    // of spaces alone counts as empty and brings up the toast.
    const QString text = picked->first.trimmed();
    if (text.isEmpty()) {
        state->showToast(l10n::tr("Введите название темы"));
        co_return false;
    }
    const QString name = cutTopicTitle(text);
    const QString icon = picked->second;
    if (!topic) {
        const bool made = co_await state->topics().create(chatId, name, icon);
        co_return made;
    }
    if (general) {
        // The defaults are stored empty, so they read back as the defaults.
        const std::optional<QString> storedTitle = name == l10n::tr("Общая") ? QString() : name;
        const std::optional<QString> storedIcon = icon == QLatin1String("#") ? QString() : icon;
        co_await state->topics().update(chatId, *topic, storedTitle, storedIcon);
        co_return true;
    }
    // An ordinary topic has no defaults to fall back on, so title and icon are both sent as they
    // stand, even when only one has changed.
    const std::optional<QString> newTitle = name;
    const std::optional<QString> newIcon = icon;
    co_await state->topics().update(chatId, *topic, newTitle, newIcon);
    co_return true;
}
