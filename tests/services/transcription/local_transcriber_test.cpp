// The local speech tool against stand-in "whisper-cli" and "ffmpeg" scripts: where the tool is
// looked for, the exact argument lists, lines passed on as printed, the fallback to the
// service, and that a run leaves no file behind, whether it ends, fails or is cancelled.

#include "platform/files/app_folders.h"
#include "services/transcription/fallback_transcriber.h"
#include "services/transcription/local_transcriber.h"
#include "support/ui_test.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace local_transcriber_test {

using namespace std::chrono_literals;

namespace {

// Runs the local transcriber against two shell scripts in place of the real converter and speech
// tool. The fixture writes the scripts, a model and a note into a temporary folder, and env()
// points the transcriber there. Each script records its arguments, one per line, in a file beside
// itself, which the tests read back to follow a note through conversion, printed lines and pieces.
// Two control files steer them: ffmpeg.mode makes the converter stop before it writes output, and
// script.txt sets what the tool prints.
constexpr char kFakeConverter[] = R"(#!/bin/sh
d=$(dirname "$0")
printf '%s\n' "$@" > "$d/ffmpeg.args"
mode=$(cat "$d/ffmpeg.mode" 2>/dev/null)
case "$mode" in
  fail) exit 1 ;;
  crash) kill -9 $$ ;;
esac
for last; do :; done
printf 'RIFFwave' > "$last"
)";

// Prints script.txt line by line; a line "sleep N" pauses instead.
constexpr char kFakeTool[] = R"(#!/bin/sh
d=$(dirname "$0")
printf '%s\n' "$@" > "$d/whisper.args"
echo $$ > "$d/whisper.pid"
while IFS= read -r line; do
  case "$line" in
    sleep*) sleep ${line#sleep } ;;
    last*) printf '%s' "${line#last }" ;;
    *) printf '%s\n' "$line" ;;
  esac
done < "$d/script.txt"
)";

// A failed ASSERT_TRUE returns from this helper only, and the caller carries on. Being a void
// function, it also lets the fixture's constructor use the assertion, which a constructor can't
// contain itself.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    if (executable) file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Drains the stream to its end. The generator is taken by value, so it lives in this coroutine's
// frame and is destroyed with it; checks for leftover files after waitFor therefore see the state
// once the stream is gone.
QCoro::Task<QStringList> collect(QCoro::AsyncGenerator<TranscriptDelta> stream) {
    QStringList pieces;
    auto it = co_await stream.begin();
    while (it != stream.end()) {
        pieces.append((*it).text);
        co_await ++it;
    }
    co_return pieces;
}

// Advances the stream once and leaves it suspended after its first piece. The reference keeps
// ownership with the caller, who can then look at the running tool and choose when to destroy the
// stream. An empty stream gives a null string.
QCoro::Task<QString> firstPiece(QCoro::AsyncGenerator<TranscriptDelta> &stream) {
    auto it = co_await stream.begin();
    co_return it == stream.end() ? QString() : (*it).text;
}

// A service stand-in: its pieces, and how often it was asked.
class ScriptedServer : public VoiceTranscriber {
public:
    QStringList pieces;
    int asked = 0;
    // Not a coroutine itself, so asked goes up at the call, even if nobody iterates the result.
    // yield() gets its own copy of the pieces and, being static, doesn't refer back to this
    // object.
    QCoro::AsyncGenerator<TranscriptDelta> transcribe(VoiceData) override {
        ++asked;
        return yield(pieces);
    }

private:
    static QCoro::AsyncGenerator<TranscriptDelta> yield(QStringList pieces) {
        for (const QString &piece : pieces) {
            TranscriptDelta delta{piece};
            co_yield delta;
        }
    }
};

