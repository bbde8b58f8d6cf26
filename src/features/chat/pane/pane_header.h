#pragma once
// The chat pane's header: a glass capsule naming the open conversation with its status line and
// the header buttons (topics, search, calls or the guild member list, the chat menu). In an open
// thread or the general topic of a forum it becomes a thread header with a back button.

#include "models/chat.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class QPainter;
class GradAvatar;
struct ThemeTokens;

/// The title and subtitle of the thread header; none when no thread view is open.
struct ThreadTitles {
    QString title, subtitle;
    bool tappable = false;  // opens the topic's information
    bool operator==(const ThreadTitles &) const = default;
};
enum class ThreadView { comments, topic, general };
ThreadTitles threadTitles(ThreadView view, qint64 count, const QString &chatName, const QString &topicTitle);

class ChatPaneHeader : public QWidget {
    Q_OBJECT
public:
    /// Without `chat`: the active chat, interactive. With it: a still copy for previews.
    explicit ChatPaneHeader(AppState &state, std::optional<Chat> chat = std::nullopt, QWidget *parent = nullptr);

    enum class Button { topics, search, voice, video, members, menu, back };
    /// The buttons shown now, in order, with their boxes.
    QList<std::pair<Button, QRectF>> buttons() const { return _buttons; }
    bool threadMode() const { return _thread.has_value(); }
    QString nameText() const { return _name; }
    QString statusText() const { return _status; }
    /// The peer's emoji status beside the name (empty: none).
    QString emojiStatusText() const { return _emojiStatus; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _rebuild();
    void _layout();
    void _tap(Button b, QPoint global);
    void _tapIdentity();
    Chat _chat() const;
    void _paint(QPainter &p, const QRect &dirty);

    // Everything the header's own paint reads: while it stays, the kept picture shows it.
    struct Look {
        std::shared_ptr<const ThemeTokens> tokens;
        QFont font;  // the application's, which the header's fonts start from
        QSize size;
        qreal dpr = 0;
        QString name, status;
        bool statusAccent = false, online = false, guildChannel = false, guildVoice = false;
        std::optional<ThreadTitles> thread;
        QRectF identity;
        QList<std::pair<Button, QRectF>> buttons;
        int hover = -1;
        bool membersShown = false;
        bool operator==(const Look &) const = default;
    };
    struct Kept {
        QImage image;
        Look look;
    };

    AppState &_state;
    std::optional<Chat> _fixed;
    GradAvatar *_avatar = nullptr;
    QString _name, _status;
    QString _emojiStatus;
    bool _statusAccent = false;
    bool _guildChannel = false;
    std::optional<ThreadTitles> _thread;
    QList<std::pair<Button, QRectF>> _buttons;
    QRectF _identity;
    int _hover = -1;
    bool _membersShown = false;
    bool _topicsShown = false;                        // the forum's topic list is on screen: the topics button shows
    std::shared_ptr<const ThemeTokens> _shownTokens;  // the set of the last repaint
    Kept _kept;
};
