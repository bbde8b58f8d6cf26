// The member readers that every record's fromJson is made of: defaults for missing and null
// members, and JsonTypeError for a member of the wrong kind.

#include "models/json_read.h"
#include "models/json_write.h"

#include "model_test_util.h"

#include <limits>

namespace json_read_test {

using namespace Qt::Literals::StringLiterals;
using modeltest::parseObject;

namespace {

// Checks how single members are read from a JSON object and how a writer puts one together. The
// reading tests parse a short text, open a json::Reader on it and ask for members by key: a
// missing or null member gives the fallback, or throws if it is required, and a member of the
// wrong kind throws JsonTypeError, except in isTrue. Outcome lets one table state for two number
// readers whether a value or a throw is due. The writing test compares finished objects with the
// same ones built by plain insertion.
enum class Outcome { Value, Throws };

// One JSON text with the result due from the strict and from the truncating reader. Where an
// outcome is Throws, the value beside it is a filler that is not compared.
struct NumberCase {
    const char *json;
    Outcome integer;  // json::integer
    qint64 integerValue;
    Outcome truncated;  // json::truncated
    qint64 truncatedValue;
};

TEST(JsonRead, NumbersKeepTheirKinds) {
    // Truncation goes toward zero, so -12.9 gives -12 and not -13, and 1e300 is clamped to the
    // limits of qint64. 9007199254740993 is 2^53 + 1, which a double cannot hold, so that row
    // fails if whole numbers take a detour through double. The 42 of the last two rows is the
    // fallback passed below.
    const NumberCase cases[] = {
        {R"({"v": 3})", Outcome::Value, 3, Outcome::Value, 3},
        {R"({"v": -7})", Outcome::Value, -7, Outcome::Value, -7},
        {R"({"v": 12.9})", Outcome::Throws, 0, Outcome::Value, 12},
        {R"({"v": -12.9})", Outcome::Throws, 0, Outcome::Value, -12},
        {R"({"v": 0.5})", Outcome::Throws, 0, Outcome::Value, 0},
        {R"({"v": 9007199254740993})", Outcome::Value, 9007199254740993LL, Outcome::Value, 9007199254740993LL},
        {R"({"v": 1e300})", Outcome::Throws, 0, Outcome::Value, std::numeric_limits<qint64>::max()},
        {R"({"v": -1e300})", Outcome::Throws, 0, Outcome::Value, std::numeric_limits<qint64>::min()},
        {R"({"v": "3"})", Outcome::Throws, 0, Outcome::Throws, 0},
        {R"({"v": true})", Outcome::Throws, 0, Outcome::Throws, 0},
        {R"({"v": [1]})", Outcome::Throws, 0, Outcome::Throws, 0},
        {R"({"v": null})", Outcome::Value, 42, Outcome::Value, 42},
        {R"({})", Outcome::Value, 42, Outcome::Value, 42},
    };
    for (const NumberCase &c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonObject o = parseObject(c.json);
        if (c.integer == Outcome::Value) EXPECT_EQ(json::Reader(o).integer("v"_L1, 42), c.integerValue);
        else EXPECT_THROW(json::Reader(o).integer("v"_L1, 42), JsonTypeError);
        if (c.truncated == Outcome::Value) EXPECT_EQ(json::Reader(o).truncated("v"_L1, 42), c.truncatedValue);
        else EXPECT_THROW(json::Reader(o).truncated("v"_L1, 42), JsonTypeError);
    }
}

TEST(JsonRead, TextsBooleansAndRequiredMembers) {
    // "f" holds the text "true" and "n" the number 1, two near misses for a boolean; "z" is
    // present but null.
    const QJsonObject o = parseObject(R"({"s": "x", "n": 1, "b": true, "f": "true", "z": null})");
    EXPECT_EQ(json::Reader(o).text("s"_L1), u"x"_s);
    EXPECT_EQ(json::Reader(o).text("missing"_L1, u"d"_s), u"d"_s);
    EXPECT_EQ(json::Reader(o).text("z"_L1, u"d"_s), u"d"_s);
    EXPECT_THROW(json::Reader(o).text("n"_L1), JsonTypeError);
    // optText keeps "absent" apart from an empty text, which text() without a fallback cannot tell
    // its caller.
    EXPECT_EQ(json::Reader(o).optText("missing"_L1), std::nullopt);
    EXPECT_THROW(json::Reader(o).requiredText("missing"_L1), JsonTypeError);
    // A null counts as missing here as well, so a required member that is null throws instead of
    // reading as empty.
    EXPECT_THROW(json::Reader(o).requiredText("z"_L1), JsonTypeError);

    EXPECT_TRUE(json::Reader(o).boolean("b"_L1));
    EXPECT_TRUE(json::Reader(o).boolean("missing"_L1, true));
    EXPECT_THROW(json::Reader(o).boolean("f"_L1), JsonTypeError);
    // The "only the value true" reader never fails.
    EXPECT_TRUE(json::Reader(o).isTrue("b"_L1));
    EXPECT_FALSE(json::Reader(o).isTrue("f"_L1));
    EXPECT_FALSE(json::Reader(o).isTrue("n"_L1));

    // Whole numbers are accepted where a real is wanted; the reverse, a fraction where an integer
    // is wanted, throws.
    EXPECT_DOUBLE_EQ(json::Reader(o).real("n"_L1, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(json::Reader(o).real("missing"_L1, 0.5), 0.5);
    EXPECT_THROW(json::Reader(o).real("s"_L1, 0), JsonTypeError);
}

TEST(JsonRead, ListsRefuseForeignElements) {
    const QJsonObject o = parseObject(R"({"t": ["a", "b"], "mixed": ["a", 1], "r": [1, 0.5], "notList": {}})");
    EXPECT_EQ(json::Reader(o).textList("t"_L1), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_TRUE(json::Reader(o).textList("missing"_L1).isEmpty());
    // One foreign element makes the whole list unreadable; it is not skipped, which would shorten
    // the list unnoticed.
    EXPECT_THROW(json::Reader(o).textList("mixed"_L1), JsonTypeError);
    EXPECT_THROW(json::Reader(o).textList("notList"_L1), JsonTypeError);
    EXPECT_EQ(json::Reader(o).optRealList("r"_L1), (QList<double>{1.0, 0.5}));
    // An absent list stays distinguishable from an empty one here, while textList gives an empty
    // list for both.
    EXPECT_EQ(json::Reader(o).optRealList("missing"_L1), std::nullopt);
    EXPECT_THROW(json::Reader(o).optRealList("t"_L1), JsonTypeError);
}

TEST(JsonRead, ErrorNamesTheMemberButNotTheValue) {
    const QJsonObject o = parseObject(R"({"text": 5})");
    try {
        json::Reader(o).text("text"_L1);
        FAIL() << "expected a type error";
    } catch (const JsonTypeError &e) {
        EXPECT_EQ(e.key(), u"text"_s);
        EXPECT_NE(std::string(e.what()).find("text"), std::string::npos);
        // The key has no 5 in it, so finding one in the message would mean that the member's value
        // had leaked into it.
        EXPECT_EQ(std::string(e.what()).find('5'), std::string::npos);
    }
}

TEST(JsonRead, FindsMembersInAnyOrderOnce) {
    // Members asked for out of key order, unknown members and absent ones between them.
    const QJsonObject o = parseObject(R"({"a": 1, "b": "x", "extra": [1], "m": true, "z": 26})");
    // One reader serves all the requests here, unlike the tests above. Asking for "z" first and
    // for "b" and "a" afterwards would fail with a reader that only moves forward through the
    // sorted keys.
    json::Reader r(o);
    EXPECT_EQ(r.integer("z"_L1), 26);
    EXPECT_EQ(r.integer("missing"_L1, 7), 7);
    EXPECT_EQ(r.text("b"_L1), u"x"_s);
    EXPECT_EQ(r.integer("a"_L1), 1);
    EXPECT_TRUE(r.boolean("m"_L1));
    // "aa" sorts between "a" and "b", both present: a lookup that stops at the nearest key or
    // compares only a prefix would return 1 instead of the fallback.
    EXPECT_EQ(r.integer("aa"_L1, 5), 5);
    EXPECT_EQ(r.text("B"_L1, u"d"_s), u"d"_s);  // keys are case-sensitive

    const QJsonObject none;
    json::Reader empty(none);
    EXPECT_EQ(empty.text("a"_L1, u"d"_s), u"d"_s);
    EXPECT_THROW(empty.requiredText("a"_L1), JsonTypeError);
}

TEST(JsonWrite, ObjectsOfOneShapeStayIndependent) {
    // The writer reuses a blank object per key set: objects of the same and of other key sets
    // must come out exactly as written member by member.
    const auto write = [](const QString &name, std::optional<qint64> count, bool flag) {
        json::Writer w;
        w.put("name"_L1, name);
        if (count) w.put("count"_L1, *count);
        w.putTrue("flag"_L1, flag);
        return w.finish();
    };
    // The reference for the writer: an absent count and a false flag leave no key behind, so both
    // forms must agree on the key set as well as on the values.
    const auto naive = [](const QString &name, std::optional<qint64> count, bool flag) {
        QJsonObject o;
        o.insert("name"_L1, name);
        if (count) o.insert("count"_L1, *count);
        if (flag) o.insert("flag"_L1, true);
        return o;
    };
    QList<QJsonObject> written;
    // Count is present for odd i and the flag for 0 and 3, which gives four key sets. Name alone
    // comes at 2 and 4, name with count at 1 and 5, so shapes return after others have been
    // written in between.
    for (int i = 0; i < 6; ++i) {
        const QString name = u"имя %1"_s.arg(i);
        const std::optional<qint64> count = i % 2 ? std::optional<qint64>(i) : std::nullopt;
        written.append(write(name, count, i % 3 == 0));
        EXPECT_EQ(written.last(), naive(name, count, i % 3 == 0)) << i;
    }
    // Looked at after all six are written, since a reused blank that still shared its data would
    // show a later name in the first object.
    EXPECT_EQ(written[0].value("name"_L1).toString(), u"имя 0"_s);  // not overwritten by later ones

    json::Writer twice;  // a key put twice keeps the last value, as inserting would
    twice.put("k"_L1, u"first"_s);
    twice.put("k"_L1, u"second"_s);
    EXPECT_EQ(twice.finish(), (QJsonObject{{u"k"_s, u"second"_s}}));
}

}  // namespace

}  // namespace json_read_test
