/*
 * Answers a request with a server-sent event stream: the address in the JSON body picks a fixed
 * list of lines, and a timer writes them one at a time into a body that the returned response
 * shares.
 */
#include "demo_transcribe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace local_backend {

namespace {

constexpr int kLineEveryMs = 200;

// The match is by prefix, so a query after the path does not matter.
QStringList transcriptOf(const QString &clip) {
    if (!clip.startsWith(QLatin1String(kDemoVoicePath))) return {};
    return {QStringLiteral("Привет! Я сегодня"),     QStringLiteral("немного задержусь,"),
            QStringLiteral("давай созвонимся"),      QStringLiteral("в восемь."),
            QStringLiteral("И возьми, пожалуйста,"), QStringLiteral("хлеба по дороге.")};
}

}  // namespace

fakes::FakeHttpsServer::Response transcribeAnswer(const fakes::FakeHttpsServer::Request &request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QStringList lines = transcriptOf(body.value(QLatin1String("url")).toString());
    auto stream = std::make_shared<fakes::StreamedBody>();
    // A timer of its own sends the lines; it ends itself after "event: done".
    auto *timer = new QTimer;
    timer->setInterval(kLineEveryMs);
    auto next = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, stream, lines, next] {
        // Six lines go out on ticks one to six, and the seventh, about 1.4 s in, ends the stream;
        // with an empty list the first tick does.
        if (*next < lines.size()) {
            stream->write("data: " + lines.at((*next)++).toUtf8() + "\n\n");
            return;
        }
        stream->write("event: done\ndata: \n\n");
        stream->end();
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
    return {.headers = {{"Content-Type", "text/event-stream"}}, .stream = stream};
}

}  // namespace local_backend
