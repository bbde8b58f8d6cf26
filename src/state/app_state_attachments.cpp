// The state side of the attachments view: see attachment_actions.h.

#include "state/attachment_actions.h"

#include "state/app_state.h"
#include "state/message_live_state.h"

void openMediaViewerAt(AppState &state, const MediaFile &file, std::optional<QRectF> from,
                       std::optional<InlineVideoResume> resume) {
    QString rect;
    if (from) rect = QStringLiteral("%1,%2,%3,%4").arg(from->x()).arg(from->y()).arg(from->width()).arg(from->height());
    QString position;
    if (resume) {
        position = QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(resume->position).count());
        if (resume->playing) position += QStringLiteral(":playing");
    }
    state.standInCalls << QStringLiteral("openMediaViewer:") + file.name + QLatin1Char('|') + rect + QLatin1Char('|') +
                              position;
}

void stampMediaSize(AppState &state, const QString &viewKey, int fileIndex, qint64 width, qint64 height) {
    if (width < 1 || height < 1 || fileIndex < 0) return;
    for (auto timeline = state.msgs.begin(); timeline != state.msgs.end(); ++timeline) {
        // Read first: walking the list for writing would copy a timeline shared with a view.
        const QList<Message> &read = std::as_const(*timeline);
        for (qsizetype i = 0; i < read.size(); ++i) {
            if (read[i].viewKey() != viewKey) continue;
            if (fileIndex >= read[i].media.size()) return;
            const MediaFile item = read[i].media.at(fileIndex);  // a copy: the write below may detach
            if (item.w > 0 && item.h > 0) return;
            Message &m = (*timeline)[i];
            m.media[fileIndex] = item.copyWith({.w = width, .h = height});
            const QString chatId = timeline.key();
            const QString messageKey = m.id.value_or(viewKey);
            state._bumpMsgs();
            state.notifyTimeline({chatId, {viewKey}, TimelineChange::Edited});
            state.messageLive().notifyKey({chatId, messageKey}, MessageLiveState::Content);
            state.notify();
            return;
        }
    }
}

void openDocument(AppState &state, const MediaFile &file) {
    state.standInCalls << QStringLiteral("openDocument:") + file.name;
}
