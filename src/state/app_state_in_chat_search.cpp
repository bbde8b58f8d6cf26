// AppState: the in-chat search of the open chat. Messages the server cannot return (unsent and
// local ones, or every loaded one without a facade) are matched at once; the server is asked
// 220 ms after the last change of the query and then one batch at a time as "next" steps past
// the last match. The selected match is highlighted, and scrolled to when it is loaded.

#include "state/app_state.h"

#include "state/app_state_background.h"

#include <QTimer>

namespace {

// The server is asked this long after the last change of the query.
constexpr int kInChatDelayMs = 220;

bool sameLocal(const Message &a, const Message &b) {
    return !a.id && !b.id && ((a.clientKey && b.clientKey && *a.clientKey == *b.clientKey) || a == b);
}

// The index of `m` in the timeline, or -1: by id, or for a message without one (unsent or
// local) by its client key. Matches are mostly recent, so the walk starts at the newest.
qsizetype indexInTimeline(const QList<Message> &timeline, const Message &m) {
    for (qsizetype i = timeline.size() - 1; i >= 0; --i) {
        const Message &own = timeline[i];
        if (m.id ? own.id == m.id : sameLocal(own, m)) return i;
    }
    return -1;
}

}  // namespace

void AppState::openChatSearch() {
    if (search._inChatTimer) search._inChatTimer->stop();
    search.inChatLookup.reset();
    search.inChatSearchOpen = true;
    search.inChatQuery.clear();
    search.inChatMatches.clear();
    search.inChatIndex = -1;
    notify();
}

void AppState::openChatSearchWith(const QString &query) {
    openChatSearch();
    setInChatQuery(query);
}

void AppState::closeChatSearch() {
    if (search._inChatTimer) search._inChatTimer->stop();
    search.inChatLookup.reset();
    search.inChatSearchOpen = false;
    search.inChatQuery.clear();
    search.inChatMatches.clear();
    search.inChatIndex = -1;
    search.highlightId.reset();
    notify();
}

void AppState::setInChatQuery(const QString &text) {
    if (search._inChatTimer) search._inChatTimer->stop();
    search.inChatQuery = text;
    const QString q = text.trimmed().toLower();
    QList<Message> found;
    if (q.isEmpty()) {
        search.inChatLookup.reset();
    } else {
        search.inChatLookup = std::make_shared<HistoryLookup>(active(), q);
        if (const auto timeline = msgs.constFind(active()); timeline != msgs.cend()) {
            for (qsizetype i = timeline->size() - 1; i >= 0; --i) {
                const Message &m = (*timeline)[i];
                if ((!service || m.seq < 1) && _matchesLookup(*search.inChatLookup, m)) found.append(m);
            }
        }
    }
    search.inChatMatches = std::move(found);
    search.inChatIndex = search.inChatMatches.isEmpty() ? -1 : 0;
    _applyInChatHighlight();
    if (search.inChatLookup && service) {
        if (!search._inChatTimer) {
            auto *timer = new QTimer(this);
            timer->setSingleShot(true);
            timer->setInterval(kInChatDelayMs);
            connect(timer, &QTimer::timeout, this, [this] {
                if (search.inChatLookup)
                    appstate::logged(_loadChatMatches(search.inChatLookup), "in-chat search batch");
            });
            search._inChatTimer = timer;
        }
        search._inChatTimer->start();
    }
    notify();
}

QCoro::Task<> AppState::_loadChatMatches(std::shared_ptr<HistoryLookup> lookup, bool advance) {
    QPointer self(this);
    const std::optional<QList<Message>> batch = co_await _nextLookupPage(lookup);
    if (!self || !batch || !_currentLookup(lookup.get())) co_return;
    const qsizetype before = search.inChatMatches.size();
    QList<Message> next = search.inChatMatches;
    next += *batch;
    search.inChatMatches = std::move(next);
    if (!batch->isEmpty() && (advance || search.inChatIndex < 0)) search.inChatIndex = before;
    _applyInChatHighlight();
    notify();
}

void AppState::nextMatch() {
    const std::shared_ptr<HistoryLookup> &lookup = search.inChatLookup;
    const qsizetype n = search.inChatMatches.size();
    if (lookup && service && lookup->more && search.inChatIndex + 1 >= n) {
        if (!inChatLoading()) appstate::logged(_loadChatMatches(lookup, true), "in-chat search batch");
        return;
    }
    if (n == 0) return;
    search.inChatIndex = (search.inChatIndex + 1) % n;
    _applyInChatHighlight();
    notify();
}

void AppState::prevMatch() {
    const qsizetype n = search.inChatMatches.size();
    if (n == 0) return;
    search.inChatIndex = (search.inChatIndex + n - 1) % n;
    _applyInChatHighlight();
    notify();
}

void AppState::_applyInChatHighlight() {
    const qint64 sel = search.inChatIndex;
    if (sel < 0 || sel >= search.inChatMatches.size()) {
        search.highlightId.reset();
        search.jumpTarget.reset();
        return;
    }
    const Message &m = search.inChatMatches[sel];
    const qsizetype index = indexInTimeline(msgs.value(active()), m);
    const QString key = m.id ? *m.id : QStringLiteral("idx:") + QString::number(index);
    search.highlightId = key;
    // A match beyond the loaded history is highlighted when it comes into view, not scrolled to.
    if (index >= 0) search.jumpTarget = key;
    else search.jumpTarget.reset();
}

std::optional<Message> AppState::selectedRemoteMatch() const {
    const qint64 sel = search.inChatIndex;
    if (sel < 0 || sel >= search.inChatMatches.size()) return std::nullopt;
    const Message &m = search.inChatMatches[sel];
    const auto timeline = msgs.constFind(active());
    if (timeline != msgs.cend() && indexInTimeline(*timeline, m) >= 0) return std::nullopt;
    return m;
}

bool AppState::inChatLoading() const {
    return (search._inChatTimer && search._inChatTimer->isActive()) ||
           (search.inChatLookup && search.inChatLookup->loading);
}

void AppState::_cancelHistoryLookups() {
    if (search._inChatTimer) search._inChatTimer->stop();
    if (search._materialsTimer) search._materialsTimer->stop();
    search.inChatLookup.reset();
    search.materialsLookup.reset();
    search.inChatQuery.clear();
    search.inChatMatches.clear();
    search.inChatIndex = -1;
    search.inChatSearchOpen = false;
}
