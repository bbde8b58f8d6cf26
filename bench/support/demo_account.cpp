/*
 * Sets up one demo account from two sides: chat rows saved through the offline store under user
 * "u1", and a fake backend answer naming that same user. The two ids must stay equal for the
 * snapshot to belong to the user signed in.
 */
#include "bench/support/demo_account.h"

#include "models/chat.h"
#include "fakes/fake_backend.h"
#include "services/offline_store.h"

#include "auth.pb.h"

#include <QCoro/QCoroTask>

namespace bench {

tolvar::ChatList sealDemoSnapshot(platform::SecureStore &secure, const QString &folder, int count) {
    OfflineStore store(&secure, folder);
    store.use(QStringLiteral("u1"));
    QList<QJsonObject> rows;
    tolvar::ChatList wire;
    for (int i = 0; i < count; ++i) {
        Chat chat;
        chat.id = QStringLiteral("c%1").arg(i);
        chat.name = QStringLiteral("Chat %1").arg(i);
        chat.prev = QStringLiteral("The last message of chat %1").arg(i);
        // Times fall by one second per row, newest first: c0 gets 1750000000, c2 gets 1749999998.
        chat.timeUnix = 1'750'000'000 - i;
        rows.append(chat.toJson());
        tolvar::Chat *row = wire.add_chats();
        row->set_id(chat.id.toStdString());
        row->set_name(chat.name.toStdString());
        row->set_prev(chat.prev.toStdString());
        row->set_time_unix(chat.timeUnix);
    }
    // Waits for the save to finish before the local store is destroyed.
    QCoro::waitFor(store.saveChats(rows));
    return wire;
}

void answerMeAsDemo(fakes::FakeBackend &backend) {
    tolvar::AuthResponse me;
    me.set_token("tok");
    me.mutable_user()->set_id("u1");
    me.mutable_user()->set_name("Demo");
    backend.reply("/tolvar.AuthService/Me", me);
}

}  // namespace bench
