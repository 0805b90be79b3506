/*
 * Checks the path from a camera request in JSON to the store entries made from it.
 * ParseRequestedPoses turns text into poses or an error, and SeedsFor flattens the poses into
 * seeds, each with a key, a kind and raw bytes. FindSeed and SeedValue read those seeds back by
 * key and type. RepeatCameras sits between the two steps and changes the camera list in place.
 */
#include "requested_poses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace host {
namespace {

// Returns the first match, or null when the key is absent. A second seed with the same key would
// go unnoticed here, which is why the exact seed count is checked as well. The pointer refers into
// the vector and is valid only while that vector lives unchanged.
const StoreSeed* FindSeed(const std::vector<StoreSeed>& seeds, const std::string& key) {
    for (const StoreSeed& seed : seeds)
        if (seed.key == key) return &seed;
    return nullptr;
}

// Reads one seed as a T and records a failure if the key, kind or size is wrong. T must be
// trivially copyable, since its bytes are filled by memcpy. The checks are EXPECT because the
// fatal ASSERT macros cannot be used in a function that returns a value, so the caller always gets
// a value back.
template <typename T>
T SeedValue(const std::vector<StoreSeed>& seeds, const std::string& key, uint32_t kind) {
    const StoreSeed* seed = FindSeed(seeds, key);
    EXPECT_NE(seed, nullptr) << key;
    // Zeroed first, so a missing or badly sized seed gives a defined result and not leftover
    // memory.
    T value{};
    if (seed == nullptr) return value;
    EXPECT_EQ(seed->kind, kind) << key;
    EXPECT_EQ(seed->bytes.size(), sizeof(T)) << key;
    // Copies only when the sizes agree; with a shorter seed memcpy would read past the end of its
    // bytes.
    if (seed->bytes.size() == sizeof(T)) std::memcpy(&value, seed->bytes.data(), sizeof(T));
    return value;
}

TEST(RequestedPoses, SeedsEveryKeyTheBridgeReadsWithItsKindAndBytes) {
    auto poses = ParseRequestedPoses(R"({
      "sessionId": 7, "targetFrameRate": 30, "frameBufferLength": 2,
      "cameras": [
        {"id": 2265301832, "width": 640, "height": 480, "projectionType": 1,
         "projectionMatrix": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16],
         "nearClipPlane": 0.25, "farClipPlane": 500, "verticalFov": 60, "orthographicSize": 3,
         "positionLocal": [1, 2, 3], "rotationLocal": [0.5, -0.5, 0.25, 1], "depthEncodingType": 2},
        {"id": -5}
      ]})");
    ASSERT_TRUE(poses) << poses.error();
    const std::vector<StoreSeed> seeds = SeedsFor(*poses);
    // Connection flag, 4 frame-level values, 12 per camera; no ".frameindex" or ".lossyscale".
    EXPECT_EQ(seeds.size(), 1u + 4u + 12u * 2u);
    EXPECT_EQ(SeedValue<int32_t>(seeds, "ZAM.MURVENPOSE.active", 9), 1);
    EXPECT_EQ(SeedValue<int32_t>(seeds, "requestedpose.cameracount", 9), 2);
    EXPECT_EQ(SeedValue<int32_t>(seeds, "requestedpose.sessionid", 9), 7);
    EXPECT_EQ(SeedValue<int32_t>(seeds, "requestedpose.targetframerate", 9), 30);
    EXPECT_EQ(SeedValue<int32_t>(seeds, "requestedpose.framebufferlength", 9), 2);

    const std::string c0 = "requestedpose.cameras.camera0";
    // The id 2265301832 is above the int32_t maximum, yet its 32 bits are kept: as a signed value
    // it is -2029665464, and the cast back gives 0x8705C348. Ids may therefore be written signed
    // or unsigned.
    EXPECT_EQ(static_cast<uint32_t>(SeedValue<int32_t>(seeds, c0 + ".id", 9)), 0x8705C348u);
    EXPECT_EQ(SeedValue<int32_t>(seeds, c0 + ".width", 9), 640);
    EXPECT_EQ(SeedValue<int32_t>(seeds, c0 + ".height", 9), 480);
    EXPECT_EQ(SeedValue<int32_t>(seeds, c0 + ".projectiontype", 9), 1);
    EXPECT_EQ(SeedValue<int32_t>(seeds, c0 + ".depthencodingtype", 9), 2);
    EXPECT_EQ(SeedValue<float>(seeds, c0 + ".nearclipplane", 13), 0.25f);
    EXPECT_EQ(SeedValue<float>(seeds, c0 + ".farclipplane", 13), 500.0f);
    EXPECT_EQ(SeedValue<float>(seeds, c0 + ".verticalfov", 13), 60.0f);
    EXPECT_EQ(SeedValue<float>(seeds, c0 + ".orthographicsize", 13), 3.0f);
    using Matrix = std::array<float, 16>;
    const Matrix matrix = SeedValue<Matrix>(seeds, c0 + ".projectionmatrix", 6);
    // The elements keep the order of the JSON array, with no transposing: element 0 is 1 and
    // element 15 is 16.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix[i], static_cast<float>(i + 1)) << "element " << i;
    EXPECT_EQ((SeedValue<std::array<float, 3>>(seeds, c0 + ".positionlocal", 30)), (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ((SeedValue<std::array<float, 4>>(seeds, c0 + ".rotationlocal", 8)),
              (std::array<float, 4>{0.5f, -0.5f, 0.25f, 1}));
    // Fields left out are 0.
    const std::string c1 = "requestedpose.cameras.camera1";
    // A negative id is accepted as written, beside the large unsigned form used by the first
    // camera.
    EXPECT_EQ(SeedValue<int32_t>(seeds, c1 + ".id", 9), -5);
    EXPECT_EQ(SeedValue<int32_t>(seeds, c1 + ".width", 9), 0);
    EXPECT_EQ((SeedValue<std::array<float, 4>>(seeds, c1 + ".rotationlocal", 8)), (std::array<float, 4>{}));
    // These keys must be absent altogether; a seed holding 0 would fail here.
    EXPECT_EQ(FindSeed(seeds, c0 + ".frameindex"), nullptr);
    EXPECT_EQ(FindSeed(seeds, c0 + ".lossyscale"), nullptr);
}

TEST(RequestedPoses, InactiveApplicationSeedsAFlagOfZeroAndNoCameras) {
    auto poses = ParseRequestedPoses(R"({"active": false})");
    ASSERT_TRUE(poses) << poses.error();
    const std::vector<StoreSeed> seeds = SeedsFor(*poses);
    // The flag is written even when it is 0, so an inactive application has an explicit entry and
    // not a missing one.
    EXPECT_EQ(SeedValue<int32_t>(seeds, "ZAM.MURVENPOSE.active", 9), 0);
    EXPECT_EQ(SeedValue<int32_t>(seeds, "requestedpose.cameracount", 9), 0);
}

TEST(RequestedPoses, RefusesFilesThatWouldSeedSomethingElseThanWritten) {
    // The map is keyed by the JSON text, so two cases with the same text would silently become
    // one. The numbers sit just past their limits: 2147483648 is one above int32_t for a width,
    // 4294967296 is one above uint32_t for an id and would wrap to 0, and 1e39 exceeds the largest
    // float, about 3.4e38. The misspelled names must be reported with their full path.
    const std::map<std::string, std::string> bad = {
        {"[]", "one object"},
        {R"({"sesionId": 1})", "unknown member sesionId"},
        {R"({"cameras": [{"widht": 4}]})", "unknown member cameras[0].widht"},
        {R"({"cameras": [{"width": 4.5}]})", "32-bit integer"},
        {R"({"cameras": [{"width": 2147483648}]})", "32-bit integer"},
        {R"({"cameras": [{"id": 4294967296}]})", "32-bit integer"},
        {R"({"cameras": [{"id": "7"}]})", "32-bit integer"},
        {R"({"cameras": [{"positionLocal": [1, 2]}]})", "array of 3 numbers"},
        {R"({"cameras": [{"projectionMatrix": [1]}]})", "array of 16 numbers"},
        {R"({"cameras": [{"nearClipPlane": 1e39}]})", "float range"},
        {R"({"cameras": [7]})", "cameras[0] must be an object"},
        {R"({"cameras": {}})", "must be an array"},
        {R"({"active": 1})", "true or false"},
        {R"({"sessionId": 1,})", "line 1"},
    };
    for (const auto& [text, because] : bad) {
        auto poses = ParseRequestedPoses(text);
        ASSERT_FALSE(poses) << "accepted: " << text;
        EXPECT_NE(poses.error().find(because), std::string::npos) << text << " -> " << poses.error();
    }
}

TEST(RequestedPoses, RefusesMoreCamerasThanTheHostTextures) {
    std::string text = R"({"cameras": [)";
    // The bound is inclusive, so the text holds kMaxRequestedCameras + 1 cameras, one more than
    // allowed. The comma goes before every element but the first, because a trailing comma would
    // be refused for its syntax and hide the limit.
    for (std::size_t i = 0; i <= kMaxRequestedCameras; ++i) text += i == 0 ? "{}" : ",{}";
    text += "]}";
    EXPECT_FALSE(ParseRequestedPoses(text));
}

TEST(RequestedPoses, RepeatedCamerasAreTheOwnOnesInTurnEachItsOwn) {
    auto poses = ParseRequestedPoses(DefaultRequestedPosesJson());
    ASSERT_TRUE(poses);
    // A copy, because RepeatCameras modifies poses->cameras and the originals are needed for
    // comparison.
    const std::vector<RequestedCamera> own = poses->cameras;
    ASSERT_EQ(own.size(), 2u);
    RepeatCameras(*poses, 5);
    ASSERT_EQ(poses->cameras.size(), 5u);
    std::map<int32_t, std::size_t> ids;
    for (std::size_t i = 0; i < 5; ++i) {
        const RequestedCamera& c = poses->cameras[i];
        // i % 2 picks the original and i / 2 is how many times the list has been repeated. Camera
        // 4 is thus a copy of own[0] with its first position value raised by 2, while cameras 0
        // and 1 are not moved.
        const RequestedCamera& model = own[i % 2];
        EXPECT_EQ(c.width, model.width) << i;
        EXPECT_EQ(c.height, model.height) << i;
        EXPECT_EQ(c.positionLocal[0], model.positionLocal[0] + static_cast<float>(i / 2)) << i;
        EXPECT_EQ(std::memcmp(c.projectionMatrix, model.projectionMatrix, sizeof c.projectionMatrix), 0) << i;
        // Counts each id, so a shared one leaves fewer than five entries in the map.
        ++ids[c.id];
    }
    EXPECT_EQ(ids.size(), 5u) << "two cameras share an id";
    // Fewer than there are keeps the first ones.
    RepeatCameras(*poses, 1);
    ASSERT_EQ(poses->cameras.size(), 1u);
    // Cutting five cameras down to one leaves the first with its original id, so repeating does
    // not renumber it.
    EXPECT_EQ(poses->cameras[0].id, own[0].id);
}

// The built-in text passes through the same strict parser as a user's file. Its camera count of 2
// is also what the repeat test relies on when it picks originals with i % 2.
TEST(RequestedPoses, BuiltInPosesAreValid) {
    auto poses = ParseRequestedPoses(DefaultRequestedPosesJson());
    ASSERT_TRUE(poses) << poses.error();
    EXPECT_EQ(poses->cameras.size(), 2u);
    EXPECT_TRUE(poses->active);
}

}  // namespace
}  // namespace host
