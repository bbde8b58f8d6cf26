#pragma once
// LottieView: plays one Lottie animation asset in a square, looping. Frames are rendered with
// rlottie once per size and pixel ratio and then cached; under reduced motion only the first
// frame is shown. A missing or unreadable asset leaves the square empty.

#include <QHash>
#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

namespace rlottie {
class Animation;
}

class LottieView : public QWidget {
public:
    LottieView(QString assetKey, int size, bool reducedMotion, QWidget *parent = nullptr);
    ~LottieView() override;
    void setReducedMotion(bool reduced);
    bool loaded() const { return _animation != nullptr; }
    int frameCount() const { return _frames; }
    int currentFrame() const { return _frame; }
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    const QImage &_render(int frame);
    void _sync();

    int _size;
    bool _reduced;
    std::unique_ptr<rlottie::Animation> _animation;
    int _frames = 0;
    int _frame = 0;
    QVariantAnimation _play;
    QHash<int, QImage> _cache;  // frame -> picture at _cachedPx
    int _cachedPx = 0;
};
