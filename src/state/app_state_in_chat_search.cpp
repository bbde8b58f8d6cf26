// AppState: the in-chat search of the open chat. Messages the server cannot return (unsent and
// local ones, or every loaded one without a facade) are matched at once; the server is asked
// 220 ms after the last change of the query and then one batch at a time as "next" steps past
// the last match. The selected match is highlighted, and scrolled to when it is loaded.

#include "state/app_state.h"

#include "state/app_state_background.h"

#include <QTimer>

#include <algorithm>

namespace {

// The server is asked this long after the last change of the query.
constexpr int kInChatDelayMs = 220;

bool sameLocal(const Message &a, const Message &b) {
    return !a.id && !b.id && ((a.clientKey && b.clientKey && *a.clientKey == *b.clientKey) || a == b);
}

// The index of the server's message `m` in the timeline, or -1: by id, or for a message without
// one by its client key. Matches are mostly recent, so the walk starts at the newest.
qsizetype indexInTimeline(const QList<Message> &timeline, const Message &m) {
    for (qsizetype i = timeline.size() - 1; i >= 0; --i) {
        const Message &own = timeline[i];
        if (m.id ? own.id == m.id : sameLocal(own, m)) return i;
    }
    return -1;
}

bool names(const InChatMatch &match, const Message &m) {
    return match.byViewKey ? m.viewKey() == match.key : m.id && *m.id == match.key;
}

}  // namespace

InChatMatch InChatMatch::inTimeline(const Message &m, qsizetype at) {
    if (m.id && !m.id->isEmpty()) return InChatMatch{*m.id, false, at, nullptr};
    return InChatMatch{m.viewKey(), true, at, nullptr};
}

InChatMatch InChatMatch::fromServer(Message m) {
    QString id = m.id.value_or(QString());
    return InChatMatch{std::move(id), false, -1, std::make_shared<const Message>(std::move(m))};
}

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
    QList<InChatMatch> found;
    if (q.isEmpty()) {
        search.inChatLookup.reset();
    } else {
        search.inChatLookup = std::make_shared<HistoryLookup>(active(), q);
        if (const auto timeline = msgs.constFind(active()); timeline != msgs.cend()) {
            // Matches name their messages: a copy of each would cost more than the search.
            for (qsizetype i = timeline->size() - 1; i >= 0; --i) {
                const Message &m = (*timeline)[i];
                if ((!service || m.seq < 1) && _matchesLookup(*search.inChatLookup, m))
                    found.append(InChatMatch::inTimeline(m, i));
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
    search.inChatMatches.reserve(before + batch->size());
    for (const Message &m : *batch) search.inChatMatches.append(InChatMatch::fromServer(m));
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

qsizetype AppState::_inChatTimelineIndex(const InChatMatch &match) const {
    const auto timeline = msgs.constFind(active());
    if (timeline == msgs.cend()) return -1;
    if (match.found) return indexInTimeline(*timeline, *match.found);
    // Pages merged above or messages removed since it was found: look outward from where it was.
    const qsizetype n = timeline->size();
    const qsizetype from = std::clamp<qsizetype>(match.at, 0, std::max<qsizetype>(0, n - 1));
    for (qsizetype d = 0; from - d >= 0 || from + d < n; ++d) {
        if (from - d >= 0 && names(match, (*timeline)[from - d])) return from - d;
        if (d > 0 && from + d < n && names(match, (*timeline)[from + d])) return from + d;
    }
    return -1;
}

const Message *AppState::inChatMatchAt(qsizetype i) const {
    if (i < 0 || i >= search.inChatMatches.size()) return nullptr;
    const InChatMatch &match = search.inChatMatches[i];
    if (match.found) return match.found.get();
    const qsizetype at = _inChatTimelineIndex(match);
    return at < 0 ? nullptr : &msgs.constFind(active())->at(at);
}

void AppState::_applyInChatHighlight() {
    const qint64 sel = search.inChatIndex;
    if (sel < 0 || sel >= search.inChatMatches.size()) {
        search.highlightId.reset();
        search.jumpTarget.reset();
        return;
    }
    const InChatMatch &match = search.inChatMatches[sel];
    const qsizetype index = _inChatTimelineIndex(match);
    const Message *m = match.found ? match.found.get() : index >= 0 ? &msgs.constFind(active())->at(index) : nullptr;
    const QString key = m && m->id ? *m->id : QStringLiteral("idx:") + QString::number(index);
    search.highlightId = key;
    // A match beyond the loaded history is highlighted when it comes into view, not scrolled to.
    if (index >= 0) search.jumpTarget = key;
    else search.jumpTarget.reset();
}

std::optional<Message> AppState::selectedRemoteMatch() const {
    const qint64 sel = search.inChatIndex;
    if (sel < 0 || sel >= search.inChatMatches.size()) return std::nullopt;
    const InChatMatch &match = search.inChatMatches[sel];
    if (!match.found || _inChatTimelineIndex(match) >= 0) return std::nullopt;
    return *match.found;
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
