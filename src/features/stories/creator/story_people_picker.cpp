/*
 * Shows people with tick marks under a search field and reports the ticked ids through a callback.
 * Two lists carry the state: `_candidates`, the filtered chats behind the rows, and `_picked`, the
 * ids in ticking order, which the filter leaves alone. Typing or a change in the contact chats
 * leads to refresh(), which rebuilds the first; a tap leads to toggle(), which edits the second.
 * Rows reads both straight from the picker, so they must be changed before the list is told. Both
 * buttons end in finish(), which answers once.
 */
#include "features/stories/creator/story_people_picker.h"

#include "features/stories/creator/story_creator_kit.h"
#include "l10n/l10n.h"
#include "models/chat.h"
#include "state/app_state.h"
#include "state/story_state.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace story_people_picker {

constexpr int kPad = 16;
constexpr int kHeaderHeight = 28;
constexpr int kSearchHeight = 38;
constexpr int kButtonHeight = 40;
constexpr int kGap = 12;
constexpr double kRowHeight = 52;
constexpr double kAvatar = 36;
constexpr double kTick = 22;
const char *const kCheck = "M5 12.5l4.5 4.5L19 7.5";

// The chats a picker lists: the direct chats with people, filtered by a trimmed, lower-cased
// query on the name.
QList<Chat> candidates(AppState &state, const QString &search) {
    // Blanks around the query and letter case do not count: "  АН " becomes "ан" and finds "Анна".
    // A blank query lets the whole list through in its given order.
    const QString query = search.trimmed().toLower();
    QList<Chat> out;
    for (const Chat &chat : state.stories().storyContactChats())
        if (query.isEmpty() || chat.name.toLower().contains(query)) out.append(chat);
    return out;
}

// What a picker shows of the state: the listed people's ids and names.
QStringList contactSlice(AppState &state) {
    QStringList out;
    for (const Chat &chat : state.stories().storyContactChats()) out << chat.peerId << chat.name << chat.av;
    return out;
}

}  // namespace story_people_picker

// Keeps no copy of the data: a row number is an index into `_candidates` at the moment of the call
// and may mean another person after a refresh, while rowKey() stays with the person.
class StoryPeoplePicker::Rows : public RowSource {
public:
    explicit Rows(StoryPeoplePicker &picker)
        : _p(picker) {}
    int rowCount() const override { return int(_p._candidates.size()); }
    QString rowKey(int row) const override { return QStringLiteral("story-person-") + _p._candidates[row].peerId; }
    quint64 rowVersion(int row) const override {
        // The tick flips the lowest bit of the name's hash, say 6 to 7, so ticking gives a new
        // version although the name is the same.
        return quint64(qHash(_p._candidates[row].name)) ^ (_p._picked.contains(_p._candidates[row].peerId) ? 1 : 0);
    }
    double estimateHeight(int, double) const override { return story_people_picker::kRowHeight; }
    RowLayout layoutRow(int, double) override {
        RowLayout layout;
        layout.height = story_people_picker::kRowHeight;
        return layout;
    }
    void paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &, const RowPaintState &state) override {
        namespace pp = story_people_picker;
        const Chat &chat = _p._candidates[row];
        const ThemeTokens &t = state.tokens;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        if (state.hovered) p.fillRect(rect, t.hover);
        const double cy = rect.center().y();
        GradAvatar::paintFallback(p, QPointF(rect.left() + 4, cy - pp::kAvatar / 2),
                                  GradAvatarArgs{.av = chat.av, .txt = chat.txt, .size = pp::kAvatar});
        // In a row 328 wide, the name starts at 4 + 36 + 12 = 52 and the tick at 328 - 4 - 22 =
        // 302, which leaves 302 - 10 - 52 = 240 before the name is elided.
        const double nameLeft = rect.left() + 4 + pp::kAvatar + 12;
        const QRectF tick(rect.right() - 4 - pp::kTick, cy - pp::kTick / 2, pp::kTick, pp::kTick);
        const QFont font = textFont(14 * t.fontScale, 500);
        p.setFont(font);
        p.setPen(t.text);
        const QRectF nameBox(nameLeft, rect.top(), tick.left() - 10 - nameLeft, rect.height());
        p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(chat.name, Qt::ElideRight, nameBox.width()));
        const bool on = _p._picked.contains(chat.peerId);
        p.setPen(QPen(on ? t.accent : t.border, 1.5));
        p.setBrush(on ? QBrush(t.accent) : QBrush(Qt::NoBrush));
        // Inset by half the 1.5 pen, so that the outline stays inside the tick's square.
        p.drawEllipse(tick.adjusted(0.75, 0.75, -0.75, -0.75));
        if (on)
            SvgIcon::paint(p, tick.adjusted(4, 4, -4, -4),
                           SvgIconArgs{.path = QLatin1String(pp::kCheck),
                                       .size = pp::kTick - 8,
                                       .color = fixed::kOnColor,
                                       .strokeWidth = 2.5});
        p.restore();
    }
    QString rowAccessibleName(int row) const override { return _p._candidates[row].name; }
    bool rowSelected(int row) const override { return _p._picked.contains(_p._candidates[row].peerId); }

