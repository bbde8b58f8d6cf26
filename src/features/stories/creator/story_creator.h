#pragma once
// StoryCreator: the modal panel in which the user makes one story: a camera photo, a picked
// photo, GIF, video or audio file, or a coloured background; then drawing, text elements, emoji
// and a caption; then the identity, audience, lifetime and pinning, and publishing. The view
// table makes it (makeStoryCreator) while `storyView.storyCreateOpen` holds and deletes it on
// close, so every opening starts from the defaults with a new idempotency key.
//
// Parts: story_creator.cpp (the frame and the steps), story_creator_camera.cpp (the camera and
// gallery steps and file picking), story_creator_editor.cpp (the canvas and its editing tools),
// story_creator_share.cpp (the share step and publishing).

#include "features/stories/creator/story_creator_rules.h"
#include "models/message_media.h"
#include "models/story.h"
#include "models/story_payload.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class GlassPanel;
class QLineEdit;
class QScrollArea;
class StoryPeoplePicker;
class StoryTextEditor;
class StoryTextOverlay;
class FittedCameraPreview;

namespace platform {
class Camera;
}
namespace story_kit {
class StoryControl;
}

/// The creator's data, under the names its steps use.
struct StoryCreatorState {
    int _bgIndex = 0;
    std::optional<MediaFile> _media{};
    QString _caption{};
    bool _publishing = false;
    qint64 _privacy = story_creator::kPrivacyContacts;
    QString _channelId{};
    qint64 _ttlHours = 24;
    bool _pinned = false;
    QStringList _selectedIds{};
    std::optional<QString> _pickerMode{};  // "close" or "selected"
    QString _clientStoryId{};
    std::shared_ptr<platform::Camera> _cameraCtrl{};
    bool _cameraReady = false;
    bool _cameraOn = false;
    qint64 _cameraGen = 0;
    QList<StoryStroke> _strokes{};
    std::optional<QList<QPointF>> _curStroke{};
    bool _drawing = false;
    int _colorIndex = 0;
    QList<StoryTextElement> _texts{};
    std::optional<int> _textIndex{};
    bool _textEditing = false;
    bool _trayOpen = false;
    /// Raised by every change of `_strokes`, so that the painted strokes are redrawn after an
    /// undo followed by a new stroke too (their count alone would not move).
    quint64 _strokesVersion = 0;
};

class StoryCreator : public QWidget {
    Q_OBJECT
public:
    StoryCreator(AppState &state, QWidget *parent = nullptr);
    ~StoryCreator() override;

    const StoryCreatorState &state() const { return _st; }
    /// The step on screen: "camera", "gallery", "editor" or "share" (anything else shows the camera).
    QString step() const;
    void refresh();
    /// The user's own name as the profile shows it (the account's before the profile loaded).
    static QString _ownName(const AppState &state);

    // ---- Camera and gallery (story_creator_camera.cpp) ----------------------------------------
    void _syncCamera(const QString &step);
    QCoro::Task<> _startCamera();
    void _stopCamera();
    QCoro::Task<> _flipCamera();
    QCoro::Task<> _shutterCapture();
    QCoro::Task<> _pickPhoto();
    /// The arrow of the camera step: no photo, on to the editor.
    void _cameraNext();
    /// A gradient tile of the gallery step.
    void _chooseGradient(int index);

    // ---- The editor (story_creator_editor.cpp) -------------------------------------------------
    void _panStart(QPointF point, QSizeF canvas);
    void _panUpdate(QPointF point, QSizeF canvas);
    void _panEnd();
    QList<StoryStroke> _allStrokes() const;
    void _showStickerTray();
    void _insertEmoji(const QString &emoji);
    void _openTextEditor(std::optional<int> index);
    void _toggleBrush();
    void _brushDone();
    void _undoStroke();
    void _setColor(int index);
    /// The canvas's size now.
    QSizeF canvasSize() const;
    QWidget *canvas() const { return _canvas; }
    QLineEdit *caption() const { return _captionCtrl; }
    StoryTextOverlay *textOverlay() const { return _overlay; }
    StoryTextEditor *textEditor() const { return _textEditor; }
    /// The surface that takes the drags while drawing.
    QWidget *drawSurface() const;
    /// How many times the finished strokes were painted afresh into their kept picture.
    int strokeRedraws() const;

