#pragma once
// The mini chat sub-window: a small frameless window that shows the last messages of one chat and,
// while posting is allowed, a one-line composer. It owns no AppState: it shows what its start
// arguments and the main window's "tolvar_mini_push" calls give it and sends through the main
// window's "tolvar_mini" channel.

#include "platform/multi_window/multi_window.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>
#include <QWidget>

#include <memory>

class SelectableEditableText;
class VirtualList;
class QLabel;

namespace mini {
class MiniRows;
class FixedTokens;

inline constexpr char kMiniChannel[] = "tolvar_mini";
inline constexpr char kMiniPushChannel[] = "tolvar_mini_push";
inline constexpr quint32 kDefaultAccent = 0xFF7C5CFF;

/// The accent of the start arguments ("accent" as 0xAARRGGBB), the default when absent.
QColor accentOf(const QJsonObject &arguments);
}  // namespace mini

class MiniChatView : public QWidget {
    Q_OBJECT
public:
    MiniChatView(platform::WindowController controller, QJsonObject arguments, QWidget *parent = nullptr);
    ~MiniChatView() override;

    // ---- Seen by tests ------------------------------------------------------------------------
    const QJsonArray &messages() const { return _messages; }
    bool canPost() const { return _canPost; }
    bool sending() const { return _sending; }
    bool failed() const { return _failed; }
    QString name() const { return _name; }
    /// The letter in the header's circle: the name's first character in upper case, or "?".
    QString initial() const;
    /// The notice under the list; empty when none shows.
    QString noticeText() const;
    SelectableEditableText *field() const { return _field; }
    VirtualList *list() const { return _list; }
    QRectF sendRect() const;
    QRectF closeRect() const;

    QCoro::Task<> _send();
    QCoro::Task<> _close();
    void _scrollToBottom();
    /// The "tolvar_mini_push" handler; throws for a malformed "messages".
    QVariant _onPush(const QString &method, const QVariant &arguments);

Q_SIGNALS:
    /// The window's shutdown was asked for (its close glyph).
    void closing();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _refresh();
    void _readRows();

    platform::WindowController _controller;
    QString _chatId, _name;
    QColor _accent;
    QJsonArray _messages;
    bool _canPost = false;
    bool _sending = false;
    bool _failed = false;
    std::unique_ptr<mini::FixedTokens> _tokens;
    std::unique_ptr<mini::MiniRows> _rows;
    QWidget *_drag = nullptr;
    VirtualList *_list = nullptr;
    SelectableEditableText *_field = nullptr;
    QLabel *_hint = nullptr;
};

/// The window's entry: initialises the window manager, answers "window_close", shows the
/// window frameless at 340 x 460 and runs MiniChatView as its only view.
QCoro::Task<> runMiniChatWindowView(platform::WindowController controller, QJsonObject arguments);
