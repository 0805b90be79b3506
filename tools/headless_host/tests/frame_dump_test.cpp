/*
 * Feeds hand-built byte vectors to AppendDecodedValue and compares the appended text with exact
 * JSON, then checks that strings and floats survive a round trip through the JSON reader. Bytes
 * and Text build the input and Decoded turns it into text; the float test calls the writer
 * directly. The expected hex strings assume a little-endian machine, because values are copied in
 * memory order.
 */
#include "frame_dump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "json_reader.h"
#include "json_writer.h"

namespace host {
namespace {

// Joins the raw memory of the arguments in argument order. The comma fold runs one lambda per
// argument from left to right, so Bytes(1.0f, 2.0f) gives exactly 8 bytes with no padding between
// them. Pass only trivially copyable values: a std::string would contribute its internal
// representation, so strings go through Text.
template <typename... T>
std::vector<unsigned char> Bytes(const T&... values) {
    std::vector<unsigned char> out;
    (
        [&] {
            const auto* p = reinterpret_cast<const unsigned char*>(&values);
            out.insert(out.end(), p, p + sizeof(values));
        }(),
        ...);
    return out;
}

std::string Decoded(const std::vector<unsigned char>& bytes, uint32_t kind) {
    std::string out;
    AppendDecodedValue(out, bytes, kind);
    return out;
}

std::vector<unsigned char> Text(const std::string& s) { return {s.begin(), s.end()}; }

TEST(FrameDump, DecodesEachValueByItsKind) {
    // The buffer starts at zero, so what is not written below decodes as 0, as textureType does in
    // the expected text.
    std::vector<unsigned char> record(56, 0);
    const int32_t one = 1, format = 28, width = 1280, height = 720;
    const uint64_t texture = 0x7f00deadbeefULL;
    std::memcpy(record.data() + 8, &texture, 8);
    std::memcpy(record.data() + 32, &one, 4);
    std::memcpy(record.data() + 36, &format, 4);
    std::memcpy(record.data() + 44, &width, 4);
    std::memcpy(record.data() + 48, &height, 4);
    std::vector<unsigned char> dirtyRecord = record;
    // Offset 20 lies between the 8-byte texture pointer, which ends at 15, and the marker at 32,
    // so no decoded field covers it.
    dirtyRecord[20] = 0xAB;

    // 258 is 0x0102 and is stored low byte first, hence the hex 0201. In the same way 1.0f,
    // 0x3f800000, appears as 0000803f.
    const std::pair<std::string, std::string> cases[] = {
        {Decoded(Bytes(int32_t{-2029730999}), 9), "-2029730999"},
        {Decoded(Bytes(0.3f), 13), "0.3"},
        {Decoded(Bytes(1.0f, -2.5f, 3.25f), 30), "[1, -2.5, 3.25]"},
        {Decoded(Bytes(0.16f, -0.38f, 0.07f, 0.91f), 8), "[0.16, -0.38, 0.07, 0.91]"},
        {Decoded(Bytes(std::array<float, 16>{5.46f, 0, 0, 0, 0, 2.14f}), 6),
         "[5.46, 0, 0, 0, 0, 2.14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]"},
        {Decoded(Text("ZAM.MURVEN.GAME"), 36), "\"ZAM.MURVEN.GAME\""},
        {Decoded(Text("ZAM.MURVENPOSE.game"), 251), "\"ZAM.MURVENPOSE.game\""},
        {Decoded(Text(""), 36), "\"\""},
        {Decoded(record, 27),
         "{\"textureType\": 0, \"nativeTexture\": \"0x7f00deadbeef\", \"marker\": 1, \"format\": 28, "
         "\"width\": 1280, \"height\": 720}"},
        // A size that does not fit the kind is shown raw, not misread.
        {Decoded(Bytes(int16_t{258}), 9), "{\"kind\": 9, \"size\": 2, \"hex\": \"0201\"}"},
        {Decoded(Bytes(1.0f, 2.0f), 30), "{\"kind\": 30, \"size\": 8, \"hex\": \"0000803f00000040\"}"},
        {Decoded(Bytes(uint8_t{0xFF}), 99), "{\"kind\": 99, \"size\": 1, \"hex\": \"ff\"}"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
    // Reserved bytes that are not 0 are shown, so that a misplaced field is visible.
    EXPECT_NE(Decoded(dirtyRecord, 27).find("\"hex\": \"00000000000000"), std::string::npos);
}

TEST(FrameDump, TextsStayValidJsonWhateverTheirBytes) {
    // {text, whether it reads back unchanged}: valid UTF-8 passes through; anything else
    // is escaped byte by byte and so reads back as other characters.
    const std::pair<std::string, bool> texts[] = {
        {"quote \" backslash \\ newline \n tab \t bell \x07", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"bad \xFF\xFE bytes", false},
        {"overlong \xC0\xAF", false},
        {"surrogate \xED\xA0\x80", false},
        {"cut \xE2\x82", false},
    };
    for (const auto& [text, unchanged] : texts) {
        const std::string json = Decoded(Text(text), 36);
        auto parsed = json::Parse(json);
        ASSERT_TRUE(parsed) << json << ": " << parsed.error().ToString();
        EXPECT_EQ(parsed->AsString() == text, unchanged) << json;
    }
    EXPECT_EQ(Decoded(Text("bad \xFF"), 36), "\"bad \\u00ff\"");
}

TEST(FrameDump, FloatsReadBackToTheSameValue) {
    const float values[] = {0.0f,
                            -0.0f,
                            0.1f,
                            1.0f / 3.0f,
                            5.46f,
                            -13.33f,
                            1e-40f,
                            3.4028235e38f,
                            1e10f,
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min()};
    for (const float value : values) {
        std::string out;
        json::AppendFloat(out, value);
        auto parsed = json::Parse(out);
        ASSERT_TRUE(parsed) << out;
        EXPECT_EQ(static_cast<float>(parsed->AsNumber()), value) << out;
        // -0.0f == 0.0f is true, so the check above cannot notice a lost sign.
        EXPECT_EQ(std::signbit(static_cast<float>(parsed->AsNumber())), std::signbit(value)) << out;
    }
    std::string special;
    // JSON numbers cannot express NaN or infinity, so both become quoted strings. Using one string
    // for both calls also shows that AppendFloat adds to its output and does not clear it.
    json::AppendFloat(special, std::numeric_limits<float>::quiet_NaN());
    json::AppendFloat(special, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(special, "\"NaN\"\"-Infinity\"");
}

}  // namespace
}  // namespace host