class LocalTranscriberTest : public ::testing::Test {
protected:
    LocalTranscriberTest() {
        tools = root.path() + QStringLiteral("/tools");
        QDir().mkpath(tools);
        writeFile(tools + QStringLiteral("/whisper-cli"), kFakeTool, true);
        writeFile(tools + QStringLiteral("/ffmpeg"), kFakeConverter, true);
        writeFile(tools + QStringLiteral("/ggml-tiny.bin"), "model");
        writeFile(tools + QStringLiteral("/script.txt"), "hello world\n");
        audio = root.path() + QStringLiteral("/note.ogg");
        writeFile(audio, "OggS");
    }

    // Without an argument the variable names the tools folder; an explicit QString() is kept, so
    // the variable then counts as set but holds a null string. The lambda captures the folder by
    // value because it outlives this call. The program folder is one the fixture doesn't create.
    LocalTranscriberEnv env(std::optional<QString> dir = std::nullopt) const {
        LocalTranscriberEnv e;
        const QString folder = dir.value_or(tools);
        e.variable = [folder](const char *name) -> std::optional<QString> {
            if (qstrcmp(name, "TOLVAR_WHISPER_DIR") == 0) return folder;
            return std::nullopt;
        };
        e.programDir = root.path() + QStringLiteral("/program");
        e.supportDir = QString();
        return e;
    }

    VoiceData localNote() const {
        VoiceData voice;
        voice.path = audio;
        return voice;
    }

    QStringList tempFiles() const { return QDir(platform::AppFolders::privateTempDir()).entryList(QDir::Files); }

    QTemporaryDir root;
    QString tools;
    QString audio;
};

TEST_F(LocalTranscriberTest, TheToolFolderIsTheFirstCandidateThatExists) {
    QDir().mkpath(root.path() + QStringLiteral("/program/whisper"));
    QDir().mkpath(root.path() + QStringLiteral("/support/whisper"));
    struct Case {
        const char *name;
        QString variable;
        bool programFolder;
        QString expected;
    };
    const Case cases[] = {
        {"the variable's folder first", tools, true, tools},
        {"a missing variable folder: next to the program", root.path() + QStringLiteral("/nowhere"), true,
         root.path() + QStringLiteral("/program/whisper")},
        {"an empty variable: next to the program", QString(), true, root.path() + QStringLiteral("/program/whisper")},
        {"then the application-support folder", QString(), false, root.path() + QStringLiteral("/support/whisper")},
    };
    for (const Case &c : cases) {
        LocalTranscriberEnv e = env(c.variable);
        e.programDir =
            c.programFolder ? root.path() + QStringLiteral("/program") : root.path() + QStringLiteral("/none");
        e.supportDir = root.path() + QStringLiteral("/support");
        const auto found = findWhisperTools(e);
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->folder, c.expected) << c.name;
    }
    // env() leaves supportDir null, so with the other two pointing at missing folders no candidate
    // is left.
    LocalTranscriberEnv none = env(root.path() + QStringLiteral("/nowhere"));
    none.programDir = root.path() + QStringLiteral("/none");
    EXPECT_FALSE(findWhisperTools(none)) << "no candidate exists";
}

