#pragma once
// The pieces of the media viewer drawn over its pictures: the round icon button, the top bar
// with the counter and the download and close buttons, the sender and date block, the side
// strips that step one item, the painted thumbnail strip and the context menu panel. Each takes
// plain values and callbacks; MediaViewer lays them out and feeds them.

#include "state/app_state_records.h"

#include <QHash>
#include <QSet>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class GlassPanel;
struct ThemeTokens;

namespace viewer {

inline const QString kIconDownload = QStringLiteral("M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4M7 10l5 5 5-5M12 15V3");
inline const QString kIconClose = QStringLiteral("M18 6 6 18M6 6l12 12");
inline const QString kIconBack = QStringLiteral("M15 18l-6-6 6-6");
inline const QString kIconForward = QStringLiteral("M9 18l6-6-6-6");
inline const QString kIconPlay = QStringLiteral("M8 5.5 18 12 8 18.5Z");
inline const QString kIconEye =
    QStringLiteral("M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7-10-7-10-7ZM12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6Z");
inline const QString kIconCopy = QStringLiteral("M8 8h12v12H8ZM16 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h2");
inline const QString kIconShare = QStringLiteral("M15 17l5-5-5-5M4 18v-2a4 4 0 0 1 4-4h12");
inline const QString kIconTrash =
    QStringLiteral("M3 6h18M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6");

/// The viewer's round icon button: a translucent dark circle, lighter while hovered, the icon in
/// white, the label as tooltip and accessible name. With `onPress` it acts on the press.
class RoundBtn : public QWidget {
public:
    RoundBtn(QString icon, QString label, std::function<void()> onTap, bool onPress = false, QWidget *parent = nullptr);
    void setLabel(const QString &label);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _icon;
    std::function<void()> _onTap;
    bool _onPress;
    bool _hovered = false;
    bool _pressed = false;
};

/// The top bar: the counter ("3 / 12", only above one item), then download and close.
class TopBar : public QWidget {
public:
    TopBar(std::function<void()> onDownload, std::function<void()> onClose, QWidget *parent = nullptr);
    void setCounter(qint64 index, qint64 n);
    QString counterText() const { return _counter; }
    void retranslate();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _counter;
    RoundBtn *_download;
    RoundBtn *_close;
};

/// The sender in bold over the date line; takes no pointer input.
class BottomInfo : public QWidget {
public:
    explicit BottomInfo(QWidget *parent = nullptr);
    void setLines(QString sender, QString when, bool video);
    QString sender() const { return _sender; }
    QString when() const { return _when; }
    /// Its height for its lines (a video keeps room for the video page's controls under them).
    int heightFor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _sender;
    QString _when;
    bool _video = false;
};

/// A side strip: a press anywhere in it steps once; the button in its middle only shows.
class ArrowStrip : public QWidget {
public:
    ArrowStrip(bool left, std::function<void()> onPress, QWidget *parent = nullptr);
    void retranslate();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool _left;
    std::function<void()> _onPress;
    RoundBtn *_button;
};

/// The thumbnail strip, painted: only the visible slots are drawn and their pictures asked for.
class Filmstrip : public QWidget {
public:
    /// `loader` fetches a picture at a decode width and calls back with it (a null image on failure).
    using Loader = std::function<void(const MediaFile &file, int decodeWidth, QObject *context,
                                      std::function<void(const QImage &)> done)>;
    Filmstrip(std::function<void(qint64 index)> onTap, QWidget *parent = nullptr);
    void setLoader(Loader loader) { _loader = std::move(loader); }
    /// The items (shared, not copied) and the current one; recentres only when the index changes.
    void setItems(const QList<ViewerItem> *items, qint64 index);
    double offset() const { return _offset; }
    /// The slots drawn on the last paint (tests).
    QList<qint64> lastDrawn() const { return _lastDrawn; }
    /// The centre of slot `index` in the strip's coordinates.
    QPointF slotCentre(qint64 index) const;
    qint64 shownIndex() const { return _shownIndex; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void _recentre();
    void _scrollBy(double dx);
    double _maxOffset() const;
    const QImage *_thumb(qint64 index);
    void _paintThumb(QPainter &p, const QRectF &box, qint64 index, bool selected);

    std::function<void(qint64)> _onTap;
    Loader _loader;
    const QList<ViewerItem> *_items = nullptr;
    qint64 _index = 0;
    qint64 _shownIndex = -1;
    double _offset = 0;
    std::optional<QPointF> _pressAt;
    double _pressOffset = 0;
    bool _dragged = false;
    QHash<QString, QImage> _pictures;  // picture key and width -> thumbnail; null while failed
    QSet<QString> _asked;
    QList<qint64> _lastDrawn;
};

/// The context menu's panel: its rows, top to bottom, for the photo or the video variant.
class ViewerMenu : public QWidget {
public:
    struct Actions {
        std::function<void()> showInChat, copy, forward, save, remove, close;
    };
    ViewerMenu(bool video, const ThemeTokens &tokens, Actions actions, QWidget *parent = nullptr);
    QSize sizeHint() const override;

private:
    GlassPanel *_panel;
};

}  // namespace viewer