private:
    StoryPeoplePicker &_p;
};

StoryPeoplePicker::StoryPeoplePicker(AppState &state, QString title, QStringList initialIds,
                                     std::function<void(std::optional<QStringList>)> onDone, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _title(std::move(title)),
      _onDone(std::move(onDone)) {
    setObjectName(QStringLiteral("storyPeoplePicker"));
    // Drops repeated ids: a, b, a becomes a, b. toggle() removes one occurrence, so a duplicate
    // would leave the person ticked after unticking.
    for (const QString &id : initialIds)
        if (!_picked.contains(id)) _picked.append(id);
    _rows = std::make_unique<Rows>(*this);

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("story-people-search"));
    _search->setFrame(false);
    _search->setPlaceholderText(l10n::tr("Поиск"));
    connect(_search, &QLineEdit::textChanged, this, [this] { refresh(); });

    _list = new VirtualList(*_rows, state, VirtualList::Mode::Top, this);
    _list->setObjectName(QStringLiteral("story-people-list"));
    connect(_list, &VirtualList::rowActivated, this, [this](int row, const QString &, int) {
        if (row >= 0 && row < _candidates.size()) toggle(_candidates[row].peerId);
    });

    using story_kit::ControlLook;
    _cancel = new story_kit::StoryControl(
        [&state] {
            const ThemeTokens &t = *state.tokens();
            return ControlLook{
                .fill = t.hover, .radius = 12, .text = l10n::tr("Отмена"), .textColor = t.text, .textPx = 13.5};
        },
        [this] { finish(false); }, this);
    _cancel->setObjectName(QStringLiteral("story-people-cancel"));
    _done = new story_kit::StoryControl(
        [&state] {
            const ThemeTokens &t = *state.tokens();
            return ControlLook{.fill = t.accent,
                               .radius = 12,
                               .text = l10n::tr("Готово"),
                               .textColor = fixed::kOnColor,
                               .textPx = 13.5};
        },
        [this] { finish(true); }, this);
    _done->setObjectName(QStringLiteral("story-people-done"));

    watchTokens(this, state, [this](const ThemeTokens &t) {
        QPalette palette = _search->palette();
        palette.setColor(QPalette::Text, t.text);
        palette.setColor(QPalette::PlaceholderText, t.dim);
        palette.setColor(QPalette::Base, t.hover);
        _search->setPalette(palette);
    });
    // The slice covers the unfiltered contacts. The handler ignores the list it gets, because
    // refresh() reads the state again and applies the current query.
    observeSlice(
        this, &state, [](const AppState &s) { return story_people_picker::contactSlice(const_cast<AppState &>(s)); },
        [this](const QStringList &) { refresh(); });
}

// C++ destroys the members before QWidget deletes its children, so without this the child list
// would outlive `_rows`. Deleting a child also takes it off its parent, so it is not deleted
// twice.
StoryPeoplePicker::~StoryPeoplePicker() {
    // The list reads the row source while it goes.
    delete _list;
    _list = nullptr;
}

