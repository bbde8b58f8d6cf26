// The channel statistics page: the period control, the subscriptions per day of the newest page,
// the posts of every page received for the period, and the last line (loading, retry or more).
// An answer for a period no longer chosen changes nothing; each page of posts is appended as its
// own block, so the rows already shown stay as they are.

#include "features/modals/chat_admin/chat_admin_pages.h"

#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "theme/watch_tokens.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"

#include <QEvent>
#include <QHash>
#include <QStringBuilder>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace chatadmin {

namespace {

constexpr int kStatsGap = 10;

QWidget *box(QWidget *parent) {
    auto *w = new QWidget(parent);
    auto *lines = new QVBoxLayout(w);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    return w;
}

void clearBox(QWidget *w) {
    QLayout *lines = w->layout();
    while (QLayoutItem *item = lines->takeAt(0)) {
        if (QWidget *child = item->widget()) {
            child->hide();
            child->setParent(nullptr);  // out of the page at once; deleted once its events are over
            child->deleteLater();
        }
        delete item;
    }
}

void addTo(QWidget *w, QWidget *piece, int gapBefore = 0) {
    auto *lines = static_cast<QVBoxLayout *>(w->layout());
    if (gapBefore > 0 && lines->count() > 0) lines->addSpacing(gapBefore);
    lines->addWidget(piece);
}

}  // namespace

// The pages' blocks of post rows, stacked by hand with a gap between them. A new block is placed
// under the last one; the blocks above it keep their geometry. (A box layout would first squeeze
// every block into its old height and then lay them all out again once the column has grown, so
// each page would cost as much as all the rows shown.) Its heights are kept per width, as the
// modal asks for the page's height at its own width besides the column's.
class StatsPostColumn : public QWidget {
public:
    explicit StatsPostColumn(QWidget *parent)
        : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // Growing at the bottom repaints only what is new, not the rows in view.
        setAttribute(Qt::WA_StaticContents);
    }

    void append(QWidget *block) {
        block->setParent(this);
        for (auto it = _totals.begin(); it != _totals.end(); ++it)
            it.value() += (_blocks.isEmpty() ? 0 : kStatsGap) + block->heightForWidth(it.key());
        _blocks << block;
        _laidHeights << -1;
        _layoutFrom(int(_blocks.size()) - 1);
        block->show();
        updateGeometry();
    }

    /// Takes every block out at once; each is deleted once its events are over.
    void clear() {
        for (QWidget *block : std::as_const(_blocks)) {
            block->hide();
            block->setParent(nullptr);
            block->deleteLater();
        }
        _blocks.clear();
        _laidHeights.clear();
        _totals.clear();
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        if (const auto it = _totals.constFind(width); it != _totals.constEnd()) return *it;
        int total = 0;
        for (qsizetype i = 0; i < _blocks.size(); ++i)
            total += (i > 0 ? kStatsGap : 0) + _blocks[i]->heightForWidth(width);
        if (_totals.size() >= kKeptWidths) _totals.clear();
        _totals.insert(width, total);
        return total;
    }
    QSize sizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        // A new height alone moves nothing: the blocks keep their own heights.
        if (event->size().width() != event->oldSize().width()) _layoutFrom(0);
    }
    bool event(QEvent *event) override {
        // A block's height hint moved (new texts, a new font scale): lay out from the first block
        // whose height differs; the untouched ones answer from their layouts' caches.
        if (event->type() == QEvent::LayoutRequest) {
            for (qsizetype i = 0; i < _blocks.size(); ++i) {
                if (_blocks[i]->heightForWidth(width()) != _laidHeights[i]) {
                    _totals.clear();
                    _layoutFrom(int(i));
                    updateGeometry();
                    break;
                }
            }
            return true;
        }
        return QWidget::event(event);
    }

private:
    static constexpr int kKeptWidths = 4;

    /// Places the blocks from `first` on at the current width; those above keep their place.
    void _layoutFrom(int first) {
        int y = 0;
        for (qsizetype i = 0; i < _blocks.size(); ++i) {
            if (i > 0) y += kStatsGap;
            if (i >= first) {
                const int h = _blocks[i]->heightForWidth(width());
                _blocks[i]->setGeometry(0, y, width(), h);
                _laidHeights[i] = h;
            }
            y += _laidHeights[i];
        }
    }

    QList<QWidget *> _blocks;
    QList<int> _laidHeights;          // each block's height at the laid-out width
    mutable QHash<int, int> _totals;  // width -> the column's height at it
};

ChannelStatisticsView::ChannelStatisticsView(AppState &state, Chat chat, QWidget *parent)
    : AdminPage(state, std::move(chat), u"stats"_s, l10n::tr("Статистика канала"), parent),
      _segmentBox(box(_column)),
      _daysBox(box(_column)),
      _postsBox(new StatsPostColumn(_column)),
      _tailBox(box(_column)) {
    setObjectName(u"ChannelStatisticsView"_s);
    _add(_segmentBox);
    _add(_daysBox, kStatsGap);
    _add(_postsBox);
    _add(_tailBox);
    watchTokens(this, state, [this](const ThemeTokens &) {
        _rebuildSegment();
        _rebuildDays();
        // The post rows read their colours at paint; only their texts would change.
        _rebuildTail();
    });
    load(false);
}

QString ChannelStatisticsView::daySubtitle(const ChannelStatistics::Day &day) {
    return l10n::tr("Подписались") + u" +"_s + QString::number(day.joined) + u" · "_s + l10n::tr("Отписались") +
           u" \u2212"_s + QString::number(day.left);
}

QString ChannelStatisticsView::postTitle(const ChannelStatistics::Post &post) {
    return post.title.isEmpty() ? l10n::tr("Публикация") : post.title;
}

