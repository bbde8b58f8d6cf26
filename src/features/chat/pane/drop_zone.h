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

/// The first 10 files of a drop (folders left out), in drop order.
QStringList droppedFiles(const QStringList &paths);