    // ---- Share and publish (story_creator_share.cpp) -------------------------------------------
    QCoro::Task<> _publish();
    void _choosePrivacy(qint64 code);
    StoryPeoplePicker *picker() const { return _picker; }
    /// Reads a video's length before it is published: probeStoryVideoDuration unless a test
    /// replaces it.
    std::function<QCoro::Task<std::optional<std::chrono::microseconds>>(std::optional<QByteArray>,
                                                                        std::optional<QString>)>
        probeVideo;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    class StrokesLayer;
    class DrawSurface;
    class CameraStep;
    friend class StrokesLayer;
    friend class DrawSurface;

    void _layout();
    void _showStep(const QString &step);

    // Building each step's children once (each in its part file).
    QWidget *_buildCamera();
    QWidget *_buildGallery();
    QWidget *_buildEditor();
    QWidget *_buildShare();
    void _refreshCamera();
    void _refreshEditor();
    void _refreshShare();
    void _layoutCamera();
    void _layoutEditor();
    void _layoutShare();
    void _placeBackground();
    /// Names the background and the file now shown (a change of either redraws the previews).
    QString _mediaKey() const;
    void _applyTools(story_creator::StoryTools tools);
    story_creator::StoryTools _tools() const;
    void _closeTextEditor(std::optional<StoryTextElement> element);
    void _rebuildShareContent();
    void _openPicker(const QString &mode);
    void _pickerDone(QString mode, std::optional<QStringList> ids);
    QCoro::Task<> _loadCloseFriendsThenOpen();
    QCoro::Task<> _saveCloseFriends(QStringList ids);
    void _publishFailed(const QString &toast);
    QCoro::Task<std::optional<QString>> _upload(MediaFile file, QString ext, bool raw);

    AppState &_s;
    StoryCreatorState _st;
    GlassPanel *_panel = nullptr;
    QWidget *_body = nullptr;
    QString _shownStep;

    // The camera step.
    QWidget *_cameraStep = nullptr;
    QWidget *_cameraFrame = nullptr;
    QWidget *_cameraBackground = nullptr;
    FittedCameraPreview *_preview = nullptr;
    QList<QWidget *> _cameraTop;
    QWidget *_galleryTile = nullptr;
    QWidget *_shutter = nullptr;
    QWidget *_arrow = nullptr;
    // The gallery step.
    QWidget *_galleryStep = nullptr;
    // The editor step.
    QWidget *_editorStep = nullptr;
    QWidget *_canvas = nullptr;
    QWidget *_background = nullptr;
    QString _backgroundKey;
    StrokesLayer *_strokesLayer = nullptr;
    StoryTextOverlay *_overlay = nullptr;
    DrawSurface *_drawSurface = nullptr;
    QList<story_kit::StoryControl *> _tools3;  // text, emoji, brush
    story_kit::StoryControl *_canvasBack = nullptr;
    QWidget *_captionOnCanvas = nullptr;
    QWidget *_tray = nullptr;
    QWidget *_brushBar = nullptr;
    StoryTextEditor *_textEditor = nullptr;
    QLineEdit *_captionCtrl = nullptr;
    story_kit::StoryControl *_next = nullptr;
    // The share step.
    QWidget *_shareStep = nullptr;
    QScrollArea *_shareScroll = nullptr;
    QWidget *_shareContent = nullptr;
    QString _shareKey;
    StoryPeoplePicker *_picker = nullptr;
};

/// The view table's factory of the creator.
QWidget *makeStoryCreator(AppState &state, QWidget *parent);
