#pragma once
// The drop zone of the chat pane: while files are dragged over it, two halves say whether the
// drop sends them as photos (left) or as files (right). It takes no pointer input.

#include <QStringList>
#include <QWidget>

#include <optional>

class AppState;

class DropOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DropOverlay(AppState &state, QWidget *parent = nullptr);
    void setPhotoZone(bool photo);
    bool photoZone() const { return _photo; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppState &_state;
    bool _photo = true;
};

struct MediaFile;
/// A dropped file as a media file: name, path, size, kind and MIME type by its name (the
/// content is not read here); none for a folder or a file that cannot be read.
std::optional<MediaFile> fromDroppedFile(const QString &path);
/// The first 10 files of a drop (folders left out), in drop order.
QStringList droppedFiles(const QStringList &paths);
