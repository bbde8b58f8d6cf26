// The mini chat sub-window offscreen, with a scripted "tolvar_mini" in place of the main window:
// the answer to "send" decides what the field and the notice show, pushes change the list and the
// right to post (a malformed one fails back to the caller), missing arguments, and closing when
// the main window is gone.

#include "features/modals/mini/mini_chat_window.h"
#include "features/modals/mini/sub_window_shutdown.h"
#include "platform/engine/engine.h"
#include "platform/engine/method_channel.h"
#include "state/completion.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace mini_chat_window_test {

using testing_support::pump;

namespace {

struct Script {
    QVariant answer = true;
    bool fails = false;
    std::shared_ptr<Completion> gate;  // held until completed, when set
    QList<QPair<QString, QVariant>> calls;
};

QCoro::Task<QVariant> scripted(std::shared_ptr<Script> script) {
    if (script->gate) co_await Completion::wait(QPointer<Completion>(script->gate.get()));
    if (script->fails) throw std::runtime_error("main window broke");
    co_return script->answer;
}

// What a caller of a channel gets: the answer or the failure's text.
QCoro::Task<QString> outcome(QString channel, QString method, QVariant args) {
    try {
        co_await platform::MultiWindow::invokeChannelMethod(channel, method, args);
        co_return QStringLiteral("ok");
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
}

QJsonObject startArgs() {
    return QJsonObject{{"w", "mini"},
                       {"chatId", "dm_u_mira"},
                       {"name", "mira"},
                       {"canPost", true},
                       {"messages", QJsonArray{QJsonObject{{"out", false}, {"sender", "Mira"}, {"text", "hi"}},
                                               QJsonObject{{"out", true}, {"text", "hello"}}}}};
}

class MiniChatWindowTest : public ::testing::Test {
protected:
    MiniChatWindowTest() { answerMini(); }
    ~MiniChatWindowTest() override {
        delete view;
        platform::MultiWindow::removeChannelHandler("tolvar_mini", &mainWindow);
    }
    void answerMini() {
        platform::MultiWindow::setChannelHandler("tolvar_mini", &mainWindow, [this](QString method, QVariant args) {
            script->calls.append({method, args});
            return scripted(script);
        });
    }
    MiniChatView *open(QJsonObject args, qint64 windowId) {
        view = new MiniChatView({windowId, {}, nullptr}, std::move(args));
        view->resize(340, 460);
        view->show();
        pump();
        return view;
    }
    void type(const QString &text) { view->field()->setValue({text, TextSelection::collapsed(int(text.size()))}); }

    QObject mainWindow;
    std::shared_ptr<Script> script = std::make_shared<Script>();
    MiniChatView *view = nullptr;
};

TEST_F(MiniChatWindowTest, TheAnswerToSendDecidesTheFieldAndTheNotice) {
    open(startArgs(), 7001);
    EXPECT_EQ(view->initial(), "M");
    EXPECT_EQ(view->noticeText(), "");

    // Answered true while the user typed more: the new text stays, no notice.
    script->gate = std::make_shared<Completion>();
    type("first");
    auto send = view->_send();
    EXPECT_TRUE(view->sending());
    type("first and more");
    script->gate->complete();
    QCoro::waitFor(std::move(send));
    EXPECT_EQ(view->field()->value().text, "first and more");
    EXPECT_FALSE(view->failed());
    ASSERT_EQ(script->calls.size(), 1);
    const QVariantMap sent = script->calls.at(0).second.toMap();
    EXPECT_EQ(sent.value("chatId").toString(), "dm_u_mira");
    EXPECT_EQ(sent.value("text").toString(), "first");

    // False, an answer of another kind and a throw all read as not sent; the next send clears it.
    for (const QVariant &answer : {QVariant(false), QVariant(QStringLiteral("true"))}) {
        script->gate.reset();
        script->answer = answer;
        type("again");
        QCoro::waitFor(view->_send());
        EXPECT_TRUE(view->failed());
        EXPECT_EQ(view->noticeText(), "Не удалось отправить");
        EXPECT_EQ(view->field()->value().text, "again");
    }
    script->fails = true;
    QCoro::waitFor(view->_send());
    EXPECT_EQ(view->noticeText(), "Не удалось отправить");
    script->fails = false;
    script->answer = true;
    script->gate = std::make_shared<Completion>();
    auto retry = view->_send();
    EXPECT_EQ(view->noticeText(), "") << "cleared when the next send starts";
    script->gate->complete();
    QCoro::waitFor(std::move(retry));
    EXPECT_EQ(view->field()->value().text, "");

    // Only spaces: nothing is sent.
    const auto before = script->calls.size();
    type("   ");
    QCoro::waitFor(view->_send());
    EXPECT_EQ(script->calls.size(), before);
}

TEST_F(MiniChatWindowTest, PushesReplaceTheListAndTheRight) {
    open(startArgs(), 7002);
    ASSERT_EQ(view->messages().size(), 2);
    const QString good = QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{{"text", "new"}}}).toJson());
    EXPECT_EQ(QCoro::waitFor(outcome("tolvar_mini_push", "messages", good)), "ok");
    ASSERT_EQ(view->messages().size(), 1);

    // A malformed push fails back to the caller and leaves the list alone.
    for (const QVariant &bad : {QVariant(QStringLiteral("{\"not\":\"an array\"}")), QVariant(QStringLiteral("[1,")),
                                QVariant(QVariantList{QStringLiteral("x")}), QVariant(42)}) {
        EXPECT_NE(QCoro::waitFor(outcome("tolvar_mini_push", "messages", bad)), "ok") << bad.toString().toStdString();
        EXPECT_EQ(view->messages().size(), 1);
    }
    EXPECT_EQ(QCoro::waitFor(outcome("tolvar_mini_push", "messages", QStringLiteral("[]"))), "ok");
    EXPECT_TRUE(view->messages().isEmpty());

    QCoro::waitFor(outcome("tolvar_mini_push", "permission", false));
    EXPECT_FALSE(view->canPost());
    EXPECT_FALSE(view->field()->isVisible());
    EXPECT_EQ(view->noticeText(), "Невозможно отправить сообщение");
    QCoro::waitFor(outcome("tolvar_mini_push", "permission", true));
    EXPECT_TRUE(view->field()->isVisible());
    EXPECT_EQ(view->noticeText(), "");
}

TEST_F(MiniChatWindowTest, NoArgumentsAndNoMainWindow) {
    open(QJsonObject{{"w", "mini"}}, 7003);
    EXPECT_EQ(view->initial(), "?");
    EXPECT_TRUE(view->messages().isEmpty());
    EXPECT_FALSE(view->field()->isVisible());
    EXPECT_EQ(view->noticeText(), "Невозможно отправить сообщение");

    // The main window is gone: the window still shuts itself down.
    platform::MultiWindow::removeChannelHandler("tolvar_mini", &mainWindow);
    QCoro::waitFor(view->_close());
    EXPECT_TRUE(mini::subWindowShuttingDown(7003));
}

TEST_F(MiniChatWindowTest, SendingWithoutAMainWindowShowsTheFailure) {
    platform::MultiWindow::removeChannelHandler("tolvar_mini", &mainWindow);
    open(startArgs(), 7004);
    type("hello");
    QCoro::waitFor(view->_send());
    EXPECT_EQ(view->noticeText(), "Не удалось отправить");
    EXPECT_EQ(view->field()->value().text, "hello");
}

}  // namespace

}  // namespace mini_chat_window_test
