#pragma once
// The facade of one window to the chat, guild and story services, as state sees it. The real
// facade is TolvarServiceImpl; state tests may put a fake in its place. No wire types here.

#include "models/activity.h"
#include "models/chat.h"
#include "models/chat_admin.h"
#include "models/message.h"
#include "models/story.h"
#include "models/topics.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class TolvarService {
public:
    virtual ~TolvarService() = default;

    /// Made once per facade; sent as the client id of the stream and of message-changing calls.
    virtual QString connectionId() const = 0;
    /// The bound account, none when none is bound.
    virtual std::optional<QString> myUserId() const = 0;
    /// Rises with every account switch; a result of an older generation is dropped.
    virtual qint64 generation() const = 0;

    /// Binds the facade to account `userId` (empty: none). Never throws.
    virtual QCoro::Task<> setMyUserId(QString userId) = 0;

    /// Opens the live stream when none is open and a token exists.
    virtual QCoro::Task<> connect() = 0;
    /// Replaces the live stream unless it already belongs to this generation and token.
    virtual QCoro::Task<> reconnect() = 0;
    /// A live stream exists (open or being opened).
    virtual bool streamLive() const = 0;

    /// The most recent send of `clientMsgId` failed transiently (it may be sent again).
    virtual bool sendFailedTransiently(const QString &clientMsgId) const = 0;

    // ---- Send path and history fetch ----

    // end of send path

    // ---- Chat and message calls ----

    // end of chat and message calls

    // ---- Chat administration calls ----

    // end of administration calls

    // ---- Story calls ----

    // end of story calls

    // ---- Topic, discussion, statistics and suggestion calls ----

    // end of topic calls

    // ---- Guild and voice calls ----

    // end of guild calls
};
