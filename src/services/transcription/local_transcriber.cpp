/*
 * Turns a voice note into lines of text by running two child processes in turn: a converter that
 * writes a WAV file, and a speech tool that reads it. The input is the note's own file when that
 * exists, else bytes fetched into a temporary file. The coroutine sleeps on one FrameWake, woken
 * by the fetch and by the processes' signals, and checks its own condition again after each wake.
 * The processes and files belong to the coroutine's frame, so destroying the stream kills the one
 * and removes the other.
 */
#include "services/transcription/local_transcriber.h"

#include "platform/files/app_folders.h"
#include "services/files_in_use.h"
#include "services/transcription/frame_wake.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <memory>
#include <vector>

namespace {

#ifdef Q_OS_WIN
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// A killed tool is reaped this long at most, so that the frame's end never hangs the window.
constexpr int kKillWaitMs = 2000;

QString inFolder(const QString &folder, const QString &name) {
    return folder + (kWindows ? QLatin1Char('\\') : QLatin1Char('/')) + name;
}

QString executable(const QString &name) { return kWindows ? name + QLatin1String(".exe") : name; }

std::optional<QString> processVariable(const char *name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qEnvironmentVariable(name);
}

struct KillProcess {
    void operator()(QProcess *process) const {
        // The wait blocks the thread and may emit finished(), so the FrameWake connected to the
        // process must still exist here. A resume queued by that signal is dropped when the
        // FrameWake is destroyed.
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(kKillWaitMs);
        }
        delete process;
    }
};
using ProcessHandle = std::unique_ptr<QProcess, KillProcess>;

// The run's temporary files, deleted when the run ends however it ends.
class TempFiles {
public:
    TempFiles() = default;
    TempFiles(const TempFiles &) = delete;
    TempFiles &operator=(const TempFiles &) = delete;
    ~TempFiles() {
        // Runs before the members are destroyed, so the files are still held as in use while they
        // are removed.
        for (const QString &path : _paths) QFile::remove(path);
    }
    /// Also held as in use, so that clearing the cache leaves it to the tools meanwhile.
    void add(const QString &path) {
        _paths.append(path);
        _held.emplace_back(path);
    }

private:
    QStringList _paths;
    std::vector<FileInUse> _held;
};

// A process with no input and no console output but its standard output; each of its changes
// wakes `wake`.
ProcessHandle makeProcess(FrameWake *wake, bool keepOutput) {
    ProcessHandle process(new QProcess);
    // A tool that tries to read input meets its end at once instead of waiting for a user.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    if (!keepOutput) process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, wake, &FrameWake::wake);
    QObject::connect(process.get(), &QProcess::finished, wake, &FrameWake::wake);
    // A program that cannot be started emits errorOccurred but not finished; without this
    // connection the wait for it would not end.
    QObject::connect(process.get(), &QProcess::errorOccurred, wake, &FrameWake::wake);
    return process;
}

bool exitedCleanly(const QProcess &process) {
    // All three are needed: a process that failed to start still reports a normal exit with code
    // 0.
    return process.error() != QProcess::FailedToStart && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QStringList outputLines(const QByteArray &bytes) {
    QStringList lines;
    for (const QByteArray &raw : bytes.split('\n')) {
        // Trimming also takes the "\r" of a Windows line end: "a\r\n\n b" gives "a" and "b".
        const QString line = QString::fromLocal8Bit(raw).trimmed();
        if (!line.isEmpty()) lines.append(line);
    }
    return lines;
}

}  // namespace

std::optional<WhisperTools> findWhisperTools(const LocalTranscriberEnv &env) {
    const std::function<std::optional<QString>(const char *)> variable =
        env.variable ? env.variable : std::function<std::optional<QString>(const char *)>(processVariable);
    QStringList candidates;
    if (const auto dir = variable("TOLVAR_WHISPER_DIR"); dir && !dir->isEmpty()) candidates.append(*dir);
    const QString programDir = env.programDir ? *env.programDir : QCoreApplication::applicationDirPath();
    if (!programDir.isEmpty()) candidates.append(inFolder(programDir, QStringLiteral("whisper")));
    const QString supportDir = env.supportDir ? *env.supportDir : platform::AppFolders::applicationSupportDir();
    if (!supportDir.isEmpty()) candidates.append(inFolder(supportDir, QStringLiteral("whisper")));

    for (const QString &folder : candidates) {
        // Only a missing folder moves the search on. An existing one is taken even when the
        // program or the model is not in it, and the later candidates are then not tried.
        if (!QFileInfo(folder).isDir()) continue;
        WhisperTools tools;
        tools.folder = folder;
        tools.program = inFolder(folder, executable(QStringLiteral("whisper-cli")));
        const auto model = variable("TOLVAR_WHISPER_MODEL");
        // The variable names a file inside the chosen folder, not a full path.
        tools.model = inFolder(folder, model ? *model : QStringLiteral("ggml-tiny.bin"));
        const QString converter = inFolder(folder, executable(QStringLiteral("ffmpeg")));
        tools.converter = QFileInfo(converter).isFile() ? converter : QStringLiteral("ffmpeg");
        return tools;
    }
    return std::nullopt;
}

QString transcribeInputExtension(const QString &url) {
    static const QRegularExpression kPlain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    const QString address = url.left(url.indexOf(QLatin1Char('?')) < 0 ? url.size() : url.indexOf(QLatin1Char('?')));
    const qsizetype dot = address.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QStringLiteral("bin");
    // "/media/a.ogg?v=1.2" is cut to "/media/a.ogg" and gives "ogg". "/media/v1.0/clip" leaves
    // "0/clip", whose slash fails the pattern, so it gives "bin".
    const QString extension = address.mid(dot + 1);
    return kPlain.match(extension).hasMatch() ? extension : QStringLiteral("bin");
}

