// The child of the save kill test: saves <MiB> MiB of the byte <fill> over <target> through the
// app's save-as (the scripted dialog answers <target>), saying "saving" just before the save
// starts and "saved" once it is over. With a fifth argument "quit" it leaves main as soon as the
// write has started, as a user who quits during a save: the application's end must finish it.

#include "platform/files/save_dialog.h"
#include "services/save_attachment.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

QCoro::Task<int> run(QString target, QByteArray bytes) {
    platform::ScriptedSaveDialog dialog;
    dialog.answer = [target](const auto &) { return target; };
    std::printf("saving\n");
    std::fflush(stdout);
    try {
        const std::optional<QString> path = co_await saveWindowsAttachment(
            std::move(bytes), QStringLiteral("Сохранить"), QStringLiteral("video.mp4"), &dialog);
        if (!path) co_return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "save failed: %s\n", e.what());
        co_return 1;
    }
    std::printf("saved\n");
    std::fflush(stdout);
    co_return 0;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4 && argc != 5) return 2;
    const QString target = QString::fromLocal8Bit(argv[1]);
    const qsizetype size = QByteArray(argv[2]).toLongLong() * 1024 * 1024;
    const QByteArray bytes(size, argv[3][0]);
    if (argc == 5) {
        // Runs up to the wait for the written file; the write goes on on its worker.
        QCoro::Task<int> saving = run(target, bytes);
        return 0;
    }
    return QCoro::waitFor(run(target, bytes));
}
