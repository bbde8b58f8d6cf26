#pragma once
// The profile's QR card: the code of the profile's link on a poster in one of eight colour
// themes, the user's photo or the app logo in its middle, and a button that copies the link.
// Private to the profile card; tests read it.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

class AppState;
class QVariantAnimation;

/// The link the code holds: the public link of a real user name (given without "@"), else
/// "tolvar://user/" and the user id.
QString profileQrLink(const QString &realHandle, const QString &userId);
/// The line under the code: the handle with one "@", else the name.
QString profileQrCaption(const QString &handle, const QString &name);
/// `colour` 40 % of the way towards the code's ink, rgb(20, 20, 33).
QColor profileQrInk(const QColor &colour);

struct ProfileQrArgs {
    QString name, handle, realHandle, photoUrl, av, initials, userId;
};

class ProfileQrOverlay : public QWidget {
    Q_OBJECT
public:
    ProfileQrOverlay(AppState &state, ProfileQrArgs args, std::function<void()> onClose, QWidget *parent);

    QString link() const { return profileQrLink(_args.realHandle, _args.userId); }
    QString caption() const { return profileQrCaption(_args.handle, _args.name); }
    int theme() const { return _theme; }
    bool photo() const { return _photo; }
    void setTheme(int index);
    void togglePhoto();
    void copy();
    void close();

    /// The poster as drawn now (white block, code, centre, caption), at pixel ratio 1.
    QImage poster() const;
    QColor finderColour() const;
    QColor moduleColour() const;
    QColor captionColour() const;
    QColor logoTint() const;
    QPair<QColor, QColor> buttonColours() const;
    /// The picture of the code alone for the current theme (cached per link, theme and ratio).
    QImage code(double devicePixelRatio = 1) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF _card() const;
    void _paintCard(QPainter &p, const QRectF &card);
    void _paintPoster(QPainter &p, QPointF topLeft) const;
    void _paintCentre(QPainter &p, const QRectF &circle) const;
    void _paintPicker(QPainter &p, QPointF topLeft, double width);
    void _paintToggle(QPainter &p, const QRectF &row);
    void _layoutHits();

    AppState &_state;
    ProfileQrArgs _args;
    std::function<void()> _onClose;
    int _theme = 0;
    bool _photo = true;
    QVariantAnimation *_toggleAnim = nullptr;
    QImage _logo;
    QImage _photoImage;
    mutable QImage _codeCache;
    mutable QString _codeKey;
    bool _pressInCard = false;
    // Hit rectangles of the card's controls, from the layout step.
    QRectF _closeRect, _posterRect, _toggleRect, _copyRect;
    QList<QRectF> _swatchRects;
};
