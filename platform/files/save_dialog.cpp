#include "platform/files/save_dialog.h"

#ifdef Q_OS_WIN
#include "platform/files/win/save_dialog_win.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#else
#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>
#endif

#include <QDir>
#include <QFileInfo>

namespace platform {
namespace {

#ifdef Q_OS_WIN
// What the dialog's thread hands back: the path, or the code of its failure.
struct DialogOutcome {
    std::optional<std::wstring> path;
    long error = 0;
};

DialogOutcome runDialog(std::wstring name, std::wstring title, std::wstring extension) {
    try {
        return {win::_showDialog(name, title, extension), 0};
    } catch (const WindowsError &e) {
        return {std::nullopt, e.code};
    }
}

// The dialog runs modally on a thread of its own, in a COM apartment of that thread, while the
// UI thread keeps painting; the answer comes back to the caller's thread.
class WindowsSaveDialog final : public SaveDialog {
public:
    WindowsSaveDialog() { _worker.setMaxThreadCount(1); }

    QCoro::Task<std::optional<QString>> choosePath(QString name, QString title, QString extension) override {
        QFuture<DialogOutcome> running =
            QtConcurrent::run(&_worker, runDialog, name.toStdWString(), title.toStdWString(), extension.toStdWString());
        const DialogOutcome outcome = co_await running;
        if (outcome.error != 0) throw WindowsError(outcome.error);
        if (!outcome.path) co_return std::nullopt;
        co_return QString::fromStdWString(*outcome.path);
    }

private:
    QThreadPool _worker;
};
#else
// Qt's dialog, modal on the UI thread: its own loop keeps the windows painting. Qt asks before
// an existing file is replaced.
class QtSaveDialog final : public SaveDialog {
public:
    QCoro::Task<std::optional<QString>> choosePath(QString name, QString title, QString extension) override {
        QFileDialog dialog(QApplication::activeWindow(), title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!extension.isEmpty()) dialog.setDefaultSuffix(extension);
        dialog.setDirectory(saveStartFolder(_lastFolder,
                                            QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
                                            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)));
        dialog.selectFile(name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) co_return std::nullopt;
        const QString path = dialog.selectedFiles().constFirst();
        _lastFolder = QFileInfo(path).absolutePath();
        co_return path;
    }

private:
    QString _lastFolder;  // where the last save of this run went
};
#endif

}  // namespace

QString saveStartFolder(const QString &lastFolder, const QString &downloads, const QString &pictures) {
    for (const QString &folder : {lastFolder, downloads, pictures}) {
        if (!folder.isEmpty() && QFileInfo(folder).isAbsolute() && QFileInfo(folder).isDir()) return folder;
    }
    return QDir::homePath();
}

SaveDialog &SaveDialog::desktop() {
#ifdef Q_OS_WIN
    static WindowsSaveDialog dialog;
#else
    static QtSaveDialog dialog;
#endif
    return dialog;
}

}  // namespace platform
