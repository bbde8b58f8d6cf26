#pragma once
// The composer's two suggestion panels above the plate: the people to mention while a handle is
// typed, and the strip of the user's own stickers whose emoji is the whole draft.

#include "models/chat_admin.h"
#include "models/sticker.h"

#include <QList>
#include <QWidget>

#include "widgets/grad_avatar.h"

#include <functional>

class AppState;
class MediaCache;
class QScrollArea;

/// The avatar of a candidate's row: its own gradient and initials, or the ones its name gives
/// when the record carries none (a sender known only by a name).
GradAvatarArgs mentionAvatarArgs(const ChatMember &member);

/// The candidates as rows (avatar, name, handle); a click picks one. One row is the current one
/// (the first after every new list), which the keyboard moves and picks. The panel never takes the
/// keyboard focus: the field keeps it while the list is used.
class MentionSuggestions : public QWidget {
public:
    MentionSuggestions(AppState &state, QWidget *parent = nullptr);
    void setMembers(QList<ChatMember> members);
    const QList<ChatMember> &members() const { return _members; }
    std::function<void(int index)> onPick;
    /// The current row, or -1 without rows.
    int current() const { return _members.isEmpty() ? -1 : _current; }
    /// Moves the current row by `delta`, wrapping around the ends, and scrolls it into view.
    void step(int delta);
    /// The row rectangle of `index` in the list's own coordinates.
    QRect rowRect(int index) const;
    QWidget *list() const { return _list; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class MentionList;
    AppState &_s;
    QList<ChatMember> _members;
    QScrollArea *_scroll = nullptr;
    QWidget *_list = nullptr;
    int _current = 0;
};

/// The sticker strip: nothing drawn without stickers; a click picks one.
class StickerSuggestions : public QWidget {
public:
    StickerSuggestions(AppState &state, QWidget *parent = nullptr);
    void setStickers(QList<CustomSticker> stickers);
    const QList<CustomSticker> &stickers() const { return _stickers; }
    std::function<void(int index)> onPick;
    QRect stickerRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AppState &_s;
    QList<CustomSticker> _stickers;
    int _hovered = -1;
    MediaCache *_media = nullptr;  // the window's (it outlives the composer), for hosted stickers
};