TEST_F(LocalTranscriberTest, TheToolPrintsLinesThatBecomePiecesWithTheExactArguments) {
    // Outer spaces are trimmed and the blank line gives no piece. For the final line the fake
    // prints the text after "last " with no newline, so only the end of the output can complete
    // that piece.
    writeFile(tools + QStringLiteral("/script.txt"), "  hello world  \n\nsecond line\nlast no break at the end\n");
    LocalTranscriber local(env());
    ASSERT_TRUE(local.available());
    const QStringList pieces = QCoro::waitFor(collect(local.transcribe(localNote())));
    EXPECT_EQ(pieces, (QStringList{"hello world", "second line", "no break at the end"}));

    const QStringList converter = QString::fromUtf8(readFile(tools + QStringLiteral("/ffmpeg.args"))).split('\n');
    // The script ends each argument with a newline, so splitting 12 arguments gives 13 entries,
    // the last one empty. Index 11 is then the final argument, the output file, whose name isn't
    // known beforehand.
    ASSERT_EQ(converter.size(), 13) << converter.join('|').toStdString();
    const QString wav = converter.at(11);
    EXPECT_EQ(converter.mid(0, 12), whisperConverterArguments(audio, wav));
    EXPECT_EQ(converter.mid(0, 5), (QStringList{"-y", "-loglevel", "error", "-i", audio}));
    EXPECT_EQ(converter.mid(5, 6), (QStringList{"-ar", "16000", "-ac", "1", "-f", "wav"}));
    EXPECT_TRUE(wav.startsWith(platform::AppFolders::privateTempDir())) << "our private folder";
    EXPECT_TRUE(wav.endsWith(QStringLiteral(".wav")));

    // The value after -f must be the very wav the converter was told to write, which ties the two
    // steps together. Arguments beyond the tenth are left unchecked.
    const QStringList tool = QString::fromUtf8(readFile(tools + QStringLiteral("/whisper.args"))).split('\n');
    EXPECT_EQ(tool.mid(0, 10), (QStringList{"-m", tools + QStringLiteral("/ggml-tiny.bin"), "-f", wav, "-l", "auto",
                                            "-nt", "-np", "-ng", "-sns"}));
    EXPECT_TRUE(tempFiles().isEmpty()) << "the converted file is gone";
    EXPECT_TRUE(QFileInfo::exists(audio)) << "the user's own file stays";
}

TEST_F(LocalTranscriberTest, TheFirstPieceArrivesWhileTheToolRunsAndCancellingKillsIt) {
    writeFile(tools + QStringLiteral("/script.txt"), "first words\nsleep 30\nnever\n");
    LocalTranscriber local(env());
    auto stream = std::make_unique<QCoro::AsyncGenerator<TranscriptDelta>>(local.transcribe(localNote()));
    EXPECT_EQ(QCoro::waitFor(firstPiece(*stream)), QStringLiteral("first words"));
    // The fake writes its pid before it prints, so the file is there once the first piece has
    // arrived. Unreadable text becomes 0, and kill(0, 0) would address the test's own process
    // group and succeed, hence the check that follows.
    const pid_t pid = readFile(tools + QStringLiteral("/whisper.pid")).trimmed().toInt();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), 0) << "the tool still sleeps";
    EXPECT_EQ(tempFiles().size(), 1) << "the converted file exists while the tool runs";

    stream.reset();
    // A killed child still counts as existing until it has been reaped, so the check is repeated
    // rather than made once.
    EXPECT_TRUE(testing_support::waitUntil([&] { return ::kill(pid, 0) != 0; })) << "the tool is killed";
    EXPECT_TRUE(tempFiles().isEmpty()) << "its files are removed at once";
}

TEST_F(LocalTranscriberTest, AFailingConverterEndsQuietly) {
    for (const char *mode : {"fail", "crash"}) {
        writeFile(tools + QStringLiteral("/ffmpeg.mode"), mode);
        // Removed in each round, so a file from the first round can't be mistaken for one from the
        // second.
        QFile::remove(tools + QStringLiteral("/whisper.args"));
        LocalTranscriber local(env());
        EXPECT_TRUE(QCoro::waitFor(collect(local.transcribe(localNote()))).isEmpty()) << mode;
        EXPECT_FALSE(QFileInfo::exists(tools + QStringLiteral("/whisper.args"))) << mode << ": the tool never ran";
        EXPECT_TRUE(tempFiles().isEmpty()) << mode;
    }
}

