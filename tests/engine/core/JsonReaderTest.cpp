// The one JSON reader and the number codecs: bounded nesting, out-of-range numbers named by
// place, and values that fit their field exactly or are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>

#include "engine/core/JsonReader.h"
#include "engine/core/Reflection.h"
#include "engine/core/Trace.h"

namespace {

using engine::Json;

// Each text either parses or fails with a message that starts with file, line and column. Columns
// count from 1, and for an out-of-range number they point at its last character: in {"k": 11e308}
// the 8 is character 12. The nesting limit counts open brackets, so 256 of them parse and the
// 257th is refused at column 257.
TEST(JsonReader, ReadsDocumentsAndNamesThePlaceOfEveryProblem) {
    struct Case {
        std::string text;
        std::string error;  // empty: parses
    } cases[] = {
        {R"({"a": [1, 2.5, "x", true, null, {"b": -3}], "a": 7})", ""},
        {"[" + std::string(255, '[') + std::string(256, ']'), ""},
        {"[" + std::string(256, '[') + std::string(257, ']'), "f.json: line 1, column 257: arrays and objects nest deeper than 256 levels"},
        {"{\"k\": 11e308}", "f.json: line 1, column 12: number '11e308' is out of range"},
        {"\n\n  [1, -1e999]", "f.json: line 3, column 12: number '-1e999' is out of range"},
        {"[\"a\"]]", "f.json: line 1, column 6: malformed JSON: syntax error"},
        {"", "f.json: line 1, column 1: malformed JSON"},
        {"{\"a\nb\": 1}", "f.json: line 2, column 1: malformed JSON"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto json = engine::ParseJson(c.text, "f.json", &error);
        if (c.error.empty()) {
            EXPECT_TRUE(json) << error;
        } else {
            EXPECT_FALSE(json) << c.text.substr(0, 40);
            // Only the start is compared, so the wording that follows "malformed JSON" may vary.
            // The next check still holds the whole message to one line, even for the text with a
            // raw line break inside a key.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
    auto dup = engine::ParseJson(R"({"a": 1, "a": 2})", "f", nullptr);
    ASSERT_TRUE(dup);
    EXPECT_EQ((*dup)["a"], 2);  // the last of repeated keys wins
}

TEST(JsonReader, ADeepDocumentFailsWithoutRunningTheStackOut) {
    // Far deeper than any recursive reader survives.
    std::string deep = std::string(2'000'000, '[') + std::string(2'000'000, ']');
    std::string error;
    EXPECT_FALSE(engine::ParseJson(deep, "deep", &error));
    EXPECT_NE(error.find("nest deeper than 256"), std::string::npos);
    std::string objects;
    // Each round opens an object and an array, two levels, so the limit is passed at the brace of
    // round 129. Nothing is ever closed, yet the nesting error has to come before any complaint
    // about the missing ends.
    for (int i = 0; i < 100000; ++i) objects += "{\"children\": [";
    EXPECT_FALSE(engine::ParseJson(objects, "deep", &error));
    EXPECT_NE(error.find("nest deeper than 256"), std::string::npos);
}

TEST(JsonReader, QuoteForLogKeepsOneShortLine) {
    EXPECT_EQ(engine::QuoteForLog("a\nb\tc\x01"), "a\\nb\\tc\\x01");
    // The limit covers the kept text alone; the dots come on top, 13 characters here.
    EXPECT_EQ(engine::QuoteForLog(std::string(100, 'x'), 10), std::string(10, 'x') + "...");
    // A cut never leaves half a UTF-8 character.
    EXPECT_EQ(engine::QuoteForLog("ab\xc3\xa9", 3), "ab...");
}

// Every value of the table through the codec of a field type: read, or refused naming the path.
template <class T>
std::string ReadAs(const Json& value, T* out = nullptr) {
    engine::LoadContext ctx;
    ctx.file = "f.json";
    T v{};
    engine::ReadValue(value, v, ctx, "x");
    // Written only after a successful read, so a refused value leaves the caller's variable as it
    // was.
    if (out && ctx.ok()) *out = v;
    return ctx.ok() ? "" : ctx.errors().front();
}

TEST(Codecs, NumbersFitTheirFieldOrAreRefusedNamingThePlace) {
    // One past the largest int64, but still within an unsigned 64-bit integer, so its error shows
    // every digit. The same value held as a double prints as 9.223372036854776e+18.
    const Json twoTo63 = Json::parse("9223372036854775808");
    const Json twoTo64 = Json::parse("18446744073709551616");  // beyond 64 bits: read as a double
    // Most values sit on a limit or just past it: 2^31 is one more than the largest int, while
    // -2^31 is the smallest int and is read. A double is accepted by an integer field when it is
    // whole and fits, as -2^63 does for int64. So 1e39, being whole, is "out of range", while 1.5
    // is the wrong kind of value.
    struct Case {
        const char* name;
        Json value;
        std::string asInt, asInt64, asFloat;  // error prefix after "f.json: x: ", or "" when read
    } cases[] = {
        {"1e39", 1e39, "integer 1e+39 is out of range", "integer 1e+39 is out of range", "number 1e+39 is out of range for a float"},
        {"2^31", 2147483648LL, "integer 2147483648 is out of range", "", ""},
        {"-2^31", -2147483648LL, "", "", ""},
        {"2^63", twoTo63, "integer 9223372036854775808 is out of range", "integer 9223372036854775808 is out of range", ""},
        {"2^63 as float", 9223372036854775808.0, "integer 9.223372036854776e+18 is out of range",
         "integer 9.223372036854776e+18 is out of range", ""},
        {"-2^63 as float", -9223372036854775808.0, "integer -9.223372036854776e+18 is out of range", "", ""},
        {"2^64", twoTo64, "integer 1.8446744073709552e+19 is out of range", "integer 1.8446744073709552e+19 is out of range", ""},
        {"1.5", 1.5, "expected an integer, found a number", "expected an integer, found a number", ""},
        {"\"1\"", "1", "expected an integer, found a string", "expected an integer, found a string", "expected a number, found a string"},
        {"true", true, "expected an integer, found a boolean", "expected an integer, found a boolean", "expected a number, found a boolean"},
        {"largest float", 3.4028234663852886e38, "integer 3.4028234663852886e+38 is out of range",
         "integer 3.4028234663852886e+38 is out of range", ""},
        {"shortest text of the largest float", 3.4028235e38, "integer 3.4028235e+38 is out of range",
         "integer 3.4028235e+38 is out of range", ""},
    };
    for (const auto& c : cases) {
        auto expect = [&](const std::string& got, const std::string& want, const char* field) {
            if (want.empty()) EXPECT_EQ(got, "") << c.name << " as " << field;
            else EXPECT_EQ(got, "f.json: x: " + want) << c.name << " as " << field;
        };
        expect(ReadAs<int>(c.value), c.asInt, "int");
        expect(ReadAs<std::int64_t>(c.value), c.asInt64, "int64");
        expect(ReadAs<float>(c.value), c.asFloat, "float");
    }
    std::int64_t big = 0;
    // This number has no exact double; the nearest is 2^63, which no longer fits. It is read
    // correctly only if it stays an integer all the way.
    EXPECT_EQ(ReadAs<std::int64_t>(Json::parse("9223372036854775807"), &big), "");
    EXPECT_EQ(big, std::numeric_limits<std::int64_t>::max());
    // The first literal already rounds to -2^63 as a double, and taking 1 away rounds back to it,
    // so the value is exactly the smallest int64.
    EXPECT_EQ(ReadAs<std::int64_t>(-9223372036854775807.0 - 1.0, &big), "");
    EXPECT_EQ(big, std::numeric_limits<std::int64_t>::min());
    float largest = 0;
    // As a double this text lies slightly above the largest float, but it rounds to it. A plain
    // comparison against the float maximum would refuse the text a float itself is written as.
    EXPECT_EQ(ReadAs<float>(3.4028235e38, &largest), "");
    EXPECT_EQ(largest, std::numeric_limits<float>::max());
    // A negative number must be refused, not wrapped round to 4294967295.
    EXPECT_EQ(ReadAs<std::uint32_t>(-1), "f.json: x: integer -1 is out of range");
}

TEST(Codecs, VectorsAndColoursRefuseAComponentBeyondFloatRange) {
    // No file is set here, so the errors begin with the path. Both reads share the context, which
    // has to collect the second error after the first.
    engine::LoadContext ctx;
    engine::Vec3 v{};
    engine::ReadValue(Json::array({1, 1e39, 2}), v, ctx, "position");
    engine::Color color{};
    engine::ReadValue(Json::array({0.5, -1e300, 0, 1}), color, ctx, "tint");
    ASSERT_EQ(ctx.errors().size(), 2u);
    EXPECT_EQ(ctx.errors()[0], "position[1]: number 1e+39 is out of range for a float");
    EXPECT_EQ(ctx.errors()[1], "tint[1]: number -1e+300 is out of range for a float");
    EXPECT_EQ(v.x, 0.0f);  // nothing of a refused vector is taken
}

TEST(Trace, FloatsAreWrittenAsTheirShortestTextAndEachRecordIsOneLine) {
    // Declared before the trace, which is given its address, so that it is destroyed after it.
    std::ostringstream out;
    engine::Trace trace;
    trace.OpenStream(&out);
    trace.Write("time", {{"scale", 0.3f}, {"list", {0.1f, 2.5f}}, {"double", 0.1}, {"text", "a\nb"}});
    const std::string line = out.str();
    // Widened to a double, 0.3f would print as 0.30000001192092896; the comma in the pattern makes
    // sure no digits follow the 3.
    EXPECT_NE(line.find(R"("scale":0.3,)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("list":[0.1,2.5])"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("double":0.1)"), std::string::npos) << line;
    // The line break inside "a\nb" must be written escaped, which leaves only the one that ends
    // the record.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    // What is written reads back as the same float.
    auto back = Json::parse(line);
    EXPECT_EQ(back["scale"].get<float>(), 0.3f);
}

}  // namespace
