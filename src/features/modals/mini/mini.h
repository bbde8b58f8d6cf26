#pragma once
// The floating mini chat's one public header: MiniWindow, the small chat panel the desktop shell
// lays over its whole area while AppState holds a mini chat, and the factory the view table uses.
// Only the panel takes input; the rest of the layer lets the window underneath have it.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AppState;
class ChannelRoleStatus;
class GradAvatar;
class QLabel;
class SelectableEditableText;
class VirtualList;

namespace mini {
class MiniRows;
}

class MiniWindow : public QWidget {
    Q_OBJECT
public:
    explicit MiniWindow(AppState &state, QWidget *parent = nullptr);
    ~MiniWindow() override;

    // ---- Seen by tests ------------------------------------------------------------------------
    /// The panel's box in this widget; empty while no chat is shown.
    QRectF panelRect() const;
    QRectF headerRect() const;
    QRectF sendRect() const;
    QRectF closeRect() const;
    SelectableEditableText *field() const { return _field; }
    ChannelRoleStatus *roleStatus() const { return _role; }
    VirtualList *list() const { return _list; }
    /// What the bottom shows: "composer", "role" or "notice".
    QString bottomKind() const;
    /// The notice's text, when the bottom shows one.
    QString noticeText() const;
    /// The texts and sender labels of the listed bubbles, oldest first.
    QStringList bubbleTexts() const;
    QStringList senderLabels() const;

    /// Copies the mini chat's draft into the line when they differ, the cursor at its end.
    void _sync();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Slice {
        bool shown = false;
        QString chatId;
        QPointF pos;
        QString name, av, txt, avatarUrl, kind;
        bool group = false;
        qint64 msgsVersion = 0;
        qint64 membersVersion = 0;
        bool needsRole = false;
        bool roleLoading = false;  // the role fetch is under way (else it failed)
        bool canPost = false;
        bool sending = false;
        bool draftEmpty = true;
        int localeVersion = 0;
        bool operator==(const Slice &) const = default;
    };
    Slice _select() const;
    void _apply(const Slice &slice);
    void _layout();
    void _clampToWindow();
    void _send();
    void _onTimeline(const QString &chatId);

    AppState &_s;
    Slice _slice;
    std::unique_ptr<mini::MiniRows> _rows;
    GradAvatar *_avatar = nullptr;
    QLabel *_hint = nullptr;  // "Сообщение" over the empty line; takes no input
    VirtualList *_list = nullptr;
    ChannelRoleStatus *_role = nullptr;
    SelectableEditableText *_field = nullptr;
    std::optional<QPointF> _dragFrom;  // global press point of a header drag
    QPointF _dragOrigin;               // the panel's position when the drag began
};

/// The view table's factory.
QWidget *makeMiniWindow(AppState &state, QWidget *parent);