QStringList whisperConverterArguments(const QString &input, const QString &wav) {
    // "-y" is needed because the output file already exists, made empty by transcribe(); without
    // it ffmpeg would not overwrite the file unasked, and there is no input to answer from.
    return {QStringLiteral("-y"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-i"),
            input,
            QStringLiteral("-ar"),
            QStringLiteral("16000"),
            QStringLiteral("-ac"),
            QStringLiteral("1"),
            QStringLiteral("-f"),
            QStringLiteral("wav"),
            wav};
}

QStringList whisperToolArguments(const QString &model, const QString &wav) {
    // "-nt" and "-np" keep timestamps and other messages out of the standard output, where
    // transcribe() takes every non-empty line as spoken text. "-l auto" leaves the language to the
    // tool.
    return {QStringLiteral("-m"),  model,
            QStringLiteral("-f"),  wav,
            QStringLiteral("-l"),  QStringLiteral("auto"),
            QStringLiteral("-nt"), QStringLiteral("-np"),
            QStringLiteral("-ng"), QStringLiteral("-sns")};
}

LocalTranscriber::LocalTranscriber(LocalTranscriberEnv env)
    : _env(std::move(env)) {}

bool LocalTranscriber::available() const {
    // Looks at the disk on each call, so a tool added while the program runs is found by the next
    // one. The converter is not checked: when it cannot run, transcribe() gives no piece.
    const auto tools = findWhisperTools(_env);
    return tools && QFileInfo(tools->program).isFile() && QFileInfo(tools->model).isFile();
}

QCoro::AsyncGenerator<TranscriptDelta> LocalTranscriber::transcribe(VoiceData voice) {
    // Copied: the stream may outlive the transcriber that made it.
    const LocalTranscriberEnv env = _env;
    const auto tools = findWhisperTools(env);
    // Checked here too, since the files may have gone after available() was asked, and nothing
    // obliges a caller to ask.
    if (!tools || !QFileInfo(tools->program).isFile() || !QFileInfo(tools->model).isFile()) co_return;

    // Declared first, so that they end last: the processes are killed before their files go.
    const auto wake = std::make_unique<FrameWake>();
    TempFiles files;

    QString input;
    const QString path = voice.path.value_or(QString());
    const QString url = voice.url.value_or(QString());
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        input = path;
    } else if (!url.isEmpty() && env.fetch) {
        auto slot = std::make_shared<DetachedSlot<QByteArray>>();
        // The task is not awaited or kept: it runs on by itself and shares only the slot, so it
        // can finish after this frame is gone.
        fillDetachedSlot(env.fetch(url), slot, QPointer<FrameWake>(wake.get()));
        while (!slot->done) co_await wake->wait();
        // No value means that the fetch threw.
        if (!slot->value || slot->value->isEmpty()) co_return;
        const std::unique_ptr<QFile> download =
            platform::AppFolders::newTempFile(QLatin1Char('.') + transcribeInputExtension(url));
        if (!download) co_return;
        // Registered before the write, so that a partly written file is removed as well.
        files.add(download->fileName());
        // The flush counts too: write() may only have filled a buffer, and a full disk then shows
        // first here.
        const bool written = download->write(*slot->value) == slot->value->size() && download->flush();
        download->close();
        if (!written) co_return;
        input = download->fileName();
    } else {
        co_return;
    }

    QString wavPath;
    {
        // The inner scope closes this handle before the converter opens the same path for writing;
        // the name and the entry in `files` remain.
        const std::unique_ptr<QFile> wav = platform::AppFolders::newTempFile(QStringLiteral(".wav"));
        if (!wav) co_return;
        wavPath = wav->fileName();
        files.add(wavPath);
    }

    const ProcessHandle converter = makeProcess(wake.get(), /*keepOutput=*/false);
    // A failed start also leaves the state at NotRunning, so the wait below ends for it too, and
    // exitedCleanly() tells the cases apart.
    converter->start(tools->converter, whisperConverterArguments(input, wavPath));
    while (converter->state() != QProcess::NotRunning) co_await wake->wait();
    // The converter writes over the empty file made for it: no bytes means no audio.
    if (!exitedCleanly(*converter) || QFileInfo(wavPath).size() == 0) {
        qCDebug(lcMedia) << "[stt] converter failed, exit" << converter->exitCode();
        co_return;
    }

    const ProcessHandle tool = makeProcess(wake.get(), /*keepOutput=*/true);
    tool->start(tools->program, whisperToolArguments(tools->model, wavPath));
    for (;;) {
        // Lines are drained before the state is looked at, and the state before waiting: output
        // and exit can come with the same wake, which does not say what changed.
        while (tool->canReadLine()) {
            const QString line = QString::fromLocal8Bit(tool->readLine()).trimmed();
            if (line.isEmpty()) continue;
            TranscriptDelta delta{line};  // named: a braced temporary inside co_yield is miscompiled
            co_yield delta;
        }
        if (tool->state() == QProcess::NotRunning) break;
        co_await wake->wait();
    }
    // What the tool printed last without a line break.
    const QStringList rest = outputLines(tool->readAll());
    // The tool's exit code is not consulted: pieces already given stand, and a run that printed
    // nothing gives none, which is what sends FallbackTranscriber to the server.
    for (const QString &line : rest) {
        TranscriptDelta delta{line};
        co_yield delta;
    }
}
