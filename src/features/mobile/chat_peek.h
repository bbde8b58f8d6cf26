#pragma once
// The chat peek of the phone chat list: a long press on a row shows, over a blurred backdrop, a
// card with the chat's header and newest messages and the chat's actions below it. A tap on the
// card (or "Открыть") opens the chat growing out of the card; an action runs and closes the
// peek; a tap on the backdrop closes it. It lives in the window's root overlay.

#include "models/chat.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class MessageRowList;

using PeekOpen = std::function<void(const QString &chatId, std::optional<QRect> fromRect)>;

/// Loads the chat's history when none is loaded and shows the peek over the window of
/// `context`. Returns the peek (owned by the root overlay).
QWidget *showMobileChatPeek(AppState &state, QWidget *context, const Chat &chat, PeekOpen onOpen);

/// Asks before a deletion that reaches every member (a group or channel the user owns, a guild
/// channel), with the confirmation card; a direct chat goes at once.
void deleteChatAsked(AppState &state, const QString &chatId, QWidget *context);

/// One action of the peek: its source label and what it does.
struct PeekAction {
    QString label;
    std::function<void()> run;
};

/// The peek's action list for `chat`, in order, as its flags stand now.
QList<PeekAction> chatPeekActions(AppState &state, const Chat &chat, QWidget *context);

class ChatPeek : public QWidget {
public:
    ChatPeek(AppState &state, Chat chat, PeekOpen onOpen, QImage backdrop, QWidget *parent = nullptr);

    /// The labels shown, as source texts.
    QStringList actionLabels() const;
    /// Runs the action labelled `label` as a tap would; false when none shows.
    bool choose(const QString &label);
    QRect cardRect() const { return _card; }
    QRect actionsRect() const { return _actions; }
    /// The header's subtitle as shown (empty for saved messages).
    QString subtitle() const { return _subtitle; }
    /// The body's text while no message is loaded ("" when messages show).
    QString bodyText() const;
    MessageRowList *messages() const { return _messages; }
    /// How many messages the body shows.
    int messageCount() const;
    bool blurred() const { return _blurred; }
    double progress() const { return _c.currentValue().toDouble(); }
    /// Puts the entrance at its end (still pictures).
    void settle() { _c.setCurrentTime(_c.duration()); }
    /// Opens the chat from the card's rectangle.
    void open();
    void close();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _refresh();
    void _layout();
    Chat _chat() const;

    AppState &_state;
    Chat _initial;
    PeekOpen _onOpen;
    QImage _backdrop;  // the window under the peek, blurred once; null under reduced motion
    bool _blurred = false;
    QVariantAnimation _c;
    QList<PeekAction> _list;
    QString _subtitle;
    QRect _card, _actions;
    MessageRowList *_messages = nullptr;
    QPoint _pressAt;
    bool _closed = false;
};
