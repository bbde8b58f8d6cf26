// Cold start to the first painted chat rows, each run a fresh process: this binary started again
// in a probe mode wires a window's state as the program's bootstrap does (the saved sign-in, the
// facade against this process's fake backend, the sealed chat-list snapshot of a 1,000-chat
// account) and reports when its list of chats first paints. The reference is the same binary
// showing a bare QWidget until its first paint, so that process start, Qt and the platform
// plug-in are in both figures.
//
//   ColdStart/Reference        spawn to the first paint of a bare widget
//   ColdStart/Window/0         spawn to the first painted chat rows, the server prompt
//   ColdStart/Window/5000      the same with every call after Me answering 5 s late: the list
//                              comes from the disk, so this stays close to the prompt figure

#include "app/bootstrap.h"
#include "bench/support/demo_account.h"
#include "fakes/fake_backend.h"
#include "fakes/file_secure_store.h"
#include "fakes/test_certificate.h"
#include "platform/preferences/preferences_store.h"
#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/secret_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "tests/support/app_state_test_access.h"
#include "theme/theme_tokens.h"
#include "widgets/virtual_list.h"

#include "chat.pb.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kAccountChats = 1000;
constexpr auto kMarker = "painted";
const QString kTokenKey = QStringLiteral("tolvar_token");

QString prefsPath(const QString &folder) { return folder + QStringLiteral("/prefs.json"); }
QString secretsPath(const QString &folder) { return folder + QStringLiteral("/secrets"); }
QString certPath(const QString &folder) { return folder + QStringLiteral("/root.pem"); }

void reportPainted() {
    std::fputs(kMarker, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // The parent has its figure; tearing the window down would only add noise to the next run.
    std::_Exit(0);
}

// ---- The children ----------------------------------------------------------------------------

class BareWidget : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), palette().window());
        reportPainted();
    }
};

/// The chat names as painted rows of the kit's list, standing in for the sidebar.
class ChatRows : public RowSource {
public:
    explicit ChatRows(const AppState &state)
        : _state(state) {}
    int rowCount() const override { return static_cast<int>(_state.chats.size()); }
    QString rowKey(int row) const override { return _state.chats.at(row).id; }
    quint64 rowVersion(int) const override { return 1; }
    double estimateHeight(int, double) const override { return 64; }
    RowLayout layoutRow(int, double) override { return RowLayout{.height = 64}; }
    void paintRow(QPainter &painter, int row, const QRectF &rect, const RowLayout &,
                  const RowPaintState &paint) override {
        painter.setPen(paint.tokens.text);
        painter.drawText(rect.adjusted(12, 0, -12, 0), Qt::AlignVCenter, _state.chats.at(row).name);
        _painted = true;
    }
    QString rowAccessibleName(int row) const override { return _state.chats.at(row).name; }
    bool painted() const { return _painted; }

private:
    const AppState &_state;
    bool _painted = false;
};

class ChatListProbe : public VirtualList {
public:
    ChatListProbe(ChatRows &rows, AppState &state)
        : VirtualList(rows, state, Mode::Top),
          _rows(rows) {}

protected:
    void paintEvent(QPaintEvent *event) override {
        VirtualList::paintEvent(event);
        if (_rows.painted()) reportPainted();
    }

private:
    ChatRows &_rows;
};

int runWindowProbe(const QString &folder, const std::string &address) {
    QFile cert(certPath(folder));
    if (!cert.open(QIODevice::ReadOnly)) return 2;
    static platform::PreferencesStore prefs(prefsPath(folder));
    static e2ee_test::FileSecureStore secure(secretsPath(folder));

    BootstrapEnv env;
    env.channel = makeChannel(address, cert.readAll().toStdString());
    env.state = AppStateEnv{.preferences = &prefs, .secureStore = &secure, .supportDir = folder};
    env.prepare = [channel = env.channel](AppState &state) {
        AppStateTestAccess::setAuth(state, AuthControllerEnv{
                                               .channel = channel,
                                               .tokenStore = AuthTokenStore(SecretStore(secure, prefs, kTokenKey)),
                                               .preferences = &prefs,
                                           });
    };
    auto *owner = new QObject(qApp);
    AppState *state = createConnectedAppState(owner, false, std::move(env));

    auto *rows = new ChatRows(*state);
    auto *list = new ChatListProbe(*rows, *state);
    list->resize(332, 720);
    QObject::connect(state, &AppState::changed, list, [state, list] {
        if (state->chats.isEmpty()) return;
        list->rowsChanged();
        if (!list->isVisible()) list->show();
    });
    return QApplication::exec();
}

// ---- The parent ------------------------------------------------------------------------------

/// A signed-in account with its sealed chat-list snapshot, and the fake server it talks to.
class Account {
public:
    explicit Account(std::chrono::milliseconds lateness) {
        const QString folder = _dir.path();
        QFile cert(certPath(folder));
        if (cert.open(QIODevice::WriteOnly))
            cert.write(QByteArray::fromStdString(fakes::sharedTestCertificate().certificatePem));

        platform::PreferencesStore prefs(prefsPath(folder));
        e2ee_test::FileSecureStore secure(secretsPath(folder));
        QCoro::waitFor(AuthTokenStore(SecretStore(secure, prefs, kTokenKey)).save(QStringLiteral("tok")));

        const tolvar::ChatList wire = bench::sealDemoSnapshot(secure, folder, kAccountChats);
        bench::answerMeAsDemo(_backend);
        _backend.reply("/tolvar.ChatService/GetChats", wire, lateness);
        // An empty message reads as the default of any reply type.
        _backend.onUnscripted(
            [answer = fakes::FakeReply::of(tolvar::ChatList(), lateness)](const fakes::FakeCall &) { return answer; });
    }

    QString folder() const { return _dir.path(); }
    std::string address() const { return _backend.address(); }

private:
    QTemporaryDir _dir;
    fakes::FakeBackend _backend;
};

/// Starts this binary with `arguments` and returns the seconds until it reports its first paint.
double timeChild(const QStringList &arguments, benchmark::State &state) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QByteArray out;
    while (!out.contains(kMarker)) {
        if (!child.waitForReadyRead(30'000)) {
            state.SkipWithError("the child reported no paint within 30 s");
            child.kill();
            child.waitForFinished();
            return 0;
        }
        out += child.readAllStandardOutput();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    child.waitForFinished(5'000);
    return seconds;
}

void ColdStartReference(benchmark::State &state) {
    for (auto _ : state)
        state.SetIterationTime(timeChild({QStringLiteral("--probe"), QStringLiteral("widget")}, state));
}

void ColdStartWindow(benchmark::State &state) {
    const Account account{std::chrono::milliseconds(state.range(0))};
    const QStringList arguments{QStringLiteral("--probe"), QStringLiteral("window"), account.folder(),
                                QString::fromStdString(account.address())};
    for (auto _ : state) state.SetIterationTime(timeChild(arguments, state));
}

BENCHMARK(ColdStartReference)
    ->Name("ColdStart/Reference")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(ColdStartWindow)
    ->Name("ColdStart/Window")
    ->Arg(0)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("--probe")) {
        if (arguments.at(2) == QLatin1String("widget")) {
            auto *widget = new BareWidget;
            widget->resize(332, 720);
            widget->show();
            return QApplication::exec();
        }
        if (arguments.at(2) == QLatin1String("window") && arguments.size() >= 5)
            return runWindowProbe(arguments.at(3), arguments.at(4).toStdString());
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
