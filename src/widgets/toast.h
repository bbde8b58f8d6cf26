#pragma once
// ToastView: draws the window's current toast text in a panel near the bottom centre of its
// parent, which it covers without taking input. The text and its life belong to the window's
// state; the owner feeds the text in (through a SliceBuilder on the state's toast text).

#include <QWidget>

#include <optional>

class GlassPanel;
class TextBlock;
class TokenSource;

class ToastView : public QWidget {
public:
    static constexpr double kAlignY = 0.86;  // of the way from the centre to the bottom edge

    /// Covers `parent` and follows its size.
    ToastView(TokenSource &tokens, QWidget *parent);

    /// The toast to show; none empties the view.
    void setText(const std::optional<QString> &text);
    bool isShowingToast() const { return _text.has_value(); }
    /// The panel's rectangle, empty without a toast.
    QRect panelGeometry() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _applyTokens();
    void _layout();

    TokenSource &_tokens;
    std::optional<QString> _text;
    GlassPanel *_panel;
    TextBlock *_label;
};
