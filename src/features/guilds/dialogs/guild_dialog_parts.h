#pragma once
// The pieces the guild dialogs and the create modal share: a centred title, a text line in one of
// the theme's tones, and the action button that fires on press without taking the focus.

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;

namespace guild_dialog_parts {

enum class Tone { text, dim, soft, red };

/// Bold, centred, word-wrapped: the dialogs' title (16 unless `size` says otherwise).
QLabel *title(AppState &state, const QString &text, double size = 16);
/// A centred, word-wrapped plain line in `tone`.
QLabel *text(AppState &state, const QString &text, double size, Tone tone, Qt::Alignment align = Qt::AlignHCenter);

/// A filled button (the accent unless `color` is given; 0.85 of it under the pointer) with a
/// white bold label. It acts on press and takes no focus, so a field keeps its focus; while
/// inert it ignores presses.
class ActionButton : public QWidget {
public:
    ActionButton(AppState &state, QString label, std::function<void()> action,
                 std::optional<QColor> color = std::nullopt, int height = 40, double textSize = 14,
                 QWidget *parent = nullptr);
    const QString &label() const { return _label; }
    void setLabel(const QString &label);
    bool isInert() const { return _inert; }
    void setInert(bool inert);
    /// Acts as a press would.
    void press();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    AppState &_state;
    QString _label;
    std::function<void()> _action;
    std::optional<QColor> _color;
    double _textSize;
    bool _inert = false;
    bool _hover = false;
};

}  // namespace guild_dialog_parts
