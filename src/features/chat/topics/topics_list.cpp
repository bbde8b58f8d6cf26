/*
 * Shows the open chat's topics as rows of a virtual list and turns clicks and long presses into
 * opening a topic or its menu. Each change signal of the app state runs a refresh, which builds a
 * fresh set of row values from the chat's topics page, compares it with the shown set by key and
 * tells the list only what differs. The list then asks the row source for heights, clickable
 * elements and painting, so layout and painting must agree on sizes and fonts. Without a page the
 * list is hidden and the widget paints a centred status text instead.
 */
#include "features/chat/topics/topics_list.h"

#include "features/chat/topics/topic_dialogs.h"
#include "features/chat/topics/topic_info_panel.h"
#include "features/chat/topics/topics_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/topics_state.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"
#include "widgets/virtual_list.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

constexpr char kLockPath[] = "M7 11V8a5 5 0 0 1 10 0v3M5 11h14v10H5z";
constexpr char kSentPath[] = "M20 6 9 17l-5-5";
constexpr char kReadPath[] = "M2.5 13.5l4 4L15 9M9.5 17.5l2 2L22 9";

// The elements of a row.
constexpr int kCard = 1;
constexpr int kCreate = 2;

// The width is clamped at zero because on a narrow card the badge, circle and lock can use up more
// than the card has.
QString elide(const QFont &font, const QString &text, double width) {
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
}

}  // namespace

// ---- The row source -----------------------------------------------------------------------------

class TopicsList::Rows : public RowSource {
public:
    // The list's row number is the index here. refresh() swaps the whole vector, so a reference
    // into it does not outlive a refresh.
    std::vector<TopicRowFace> faces;
    // Counts the changes of each key, starting at 1 when the key first appears. Entries are not
    // removed with their row, so a topic that vanishes and returns gets a higher number, not one
    // already used for older content.
    QHash<QString, quint64> versions;

    int rowCount() const override { return int(faces.size()); }
    QString rowKey(int row) const override { return faces[size_t(row)].key; }
    quint64 rowVersion(int row) const override { return versions.value(faces[size_t(row)].key); }
    // The 120 for the empty row is a guess, since its text wraps with the width. For cards the
    // result, 64 + 6 = 70, is exactly the height layoutRow() returns.
    double estimateHeight(int row, double) const override {
        return faces[size_t(row)].kind == TopicRowFace::Kind::empty ? 120 : topics_ui::kRowHeight + topics_ui::kRowGap;
    }
    // Element rectangles are relative to the row's top left corner. The card covers 64 of the 70
    // pixels, so the gap below it belongs to no element and a press there neither starts a long
    // press nor opens a menu.
    RowLayout layoutRow(int row, double width) override {
        const TopicRowFace &f = faces[size_t(row)];
        RowLayout layout;
        if (f.kind != TopicRowFace::Kind::empty) {
            layout.height = topics_ui::kRowHeight + topics_ui::kRowGap;
            layout.elements = {{kCard, QRectF(0, 0, width, topics_ui::kRowHeight)}};
            return layout;
        }
        // Measured with the same font, flags and width (the row less 12 on each side) that
        // paintEmpty() draws with; if the two drift apart, the button overlaps the text or leaves
        // a hole. The huge height lets the text wrap freely.
        const QFont font = ts(QColor(), {.size = topics_ui::kEmptyText}).font();
        const QRectF text = QFontMetricsF(font).boundingRect(QRectF(0, 0, width - 24, 1e6),
                                                             Qt::AlignHCenter | Qt::TextWordWrap, emptyText(f));
        // For a text 36 high, h is 24 + 36 = 60; the button then spans 70 to 104 and the row ends
        // up 104 + 8 = 112 high.
        double h = topics_ui::kEmptyGap + text.height();
        if (f.canCreate) {
            const double w = 140;
            layout.elements = {{kCreate, QRectF((width - w) / 2, h + 10, w, topics_ui::kEmptyButton)}};
            h += 10 + topics_ui::kEmptyButton;
        }
        layout.height = h + 8;
        return layout;
    }
    void paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &layout,
                  const RowPaintState &state) override {
        const TopicRowFace &f = faces[size_t(row)];
        const ThemeTokens &t = state.tokens;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        if (f.kind == TopicRowFace::Kind::empty) paintEmpty(p, f, rect, layout, state);
        else paintCard(p, f, QRectF(rect.left(), rect.top(), rect.width(), topics_ui::kRowHeight), t, state.hovered);
        p.restore();
    }
    QString rowAccessibleName(int row) const override { return faces[size_t(row)].title; }
    QString rowAccessibleText(int row) const override { return faces[size_t(row)].preview; }

    // Used for both measuring and painting, so the height always fits the wording that is drawn.
    static QString emptyText(const TopicRowFace &f) {
        return f.canCreate ? l10n::tr("Тем пока нет. Создайте первую, чтобы разложить разговоры по полочкам.")
                           : l10n::tr("Тем пока нет");
    }

