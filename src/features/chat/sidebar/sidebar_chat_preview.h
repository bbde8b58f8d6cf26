#pragma once
// SidebarChatPreview: one full sidebar chat row for a made-up chat, for the appearance preview of
// the settings. It draws the row as the sidebar does, with a fixed open state, and takes no
// pointer or keyboard input.

#include "features/chat/sidebar/sidebar_rows.h"

#include <QWidget>

class TokenSource;

class SidebarChatPreview : public QWidget {
public:
    SidebarChatPreview(TokenSource &tokens, Chat chat, bool active, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TokenSource &_tokens;
    SidebarRows _rows;
};
