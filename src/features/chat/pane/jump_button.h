#pragma once
// The round jump-to-bottom button of the message list with its unread badge.

#include "state/value_notifier.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class TokenSource;

/// The badge text: "" for no unread, the count below 100, "99+" from 100 on.
QString jumpBadgeText(int count);

class JumpToBottomButton : public QWidget {
    Q_OBJECT
public:
    JumpToBottomButton(ValueNotifier<bool> &atBottom, ValueNotifier<int> &unread, TokenSource &tokens,
                       std::function<void()> onTap, QWidget *parent = nullptr);
    double opacity() const { return _opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _follow();

    ValueNotifier<bool> &_atBottom;
    ValueNotifier<int> &_unread;
    TokenSource &_tokens;
    std::function<void()> _onTap;
    QVariantAnimation _fade;
    double _opacity = 0;
};
