#pragma once
// The round icon button of the chat info page's header, private to the chat info modal.

#include <QWidget>

#include <functional>

class HoverButton;
class TokenSource;

namespace modkit {

/// A small round hover button showing `icon` (an SVG stroke path in a 24 box) in the dim colour.
class RoundBtn : public QWidget {
public:
    RoundBtn(TokenSource &tokens, QString icon, std::function<void()> onTap, QWidget *parent = nullptr);
    const QString &icon() const { return _icon; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _icon;
    HoverButton *_button;
};

}  // namespace modkit
