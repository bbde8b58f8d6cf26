/*
 * Wraps a one-item SidebarRows in a widget: the constructor builds the item once, and a paint lays
 * it out at the widget's current width and draws it with the current tokens, so no layout is kept
 * between paints.
 */
#include "features/chat/sidebar/sidebar_chat_preview.h"

#include "features/chat/sidebar/sidebar_metrics.h"
#include "theme/watch_tokens.h"

#include <QPainter>

SidebarChatPreview::SidebarChatPreview(TokenSource &tokens, Chat chat, bool active, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    SidebarItem item;
    item.kind = SidebarItem::Kind::chat;
    item.key = QStringLiteral("chat:") + chat.id;
    item.facts.fixedActive = active;
    // Moved last, since the key above still reads chat.id.
    item.chat = std::move(chat);
    _rows.items = {item};
    watchTokens(this, tokens);
}

QSize SidebarChatPreview::sizeHint() const { return QSize(320, int(sidebar_metrics::kRowHeight)); }

void SidebarChatPreview::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const RowLayout layout = _rows.layoutRow(0, width());
    const auto tokens = _tokens.tokens();
    _rows.paintRow(painter, 0, QRectF(0, 0, width(), layout.height), layout, RowPaintState{.tokens = *tokens});
}