QStringList StoryPeoplePicker::shownIds() const {
    QStringList ids;
    for (const Chat &chat : _candidates) ids.append(chat.peerId);
    return ids;
}

void StoryPeoplePicker::toggle(const QString &peerId) {
    // removeOne() tells whether the id was there, so one call both tests and unticks. A person
    // ticked again goes to the end: a, b with a tapped twice becomes b, a.
    if (!_picked.removeOne(peerId)) _picked.append(peerId);
    // The key has to be built as in rowKey(), since it is what names the row to the list.
    if (_list) _list->rowChanged(QStringLiteral("story-person-") + peerId);
    update();
}

bool StoryPeoplePicker::showsEmptyText() const { return _candidates.isEmpty(); }

void StoryPeoplePicker::finish(bool done) {
    if (_finished) return;
    // Set before the callback, so a second tap or a call from inside onDone stops at the check
    // above.
    _finished = true;
    // The owner removes the picker from onDone: call a copy.
    const auto onDone = _onDone;
    // Finishing with nobody ticked gives an empty list, which the owner can tell from the nullopt
    // of a cancel.
    if (onDone) onDone(done ? std::optional<QStringList>(_picked) : std::nullopt);
}

void StoryPeoplePicker::refresh() {
    // Comes before rowsChanged(), because the rows read `_candidates`. `_picked` is not filtered,
    // so people hidden by the query stay ticked and counted.
    _candidates = story_people_picker::candidates(_state, _search->text());
    if (_list) {
        _list->rowsChanged();
        // The picker itself paints the text for an empty result, in the place the list would
        // cover.
        _list->setVisible(!_candidates.isEmpty());
    }
    update();
}

// The search starts at 16 + 28 + 12 = 56 and the list at 56 + 38 + 12 = 106. In a height of 400
// the buttons start at 344, so the list gets 344 - 12 - 106 = 226; a panel too low for it gives 0,
// not a negative height.
void StoryPeoplePicker::_layout() {
    namespace pp = story_people_picker;
    const int w = width() - 2 * pp::kPad;
    int y = pp::kPad + pp::kHeaderHeight + pp::kGap;
    _search->setGeometry(pp::kPad + 12, y, w - 24, pp::kSearchHeight);
    y += pp::kSearchHeight + pp::kGap;
    const int buttonsTop = height() - pp::kPad - pp::kButtonHeight;
    _list->setGeometry(pp::kPad, y, w, std::max(0, buttonsTop - pp::kGap - y));
    // The right button takes what integer division leaves: for w = 329, half is 158 and the other
    // 329 - 158 - 12 = 159.
    const int half = (w - pp::kGap) / 2;
    _cancel->setGeometry(pp::kPad, buttonsTop, half, pp::kButtonHeight);
    _done->setGeometry(pp::kPad + half + pp::kGap, buttonsTop, w - half - pp::kGap, pp::kButtonHeight);
}

void StoryPeoplePicker::resizeEvent(QResizeEvent *) { _layout(); }

void StoryPeoplePicker::paintEvent(QPaintEvent *) {
    namespace pp = story_people_picker;
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width() - 2 * pp::kPad;
    const QRectF header(pp::kPad, pp::kPad, w, pp::kHeaderHeight);
    p.setFont(textFont(15 * t.fontScale, 700));
    p.setPen(t.text);
    p.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, _title);
    p.setFont(textFont(13 * t.fontScale, 600));
    p.setPen(t.accentText);
    p.drawText(header, Qt::AlignRight | Qt::AlignVCenter, QString::number(_picked.size()));
    // The search box behind its field.
    const QRectF search(pp::kPad, header.bottom() + pp::kGap, w, pp::kSearchHeight);
    QPainterPath box;
    box.addRoundedRect(search, 12, 12);
    p.fillPath(box, t.hover);
    if (_candidates.isEmpty()) {
        const QRectF empty(pp::kPad, search.bottom() + pp::kGap, w, 60);
        p.setFont(textFont(13.5 * t.fontScale, 400));
        p.setPen(t.dim);
        p.drawText(empty, Qt::AlignCenter, l10n::tr("Нет личных чатов"));
    }
}
