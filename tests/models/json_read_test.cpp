// The member readers that every record's fromJson is made of: defaults for missing and null
// members, and JsonTypeError for a member of the wrong kind.

#include "models/json_read.h"

#include "model_test_util.h"

#include <limits>

using namespace Qt::Literals::StringLiterals;
using modeltest::parseObject;

namespace {

enum class Outcome { Value, Throws };

struct NumberCase {
    const char *json;
    Outcome integer;      // json::integer
    qint64 integerValue;
    Outcome truncated;    // json::truncated
    qint64 truncatedValue;
};

TEST(JsonRead, NumbersKeepTheirKinds) {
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
        if (c.integer == Outcome::Value) EXPECT_EQ(json::integer(o, "v"_L1, 42), c.integerValue);
        else EXPECT_THROW(json::integer(o, "v"_L1, 42), JsonTypeError);
        if (c.truncated == Outcome::Value) EXPECT_EQ(json::truncated(o, "v"_L1, 42), c.truncatedValue);
        else EXPECT_THROW(json::truncated(o, "v"_L1, 42), JsonTypeError);
    }
}

TEST(JsonRead, TextsBooleansAndRequiredMembers) {
    const QJsonObject o = parseObject(R"({"s": "x", "n": 1, "b": true, "f": "true", "z": null})");
    EXPECT_EQ(json::text(o, "s"_L1), u"x"_s);
    EXPECT_EQ(json::text(o, "missing"_L1, u"d"_s), u"d"_s);
    EXPECT_EQ(json::text(o, "z"_L1, u"d"_s), u"d"_s);
    EXPECT_THROW(json::text(o, "n"_L1), JsonTypeError);
    EXPECT_EQ(json::optText(o, "missing"_L1), std::nullopt);
    EXPECT_THROW(json::requiredText(o, "missing"_L1), JsonTypeError);
    EXPECT_THROW(json::requiredText(o, "z"_L1), JsonTypeError);

    EXPECT_TRUE(json::boolean(o, "b"_L1));
    EXPECT_TRUE(json::boolean(o, "missing"_L1, true));
    EXPECT_THROW(json::boolean(o, "f"_L1), JsonTypeError);
    // The "only the value true" reader never fails.
    EXPECT_TRUE(json::isTrue(o, "b"_L1));
    EXPECT_FALSE(json::isTrue(o, "f"_L1));
    EXPECT_FALSE(json::isTrue(o, "n"_L1));

    EXPECT_DOUBLE_EQ(json::real(o, "n"_L1, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(json::real(o, "missing"_L1, 0.5), 0.5);
    EXPECT_THROW(json::real(o, "s"_L1, 0), JsonTypeError);
}

TEST(JsonRead, ListsRefuseForeignElements) {
    const QJsonObject o = parseObject(R"({"t": ["a", "b"], "mixed": ["a", 1], "r": [1, 0.5], "notList": {}})");
    EXPECT_EQ(json::textList(o, "t"_L1), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_TRUE(json::textList(o, "missing"_L1).isEmpty());
    EXPECT_THROW(json::textList(o, "mixed"_L1), JsonTypeError);
    EXPECT_THROW(json::textList(o, "notList"_L1), JsonTypeError);
    EXPECT_EQ(json::optRealList(o, "r"_L1), (QList<double>{1.0, 0.5}));
    EXPECT_EQ(json::optRealList(o, "missing"_L1), std::nullopt);
    EXPECT_THROW(json::optRealList(o, "t"_L1), JsonTypeError);
}

TEST(JsonRead, ErrorNamesTheMemberButNotTheValue) {
    const QJsonObject o = parseObject(R"({"text": 5})");
    try {
        json::text(o, "text"_L1);
        FAIL() << "expected a type error";
    } catch (const JsonTypeError &e) {
        EXPECT_EQ(e.key(), u"text"_s);
        EXPECT_NE(std::string(e.what()).find("text"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find('5'), std::string::npos);
    }
}

}  // namespace
