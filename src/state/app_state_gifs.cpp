// Part of AppState: the GIF search with its paging over the proxy client, and the favourite GIFs
// kept on the server.

#include "state/app_state.h"

#include "services/klipy_service.h"
#include "services/tolvar_service.h"
#include "state/app_state_background.h"
#include "util/log.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

void AppState::searchGifs(const QString &text) {
    const QString query = text.trimmed();
    if (query.isEmpty()) {
        loadTrendingGifs();
        return;
    }
    _startGifs(query);
}

void AppState::loadTrendingGifs() { _startGifs(QString()); }

void AppState::_startGifs(const QString &query) {
    // The tab's trending load and its empty search ask the same page: the second joins the first.
    if (chatList.gifsLoading && chatList.gifPage == 1 && chatList.gifQuery == query) return;
    const QString previousQuery = chatList.gifQuery;
    const qint64 previousPage = chatList.gifPage;
    const quint64 token = ++chatList._gifToken;
    chatList.gifsLoading = true;
    chatList.gifQuery = query;
    chatList.gifPage = 1;
    notify();
    appstate::logged(_runGifRequest(token, query, 1, previousQuery, previousPage), "searchGifs");
}

void AppState::loadMoreGifs() {
    if (chatList.gifsLoading || !chatList.gifsHasMore) return;
    const quint64 token = ++chatList._gifToken;
    chatList.gifsLoading = true;
    ++chatList.gifPage;
    notify();
    appstate::logged(
        _runGifRequest(token, chatList.gifQuery, chatList.gifPage, chatList.gifQuery, chatList.gifPage - 1),
        "loadMoreGifs");
}

QCoro::Task<> AppState::_runGifRequest(quint64 token, QString query, qint64 page, QString previousQuery,
                                       qint64 previousPage) {
    QPointer self(this);
    std::optional<KlipyPage> answer;
    try {
        // One co_await per statement: awaiting inside a conditional expression miscompiles.
        if (query.isEmpty()) answer = co_await _gifService->trending(int(page));
        else answer = co_await _gifService->search(query, int(page));
    } catch (const std::exception &e) {
        qCInfo(lcState).noquote() << "[AppState] GIF page" << page << "failed:" << e.what();
    }
    // A newer request owns the results and the loading flag.
    if (!self || self->disposed || token != self->chatList._gifToken) co_return;
    appstate::ChatListFields &f = self->chatList;
    if (answer) {
        if (page == 1) self->gifs = answer->items;
        else self->gifs.append(answer->items);
        f.gifsHasMore = answer->hasNext;
    } else {
        // The shown results stay, and so do the query and page they belong to: a failed page
        // can be asked again and a next page never follows a search that found nothing.
        f.gifQuery = previousQuery;
        f.gifPage = previousPage;
    }
    f.gifsLoading = false;
    self->notify();
}

QCoro::Task<> AppState::loadFavoriteGifs() {
    if (!service) co_return;
    QPointer self(this);
    const QString account = _signedInUserId();
    const QList<GifData> loaded = co_await service->listFavoriteGifs();
    if (!self || self->disposed || self->_signedInUserId() != account) co_return;
    self->chatList.favoriteGifs = loaded;
    self->chatList.favoriteGifIds.clear();
    for (const GifData &gif : loaded)
        if (!gif.id.isEmpty()) self->chatList.favoriteGifIds.insert(gif.id);
    self->notify();
}

namespace {

void removeFavorite(appstate::ChatListFields &f, const QString &id) {
    f.favoriteGifIds.remove(id);
    f.favoriteGifs.removeIf([&](const GifData &g) { return g.id == id; });
}

void addFavorite(appstate::ChatListFields &f, const GifData &gif, qsizetype at = 0) {
    f.favoriteGifIds.insert(gif.id);
    if (std::any_of(f.favoriteGifs.cbegin(), f.favoriteGifs.cend(), [&](const GifData &g) { return g.id == gif.id; }))
        return;
    f.favoriteGifs.insert(std::clamp<qsizetype>(at, 0, f.favoriteGifs.size()), gif);
}

}  // namespace

void AppState::toggleFavoriteGif(const GifData &gif) {
    if (gif.id.isEmpty()) return;
    appstate::ChatListFields &f = chatList;
    const bool wanted = !f.favoriteGifIds.contains(gif.id);
    qsizetype formerIndex = 0;
    for (qsizetype i = 0; i < f.favoriteGifs.size(); ++i)
        if (f.favoriteGifs[i].id == gif.id) {
            formerIndex = i;
            break;
        }
    if (wanted) addFavorite(f, gif);
    else removeFavorite(f, gif.id);
    notify();
    if (service) appstate::logged(_sendFavoriteGifToggle(gif, wanted, formerIndex), "toggleFavoriteGif");
}

QCoro::Task<> AppState::_sendFavoriteGifToggle(GifData gif, bool wanted, qsizetype formerIndex) {
    QPointer self(this);
    const QString account = _signedInUserId();
    std::optional<bool> favorite;
    try {
        favorite = co_await service->toggleFavoriteGif(gif);
    } catch (const std::exception &e) {
        qCInfo(lcState).noquote() << "[AppState] favourite GIF toggle failed:" << e.what();
    }
    if (!self || self->disposed || self->_signedInUserId() != account) co_return;
    appstate::ChatListFields &f = self->chatList;
    // A failed request undoes the optimistic change, so the star never shows what the server
    // did not store; an answer that differs from it is followed.
    const bool now = favorite.value_or(!wanted);
    if (now == f.favoriteGifIds.contains(gif.id)) co_return;
    if (now) addFavorite(f, gif, favorite ? 0 : formerIndex);
    else removeFavorite(f, gif.id);
    self->notify();
}
