#pragma once
// StickerEditor: the small layer editor the new-pack dialog opens as a modal dialog. Photo and
// text layers on a 512 × 512 transparent canvas, a checkerboard preview up to 300 px on which the
// selected layer is dragged, per-layer controls, and "Сохранить PNG", which closes the dialog
// with the rendering as a "sticker.png" MediaFile. Cancelling gives nothing.

#include "features/stickers/sticker_layers.h"
#include "models/message_media.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>

class AppState;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace sticker_editor {
class Preview;
}

class StickerEditor : public QDialog {
public:
    StickerEditor(AppState &state, std::optional<MediaFile> initial, QWidget *parent = nullptr);

    const QList<StickerLayer> &layers() const { return _layers; }
    int selected() const { return _selected; }
    bool isBusy() const { return _busy; }
    const std::optional<QString> &error() const { return _error; }
    /// The saved file, once "Сохранить PNG" succeeded.
    const std::optional<MediaFile> &result() const { return _result; }
    sticker_editor::Preview *preview() const { return _preview; }
    QPushButton *saveButton() const { return _saveButton; }
    QPushButton *photoButton() const { return _photo; }
    QPushButton *textButton() const { return _text; }

    void addTextLayer();
    void select(int index);
    void deleteSelected();
    void bringSelectedToFront();
    /// Changes the selected layer in place and rebuilds.
    void changeSelected(const std::function<void(StickerLayer &)> &change);

    QCoro::Task<> _addPhoto(QByteArray bytes);
    QCoro::Task<> _pickPhoto();
    QCoro::Task<> _chooseFont(int index, QString key);
    QCoro::Task<> _save();

    /// Re-applies the layers to the controls (the structure only when it changed).
    void refresh();

private:
    void _rebuildControls();
    QWidget *_slider(const QString &label, std::function<void(double)> onChanged, double value, double min, double max);

    AppState &_state;
    QList<StickerLayer> _layers;
    int _selected = -1;
    bool _busy = false;
    std::optional<QString> _error;
    std::optional<MediaFile> _result;

    sticker_editor::Preview *_preview = nullptr;
    QPushButton *_photo = nullptr;
    QPushButton *_text = nullptr;
    QPushButton *_saveButton = nullptr;
    QWidget *_chips = nullptr;
    QWidget *_controls = nullptr;
    QVBoxLayout *_column = nullptr;
    QLabel *_errorLabel = nullptr;
    QString _controlsKey;  // what the controls were built for
};

namespace sticker_editor {

/// The canvas: a checkerboard under the layers scaled from 512 units to its side; a drag moves
/// the selected layer.
class Preview : public QWidget {
public:
    Preview(StickerEditor &editor, QWidget *parent);
    double side() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    /// Paints the checkerboard of a canvas of side `side`.
    static void paintCheckerboard(QPainter &p, double side);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    StickerEditor &_editor;
    std::optional<QPointF> _last;
};

/// Opens the editor as a modal dialog over `parent`; the saved file, or nothing when cancelled
/// or when `parent` went away.
QCoro::Task<std::optional<MediaFile>> run(AppState &state, QPointer<QWidget> parent, std::optional<MediaFile> initial);

}  // namespace sticker_editor
