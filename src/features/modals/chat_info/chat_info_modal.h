#pragma once
// ChatInfoModal: the information and administration window of one group, channel or guild
// channel, shown over the whole window while the state's modal is "chatInfo". It keeps no state:
// the chat, the page and the picked member all live in AppState, and every change of them
// rebuilds or refreshes the page shown.

#include "widgets/dialog_top.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class AppState;
class GlassPanel;
class KeyboardAvoid;

namespace chatinfo {
class ChatInfoPage;
}

class ChatInfoModal : public QWidget {
public:
    explicit ChatInfoModal(AppState &state, QWidget *parent = nullptr);

    /// The page shown now ("info", "members", …), and its view.
    const QString &pageKey() const { return _pageKey; }
    chatinfo::ChatInfoPage *page() const { return _page; }
    GlassPanel *panel() const { return _panel; }
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _layoutPanel();
    void _closeIfStillUnresolved();

    AppState &_state;
    QWidget *_host = nullptr;  // the panel's content: the page fills it
    GlassPanel *_panel = nullptr;
    KeyboardAvoid *_avoid = nullptr;
    chatinfo::ChatInfoPage *_page = nullptr;  // a child of the host
    QString _pageKey;
    QString _chatId;
    bool _closing = false;
    DialogTop _top;  // the panel keeps its top while its page grows, shrinks or changes
};

/// The shell's factory of the "ChatInfoModal" slot.
QWidget *makeChatInfoModal(AppState &state, QWidget *parent);