private:
    static void paintEmpty(QPainter &p, const TopicRowFace &f, const QRectF &rect, const RowLayout &layout,
                           const RowPaintState &state) {
        const ThemeTokens &t = state.tokens;
        p.setFont(ts(QColor(), {.size = topics_ui::kEmptyText}).font());
        p.setPen(t.dim);
        p.drawText(QRectF(rect.left() + 12, rect.top() + topics_ui::kEmptyGap, rect.width() - 24, rect.height()),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, emptyText(f));
        if (!f.canCreate || layout.elements.isEmpty()) return;
        // The button is the only element layoutRow() gives an empty row, hence index 0. It is
        // moved from row coordinates to the painter's, so the painted button and the clickable one
        // coincide.
        const QRectF button = layout.elements[0].rect.translated(rect.topLeft());
        p.setPen(Qt::NoPen);
        p.setBrush(state.hoveredElement == kCreate ? t.accentBord : t.accentSoft);
        p.drawRoundedRect(button, topics_ui::kButtonRadius, topics_ui::kButtonRadius);
        p.setFont(ts(QColor(), {.size = 13.5, .weight = 600}).font());
        p.setPen(t.accent);
        p.drawText(button, Qt::AlignCenter, l10n::tr("Создать тему"));
    }

    // Works from both ends inwards: the circle fixes the left edge of the text, the badge, if
    // there is one, pulls in the right edge, and the title and preview are elided to what remains.
    static void paintCard(QPainter &p, const TopicRowFace &f, const QRectF &card, const ThemeTokens &t, bool hovered) {
        p.setPen(QPen(t.border, 1));
        p.setBrush(hovered ? t.hover : t.panel);
        // The half pixel inset puts the 1 pixel border on whole pixels and keeps it inside the
        // card.
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), topics_ui::kRowRadius, topics_ui::kRowRadius);

        const QRectF circle(card.left() + topics_ui::kRowPad, card.center().y() - topics_ui::kCircle / 2,
                            topics_ui::kCircle, topics_ui::kCircle);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft);
        p.drawEllipse(circle);
        const bool hash = f.icon == QLatin1String("#");
        p.setFont(ts(QColor(), {.size = hash ? topics_ui::kHashSize : topics_ui::kIconSize, .weight = 700}).font());
        p.setPen(t.accent);
        p.drawText(circle, Qt::AlignCenter, f.icon);

        // On a card from 0 to 300 the text may reach 288. A badge of minimum width takes 266 to
        // 288 and moves the limit to 256; with the text starting at 12 + 40 + 12 = 64, the title
        // gets 192.
        double right = card.right() - topics_ui::kRowPad;
        const QString badge = badgeText(f.unread);
        if (!badge.isEmpty()) {
            const QFont font = ts(QColor(), {.size = topics_ui::kBadgeSize, .weight = 700}).font();
            // The minimum width equals the height, so a short count gives a circle and a longer
            // one a pill with 6 pixels of padding on each side.
            const double w = std::max(topics_ui::kBadgeMinWidth, QFontMetricsF(font).horizontalAdvance(badge) + 12);
            const QRectF box(right - w, card.center().y() - topics_ui::kBadgeHeight / 2, w, topics_ui::kBadgeHeight);
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            p.drawRoundedRect(box, topics_ui::kBadgeHeight / 2, topics_ui::kBadgeHeight / 2);
            p.setFont(font);
            p.setPen(t.accentText);
            p.drawText(box, Qt::AlignCenter, badge);
            right = box.left() - 10;
        }

        const double x = circle.right() + 12;
        const QFont titleFont = ts(QColor(), {.size = topics_ui::kTitleSize, .weight = 600}).font();
        const double lineTop = card.top() + topics_ui::kRowPad - 1;
        // Room for the lock is taken off before eliding, because the lock is drawn right behind
        // the shortened title and would otherwise run into the badge.
        const double lockRoom = f.closed ? topics_ui::kLock + 6 : 0;
        const QString title = elide(titleFont, f.title, right - x - lockRoom);
        p.setFont(titleFont);
        p.setPen(t.text);
        const QRectF titleBox(x, lineTop, right - x, 20);
        p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, title);
        if (f.closed) {
            const double tx = x + QFontMetricsF(titleFont).horizontalAdvance(title) + 6;
            SvgIcon::paint(p,
                           QRectF(tx, titleBox.center().y() - topics_ui::kLock / 2, topics_ui::kLock, topics_ui::kLock),
                           {.path = QString::fromLatin1(kLockPath), .size = topics_ui::kLock, .color = t.dim});
        }

        double px = x;
        const QRectF second(x, lineTop + 22, right - x, 18);
        if (f.checks > 0) {
            const bool read = f.checks == 2;
            SvgIcon::paint(
                p, QRectF(px, second.center().y() - topics_ui::kCheck / 2, topics_ui::kCheck, topics_ui::kCheck),
                {.path = QString::fromLatin1(read ? kReadPath : kSentPath),
                 .size = topics_ui::kCheck,
                 .color = read ? t.accent : t.dim});
            // With a check mark the preview starts 18 pixels further right; without one it lines
            // up with the title.
            px += topics_ui::kCheck + 4;
        }
        const QFont previewFont = ts(QColor(), {.size = topics_ui::kPreviewSize}).font();
        p.setFont(previewFont);
        p.setPen(t.dim);
        p.drawText(QRectF(px, second.top(), right - px, second.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   elide(previewFont, f.preview, right - px));
    }
};

