#pragma once
// The local speech tool: "whisper-cli" with a model file, after ffmpeg has made 16 kHz mono WAV
// of the voice note. Used by FallbackTranscriber; it only works where the user put the tool.

#include "services/transcription/voice_transcriber.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// Where the tool is looked for and how a voice note's bytes are fetched. Unset members read
/// the process: its environment, the program's folder, the application-support folder.
struct LocalTranscriberEnv {
    /// The value of an environment variable, none when it is not set.
    std::function<std::optional<QString>(const char *name)> variable{};
    std::optional<QString> programDir{};
    std::optional<QString> supportDir{};  // empty: there is none
    /// The window's media path for a voice note that exists only on the server; unset: none.
    std::function<QCoro::Task<QByteArray>(QString address)> fetch{};
};

/// The tool folder and the files in it. The program and the model may be missing; the
/// converter is the folder's ffmpeg when it has one, else the bare name for the search path.
struct WhisperTools {
    QString folder;
    QString program;
    QString model;
    QString converter;
};

/// The first candidate folder that exists: "TOLVAR_WHISPER_DIR" when set and not empty, then
/// "whisper" beside the program, then "whisper" in the application-support folder.
std::optional<WhisperTools> findWhisperTools(const LocalTranscriberEnv &env);

/// The extension of a downloaded voice note: what follows the address's last "." (its query
/// cut off) when that is 1 to 8 letters or digits, else "bin", so that the address can never
/// name anything but a file of our own.
QString transcribeInputExtension(const QString &url);

QStringList whisperConverterArguments(const QString &input, const QString &wav);
QStringList whisperToolArguments(const QString &model, const QString &wav);

class LocalTranscriber : public VoiceTranscriber {
public:
    explicit LocalTranscriber(LocalTranscriberEnv env = {});

    /// A tool folder holds both the program and the model.
    bool available() const;
    /// Every non-empty line the tool prints, trimmed, as it prints it. Ends quietly on every
    /// failure (no tool, no audio, the converter or the tool failing).
    QCoro::AsyncGenerator<TranscriptDelta> transcribe(VoiceData voice) override;

private:
    LocalTranscriberEnv _env;
};