void ChannelStatisticsView::setDays(int days) {
    if (days == _days) return;
    _days = days;
    load(false);
}

void ChannelStatisticsView::load(bool more) { appstate::logged(_load(more), "channelStatistics"); }

QWidget *ChannelStatisticsView::lastRow() const {
    for (KitRow *row : _tailBox->findChildren<KitRow *>(u"last"_s)) return row;
    return nullptr;
}

QList<QWidget *> ChannelStatisticsView::dayRows() const {
    QList<QWidget *> out;
    for (KitRow *row : _daysBox->findChildren<KitRow *>(u"day"_s)) out << row;
    return out;
}

QList<KitTextRow *> ChannelStatisticsView::postRows() const {
    QList<KitTextRow *> out;
    for (QWidget *row : _postsBox->findChildren<QWidget *>(u"post"_s)) out << static_cast<KitTextRow *>(row);
    return out;
}

void ChannelStatisticsView::_rebuildSegment() {
    clearBox(_segmentBox);
    auto *period = new KitSegmented<int>(
        _state, {{7, l10n::tr("7 дней")}, {30, l10n::tr("30 дней")}}, _days, [this](const int &d) { setDays(d); },
        _segmentBox);
    period->setObjectName(u"period"_s);
    addTo(_segmentBox, period);
}

void ChannelStatisticsView::_rebuildDays() {
    clearBox(_daysBox);
    if (!_statistics) {
        _heightChanged();
        return;
    }
    QList<QWidget *> children;
    children << new KitCaption(_state, l10n::tr("Подписки по дням"));
    if (_statistics->days.isEmpty()) children << new KitFooter(_state, l10n::tr("Пока ничего"));
    for (const ChannelStatistics::Day &day : _statistics->days) {
        auto *row = new KitRow(_state, {.title = day.date, .subtitle = daySubtitle(day)});
        row->setObjectName(u"day"_s);
        children << row;
    }
    children << new KitFooter(_state, l10n::tr("Учёт с") + u" "_s + _statistics->trackingSince + u" · UTC"_s);
    children << new KitCaption(_state, l10n::tr("Публикации"));
    if (_posts.isEmpty()) children << new KitFooter(_state, l10n::tr("Пока ничего"));
    addTo(_daysBox, new KitForm(_state, children, _daysBox));
    _heightChanged();
}

void ChannelStatisticsView::appendPosts(const QList<ChannelStatistics::Post> &posts) {
    _posts.append(posts);
    if (posts.isEmpty()) return;
    const QString views = l10n::tr("Просмотры") + u' ';
    const QString reactions = u" · "_s + l10n::tr("Реакции") + u' ';
    // One widget per post: the rows shown at a time are many, and each draws only two texts.
    QList<QWidget *> rows;
    rows.reserve(posts.size());
    for (const ChannelStatistics::Post &post : posts) {
        auto *row = new KitTextRow(_state, postTitle(post),
                                   views % QString::number(post.views) % reactions % QString::number(post.reactions),
                                   // The state, not the page: closing the modal may delete the page.
                                   [&state = _state, chatId = _chat.id, id = post.id] {
                                       state.closeModal();
                                       state.openChatWith(chatId);
                                       state.jumpToReplyTarget(id);
                                   });
        row->setObjectName(u"post"_s);
        rows << row;
    }
    appendPostBlock(new KitForm(_state, rows));
}

void ChannelStatisticsView::appendPostBlock(QWidget *block) { _postsBox->append(block); }

void ChannelStatisticsView::_rebuildTail() {
    clearBox(_tailBox);
    QList<QWidget *> children;
    if (_statistics) {
        children << new KitFooter(_state, l10n::tr("Показаны посты за период. Просмотр засчитывается один раз на "
                                                   "аккаунт при показе поста в ленте, кроме его автора."));
    }
    if (_loading) {
        auto *footer = new KitFooter(_state, l10n::tr("Загрузка…"));
        footer->setObjectName(u"loading"_s);
        children << footer;
    } else if (_error || (_statistics && _statistics->nextBeforeSeq >= 1)) {
        auto *row = new KitRow(_state, {.title = _error ? l10n::tr("Повторить") : l10n::tr("Ещё"),
                                        .onTap = [this] { load(_statistics.has_value()); },
                                        .titleColor = _state.tokens()->accentText});
        row->setObjectName(u"last"_s);
        children << row;
    }
    if (!children.isEmpty()) addTo(_tailBox, new KitForm(_state, children, _tailBox), kStatsGap);
    _heightChanged();
}

QCoro::Task<> ChannelStatisticsView::_load(bool more) {
    QPointer self(this);
    const int period = _days;
    const qint64 beforeSeq = more && _statistics ? _statistics->nextBeforeSeq : 0;
    _loading = true;
    _error = false;
    if (!more) {
        _posts.clear();
        _statistics.reset();
        _postsBox->clear();
        _rebuildDays();
    }
    _rebuildTail();
    const std::optional<ChannelStatistics> page = co_await _state.channelStatistics(_chat.id, beforeSeq, period);
    // A newer load for another period owns the flags.
    if (!self || !_stillShown() || _days != period) co_return;
    if (page) {
        applyPage(*page);
        co_return;
    }
    _error = true;
    _loading = false;
    _rebuildTail();
}

void ChannelStatisticsView::applyPage(const ChannelStatistics &page) {
    _statistics = page;
    appendPosts(page.posts);
    // The days are the newest page's; the posts' caption follows them.
    _rebuildDays();
    _loading = false;
    _error = false;
    _rebuildTail();
}

}  // namespace chatadmin
