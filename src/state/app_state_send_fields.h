#pragma once
// The fields of AppState's family "Composing and sending" (see app_state_send_ops.inc for its
// operations). Each struct is one member of AppState; fields with a leading underscore belong to
// the family's operations: views read the public ones and write none.

#include "models/message_media.h"
#include "models/outbox_entry.h"
#include "services/media_compress.h"
#include "services/presigned_upload.h"
#include "state/app_state_field_types.h"
#include "state/app_state_records.h"

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Completion;

namespace appstate {

struct ListReceipt {
    qint64 at = 0;
    bool out = false;
    QString prev;
    qint64 seq = 0;
};

struct MiniSend {
    // The JSON array of the trimmed text, the reply's object or null, the thread root and the
    // hide-signature flag: the content a client message id stands for.
    QString signature;
    QString clientMessageId;  // reused while the same content is sent again
    quint64 serial = 0;       // tells one attempt from a later one
};

struct ComposerFields {
    QHash<QString, ListReceipt> listReceipts;  // chat id -> receipt memory, preference "chats.receipts"
    // The per-install key of the digests that stand for protected direct chats' preview lines
    // in that memory; none until read from the secure store (or when it cannot be had).
    std::optional<QByteArray> _listReceiptKey;
    bool _listReceiptKeyRead = false;       // the key's read has ended, with or without a key
    bool _listReceiptsSavePending = false;  // a coalesced whole-map write is posted
    bool _listReceiptsEncoding = false;     // a long map is being encoded on a worker
    bool _listReceiptsSaveAgain = false;    // the map changed while it was
    quint64 _listReceiptsGeneration = 0;    // the newest save; an older one's text is dropped
    QStringList recentStickers;             // preference "stickers.recent"
    std::optional<QDateTime> _lastTypingSent;
    TimerRef _chatActionTimer;  // repeats the current chat action signal
    QString _chatAction;
    bool selecting = false;
    QSet<qint64> selectedIdx;
    // The key (id, or the local view key) of each selected message, so that the selection can
    // follow its messages when the timeline shifts under it.
    QHash<qint64, QString> _selectedKeys;
    QString _selectedChat;               // chat the selection belongs to
    quint64 _deleteActions = 0;          // counts bulk deletions, for their failure toast
    QSet<quint64> _deleteFailShown;      // deletions that already showed their failure
    QHash<QString, bool> _deletedLocal;  // client id of a local message deleted before its send ended -> for everyone
    bool stickerPanelOpen = false;
    QString stickerTab = QStringLiteral("emoji");
    bool attachMenuOpen = false;
    std::optional<CtxMenu> ctxMenu;
    std::optional<QString> toast;
    TimerRef _toastTimer;  // 2400 ms toast life
    std::optional<QString> miniChatId;
    QPointF miniPos{470, 120};
    QHash<QString, QString> miniDrafts;
    QHash<QString, MiniSend> _miniSends;  // chat id -> the last unfinished send
    quint64 _miniSendSerial = 0;
    QSet<QString> _miniSending;
    std::optional<QString> msgTextSelection;  // key of the message whose text is selected in the list
};

struct OutboxFields {
    QList<OutboxEntry> outbox;               // unsent texts
    QSet<QString> _outboxSending;            // client message ids being sent
    QHash<QString, qint64> _outboxFailures;  // client message id -> transient failures
    bool _outboxFlushing = false;
    QPointer<Completion> _outboxSaveChain;  // completed at start
    QPointer<Completion> outboxLoaded;      // completed at start; pending while an account's outbox loads
    QHash<QString, QPointer<Completion>> _outboxInFlight;  // client message id -> completes when its send settled
    QString _outboxLoadedFor;                              // user whose stored queue is merged into `outbox`
    // Client message ids this window took out of its queue (sent, refused or expired): a write
    // removes them from the stored queue and keeps every other window's entries.
    QSet<QString> _outboxDropped;
};

struct MediaSendFields {
    QList<MediaFile> pendingAttachments;   // wait to be sent with the composer text
    QList<MediaFile> previewFiles;         // files in the media send preview
    QHash<QString, UploadCancel> uploads;  // message view key -> upload in flight
    // The upload and preparation steps of the media send path; unset ones use the services'
    // (presigned uploads, compression, transcoding). Tests replace them.
    std::function<QCoro::Task<std::optional<QString>>(QByteArray, QString, UploadProgress, std::optional<UploadCancel>)>
        uploadBytesProgress;
    std::function<QCoro::Task<std::optional<QString>>(QByteArray, QString ext)> uploadBytes;
    std::function<QCoro::Task<std::optional<QString>>(QString path, QString ext)> uploadFile;
    std::function<QCoro::Task<CompressedImage>(QByteArray)> compressImage;
    std::function<QCoro::Task<PreparedVideo>(QByteArray, QString ext, std::optional<UploadCancel>)> prepareVideo;
    QString previewCaption;
    bool previewAsFiles = false;
    bool _stickerSyncRunning = false;
    bool _stickerSyncAgain = false;
    bool callInviteOpen = false;
    TimerRef _attachHoverTimer;  // 250 ms attach menu close delay
    bool newPollOpen = false;
    QStringList recentEmoji;
    bool _viewerExtending = false;
};

}  // namespace appstate
