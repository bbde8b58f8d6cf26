// The event-stream reader: which lines give pieces, where the stream ends, and that any cut of
// the body into chunks gives the same pieces as the whole.

#include "services/transcription/sse_line_reader.h"
#include "support/test_seed.h"

#include <gtest/gtest.h>

#include <random>

namespace sse_line_reader_test {

namespace {

// Feeds byte chunks to the event-stream reader and compares the pieces that come out. readChunks()
// pushes the chunks in order, joins the outputs into one Read and calls finish() at the end of the
// input. The tests cover single lines, a letter cut in two, input after the end and random cuts of
// one body.
struct Read {
    QStringList pieces;
    bool ended = false;
};

Read readChunks(const QList<QByteArray> &chunks, bool finish = true) {
    SseLineReader reader;
    Read read;
    for (const QByteArray &chunk : chunks) {
        const SseLineReader::Output out = reader.push(chunk);
        read.pieces += out.pieces;
        read.ended = read.ended || out.ended;
    }
    // finish() brings out a last line that has no break: "data: a\ndata: tail" gives "a" from
    // push() and "tail" only here. ended is left alone, so it tells whether the input itself
    // stopped the stream.
    if (finish && !read.ended) {
        const SseLineReader::Output out = reader.finish();
        read.pieces += out.pieces;
    }
    return read;
}

TEST(SseLineReader, LinesGivePiecesAndTheStreamEndsOnDone) {
    struct Case {
        const char *name;
        QByteArray body;
        QStringList pieces;
        bool endedEarly;
    };
    const Case cases[] = {
        {"space after the colon trimmed", "data:  a\n", {"a"}, false},
        {"no space after the colon", "data:b\n", {"b"}, false},
        {"spaces only", "data:   \n", {}, false},
        {"comments and other fields skipped", ": keep-alive\nid: 4\nevent: partial\nretry: 5\ndata: x\n", {"x"}, false},
        {"each data line stands alone", "data: one\ndata: two\n\n", {"one", "two"}, false},
        {"carriage returns", "data: one\r\ndata: two\r\n", {"one", "two"}, false},
        {"done ends", "data: a\nevent: done\ndata: late\n", {"a"}, true},
        {"a last line without a break", "data: a\ndata: tail", {"a", "tail"}, false},
        {"invalid UTF-8 ends quietly", "data: ok\ndata: \xff\xfe\ndata: never\n", {"ok"}, true},
        {"a cut-off sequence ends quietly", "data: \xd0\n", {}, true},
    };
    for (const Case &c : cases) {
        const Read read = readChunks({c.body});
        EXPECT_EQ(read.pieces, c.pieces) << c.name;
        EXPECT_EQ(read.ended, c.endedEarly) << c.name;
    }
}

TEST(SseLineReader, ALetterSplitAcrossChunksArrivesOnce) {
    const QByteArray word = QStringLiteral("data: Жук\n").toUtf8();
    const qsizetype inside = word.indexOf('\xd0') + 1;  // between the two bytes of "Ж"
    // The first chunk is 7 bytes long and ends with half a letter. Decoding each chunk separately
    // would take that half for invalid text and end the stream.
    const Read read = readChunks({word.left(inside), word.mid(inside)});
    EXPECT_EQ(read.pieces, QStringList{QStringLiteral("Жук")});
    EXPECT_FALSE(read.ended);
}

TEST(SseLineReader, NothingComesOutAfterTheEnd) {
    SseLineReader reader;
    EXPECT_TRUE(reader.push("event: done\n").ended);
    // The reader keeps its ended state: later input gives no piece, and push() goes on reporting
    // the end.
    const SseLineReader::Output after = reader.push("data: x\n");
    EXPECT_TRUE(after.pieces.isEmpty());
    EXPECT_TRUE(after.ended);
    EXPECT_TRUE(reader.finish().pieces.isEmpty());
}

TEST(SseLineReader, AnyCutGivesThePiecesOfTheWhole) {
    const quint32 seed = testing_support::testSeed(20261217);
    std::mt19937 random(seed);
    const QByteArray body =
        QStringLiteral("data: привет\n: c\ndata:  мир \r\n\ndata: ünï\nevent: x\ndata: end\n").toUtf8();
    const Read whole = readChunks({body});
    // Fixes the expected count first, because two equally empty results would also match below.
    // The comment, the blank line and the "event: x" line give no piece.
    ASSERT_EQ(whole.pieces.size(), 4);
    for (int round = 0; round < 200; ++round) {
        QList<QByteArray> chunks;
        // Chunks of 1 to 6 bytes often split the two-byte letters and the \r\n pair. mid()
        // shortens the last chunk when size runs past the end.
        for (qsizetype at = 0; at < body.size();) {
            const qsizetype size = std::uniform_int_distribution<qsizetype>(1, 6)(random);
            chunks.append(body.mid(at, size));
            at += size;
        }
        EXPECT_EQ(readChunks(chunks).pieces, whole.pieces) << testing_support::seedTrace(seed);
    }
}

}  // namespace

}  // namespace sse_line_reader_test
