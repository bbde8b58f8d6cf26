#pragma once
// Shared inside the sign-in steps: the action row, the error line, the animation slot, and the
// factories of the profile and QR steps (their own files).

#include "features/auth/sign_in_parts.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace signin {

class AnimatedButton;

/// Back button, 12 of gap and the main button (always enabled, dimmed to 40 % while incomplete).
class ActionRow : public QWidget {
public:
    explicit ActionRow(QWidget *parent);
    void refresh(const StepModel &m);
    AnimatedButton *button() const { return _button; }
    QWidget *backButton() const { return _back; }

private:
    std::function<void()> _onBack;
    QWidget *_back;
    AnimatedButton *_button;
};

/// The controller's error text in red, 14 above; hidden without one.
class ErrorLine : public QWidget {
public:
    explicit ErrorLine(QWidget *parent);
    void setError(const std::optional<QString> &error);
    QString text() const;

private:
    QLabel *_label;
};

/// A step view that must hear when the switcher lets it go (before it fades out).
class LeavingStep {
public:
    virtual ~LeavingStep() = default;
    virtual void leaving() = 0;
};

QWidget *makeAnimation(const QString &asset, int size, QWidget *parent);
/// A step's column (no margins, no spacing) opened with the step's animation of `animationSize`,
/// centred, its heading, and the gap before the line under it; `phone` takes the smaller heading.
QVBoxLayout *stepColumn(QWidget *step, const QString &animationAsset, int animationSize, const QString &heading,
                        bool phone);
/// "Пароль: минимум 8 символов", or "Пароль: не длиннее 72 символов" past 72.
QString passwordLengthCaption(const QString &password);

StepView *makeProfileStep(const StepModel &m, bool phone, QWidget *parent);
StepView *makeQrStep(const StepModel &m, bool phone, QWidget *parent);

}  // namespace signin
