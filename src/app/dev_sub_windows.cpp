/*
 * Opens a full or mini chat window from a "kind:chat id" request. openDevSubWindow() checks the
 * request and calls open() at once if the chat is listed; otherwise it listens to the state's
 * changes until it is. open() leaves the window's id in the matching controller.
 */
#include "app/dev_sub_windows.h"

#include "platform/engine/engine.h"
#include "platform/multi_window/multi_window.h"
#include "state/app_state.h"
#include "state/full_chat_controller.h"
#include "state/mini_chat_controller.h"
#include "state/mini_chat_link.h"
#include "util/log.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

QString compact(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

bool listed(const AppState &state, const QString &chatId) {
    return std::any_of(state.chats.cbegin(), state.chats.cend(), [&](const Chat &c) { return c.id == chatId; });
}

void open(AppState &state, platform::Engine &engine, const QString &kind, const QString &chatId) {
    if (kind == QLatin1String("fullchat")) {
        const QJsonObject args{{QStringLiteral("w"), QStringLiteral("fullchat")}, {QStringLiteral("chatId"), chatId}};
        state.fullController().windowId = platform::MultiWindow::createWindow(engine, compact(args), 900, 640);
    } else {
        // The link is a child of the state, which frees it at the latest, and is stored before the
        // window it serves is created.
        auto *link = new MiniChatLink(state, chatId, &state);
        state.miniController().link = link;
        state.miniController().windowId =
            platform::MultiWindow::createWindow(engine, compact(MiniChatLink::startArguments(state, chatId)), 340, 460);
    }
    qCInfo(lcApp) << "opened a" << kind << "sub-window on" << chatId;
}

}  // namespace

void openDevSubWindow(QPointer<AppState> state, QPointer<platform::Engine> engine, const QString &request) {
    const QString kind = request.section(QLatin1Char(':'), 0, 0);
    // Takes everything after the first colon, so an id may contain colons itself: "mini:a:b" gives
    // "a:b".
    const QString chatId = request.section(QLatin1Char(':'), 1);
    if (!state || !engine || chatId.isEmpty() || (kind != QLatin1String("fullchat") && kind != QLatin1String("mini")))
        return;
    if (listed(*state, chatId)) {
        open(*state, *engine, kind, chatId);
        return;
    }
    // Waits for the chat list to hold the chat; the waiter goes with its first success.
    auto *waiter = new QObject(state.data());
    auto done = std::make_shared<bool>(false);  // opening notifies: the waiter must not run again
    QObject::connect(state.data(), &AppState::changed, waiter, [state, engine, kind, chatId, waiter, done] {
        if (*done || !state || !engine || !listed(*state, chatId)) return;
        *done = true;
        // Deferred because this runs inside a connection that has the waiter as its context. The
        // connection lasts until the deletion, which is why `done` is set before open().
        waiter->deleteLater();
        open(*state, *engine, kind, chatId);
    });
}
