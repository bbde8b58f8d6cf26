// Part of AppState: the sticker panel's own state (open, tab), picking an emoji into the composer
// with the recent emoji.

#include "state/app_state.h"

#include "state/recent_emoji_store.h"

#include <QPointer>

using namespace Qt::StringLiterals;

void AppState::closeStickerPanel() {
    if (!composer.stickerPanelOpen) return;
    composer.stickerPanelOpen = false;
    notify();
}

void AppState::setStickerTab(const QString &tab) {
    composer.stickerTab = tab;
    if (tab == "gifs"_L1 && gifs.isEmpty() && !chatList.gifsLoading) loadTrendingGifs();
    notify();
}

void AppState::pickEmoji(const QString &glyph) {
    setDraft(openChat.draftText + glyph);
    _pushRecentEmoji(glyph);
    notify();
}

void AppState::_pushRecentEmoji(const QString &glyph) {
    if (glyph.isEmpty()) return;
    QStringList &recent = mediaSend.recentEmoji;
    recent.removeAll(glyph);
    recent.prepend(glyph);
    if (recent.size() > RecentEmojiStore::kMax) recent.resize(RecentEmojiStore::kMax);
    RecentEmojiStore::save(_prefs(), recent);
}

QCoro::Task<> AppState::_restoreRecentEmoji() {
    QPointer self(this);
    const QStringList stored = co_await RecentEmojiStore::load(_prefs());
    if (!self || self->disposed) co_return;
    // Glyphs picked while the store answered stay in front.
    const QStringList merged = RecentEmojiStore::merge(mediaSend.recentEmoji, stored);
    if (merged == mediaSend.recentEmoji) co_return;
    mediaSend.recentEmoji = merged;
    notify();
}
