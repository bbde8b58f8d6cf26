#pragma once
// The lower part of the story card: the own footer (views, likes and deletion with its
// confirmation), the other footer (six quick reactions, the reply bar and the heart) and the
// reply bar. Every action is an AppState operation; these views keep only their own flags and
// the reply text.

#include "models/story.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

class AppState;
class HoverButton;
class QLineEdit;
class StoryText;
class SvgIcon;

namespace story_footers {
/// The quick reactions, in their order.
const QStringList &reactions();
class PillFace;
}  // namespace story_footers

/// Under the user's own stories. Deletion asks once: arming the trash pauses the story and
/// remembers the shown slide; the pill then deletes that slide only while it is still shown, and
/// any change of the shown slide disarms it.
class StoryOwnFooter : public QWidget {
public:
    StoryOwnFooter(AppState &state, QWidget *parent);
    void setSlide(const StorySlide &slide, qint64 likes);
    bool armed() const { return !_armedSlide.isEmpty(); }
    const QString &armedSlide() const { return _armedSlide; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _arm();
    void _disarm(bool resume);
    void _confirm();
    void _apply();
    void _layout();

    AppState &_state;
    QString _slideId;
    QString _armedSlide;
    HoverButton *_views = nullptr;
    SvgIcon *_eye = nullptr;
    StoryText *_viewCount = nullptr;
    SvgIcon *_heart = nullptr;
    StoryText *_likeCount = nullptr;
    HoverButton *_trash = nullptr;
    HoverButton *_confirmPill = nullptr;
    story_footers::PillFace *_confirmFace = nullptr;
    HoverButton *_cancel = nullptr;
};

/// One quick reaction: the emoji in a circle lit while it is the user's reaction.
class StoryReactionButton : public QWidget {
public:
    StoryReactionButton(QString emoji, std::function<void()> onTap, bool motionReduced, QWidget *parent);
    void setLit(bool lit);
    bool lit() const { return _lit; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _emoji;
    std::function<void()> _onTap;
    bool _motionReduced;
    bool _lit = false;
    bool _pressed = false;
    QVariantAnimation _light;
};

/// The reply field: pauses the story while it has the focus; sends one reply at a time and keeps
/// the text when the send fails.
class StoryReplyBar : public QWidget {
public:
    StoryReplyBar(AppState &state, QWidget *parent);
    QLineEdit *field() const { return _field; }
    HoverButton *sendButton() const { return _send; }
    bool sending() const { return _sending; }
    /// Sends the trimmed text unless it is empty or a send is under way.
    void submit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _deliver(QString text);
    void _apply();

    AppState &_state;
    QLineEdit *_field = nullptr;
    HoverButton *_send = nullptr;
    SvgIcon *_sendIcon = nullptr;
    bool _sending = false;
};

/// Under other people's stories: the reactions row, then the reply bar and the heart.
class StoryOtherFooter : public QWidget {
public:
    StoryOtherFooter(AppState &state, QWidget *parent);
    void setReaction(const QString &reaction);
    StoryReplyBar *replyBar() const { return _reply; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    AppState &_state;
    QString _reaction;
    QList<StoryReactionButton *> _buttons;
    StoryReplyBar *_reply = nullptr;
    HoverButton *_like = nullptr;
    SvgIcon *_heart = nullptr;
};
