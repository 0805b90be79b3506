/*
 * Parses short JSON texts and checks the value tree, the error position or the plain refusal. A
 * successful Parse yields a root Value that is walked with Find, Items and Members; a failed one
 * yields an error with a message, line and column.
 */
#include "json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace host::json {
namespace {

TEST(JsonReader, ReadsNestedDocumentsWithEveryValueType) {
    auto doc = Parse(R"( {"a": [1, -2.5e2, true, false, null, "x"], "b": {"c": {}}, "d": []} )");
    ASSERT_TRUE(doc) << doc.error().ToString();
    const Value* a = doc->Find("a");
    ASSERT_NE(a, nullptr);
    // Fatal on a wrong count, since the lines below index up to element 5.
    ASSERT_EQ(a->Items().size(), 6u);
    EXPECT_EQ(a->Items()[0].AsNumber(), 1);
    EXPECT_EQ(a->Items()[1].AsNumber(), -250);
    EXPECT_TRUE(a->Items()[2].AsBool());
    EXPECT_EQ(a->Items()[3].type(), Value::Type::Bool);
    EXPECT_FALSE(a->Items()[3].AsBool());
    EXPECT_EQ(a->Items()[4].type(), Value::Type::Null);
    EXPECT_EQ(a->Items()[5].AsString(), "x");
    ASSERT_NE(doc->Find("b"), nullptr);
    EXPECT_EQ(doc->Find("b")->Find("c")->type(), Value::Type::Object);
    EXPECT_EQ(doc->Find("d")->type(), Value::Type::Array);
    // An absent member gives a null pointer, which differs from a member whose value is JSON null.
    EXPECT_EQ(doc->Find("missing"), nullptr);
}

TEST(JsonReader, DecodesEscapesAndSurrogatePairsToUtf8) {
    // The raw string passes the backslashes to the parser untouched. The last two escapes form one
    // character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four UTF-8 bytes.
    auto doc = Parse(R"("q\" b\\ s\/ \b\f\n\r\t \u00e9 \u20ac \ud83d\ude00")");
    ASSERT_TRUE(doc) << doc.error().ToString();
    EXPECT_EQ(doc->AsString(), "q\" b\\ s/ \b\f\n\r\t \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
}

TEST(JsonReader, KeepsMemberOrderAndNumbersExact) {
    // The keys are not in alphabetical order, so storage that sorted them would fail here.
    // 4294967295 does not fit an int32_t or the 24-bit precision of a float.
    auto doc = Parse(R"({"z": 0.1, "a": 4294967295, "m": -0})");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->Members().size(), 3u);
    EXPECT_EQ(doc->Members()[0].first, "z");
    EXPECT_EQ(doc->Members()[0].second.AsNumber(), 0.1);
    EXPECT_EQ(doc->Members()[1].second.AsNumber(), 4294967295.0);
    EXPECT_EQ(doc->Members()[2].first, "m");
}

TEST(JsonReader, RefusesWhatTheGrammarDoesNotAllow) {
    // 1e999 is well formed but too large for a double, and is refused instead of becoming
    // infinity. Surrogate escapes are refused when either half stands alone.
    const char* bad[] = {
        "",         "   ",     "{",     "[1,]",     "{\"a\":1,}", "{\"a\" 1}",   "{a:1}",       "[1 2]",
        "01",       "1.",      ".5",    "+1",       "-",          "1e",          "1e+",         "1e999",
        "tru",      "nul",     "\"abc", "\"\\x\"",  "\"\\u12\"",  "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"",
        "\"a\nb\"", "[1] [2]", "{} x",  "'single'", "NaN",        "[-]",
    };
    for (const char* text : bad) EXPECT_FALSE(Parse(text)) << "accepted: " << text;
}

TEST(JsonReader, ReportsWhereItStopped) {
    auto doc = Parse("{\n  \"a\": 1,\n  \"b\": x\n}");
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().line, 3u);
    // Both positions count from 1: in the third line two spaces, "b", the colon and a space fill
    // columns 1 to 7, so x is at 8.
    EXPECT_EQ(doc.error().column, 8u);
}

TEST(JsonReader, LimitsNestingInsteadOfExhaustingTheStack) {
    const std::string deepest(kMaxDepth, '[');
    EXPECT_TRUE(Parse(deepest + std::string(kMaxDepth, ']')));
    auto tooDeep = Parse(std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']'));
    ASSERT_FALSE(tooDeep);
    EXPECT_NE(tooDeep.error().message.find("nesting"), std::string::npos);
    // These brackets are never closed, so refusal is certain; what matters is that Parse returns
    // at all.
    EXPECT_FALSE(Parse(std::string(100000, '[')));
}

}  // namespace
}  // namespace host::json
