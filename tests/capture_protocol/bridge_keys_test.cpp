// Key strings and channel names of the bridge store, built without the runtime.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "capture_protocol/bridge_key_cache.h"
#include "capture_protocol/bridge_names.h"

using namespace bridge_protocol;

namespace {

// One camera's keys: its prefix before each field's name.
std::vector<std::string> KeysOf(const std::string& prefix, std::initializer_list<const char*> fields) {
    std::vector<std::string> keys;
    for (const char* field : fields) keys.push_back(prefix + field);
    return keys;
}

// Copies a camera's key set into a vector, so that the frame cache's 14 keys and the pose cache's
// 12 can both be compared with what KeysOf builds.
template <typename Keys>
std::vector<std::string> AsVector(const Keys& keys) {
    return {keys.begin(), keys.end()};
}

TEST(FrameKeyCache, BuildsEveryKeyOfTheSchemaForEachCamera) {
    FrameKeyCache cache;
    // Eleven cameras make the last index 10, so a two-digit number has to appear whole in the key.
    cache.Refresh("frame", 11);

    EXPECT_EQ(cache.basePath, "frame");
    EXPECT_EQ(cache.sessionIdKey, "frame.sessionid");
    EXPECT_EQ(cache.cameraCountKey, "frame.cameracount");
    EXPECT_EQ(cache.metadataKey, "frame.metadata");
    ASSERT_EQ(cache.cameraKeys.size(), 11u);
    // The comparison covers order as well as names. Other tests here rely on it when they take
    // index 0 for the id and index 13 for the depth encoding type.
    EXPECT_EQ(
        AsVector(cache.cameraKeys[10]),
        KeysOf("frame.cameras.camera10.", {"id", "frameindex", "width", "height", "projectiontype", "projectionmatrix",
                                           "nearclipplane", "farclipplane", "verticalfov", "orthographicsize",
                                           "positionlocal", "rotationlocal", "lossyscale", "depthencodingtype"}));
    EXPECT_EQ(cache.cameraKeys[0][0], "frame.cameras.camera0.id");
}

// The twelve keys are those of one camera; the three checked first belong to the request as a
// whole and exist once, whatever the camera count.
TEST(PoseKeyCache, BuildsTheTwelveKeysARequestCarries) {
    PoseKeyCache cache;
    cache.Refresh("requestedpose", 2);

    EXPECT_EQ(cache.sessionIdKey, "requestedpose.sessionid");
    EXPECT_EQ(cache.targetFrameRateKey, "requestedpose.targetframerate");
    EXPECT_EQ(cache.frameBufferLengthKey, "requestedpose.framebufferlength");
    ASSERT_EQ(cache.cameraKeys.size(), 2u);
    // No frame index and no lossy scale: a request carries neither.
    EXPECT_EQ(AsVector(cache.cameraKeys[1]),
              KeysOf("requestedpose.cameras.camera1.",
                     {"id", "width", "height", "projectiontype", "projectionmatrix", "nearclipplane", "farclipplane",
                      "verticalfov", "orthographicsize", "positionlocal", "rotationlocal", "depthencodingtype"}));
}

// Each step: the count handed to Refresh, then, for the frame cache and the pose cache,
// how many builds have happened and how many camera key sets are held.
struct RefreshStep {
    int32_t count;
    // Build counts are running totals since the cache was made, so a step that builds nothing
    // repeats the number of the step before.
    uint64_t frameBuilds;
    std::size_t frameSets;
    uint64_t poseBuilds;
    std::size_t poseSets;
};

// The pose keys are rebuilt whenever the count changes; the frame keys only ever grow, to
// the most cameras asked for, and a smaller or negative count builds nothing.
TEST(KeyCacheRefresh, PoseKeysRebuildForEachCountFrameKeysOnlyGrow) {
    // Take the counts 1, 4, 1, 4. The frame cache builds at 1 and 4, then holds four sets and
    // stays at 2 builds. The pose cache builds at every step, reaching 4, and holds 1, 4, 1, 4
    // sets. After a negative count the pose cache holds no sets, so another negative count builds
    // again, while a following 0 already matches and leaves the total at 3.
    const struct {
        const char* name;
        std::vector<RefreshStep> steps;
    } cases[] = {
        {"2, 3, 3: build, then more cameras, then nothing", {{2, 1, 2, 1, 2}, {3, 2, 3, 2, 3}, {3, 2, 3, 2, 3}}},
        {"a new cache builds even for no cameras", {{0, 1, 0, 1, 0}, {0, 1, 0, 1, 0}}},
        {"a negative count: the pose keys rebuild on every call",
         {{-1, 1, 0, 1, 0}, {-1, 1, 0, 2, 0}, {-5, 1, 0, 3, 0}, {0, 1, 0, 3, 0}}},
        {"fewer cameras keep the frame keys", {{1, 1, 1, 1, 1}, {4, 2, 4, 2, 4}, {1, 2, 4, 3, 1}, {4, 2, 4, 4, 4}}},
        {"alternating 3, 2, 3, 2", {{3, 1, 3, 1, 3}, {2, 1, 3, 2, 2}, {3, 1, 3, 3, 3}, {2, 1, 3, 4, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both caches are new for each case but shared by its steps, since what a step builds
        // depends on what the earlier ones left.
        FrameKeyCache frame;
        PoseKeyCache pose;
        for (const RefreshStep& step : c.steps) {
            frame.Refresh("frame", step.count);
            pose.Refresh("requestedpose", step.count);
            EXPECT_EQ(frame.builds, step.frameBuilds) << "frame cache, count " << step.count;
            EXPECT_EQ(frame.cameraKeys.size(), step.frameSets) << "frame cache, count " << step.count;
            EXPECT_EQ(pose.builds, step.poseBuilds) << "pose cache, count " << step.count;
            EXPECT_EQ(pose.cameraKeys.size(), step.poseSets) << "pose cache, count " << step.count;
        }
    }
}

// Growing adds the new cameras' keys after the ones held, which stay as they were.
TEST(KeyCacheRefresh, GrowingKeepsTheHeldKeysAndAddsTheNewCamerasOwn) {
    FrameKeyCache cache;
    cache.Refresh("frame", 2);
    // This has to be a copy: growing may move the held key sets, and a reference into them could
    // then dangle.
    const CameraFrameKeys secondBefore = cache.cameraKeys[1];
    cache.Refresh("frame", 5);
    ASSERT_EQ(cache.cameraKeys.size(), 5u);
    EXPECT_EQ(cache.cameraKeys[1], secondBefore);
    // Runs over the two held cameras and the three added ones, so numbering that started again at
    // 0 for the added ones would show at camera 2.
    for (uint32_t camera = 0; camera < 5; ++camera) {
        SCOPED_TRACE(camera);
        const std::string prefix = "frame.cameras.camera" + std::to_string(camera);
        EXPECT_EQ(cache.cameraKeys[camera][0], prefix + ".id");
        // Index 13 is the last of the 14 fields; with the id at index 0 it checks both ends of
        // each set.
        EXPECT_EQ(cache.cameraKeys[camera][13], prefix + ".depthencodingtype");
    }
    EXPECT_EQ(cache.sessionIdKey, "frame.sessionid");
}

TEST(KeyCacheRefresh, ARebuildReplacesTheKeysOfEveryCamera) {
    FrameKeyCache cache;
    cache.Refresh("frame", 3);
    cache.Refresh("other", 3);  // same count, new base: every key must follow the base
    // The second build shows that an equal camera count is not enough to skip the work: the base
    // path is compared too.
    EXPECT_EQ(cache.builds, 2u);
    EXPECT_EQ(cache.sessionIdKey, "other.sessionid");
    EXPECT_EQ(cache.cameraKeys[2][13], "other.cameras.camera2.depthencodingtype");
}

TEST(ChannelNames, UpperCaseOnlyTheFrameChannelsAsciiLetters) {
    // Only a to z change in the frame channel: digits, punctuation and the two UTF-8 bytes of an
    // accented letter pass through as they are. The pose channel keeps the source's own case, so
    // "game" gives GAME in one name and game in the other. An empty source leaves the bare prefix.
    const struct {
        std::string source;
        std::string frameChannel;
        std::string poseChannel;
    } cases[] = {
        {"game", "ZAM.MURVEN.GAME", "ZAM.MURVENPOSE.game"},
        {"Game-2_x.y", "ZAM.MURVEN.GAME-2_X.Y", "ZAM.MURVENPOSE.Game-2_x.y"},
        {"", "ZAM.MURVEN.", "ZAM.MURVENPOSE."},
        {"caf\xC3\xA9", "ZAM.MURVEN.CAF\xC3\xA9", "ZAM.MURVENPOSE.caf\xC3\xA9"},
        // A long name is kept whole, not cut.
        {std::string(300, 'q') + "z", "ZAM.MURVEN." + std::string(300, 'Q') + "Z",
         "ZAM.MURVENPOSE." + std::string(300, 'q') + "z"},
        {std::string(84, 'a'), "ZAM.MURVEN." + std::string(84, 'A'), "ZAM.MURVENPOSE." + std::string(84, 'a')},
    };
    for (const auto& c : cases) {
        // The trace shows the length, not the text, because one source is 301 characters long.
        SCOPED_TRACE(c.source.size());
        const std::string frame = FrameChannel(c.source);
        EXPECT_EQ(frame, c.frameChannel);
        // Reading through c_str() stops at the first null character, so a name with one inside it
        // would come out short here.
        EXPECT_EQ(std::string(frame.c_str()), c.frameChannel) << "terminated";
        const std::string pose = PoseChannel(c.source);
        EXPECT_EQ(pose, c.poseChannel);
        EXPECT_EQ(std::string(pose.c_str()), c.poseChannel) << "terminated";
    }
}

TEST(TextureKeys, NameTheCameraIndexInDecimalWithoutASign) {
    // 4294967295 is the largest 32-bit index. Formatted as signed it would read -1, and with the
    // depth prefix it gives the longest key here, 24 characters.
    const struct {
        uint32_t index;
        TextureKind kind;
        const char* key;
    } cases[] = {
        {0, Color, "frame.texture0"},
        {0, Depth, "frame.dtexture0"},
        {3, Color, "frame.texture3"},
        {3, Depth, "frame.dtexture3"},
        {4294967295u, Color, "frame.texture4294967295"},
        {4294967295u, Depth, "frame.dtexture4294967295"},
    };
    for (const auto& c : cases) {
        TextureKey key;
        ASSERT_TRUE(FormTextureKey(c.index, c.kind, key));
        EXPECT_STREQ(key.c_str(), c.key);
        // The size counts the characters without the terminating null.
        EXPECT_EQ(key.size, std::string(c.key).size());
    }
    TextureKey key;
    // Casts make kinds that are neither Color nor Depth. FormTextureKey reports them by returning
    // false, so a caller has to check the result before using the key.
    EXPECT_FALSE(FormTextureKey(1, static_cast<TextureKind>(2), key));
    EXPECT_FALSE(FormTextureKey(1, static_cast<TextureKind>(-1), key));
}

}  // namespace
