#pragma once
// The window state signed in against the fake backend over TLS with a clock the test moves, for
// the drafts and the notification actions: what SetDraft, MarkRead and MarkUnread the server saw,
// and a wait for the pushes and background calls started without waiting.

#include "app_state_startup_fixture.h"

#include "services/notify_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace drafts_testing {

using namespace startup_testing;

class DraftsTest : public StartupTest {
protected:
    DraftsTest() {
        backend.reply(chatPath("SetDraft"), tolvar::Empty());
        backend.reply(chatPath("MarkRead"), tolvar::Empty());
        backend.reply(chatPath("MarkUnread"), tolvar::Empty());
        state->setClock([this] { return QDateTime::fromMSecsSinceEpoch(nowMs); });
        desktop.stack({"c1", "c2", "c3"});
    }

    /// Pumps events until `done` holds; bounded so that a broken case fails instead of hanging.
    static bool settle(const std::function<bool()> &done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    /// Signs in as u1 and loads these rows as the server's chat list.
    void loadWith(const QList<tolvar::Chat> &rows) {
        serveChats(rows);
        signInAndLoad();
    }

    /// "chat=draft" for every SetDraft the server received, in arrival order.
    QStringList pushes() const {
        QStringList seen;
        for (const auto &call : backend.calls(chatPath("SetDraft"))) {
            const auto request = call.requestAs<tolvar::SetDraftRequest>();
            seen << QString::fromStdString(request.chat_id() + "=" + request.draft());
        }
        return seen;
    }

    /// Waits until every push chain has ended.
    bool pushesDone() {
        return settle([this] { return state->openChat._draftPushes.isEmpty(); });
    }

    static tolvar::Chat withDraft(tolvar::Chat row, const char *draft) {
        row.set_draft(draft);
        return row;
    }

    static tolvar::Chat direct(const QString &id, const QString &peerId, const char *draft) {
        tolvar::Chat row = wireChat(id, 500);
        row.set_peer_id(peerId.toStdString());
        row.set_draft(draft);
        return row;
    }
};

}  // namespace drafts_testing
