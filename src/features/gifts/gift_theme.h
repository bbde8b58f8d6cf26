#pragma once
// The gift theme: the palette that the gift and trade views read by their window's light flag
// (giftLightTheme), and GiftThemeScope, which keeps that flag in step with the window's light or
// dark mode, repaints every view beneath it on a flip and lays the page background under them.

#include "features/gifts/gift_tokens.h"

#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class TokenSource;

/// The half of the gift palette that `widget`'s window uses (giftLightTheme).
GiftPalette giftPalette(const QWidget *widget);
/// The Qt palette of plain fields inside gift pages: the accent as the highlight, the card fill as
/// the base, the page background as the window and the strong text as the texts.
QPalette giftThemePalette(bool light);

class GiftThemeScope : public QWidget {
public:
    /// `tokens` is the window's source (its AppState); none takes the AppState of the window the
    /// scope is shown in.
    explicit GiftThemeScope(QWidget *child, TokenSource *tokens = nullptr, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }
    bool light() const { return _light.value_or(false); }
    /// The page background as painted now (it fades over 200 ms after a flip).
    QColor background() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _follow(TokenSource *tokens);
    void _apply(bool light);

    QPointer<QWidget> _child;
    QPointer<TokenSource> _tokens;
    std::optional<bool> _light;  // as seen at the previous change; none before the first
    QVariantAnimation _fade;
};

/// Wraps `child` in a GiftThemeScope.
GiftThemeScope *giftTheme(QWidget *child, TokenSource *tokens = nullptr);
