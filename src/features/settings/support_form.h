#pragma once
// The support form: a dialog over the window in which the user writes to support under a topic,
// with a name, a message and up to five photos or videos. Attachments are uploaded one at a
// time first; the message then goes out through AuthController::submitSupport.

#include "models/message_media.h"
#include "widgets/kit_rows.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class PillButton;

inline constexpr int kSupportMaxAttachments = 5;
inline constexpr qint64 kSupportMaxBytes = 134217728;  // 128 MiB per photo or video

/// One topic of the form; unknown keys get the "question" topic.
struct SupportTopic {
    QString key;
    QString label;       // segment label
    QString icon;        // plate icon (SVG path)
    QColor color;        // plate colour
    QString fieldLabel;  // label and hint of the message field
};
const SupportTopic &supportTopic(const QString &key);
/// The topics in the order of the segmented choice.
const QList<SupportTopic> &supportTopics();

/// The extension an attachment is uploaded with: the lower-cased text after the file name's last
/// dot when it is 1 to 5 letters or digits, else "mp4" for a video and "jpg" for anything else.
/// Only that narrow form reaches the upload request and the stored object's name.
QString supportMediaExt(const MediaFile &file);

/// The files a pick adds to `held` attachments: the photos and videos of at most 128 MiB (by
/// size, or by byte length when the size is not known), in order, up to the free places;
/// `dropped` when some chosen file was not suitable (files past five are dropped silently).
struct SupportPick {
    QList<MediaFile> added;
    bool dropped = false;
};
SupportPick supportPick(const QList<MediaFile> &chosen, qsizetype held);

/// Stand-ins of the file choice until the platform pickers land; each records its call in the
/// window state's `standInCalls`. The device gallery gives nothing on the desktop; the file
/// picker answers `standInPickedFiles` when set, else asks with the system file dialog.
QCoro::Task<QList<MediaFile>> showDeviceGallery(AppState &state);
QCoro::Task<QList<MediaFile>> pickFiles(AppState &state, QWidget *parent, bool mediaOnly);
inline std::function<QList<MediaFile>()> standInPickedFiles;

/// Shows the form of `topic` over the window of `context` as a popup route ("support"); a tap on
/// the barrier or Escape closes it without sending. Completes when it closes.
QCoro::Task<> openSupportForm(QWidget *context, QString topic);

class SupportForm : public QWidget {
public:
    /// `onClose` runs when the form closes itself outside a navigator (the gallery, tests).
    SupportForm(AppState &state, QString topic, std::function<void()> onClose = {}, QWidget *parent = nullptr);

    const QString &topic() const { return _topic; }
    void setTopic(const QString &topic);
    bool busy() const { return _busy; }
    const QList<MediaFile> &attachments() const { return _attachments; }
    KitTextController &name() { return _name; }
    KitTextController &body() { return _body; }
    QWidget *panel() const { return _panel; }

    /// Adds attachments from the pickers; nothing while busy or full.
    QCoro::Task<> attach();
    /// Uploads the attachments in order, then sends; closes on success.
    QCoro::Task<> send();
    /// Removes attachment `index`; nothing while busy.
    void removeAttachment(int index);
    /// Closes without sending.
    void close();
    /// Sets the list directly (the gallery shows a full strip).
    void setAttachments(QList<MediaFile> files);
    void setBusy(bool busy);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<std::optional<QString>> _upload(MediaFile file);
    void _rebuild();
    void _placePanel();

    AppState &_state;
    QString _topic;
    bool _busy = false;
    QList<MediaFile> _attachments;
    KitTextController _name;
    KitTextController _body;
    std::function<void()> _onClose;
    QWidget *_panel;
    QPointer<QWidget> _content;
};