TEST_F(LocalTranscriberTest, AServerOnlyNoteIsFetchedIntoAFileOfOurOwnWithAPlainExtension) {
    struct Case {
        QString url;
        QString extension;
    };
    // The first address has a dot in its query too, yet the result is ogg and nothing from
    // sig=abc.def. A last segment with no dot, with a percent sign after its last dot, or with an
    // 11-letter ending falls back to bin.
    const Case cases[] = {
        {QStringLiteral("/media/v1.ogg?sig=abc.def&exp=1"), QStringLiteral("ogg")},
        {QStringLiteral("x/../../y"), QStringLiteral("bin")},
        {QStringLiteral("/media/noext"), QStringLiteral("bin")},
        {QStringLiteral("/media/a.ogg%2F..%2Fz"), QStringLiteral("bin")},
        {QStringLiteral("/media/a.verylongext"), QStringLiteral("bin")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(transcribeInputExtension(c.url), c.extension) << c.url.toStdString();
        QStringList fetched;
        LocalTranscriberEnv e = env();
        e.fetch = [&fetched](QString address) {
            fetched.append(address);
            // The inner lambda captures nothing: its closure is gone when the statement ends, so
            // the coroutine must not depend on it.
            return []() -> QCoro::Task<QByteArray> { co_return QByteArray("OggS"); }();
        };
        LocalTranscriber local(e);
        VoiceData voice;
        // This file doesn't exist, so although the note has a path, the audio has to come from the
        // address.
        voice.path = root.path() + QStringLiteral("/deleted.ogg");
        voice.url = c.url;
        EXPECT_EQ(QCoro::waitFor(collect(local.transcribe(voice))), QStringList{"hello world"});
        EXPECT_EQ(fetched, QStringList{c.url});
        const QStringList converter = QString::fromUtf8(readFile(tools + QStringLiteral("/ffmpeg.args"))).split('\n');
        const QString input = converter.value(4);
        EXPECT_TRUE(input.startsWith(platform::AppFolders::privateTempDir())) << input.toStdString();
        EXPECT_TRUE(input.endsWith(QLatin1Char('.') + c.extension)) << input.toStdString();
        EXPECT_TRUE(tempFiles().isEmpty()) << "the download is deleted after the run";
    }
}

TEST_F(LocalTranscriberTest, WithoutAWordOrAModelTheServiceIsAsked) {
    // One server is shared by all three parts, so asked adds up: 1 after the blank run, 2 after
    // the missing model, and still 2 when the tool gave words.
    auto server = std::make_shared<ScriptedServer>();
    server->pieces = {"from the service"};
    // Blank lines only: the tool heard nothing.
    writeFile(tools + QStringLiteral("/script.txt"), "\n   \n\n");
    FallbackTranscriber blank(std::make_shared<LocalTranscriber>(env()), server);
    EXPECT_EQ(QCoro::waitFor(collect(blank.transcribe(localNote()))), QStringList{"from the service"});
    EXPECT_EQ(server->asked, 1);

    // No model: the tool is not available and never runs.
    QFile::remove(tools + QStringLiteral("/ggml-tiny.bin"));
    // The blank run above left this file behind; without the removal the last check of this part
    // would fail.
    QFile::remove(tools + QStringLiteral("/whisper.args"));
    auto local = std::make_shared<LocalTranscriber>(env());
    EXPECT_FALSE(local->available());
    FallbackTranscriber noModel(local, server);
    EXPECT_EQ(QCoro::waitFor(collect(noModel.transcribe(localNote()))), QStringList{"from the service"});
    EXPECT_EQ(server->asked, 2);
    EXPECT_FALSE(QFileInfo::exists(tools + QStringLiteral("/whisper.args")));

    // Words from the tool: the service is not asked.
    writeFile(tools + QStringLiteral("/ggml-tiny.bin"), "model");
    writeFile(tools + QStringLiteral("/script.txt"), "local words\n");
    FallbackTranscriber heard(std::make_shared<LocalTranscriber>(env()), server);
    EXPECT_EQ(QCoro::waitFor(collect(heard.transcribe(localNote()))), QStringList{"local words"});
    EXPECT_EQ(server->asked, 2);
}

}  // namespace

}  // namespace local_transcriber_test
