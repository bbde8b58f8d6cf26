#pragma once
// Inside the sign-in card: the two frames, the keyed step switcher and the step views. Only the
// card, the gallery and the tests include this.

#include "features/auth/sign_in_model.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class AppState;
class QLabel;
struct NewsItem;

namespace signin {

/// A frame of the card: places the step form and the news entry point.
class Frame : public QWidget {
public:
    using QWidget::QWidget;
    virtual void setModel(const StepModel &model) = 0;
};

/// A step's view: rebuilt as a whole only when the step's key changes, refreshed otherwise.
class StepView : public QWidget {
public:
    using QWidget::QWidget;
    virtual void refresh(const StepModel &model) = 0;
};

/// The view of `model.step`; null for the loading step.
StepView *makeStepView(const StepModel &model, bool phone, QWidget *parent);

/// Shows the current step's view; a new key cross-fades in over 450 ms, sliding from 8 % of the
/// width to the right into place, while the old one fades out sliding 8 % to the right.
class StepForm : public QWidget {
public:
    StepForm(bool phone, QWidget *parent = nullptr);
    void setModel(const StepModel &model);
    QString key() const { return _key; }
    StepView *current() const { return _current; }
    /// The step going out while a switch runs, else none.
    StepView *leaving() const { return _old; }
    /// How far to the right a step is drawn now, and how opaque (tests).
    double shiftOf(const StepView *view) const;
    double opacityOf(const StepView *view) const;
    /// The switch's animation (tests hold it at a moment).
    QVariantAnimation &switchAnimation() { return _anim; }
    bool switching() const { return _anim.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _finish();
    void _apply(double t);

    bool _phone;
    QString _key;
    QPointer<StepView> _current;
    QPointer<StepView> _old;
    QWidget *_loading = nullptr;
    QVariantAnimation _anim;
};

Frame *makeDesktopScreen(AppState &state, QWidget *parent);
Frame *makeMobileScreen(AppState &state, QWidget *parent);

/// The desktop frame's release notes, its panel and its corner button (tests and pictures).
void setFrameNews(QWidget *frame, const QList<NewsItem> &items);
QWidget *frameNewsPanel(QWidget *frame);
QWidget *frameNewsButton(QWidget *frame);
/// Hides or shows the desktop frame's news panel as its close and corner buttons do.
void toggleFrameNews(QWidget *frame);

/// The step form inside a frame (tests).
StepForm *stepFormOf(QWidget *frame);

}  // namespace signin