// ---- The list ---------------------------------------------------------------------------------------

TopicsList::TopicsList(AppState &state, double top, double bottom, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _top(top),
      _bottom(bottom),
      _rows(new Rows) {
    setObjectName(QStringLiteral("TopicsList"));
    _list = new VirtualList(*_rows, state, VirtualList::Mode::Top, this);
    _list->setObjectName(QStringLiteral("TopicsListRows"));
    _list->viewport()->installEventFilter(this);
    _longPress = new QTimer(this);
    _longPress->setSingleShot(true);
    _longPress->setInterval(topics_ui::kLongPressMs);
    // The flag is set before the menu opens, so that the activation from letting go of the button
    // is swallowed below and does not also open the topic.
    connect(_longPress, &QTimer::timeout, this, [this] {
        if (_pressedRow < 0) return;
        _menuShown = true;
        openMenuOf(_pressedRow);
    });
    connect(_list, &VirtualList::rowActivated, this, [this](int row, const QString &, int element) {
        if (_menuShown) {
            _menuShown = false;
            return;
        }
        activate(row, element);
    });
    watchTokens(this, state);
    connect(&state, &AppState::changed, this, &TopicsList::refresh);
    refresh();
}

// The list holds a reference to the rows, so it has to go first. Left to the parent's cleanup, it
// would be destroyed only after the rows were gone.
TopicsList::~TopicsList() {
    delete _list;
    _list = nullptr;
    delete _rows;
}

// Gives "Вы: text" for an outgoing message, "name: text" for one with a sender name, and the bare
// text when no name is known.
QString TopicsList::_preview(const std::optional<Message> &last) {
    if (!last) return l10n::tr("Пока нет сообщений");
    const QString prefix = last->out ? l10n::tr("Вы") : last->sender.value_or(QString());
    const QString text = AppState::_msgPreview(*last);
    return prefix.isEmpty() ? text : prefix + QStringLiteral(": ") + text;
}

int TopicsList::_checks(const std::optional<Message> &last, const QString &myUserId, qint64 peerReadSeq) {
    // The empty id is tested separately because a message without a sender also compares as an
    // empty string and would otherwise pass for the user's own.
    if (!last || last->system) return 0;
    // A message of the user written on another device counts as the user's own.
    if (!last->out && (myUserId.isEmpty() || last->senderId.value_or(QString()) != myUserId)) return 0;
    // A message with seq 7 is sent while the peers have read up to 6 and read once they reach 7. A
    // seq below 1 counts as sent whatever the read position is.
    return last->seq < 1 || peerReadSeq < last->seq ? 1 : 2;
}

// 99 gives "99" and 100 gives "99+". Zero or less gives an empty string, on which paintCard()
// leaves the badge out.
QString TopicsList::badgeText(qint64 unread) {
    if (unread <= 0) return {};
    return unread >= 100 ? QStringLiteral("99+") : QString::number(unread);
}

const std::vector<TopicRowFace> &TopicsList::rows() const { return _rows->faces; }

// Reads _chatId, so refresh() must set that first. No page gives no rows at all; a page gives at
// least the general row, followed by its topics in page order or, if it has none, by the empty
// row.
std::vector<TopicRowFace> TopicsList::_faces() const {
    std::vector<TopicRowFace> out;
    TopicsState &topics = _state.topics();
    const std::optional<TopicsPage> page = topics.pageFor(_chatId);
    if (!page) return out;
    const QString me = _state.myUserId();
    TopicRowFace general;
    general.kind = TopicRowFace::Kind::general;
    general.key = QStringLiteral("general");
    general.icon = topics.generalIcon(_chatId);
    general.title = topics.generalTitle(_chatId);
    general.closed = page->generalClosed;
    general.unread = page->generalUnread;
    const std::optional<Message> generalLast = topics.lastOf(_chatId, QString());
    general.preview = _preview(generalLast);
    general.checks = _checks(generalLast, me, page->generalPeerReadSeq);
    general.topic = page->general();
    out.push_back(general);
    for (const TopicInfo &t : page->topics) {
        TopicRowFace face;
        // The prefix keeps a topic id from colliding with the fixed keys "general" and "empty".
        face.key = QStringLiteral("topic:") + t.id;
        face.icon = t.icon.isEmpty() ? QStringLiteral("💬") : t.icon;
        face.title = t.title;
        face.closed = t.closed;
        face.unread = t.unread;
        const std::optional<Message> last = topics.lastOf(_chatId, t.id);
        face.preview = _preview(last);
        face.checks = _checks(last, me, t.peerReadSeq);
        face.topic = t;
        out.push_back(face);
    }
    if (page->topics.isEmpty()) {
        TopicRowFace empty;
        empty.kind = TopicRowFace::Kind::empty;
        empty.key = QStringLiteral("empty");
        empty.canCreate = page->canCreate;
        out.push_back(empty);
    }
    return out;
}

void TopicsList::refresh() {
    _chatId = _state.active();
    const TopicsState &topics = _state.topics();
    std::vector<TopicRowFace> faces = _faces();
    QString status;
    // A page that is already there wins over a running load: its rows stay visible and no status
    // is shown.
    if (!topics.pageFor(_chatId)) {
        status = topics.loading.contains(_chatId) ? l10n::tr("Загрузка тем…") : l10n::tr("Не удалось загрузить темы");
    }
    if (status != _status) {
        _status = status;
        update();
    }
    _list->setVisible(_status.isEmpty());
    // Rows are matched by key: a change of one topic's counters or last message repaints its row only.
    std::vector<TopicRowFace> &old = _rows->faces;
    // True only for the same keys in the same order, so two topics that swap places count as a
    // change of the row set even though neither face differs.
    bool sameKeys = old.size() == faces.size();
    for (size_t i = 0; sameKeys && i < faces.size(); ++i) sameKeys = old[i].key == faces[i].key;
    QStringList changed;
    for (const TopicRowFace &face : faces) {
        const auto it = std::find_if(old.begin(), old.end(), [&](const TopicRowFace &o) { return o.key == face.key; });
        if (it == old.end() || !(*it == face)) {
            _rows->versions[face.key] += 1;
            changed << face.key;
        }
    }
    // The new faces and versions must be in place before the list is told, since it reads both
    // through the row source.
    old = std::move(faces);
    if (!sameKeys) _list->rowsChanged();
    else
        for (const QString &key : changed) _list->rowChanged(key);
}

void TopicsList::activate(int row, int element) {
    if (row < 0 || row >= int(_rows->faces.size())) return;
    // A copy, so the face stays valid if the action changes the state and a refresh replaces the
    // rows meanwhile.
    const TopicRowFace face = _rows->faces[size_t(row)];
    TopicsState &topics = _state.topics();
    switch (face.kind) {
    case TopicRowFace::Kind::general: topics.openGeneral(_chatId); break;
    case TopicRowFace::Kind::topic: topics.openTopic(_chatId, face.topic); break;
    case TopicRowFace::Kind::empty:
        if (element == kCreate && face.canCreate) showTopicEditor(this, std::nullopt);
        break;
    }
}

void TopicsList::openMenuOf(int row) {
    if (row < 0 || row >= int(_rows->faces.size())) return;
    const TopicRowFace face = _rows->faces[size_t(row)];
    if (face.kind == TopicRowFace::Kind::empty) return;
    if (face.kind == TopicRowFace::Kind::general) {
        const std::optional<TopicsPage> page = _state.topics().pageFor(_chatId);
        // Only those who can manage the topics get the action menu for the general topic; others,
        // or a page that has gone, lead to its info panel, where no topic stands for the general
        // one.
        if (page && page->canManage) showTopicActions(this, face.topic);
        else showTopicInfo(this, _chatId, std::nullopt);
        return;
    }
    showTopicActions(this, face.topic);
}

bool TopicsList::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *e = static_cast<QMouseEvent *>(event);
            const VirtualList::Hit hit = _list->hitTest(e->position());
            // A right press is consumed even outside a card, so the list does not see it and
            // cannot take it for a tap.
            if (e->button() == Qt::RightButton) {
                if (hit.row >= 0 && hit.element == kCard) openMenuOf(hit.row);
                return true;
            }
            // Clears a flag left over from a long press that was not followed by an activation;
            // otherwise the next tap would be swallowed.
            _menuShown = false;
            _pressedRow = hit.element == kCard ? hit.row : -1;
            if (_pressedRow >= 0) _longPress->start();
        } else if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Leave) {
            // Letting go or leaving before the 500 ms are over cancels the long press. The event
            // still goes on to the list, which handles the tap itself.
            _longPress->stop();
            _pressedRow = -1;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TopicsList::setInsets(double top, double bottom) {
    if (top == _top && bottom == _bottom) return;
    _top = top;
    _bottom = bottom;
    _layout();
    // The status text is centred between the insets by paintEvent(), so moving the list alone
    // would leave it in the old place.
    update();
}

void TopicsList::resizeEvent(QResizeEvent *) { _layout(); }

void TopicsList::_layout() {
    // At 300 by 600 with insets of 50 and 80 the list is 276 wide and 600 - 50 - 80 - 12 = 458
    // high. Both sizes stop at zero when the insets exceed the widget.
    const double h = std::max(0.0, height() - _top - _bottom - topics_ui::kListBottomGap);
    _list->setGeometry(int(topics_ui::kListSide), int(_top), std::max(0, width() - int(2 * topics_ui::kListSide)),
                       int(h));
}

void TopicsList::paintEvent(QPaintEvent *) {
    if (_status.isEmpty()) return;
    QPainter p(this);
    const ThemeTokens &t = *_state.tokens();
    p.setFont(ts(QColor(), {.size = 13.5}).font());
    p.setPen(t.dim);
    p.drawText(QRectF(0, _top, width(), std::max(0.0, height() - _top - _bottom)), Qt::AlignCenter, _status);
}
