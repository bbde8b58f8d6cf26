// The state side of the attachments view: see attachment_actions.h.

#include "state/attachment_actions.h"

#include "state/app_state.h"
#include "state/message_live_state.h"

// Carries the attachments view's requests into the window state: opening the viewer on one of a
// message's media, writing a measured size back into the stored message, and handing a document to
// the installed opener. A size is stored in state.msgs before the notifications go out, so
// listeners already read the new value. The opener lives as a child object of the AppState and is
// found again by its object name, so setDocumentOpener has to run before openDocument has anything
// to call.
void openMediaViewerAt(AppState &state, const Message &m, int fileIndex, std::optional<QRectF> from,
                       std::optional<InlineVideoResume> resume) {
    if (fileIndex < 0 || fileIndex >= m.media.size()) return;
    std::optional<VideoResume> handed;
    if (resume) handed = VideoResume{.position = resume->position, .playing = resume->playing};
    state.openMediaViewer(MediaRef{m.viewKey(), fileIndex, m.media.at(fileIndex)}, from, handed);
}

void stampMediaSize(AppState &state, const QString &viewKey, int fileIndex, qint64 width, qint64 height) {
    if (width < 1 || height < 1 || fileIndex < 0) return;
    for (auto timeline = state.msgs.begin(); timeline != state.msgs.end(); ++timeline) {
        // Read first: walking the list for writing would copy a timeline shared with a view.
        const QList<Message> &read = std::as_const(*timeline);
        for (qsizetype i = 0; i < read.size(); ++i) {
            if (read[i].viewKey() != viewKey) continue;
            // The view key has matched by now, so a bad index ends the whole search instead of
            // trying further messages.
            if (fileIndex >= read[i].media.size()) return;
            const MediaFile item = read[i].media.at(fileIndex);  // a copy: the write below may detach
            // A complete size is never overwritten: after 0x0 becomes 640x480, a second report
            // returns here and notifies nobody.
            if (item.w > 0 && item.h > 0) return;
            Message &m = (*timeline)[i];
            m.media[fileIndex] = item.copyWith({.w = width, .h = height});
            const QString chatId = timeline.key();
            // A message without an id is announced under its view key.
            const QString messageKey = m.id.value_or(viewKey);
            state._bumpMsgsOf(chatId);
            state.notifyTimeline({chatId, {viewKey}, TimelineChange::Edited});
            state.messageLive().notifyKey({chatId, messageKey}, MessageLiveState::Content);
            state.notify();
            return;
        }
    }
}

namespace {

// The window's document opener, held by the window state as a child so that it ends with it.
class DocumentOpener : public QObject {
public:
    DocumentOpener(std::function<void(const MediaFile &)> open, QObject *parent)
        : QObject(parent),
          open(std::move(open)) {
        // The class has no meta-object of its own, so findChild tells it from other children by
        // this name alone.
        setObjectName(QStringLiteral("DocumentOpener"));
    }
    std::function<void(const MediaFile &)> open;
};

}  // namespace

void openDocument(AppState &state, const MediaFile &file) {
    state.standInCalls << QStringLiteral("openDocument:") + file.name;
    auto *opener = state.findChild<DocumentOpener *>(QStringLiteral("DocumentOpener"), Qt::FindDirectChildrenOnly);
    if (opener && opener->open) opener->open(file);
}

void setDocumentOpener(AppState &state, std::function<void(const MediaFile &)> opener) {
    // The old opener goes first so that one child at most bears the name; deleting null on the
    // first call does nothing.
    delete state.findChild<DocumentOpener *>(QStringLiteral("DocumentOpener"), Qt::FindDirectChildrenOnly);
    new DocumentOpener(std::move(opener), &state);
}
