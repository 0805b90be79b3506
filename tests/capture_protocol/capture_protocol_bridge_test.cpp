// The bridge protocol against the stand-in bridge runtime: the keys, sizes, kinds and
// order of every operation, what each still does after a failed call, the key caches,
// device binding and texture records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge_test_support.h"
#include "stand_in_record.h"
#include "capture_protocol/capture_protocol_bridge.h"
#include "fake_d3d11.h"
#include "graphics/plom_library.h"
#include "unity_host.h"

using namespace bridge_test;

namespace {

// These three are the operation codes stored in a recorded call's op field. Describe turns kSet
// and kGet into names and labels any other code SetDirectXDriver, so a further operation would
// need its own branch there.
constexpr int32_t kSet = ZamStandInSet;
constexpr int32_t kGet = ZamStandInGet;
constexpr int32_t kSetDriver = ZamStandInSetDirectXDriver;
// Compared as a whole string with the file field of captured log lines, so it has to change
// together with the path that the bridge passes to the log.
constexpr const char* kLogFile = "src/capture_protocol/capture_protocol_bridge.cpp";

// One camera's keys as the companion application expects them: suffix, size, kind, and
// where the value lies in CameraDesc and in RequestedCamera (-1: not a pose key).
struct CameraSchemaRow {
    const char* suffix;
    uint32_t size;
    uint32_t kind;
    // Byte offsets are kept instead of member pointers so that one loop can compare or copy fields
    // of different types and lengths with memcmp or as raw bytes.
    std::size_t descOffset;
    int requestedOffset;
};
// Row order is part of what is tested: CameraWrites and PoseCameraReads walk this table from top
// to bottom, and their result is compared with the recorded calls element by element. The two
// offset columns agree up to the end of .rotationlocal at 112 + 16 = 128. There CameraDesc goes on
// with .lossyscale, which a request lacks, so .depthencodingtype lies at 140 in one record and at
// 128 in the other.
constexpr CameraSchemaRow kCameraSchema[] = {
    {".id", 4, 9, 0, 0},
    {".frameindex", 4, 9, 4, -1},
    {".width", 4, 9, 8, 8},
    {".height", 4, 9, 12, 12},
    {".projectiontype", 4, 9, 16, 16},
    {".projectionmatrix", 64, 6, 20, 20},
    {".nearclipplane", 4, 13, 84, 84},
    {".farclipplane", 4, 13, 88, 88},
    {".verticalfov", 4, 13, 92, 92},
    {".orthographicsize", 4, 13, 96, 96},
    {".positionlocal", 12, 30, 100, 100},
    {".rotationlocal", 16, 8, 112, 112},
    {".lossyscale", 12, 30, 128, -1},
    {".depthencodingtype", 4, 9, 140, 128},
};

// The camera number follows the word "camera" directly and the suffix brings its own dot: base
// "frame", camera 1 and ".width" give "frame.cameras.camera1.width".
std::string CameraKey(const std::string& base, int camera, const char* suffix) {
    return base + ".cameras.camera" + std::to_string(camera) + suffix;
}

// "op key size kind": one call as the tests compare it.
std::string Describe(int32_t op, const std::string& key, uint32_t size, uint32_t kind) {
    const char* name = op == kSet ? "Set" : op == kGet ? "Get" : "SetDirectXDriver";
    return std::string(name) + " " + key + " " + std::to_string(size) + " " + std::to_string(kind);
}

// Keeps only the shape of each call, in recorded order. The bytes written and the success flag are
// dropped, so tests that care about them look at the Call objects themselves.
std::vector<std::string> Described(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    for (const Call& call : calls) out.push_back(Describe(call.op, call.key, call.size, call.kind));
    return out;
}

// The session id and camera count are always four bytes, while the metadata entry takes the length
// of its text without a terminator. An empty text still counts as a write, of size 0.
std::vector<std::string> FrameHeaderWrites(uint32_t metadataSize) {
    return {Describe(kSet, "frame.sessionid", 4, 9), Describe(kSet, "frame.cameracount", 4, 9),
            Describe(kSet, "frame.metadata", metadataSize, 36)};
}

// The camera is the outer loop and the field the inner one, so all 14 keys of camera 0 come before
// the first key of camera 1. Two cameras give 28 entries, none gives an empty list.
std::vector<std::string> CameraWrites(int cameras) {
    std::vector<std::string> out;
    for (int i = 0; i < cameras; ++i)
        for (const auto& row : kCameraSchema)
            out.push_back(Describe(kSet, CameraKey("frame", i, row.suffix), row.size, row.kind));
    return out;
}

// The write comes first because it names the channel whose request is wanted. Its 19 bytes are the
// length of "ZAM.MURVENPOSE.game", which ends in the name given to the fixture's bridge, so
// another name of a different length would change this number.
std::vector<std::string> PoseRequestCalls() {
    return {Describe(kSet, "requestedpose", 19, 251), Describe(kGet, "requestedpose.cameracount", 4, 9)};
}

std::vector<std::string> PoseFrameReads() {
    return {Describe(kGet, "requestedpose.sessionid", 4, 9), Describe(kGet, "requestedpose.targetframerate", 4, 9),
            Describe(kGet, "requestedpose.framebufferlength", 4, 9)};
}

// Skips the two rows without a place in RequestedCamera, .frameindex and .lossyscale, which leaves
// 12 reads for each camera. A bridge that read either of them would produce an extra call and fail
// the comparison.
std::vector<std::string> PoseCameraReads(int cameras) {
    std::vector<std::string> out;
    for (int i = 0; i < cameras; ++i)
        for (const auto& row : kCameraSchema)
            if (row.requestedOffset >= 0)
                out.push_back(Describe(kGet, CameraKey("requestedpose", i, row.suffix), row.size, row.kind));
    return out;
}

// The first list is taken by value and extended, so calls can be nested to join three or more
// stages while the named lists passed in stay unchanged.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A camera whose every field holds a value no other field or camera has.
CameraDesc MakeCamera(int seed) {
    CameraDesc camera{};
    camera.id = 1000 + seed;
    camera.frameIndex = 2000 + seed;
    camera.width = 640 + seed;
    camera.height = 480 + seed;
    camera.projectionType = 3 + seed;
    // The hundreds carry the seed and the units the element: seed 2 and element 5 give 205.25. A
    // swapped element or a matrix taken from another camera therefore shows up in a byte
    // comparison.
    for (int i = 0; i < 16; ++i) camera.projectionMatrix[i] = static_cast<float>(seed * 100 + i) + 0.25f;
    camera.nearClipPlane = 0.1f * static_cast<float>(seed);
    camera.farClipPlane = 500.0f + static_cast<float>(seed);
    camera.verticalFov = 60.5f + static_cast<float>(seed);
    camera.orthographicSize = 7.75f + static_cast<float>(seed);
    for (int i = 0; i < 3; ++i) camera.positionLocal[i] = static_cast<float>(seed) * 10 + static_cast<float>(i);
    for (int i = 0; i < 4; ++i) camera.rotationLocal[i] = static_cast<float>(seed) * -0.5f - static_cast<float>(i);
    for (int i = 0; i < 3; ++i) camera.lossyScale[i] = 1.5f + static_cast<float>(seed + i);
    camera.depthEncodingType = 9 + seed;
    return camera;
}

RequestedCamera MakeRequested(int seed) {
    const CameraDesc desc = MakeCamera(seed);
    RequestedCamera camera{};
    // The first 128 bytes, from id to the end of rotationLocal, are laid out alike in both
    // records, so one copy fills them. It also brings along the frame index at offset 4, which is
    // zeroed next because a request has none. The depth encoding type sits past the shared part at
    // different offsets and must be assigned by name.
    std::memcpy(&camera, &desc, 128);
    camera.frameIndex = 0;
    camera.depthEncodingType = desc.depthEncodingType;
    return camera;
}

// Stores a request as the companion application would. Each camera also gets a frame
// index, which a request does not carry and which must not be read.
void SeedRequest(const std::vector<RequestedCamera>& cameras, int32_t sessionId, int32_t frameRate,
                 int32_t bufferLength) {
    // The count is taken from the vector here. Tests that need a negative or oversized count seed
    // this same key again afterwards, since a vector cannot have such a size.
    Seed("requestedpose.cameracount", static_cast<int32_t>(cameras.size()), 9);
    Seed("requestedpose.sessionid", sessionId, 9);
    Seed("requestedpose.targetframerate", frameRate, 9);
    Seed("requestedpose.framebufferlength", bufferLength, 9);
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&cameras[i]);
        for (const auto& row : kCameraSchema) {
            if (row.requestedOffset < 0) continue;
            const std::string key = CameraKey("requestedpose", static_cast<int>(i), row.suffix);
            // The field is stored straight from its place in the record, with the size and kind
            // from the table. Camera 0's .depthencodingtype, for instance, is the four bytes at
            // offset 128.
            ZamStandInSeed(key.c_str(), bytes + row.requestedOffset, row.size, row.kind);
        }
        // A recognisable value that differs from the 0 set by MakeRequested: if the bridge read
        // this key, the returned camera would hold 77 and no longer match the one that was seeded.
        Seed(CameraKey("requestedpose", static_cast<int>(i), ".frameindex").c_str(), int32_t{77}, 9);
    }
}

// Comparing raw bytes is sound here because the fields in kCameraSchema, together with the frame
// index at offset 4, fill the record without gaps up to offset 132. It also compares floats bit by
// bit, so a value that was merely converted and rounded would be noticed.
bool SameBytes(const RequestedCamera& a, const RequestedCamera& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Resources that the bridge must refuse to describe as a Direct3D 11 texture.
class PlainRenderBuffer final : public vun::plom::RenderBuffer {
public:
    // A RenderBuffer that does not derive from RenderBufferDX11. It gets past a check for the
    // general type and must be stopped by the check for the Direct3D 11 one.
    PlainRenderBuffer() : RenderBuffer(16, 16, 0, GraphicsFormat{}) {}
    void* native_handle() const override { return nullptr; }
};
class PlainGraphicsBuffer final : public vun::plom::GraphicsBuffer {
public:
    // A graphics buffer instead of a render buffer, so it exercises the refusal one step earlier
    // than PlainRenderBuffer does. The overrides exist to make the class concrete; the refusal
    // does not depend on what they return.
    PlainGraphicsBuffer() : GraphicsBuffer(4, 4, vun::plom::GraphicsBufferTargetDefault) {}
    void* native_handle() const override { return nullptr; }
    bool upload(const void*, uint32_t) override { return true; }
    bool download(void*, uint32_t) const override { return true; }
};

class BridgeProtocol : public ::testing::Test {
protected:
    // Leaves every test with an empty store, a host that serves the fake device, and a loaded
    // bridge. No device is bound yet: a test that sets textures has to call Bind first, which lets
    // other tests check the state before any binding.
    void SetUp() override {
        ZamStandInReset();
        stand_in::ResetUnityHost().device = &device;
        ASSERT_EQ(protocol.Load(), Ok);
    }
    // Unloads while the runtime's state is still in place and only then clears it. Resetting the
    // host last also drops its pointer to the device member, which is destroyed soon after.
    void TearDown() override {
        protocol.Unload();
        ZamStandInReset();
        stand_in::ResetUnityHost();
    }

    // Asks for the current host each time, so a test can change the renderer or the interfaces
    // served and bind again to see the effect.
    ErrorCode Bind() { return protocol.SetGraphics(stand_in::CurrentUnityHost().interfaces()); }

    // Members are built in this order and destroyed in reverse. The path must be set before SetUp
    // calls Load, and the bridge comes last so that it goes away while the device, the texture and
    // the log sink still exist.
    ScopedZamAppPath appPath{MURVEN_ZAM_APP_DIR};
    LogCapture log;
    stand_in::FakeDevice device;
    // The texture's own size differs from the render buffer's on purpose.
    stand_in::FakeTexture2D texture{64, 32, DXGI_FORMAT_R16G16B16A16_FLOAT};
    // Held as the general Resource type that SetTexture is given, so the bridge has to find out
    // for itself that this is a Direct3D 11 render buffer.
    std::shared_ptr<vun::plom::Resource> renderBuffer =
        std::make_shared<vun::plom::RenderBufferDX11>(&texture, 1920, 1080, GraphicsFormat{});
    CaptureProtocolBridge protocol{"game"};
};

// Reduces a result to its code so that IsConnected fits the same tables as the other operations.
// Both true and false become Ok; tests that care about the flag must look at the result itself.
ErrorCode CodeOf(const std::expected<bool, ErrorCode>& result) { return result ? Ok : result.error(); }

TEST_F(BridgeProtocol, EachOperationUsesExactlyItsKeysSizesAndKindsInOrder) {
    // Needed for the two SetTexture cases, which would otherwise return GraphicsNotInitialized.
    // Binding records a call of its own, but each case takes its mark later and so does not see
    // it.
    ASSERT_EQ(Bind(), Ok);
    const std::vector<CameraDesc> cameras = {MakeCamera(1), MakeCamera(2)};
    const std::string metadata = "{\"scene\":\"intro\"}";
    // 480 floats of four bytes each explain the 1920 bytes expected for ZAM.audio: the bridge is
    // given a sample count and must pass on a byte count.
    std::vector<float> samples(480, 0.5f);
    SeedRequest({MakeRequested(1), MakeRequested(2)}, 5, 60, 3);
    Seed("ZAM.MURVENPOSE.active", int32_t{1}, 9);
    // The members are given in the order engine, application, graphics API, SDK, while the
    // expected writes start with the application. That is why APPNAME is expected with 4 bytes for
    // "Game" and ENGNAME with 6 for "Engine".
    const ApplicationOutput output{"Engine", "2022.3", "Game", "1.0.4", "Direct3D11", "sdk", "9"};
    RequestedFrame out{};
    std::vector<RequestedCamera> storage;

    const struct {
        const char* name;
        // The lambdas capture the locals above by reference, so out, storage, cameras and samples
        // have to be declared before this table and outlive the loop that runs it.
        std::function<ErrorCode()> run;
        std::vector<std::string> calls;
    } cases[] = {
        {"IsConnected",
         [&] { return CodeOf(protocol.IsConnected()); },
         {Describe(kGet, "ZAM.MURVENPOSE.active", 4, 9)}},
        {"SetApplicationOutput",
         [&] { return protocol.SetApplicationOutput(output); },
         {Describe(kSet, "frame.strings.APPNAME", 4, 36), Describe(kSet, "frame.strings.APPVER", 5, 36),
          Describe(kSet, "frame.strings.ENGNAME", 6, 36), Describe(kSet, "frame.strings.ENGVER", 6, 36),
          Describe(kSet, "frame.strings.GFXAPI", 10, 36), Describe(kSet, "frame.strings.SDKID", 3, 36),
          Describe(kSet, "frame.strings.SDKVER", 1, 36)}},
        {"SetAudio", [&] { return protocol.SetAudio(samples.data(), 480); }, {Describe(kSet, "ZAM.audio", 1920, 252)}},
        {"SetAudio without samples",
         [&] { return protocol.SetAudio(nullptr, 0); },
         {Describe(kSet, "ZAM.audio", 0, 252)}},
        {"GetRequestedFrame", [&] { return protocol.GetRequestedFrame(out, storage); },
         Concat(Concat(PoseRequestCalls(), PoseFrameReads()), PoseCameraReads(2))},
        {"SubmitFrame", [&] { return protocol.SubmitFrame(7, cameras, metadata); },
         Concat(FrameHeaderWrites(17), CameraWrites(2))},
        {"SubmitFrame without cameras", [&] { return protocol.SubmitFrame(7, {}, ""); }, FrameHeaderWrites(0)},
        {"SetTexture colour",
         [&] { return protocol.SetTexture(1, renderBuffer, Color); },
         {Describe(kSet, "frame.texture1", 56, 27)}},
        {"SetTexture depth",
         [&] { return protocol.SetTexture(3, renderBuffer, Depth); },
         {Describe(kSet, "frame.dtexture3", 56, 27)}},
        {"Publish", [&] { return protocol.Publish(); }, {Describe(kSet, "publish", 15, 36)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken immediately before the operation so that CallsSince returns its calls alone.
        // Comparing whole lists then catches a missing, extra or reordered call as well as a wrong
        // size or kind.
        const uint64_t mark = Mark();
        EXPECT_EQ(c.run(), Ok);
        const std::vector<Call> calls = CallsSince(mark);
        EXPECT_EQ(Described(calls), c.calls);
        for (const Call& call : calls) EXPECT_TRUE(call.succeeded) << call.key;
    }
    EXPECT_TRUE(log.Take().empty()) << "data operations log nothing";
}

TEST_F(BridgeProtocol, SubmitFrameWritesEveryValueAsItLiesInTheCameraRecord) {
    const std::vector<CameraDesc> cameras = {MakeCamera(1), MakeCamera(2), MakeCamera(3)};
    const uint64_t mark = Mark();
    ASSERT_EQ(protocol.SubmitFrame(-42, cameras, "meta"), Ok);
    const std::vector<Call> calls = CallsSince(mark);
    // Three header writes and 14 fields for each of three cameras make 45 calls. This is an ASSERT
    // because the loop below indexes calls without checking bounds.
    ASSERT_EQ(calls.size(), 3u + 14u * 3u);

    EXPECT_EQ(ValueAt<int32_t>(calls[0].data, 0), -42);
    EXPECT_EQ(ValueAt<int32_t>(calls[1].data, 0), 3);
    EXPECT_EQ(std::string(calls[2].data.begin(), calls[2].data.end()), "meta");
    // Starts after the three header writes and moves on by one per field, so camera i's first
    // field is call 3 + 14 * i: camera 2 starts at call 31.
    std::size_t next = 3;
    for (int i = 0; i < 3; ++i) {
        const auto* record = reinterpret_cast<const unsigned char*>(&cameras[static_cast<std::size_t>(i)]);
        for (const auto& row : kCameraSchema) {
            const Call& call = calls[next++];
            // The size has to be settled before the memcmp, which would otherwise read past the
            // end of a shorter recorded value.
            ASSERT_EQ(call.data.size(), row.size) << call.key;
            EXPECT_EQ(std::memcmp(call.data.data(), record + row.descOffset, row.size), 0) << call.key;
        }
    }
}

TEST_F(BridgeProtocol, GetRequestedFrameFillsTheFrameAndReplacesTheStorage) {
    const std::vector<RequestedCamera> requested = {MakeRequested(4), MakeRequested(5)};
    SeedRequest(requested, 11, 90, 2);
    std::vector<RequestedCamera> storage(5, MakeRequested(9));  // an earlier, larger request
    RequestedFrame out{};

    const uint64_t mark = Mark();
    ASSERT_EQ(protocol.GetRequestedFrame(out, storage), Ok);
    const std::vector<Call> calls = CallsSince(mark);
    ASSERT_FALSE(calls.empty());
    // The first call carries the channel name as its value, not in its key: the prefix plus the
    // "game" given to the fixture's bridge, without a terminating zero.
    EXPECT_EQ(std::string(calls[0].data.begin(), calls[0].data.end()), "ZAM.MURVENPOSE.game");

    EXPECT_EQ(out.sessionId, 11);
    EXPECT_EQ(out.targetFrameRate, 90);
    EXPECT_EQ(out.frameBufferLength, 2);
    ASSERT_EQ(storage.size(), 2u);
    // The frame points into the caller's vector and owns no cameras. Its pointer is good only as
    // long as that vector lives and is not resized, which includes the next successful request
    // with the same storage.
    EXPECT_EQ(out.cameras, storage.data());
    EXPECT_EQ(out.cameraCount, 2);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(storage[i].frameIndex, 0) << "the stored frame index is not read";
        EXPECT_TRUE(SameBytes(storage[i], requested[i])) << "camera " << i;
    }

    // A request for no cameras, and a negative count, empty the storage.
    for (const int32_t count : {0, -3}) {
        // Only the count is changed, so the keys of two cameras are still in the store. Storage
        // that was refilled from those leftovers instead of following the count would fail here.
        Seed("requestedpose.cameracount", count, 9);
        storage.assign(2, MakeRequested(9));
        ASSERT_EQ(protocol.GetRequestedFrame(out, storage), Ok) << count;
        EXPECT_TRUE(storage.empty());
        EXPECT_EQ(out.cameraCount, 0);
    }
}

TEST_F(BridgeProtocol, PoseKeysAreBuiltOncePerCameraCountAndOnEveryCallForANegativeOne) {
    std::vector<RequestedCamera> storage;
    RequestedFrame out{};
    const struct {
        int32_t count;
        // A running total across the steps, not the builds of one step. Any change between valid
        // counts rebuilds, downwards too, unlike the frame keys, which only grow. Each -1 costs a
        // build, taking the total from 2 to 3 to 4, yet the 0 that follows needs none.
        uint64_t buildsAfter;
    } steps[] = {{2, 1}, {2, 1}, {3, 2}, {-1, 3}, {-1, 4}, {0, 4}, {0, 4}, {1, 5}};
    for (const auto& step : steps) {
        std::vector<RequestedCamera> cameras;
        for (int32_t i = 0; i < step.count; ++i) cameras.push_back(MakeRequested(i));
        SeedRequest(cameras, 1, 30, 1);
        // Overwrites the count that SeedRequest derived from the vector. For -1 the loop above
        // adds no camera and the seeded count would be 0, so without this line the negative steps
        // would test the zero case.
        Seed("requestedpose.cameracount", step.count, 9);
        ASSERT_EQ(protocol.GetRequestedFrame(out, storage), Ok);
        EXPECT_EQ(protocol.PoseKeys().builds, step.buildsAfter) << "count " << step.count;
    }
}

// The frame keys are built for the first frame and grown for a frame with more cameras
// than any before; a frame with fewer writes only its own cameras' keys.
TEST_F(BridgeProtocol, FrameKeysGrowToTheMostCamerasAndEachFrameWritesOnlyItsOwn) {
    const struct {
        std::size_t cameras;
        // A running total again. It rises for 2, 3 and 5 cameras, each the largest so far; the
        // frames of 0, 2 and 3 in between and the final frame of 1 reuse the larger set.
        uint64_t buildsAfter;
    } steps[] = {{2, 1}, {3, 2}, {3, 2}, {0, 2}, {2, 2}, {3, 2}, {5, 3}, {1, 3}};
    for (const auto& step : steps) {
        const std::vector<CameraDesc> cameras(step.cameras, MakeCamera(1));
        const uint64_t mark = Mark();
        ASSERT_EQ(protocol.SubmitFrame(1, cameras, ""), Ok);
        EXPECT_EQ(protocol.FrameKeys().builds, step.buildsAfter) << step.cameras << " cameras";
        std::size_t cameraWrites = 0;
        for (const std::string& key : KeysOf(CallsSince(mark))) {
            if (!key.starts_with("frame.cameras.camera")) continue;
            ++cameraWrites;
            // stoul stops at the first character that is not a digit, so "1.width" yields 1.
            // Reading the whole number keeps the check right for indices of two or more digits.
            const std::size_t index = std::stoul(key.substr(std::strlen("frame.cameras.camera")));
            EXPECT_LT(index, step.cameras) << key << " written for a frame of " << step.cameras << " cameras";
        }
        // The index check alone would accept a frame that skipped some keys. The total rules that
        // out: three cameras must give exactly three times the number of camera fields.
        EXPECT_EQ(cameraWrites, step.cameras * bridge_protocol::kFrameCameraFields.size());
    }
}

// One failed call per case: the code, and every call the operation still makes.
TEST_F(BridgeProtocol, AFailedCallGivesTheOperationsCodeAndTheOtherCallsAreStillMade) {
    ASSERT_EQ(Bind(), Ok);
    const std::vector<CameraDesc> cameras = {MakeCamera(1), MakeCamera(2)};
    const std::vector<float> samples(8, 1.0f);
    const ApplicationOutput output{"e", "ev", "a", "av", "g", "s", "sv"};
    SeedRequest({MakeRequested(1), MakeRequested(2)}, 5, 60, 3);
    Seed("ZAM.MURVENPOSE.active", int32_t{1}, 9);
    RequestedFrame out{};
    std::vector<RequestedCamera> storage;

    const auto submit = [&] { return protocol.SubmitFrame(3, cameras, "m"); };
    const auto request = [&] { return protocol.GetRequestedFrame(out, storage); };
    // All calls up to the point where a failed frame-level read ends the request: the channel
    // write, the count, and all three frame fields even if the first of them failed. No camera key
    // may follow.
    const auto poseThroughFrame = Concat(PoseRequestCalls(), PoseFrameReads());

    // The expected lists show where operations stop. SubmitFrame finishes the group in which a
    // write failed, so a failed session id still lets the count and metadata be written but no
    // cameras, while a failed camera field stops nothing. GetRequestedFrame stops at once when the
    // channel write or the count fails, because the later reads depend on both.
    const struct {
        const char* failingKey;
        std::function<ErrorCode()> run;
        ErrorCode expected;
        std::vector<std::string> calls;
    } cases[] = {
        {"frame.sessionid", submit, FrameWriteFailed, FrameHeaderWrites(1)},
        {"frame.metadata", submit, FrameWriteFailed, FrameHeaderWrites(1)},
        {"frame.cameras.camera0.id", submit, FrameWriteFailed, Concat(FrameHeaderWrites(1), CameraWrites(2))},
        {"frame.cameras.camera1.depthencodingtype", submit, FrameWriteFailed,
         Concat(FrameHeaderWrites(1), CameraWrites(2))},
        {"frame.strings.APPNAME",
         [&] { return protocol.SetApplicationOutput(output); },
         ApplicationOutputWriteFailed,
         {Describe(kSet, "frame.strings.APPNAME", 1, 36), Describe(kSet, "frame.strings.APPVER", 2, 36),
          Describe(kSet, "frame.strings.ENGNAME", 1, 36), Describe(kSet, "frame.strings.ENGVER", 2, 36),
          Describe(kSet, "frame.strings.GFXAPI", 1, 36), Describe(kSet, "frame.strings.SDKID", 1, 36),
          Describe(kSet, "frame.strings.SDKVER", 2, 36)}},
        {"ZAM.audio",
         [&] { return protocol.SetAudio(samples.data(), 8); },
         AudioWriteFailed,
         {Describe(kSet, "ZAM.audio", 32, 252)}},
        {"frame.texture0",
         [&] { return protocol.SetTexture(0, renderBuffer, Color); },
         TextureWriteFailed,
         {Describe(kSet, "frame.texture0", 56, 27)}},
        {"publish", [&] { return protocol.Publish(); }, PublishFailed, {Describe(kSet, "publish", 15, 36)}},
        {"ZAM.MURVENPOSE.active",
         [&] { return CodeOf(protocol.IsConnected()); },
         ConnectionStateReadFailed,
         {Describe(kGet, "ZAM.MURVENPOSE.active", 4, 9)}},
        {"requestedpose", request, RequestedFrameReadFailed, {Describe(kSet, "requestedpose", 19, 251)}},
        {"requestedpose.cameracount", request, RequestedFrameReadFailed, PoseRequestCalls()},
        {"requestedpose.sessionid", request, RequestedFrameReadFailed, poseThroughFrame},
        {"requestedpose.framebufferlength", request, RequestedFrameReadFailed, poseThroughFrame},
        {"requestedpose.cameras.camera0.width", request, RequestedFrameReadFailed,
         Concat(poseThroughFrame, PoseCameraReads(2))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failingKey);
        ZamStandInFailKey(c.failingKey);
        const uint64_t mark = Mark();
        EXPECT_EQ(c.run(), c.expected);
        const std::vector<Call> calls = CallsSince(mark);
        EXPECT_EQ(Described(calls), c.calls);
        // Exactly the chosen key has to fail. This confirms that the fault hit the intended call
        // and that the calls after it went through normally.
        for (const Call& call : calls) EXPECT_EQ(call.succeeded, call.key != c.failingKey) << call.key;
        ZamStandInReset();  // clears the fault along with the store
        // The reset has emptied the store as well, so the request and the connection flag are put
        // back for the next case. The device binding is held by the bridge and does not need
        // renewing.
        SeedRequest({MakeRequested(1), MakeRequested(2)}, 5, 60, 3);
        Seed("ZAM.MURVENPOSE.active", int32_t{1}, 9);
    }
}

// What a failed GetRequestedFrame leaves to its caller.
TEST_F(BridgeProtocol, AFailedRequestLeavesFrameAndStorageAsItsFailureSays) {
    const RequestedCamera earlier = MakeRequested(9);

    // The two flags describe three outcomes: nothing touched, only the frame-level fields updated,
    // or frame and storage both switched to the new request. The third can still carry an error,
    // so a caller must go by the returned code and not by the camera count.
    const struct {
        const char* name;
        std::function<void()> fault;
        bool frameFieldsRead;  // the three frame-level fields were read
        bool storageReplaced;  // storage, cameras and cameraCount describe the new request
    } cases[] = {
        {"the channel write fails", [] { ZamStandInFailKey("requestedpose"); }, false, false},
        {"the count read fails", [] { ZamStandInFailKey("requestedpose.cameracount"); }, false, false},
        {"the count is past the maximum",
         [] { Seed("requestedpose.cameracount", CaptureProtocolBridge::kMaxRequestedCameras + 1, 9); }, false, false},
        {"a hostile count", [] { Seed("requestedpose.cameracount", int32_t{0x7FFFFFFF}, 9); }, false, false},
        {"the session id read fails", [] { ZamStandInFailKey("requestedpose.sessionid"); }, true, false},
        {"a camera field read fails", [] { ZamStandInFailKey("requestedpose.cameras.camera1.width"); }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZamStandInReset();
        const std::vector<RequestedCamera> requested = {MakeRequested(1), MakeRequested(2)};
        SeedRequest(requested, 5, 60, 3);
        c.fault();
        // As an earlier request of one camera left them; the new one is for two.
        std::vector<RequestedCamera> storage = {earlier};
        // Kept to detect reallocation. Equal contents would not be enough, because the caller's
        // frame still points at this address from the earlier request.
        const RequestedCamera* const earlierData = storage.data();
        // The negative numbers differ from each other and from the seeded 5, 60 and 3, so any
        // field that gets written is noticed. The pointer and count match the one-camera storage,
        // as after a successful request.
        const RequestedFrame sentinel{-7, -8, -9, earlierData, 1};
        RequestedFrame out = sentinel;
        const uint64_t buildsBefore = protocol.PoseKeys().builds;

        EXPECT_EQ(protocol.GetRequestedFrame(out, storage), RequestedFrameReadFailed);

        if (c.frameFieldsRead) {
            // The session id is left out because in one of these cases it is the very read that
            // fails. The other two show that the reads after it still reached the caller's frame.
            EXPECT_EQ(out.targetFrameRate, 60);
            EXPECT_EQ(out.frameBufferLength, 3);
        } else {
            EXPECT_EQ(std::memcmp(&out, &sentinel, sizeof out), 0);
            EXPECT_EQ(protocol.PoseKeys().builds, buildsBefore) << "no keys built for a refused count";
        }
        if (c.storageReplaced) {
            ASSERT_EQ(storage.size(), 2u);
            EXPECT_EQ(out.cameras, storage.data());
            EXPECT_EQ(out.cameraCount, 2);
            EXPECT_TRUE(SameBytes(storage[0], requested[0])) << "the other camera is read whole";
            // Width is the failed field of this camera and is deliberately not checked. Id comes
            // before it and the other two after it, which shows that one failed read does not cut
            // the camera short.
            EXPECT_EQ(storage[1].id, requested[1].id);
            EXPECT_EQ(storage[1].height, requested[1].height);
            EXPECT_EQ(storage[1].depthEncodingType, requested[1].depthEncodingType);
        } else {
            ASSERT_EQ(storage.size(), 1u);
            EXPECT_EQ(storage.data(), earlierData) << "the earlier cameras did not move";
            EXPECT_TRUE(SameBytes(storage[0], earlier));
            EXPECT_EQ(out.cameras, earlierData);
            EXPECT_EQ(out.cameraCount, 1);
        }
    }
}

// The accepting side of the limit: a count equal to kMaxRequestedCameras is served in full, while
// one more is refused in the test above. Checking the last camera shows that the keys reach the
// highest index.
TEST_F(BridgeProtocol, ARequestOfExactlyTheMaximumIsRead) {
    std::vector<RequestedCamera> requested;
    for (int i = 0; i < CaptureProtocolBridge::kMaxRequestedCameras; ++i) requested.push_back(MakeRequested(i));
    SeedRequest(requested, 1, 30, 1);
    RequestedFrame out{};
    std::vector<RequestedCamera> storage;
    ASSERT_EQ(protocol.GetRequestedFrame(out, storage), Ok);
    ASSERT_EQ(out.cameraCount, CaptureProtocolBridge::kMaxRequestedCameras);
    EXPECT_TRUE(SameBytes(storage.back(), requested.back()));
}

TEST_F(BridgeProtocol, TheConnectionFlagIsConnectedOnlyWhenExactlyOne) {
    const struct {
        // 0x101 is 257, whose lowest byte is 1. It would pass for connected if only one byte were
        // looked at, so it pins the comparison to the full 32-bit value, just as 2 and -1 rule out
        // a plain test for nonzero.
        int32_t stored;
        bool connected;
    } cases[] = {{1, true}, {2, false}, {0, false}, {-1, false}, {0x101, false}};
    for (const auto& c : cases) {
        Seed("ZAM.MURVENPOSE.active", c.stored, 9);
        const auto connected = protocol.IsConnected();
        ASSERT_TRUE(connected.has_value()) << c.stored;
        EXPECT_EQ(*connected, c.connected) << c.stored;
    }
    // An absent flag is an error and not "not connected": the result then holds no value, and a
    // caller has to tell the two apart before reading it.
    ZamStandInErase("ZAM.MURVENPOSE.active");
    const auto missing = protocol.IsConnected();
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), ConnectionStateReadFailed);
}

TEST_F(BridgeProtocol, ANullApplicationTextFailsTheCallButTheOthersAreWritten) {
    // The null stands in the graphics API's place. No call is made for GFXAPI, not even an empty
    // one, so six of the seven keys are expected, including the two SDK keys that come after it.
    const ApplicationOutput output{"Engine", "2022.3", "Game", "1.0", nullptr, "sdk", "9"};
    const uint64_t mark = Mark();
    EXPECT_EQ(protocol.SetApplicationOutput(output), ApplicationOutputWriteFailed);
    const std::vector<Call> calls = CallsSince(mark);
    EXPECT_EQ(KeysOf(calls),
              (std::vector<std::string>{"frame.strings.APPNAME", "frame.strings.APPVER", "frame.strings.ENGNAME",
                                        "frame.strings.ENGVER", "frame.strings.SDKID", "frame.strings.SDKVER"}));
    for (const Call& call : calls) EXPECT_TRUE(call.succeeded) << call.key;
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(std::string(calls[0].data.begin(), calls[0].data.end()), "Game");
}

// Sizes that do not fit are refused before any protocol sees them (bad_input_test).
TEST_F(BridgeProtocol, AudioPassesTheSamplesAsTheyAre) {
    std::vector<float> samples(480);
    // Runs from -3.0 to 56.875 in steps that a float holds exactly. Most values lie outside -1 to
    // 1, so clamping or rescaling on the way would change the bytes.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i) * 0.125f - 3.0f;
    const uint64_t mark = Mark();
    ASSERT_EQ(protocol.SetAudio(samples.data(), 480), Ok);
    std::vector<Call> calls = CallsSince(mark);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].data.size(), 1920u);
    EXPECT_EQ(std::memcmp(calls[0].data.data(), samples.data(), 1920), 0);
}

TEST_F(BridgeProtocol, TheTextureRecordCarriesTheTextureAndTheRenderBuffersSize) {
    ASSERT_EQ(Bind(), Ok);
    // Read after binding and compared at the end, so only what the SetTexture calls do to the
    // count matters. A lasting reference would keep the texture alive, and an extra release could
    // destroy it under its owner.
    const uint32_t referencesBefore = texture.references.load();
    for (const TextureKind kind : {Color, Depth}) {
        const uint64_t mark = Mark();
        ASSERT_EQ(protocol.SetTexture(3, renderBuffer, kind), Ok);
        const std::vector<Call> calls = CallsSince(mark);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].key, kind == Color ? "frame.texture3" : "frame.dtexture3");
        const std::vector<unsigned char>& record = calls[0].data;
        ASSERT_EQ(record.size(), 56u);

        EXPECT_EQ(ValueAt<int32_t>(record, 0), 0) << "texture type";
        // The cast goes through ID3D11Texture2D first because the record must hold that
        // interface's pointer. C++ does not promise that a base class part has the same address as
        // the whole fake object.
        EXPECT_EQ(ValueAt<void*>(record, 8), static_cast<void*>(static_cast<ID3D11Texture2D*>(&texture)));
        EXPECT_EQ(ValueAt<int32_t>(record, 32), 1);
        // The format comes from the texture's own description, while the size below comes from the
        // render buffer. The render buffer was made with an empty GraphicsFormat and the texture
        // measures 64 by 32, so taking either from the wrong source would fail.
        EXPECT_EQ(ValueAt<int32_t>(record, 36), DXGI_FORMAT_R16G16B16A16_FLOAT);
        EXPECT_EQ(ValueAt<int32_t>(record, 44), 1920) << "the render buffer's width, not the texture's";
        EXPECT_EQ(ValueAt<int32_t>(record, 48), 1080);
        // Together with the fields checked above, these offsets cover all 56 bytes when pointers
        // are eight bytes wide. Leftover stack contents in any gap would therefore be caught.
        for (const std::size_t reserved : {4u, 16u, 20u, 24u, 28u, 40u, 52u})
            EXPECT_EQ(ValueAt<uint32_t>(record, reserved), 0u) << "reserved bytes at " << reserved;
    }
    // One description is fetched per SetTexture call, and the loop makes two. A cached description
    // would lower this number.
    EXPECT_EQ(texture.getDescCalls.load(), 2);
    EXPECT_EQ(texture.references.load(), referencesBefore) << "no reference taken or given back";
}

// The library may hand out buffers of a type of its own built on the Direct3D 11 one:
// they are still Direct3D 11 render buffers.
TEST_F(BridgeProtocol, ARenderBufferDerivedFromTheDirect3DOneIsATextureToo) {
    // Adds nothing but a new dynamic type. A bridge that compared exact types would refuse it,
    // whereas a cast that accepts derived classes lets it through.
    struct LabelledRenderBuffer final : vun::plom::RenderBufferDX11 {
        using RenderBufferDX11::RenderBufferDX11;
    };
    ASSERT_EQ(Bind(), Ok);
    const uint64_t mark = Mark();
    ASSERT_EQ(
        protocol.SetTexture(1, std::make_shared<LabelledRenderBuffer>(&texture, 640, 360, GraphicsFormat{}), Color),
        Ok);
    const std::vector<Call> calls = CallsSince(mark);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(ValueAt<void*>(calls[0].data, 8), static_cast<void*>(static_cast<ID3D11Texture2D*>(&texture)));
    EXPECT_EQ(ValueAt<int32_t>(calls[0].data, 44), 640);
}

TEST_F(BridgeProtocol, WhatIsNoDirect3DTextureIsUnavailable) {
    // Without a bound device the answer would be GraphicsNotInitialized, and the cases below would
    // never get as far as looking at the resource.
    ASSERT_EQ(Bind(), Ok);
    const struct {
        const char* name;
        std::shared_ptr<vun::plom::Resource> resource;
        TextureKind kind;
    } cases[] = {
        {"an empty resource", nullptr, Color},
        {"a resource that is no render buffer", std::make_shared<PlainGraphicsBuffer>(), Color},
        {"a render buffer of another kind", std::make_shared<PlainRenderBuffer>(), Depth},
        {"a Direct3D render buffer without a texture",
         std::make_shared<vun::plom::RenderBufferDX11>(nullptr, 8, 8, GraphicsFormat{}), Color},
        {"a texture kind that is neither colour nor depth", renderBuffer, static_cast<TextureKind>(2)},
    };
    for (const auto& c : cases) {
        const uint64_t mark = Mark();
        EXPECT_EQ(protocol.SetTexture(0, c.resource, c.kind), TextureUnavailable) << c.name;
        EXPECT_TRUE(CallsSince(mark).empty()) << c.name;
    }
}

TEST_F(BridgeProtocol, TexturesNeedADeviceBoundByTheLatestSetGraphics) {
    EXPECT_EQ(protocol.SetTexture(0, renderBuffer, Color), GraphicsNotInitialized) << "before any binding";
    ASSERT_EQ(Bind(), Ok);
    EXPECT_EQ(protocol.SetTexture(0, renderBuffer, Color), Ok);

    // Changing the host does nothing to the bridge by itself; the failed Bind that follows is what
    // takes away the device bound earlier. The mark is taken after it, so the empty list covers
    // the two refused textures only.
    stand_in::CurrentUnityHost().renderer = kUnityGfxRendererVulkan;
    EXPECT_EQ(Bind(), UnsupportedRenderer);
    const uint64_t mark = Mark();
    EXPECT_EQ(protocol.SetTexture(0, renderBuffer, Color), GraphicsNotInitialized);
    EXPECT_EQ(protocol.SetTexture(0, renderBuffer, Depth), GraphicsNotInitialized);
    EXPECT_TRUE(CallsSince(mark).empty());

    stand_in::CurrentUnityHost().renderer = kUnityGfxRendererD3D11;
    ASSERT_EQ(Bind(), Ok);
    EXPECT_EQ(protocol.SetTexture(0, renderBuffer, Color), Ok);
}

TEST_F(BridgeProtocol, SetGraphicsHandsTheDeviceOverOnEverySuccess) {
    // The second round binds the same device again and still expects a call, so the bridge must
    // not skip the handover because the device is unchanged.
    for (int i = 0; i < 2; ++i) {
        const uint64_t mark = Mark();
        ASSERT_EQ(Bind(), Ok);
        const std::vector<Call> calls = CallsSince(mark);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].op, kSetDriver);
        EXPECT_EQ(calls[0].device, static_cast<void*>(static_cast<ID3D11Device*>(&device)));
        EXPECT_TRUE(protocol.IsDeviceBound());
    }
    EXPECT_TRUE(log.Take().empty());
}

// Each failing step logs its one message at level 2 and unbinds the device, while the
// bridge stays loaded.
TEST_F(BridgeProtocol, EachFailingStepOfSetGraphicsLogsItsMessageAndUnbindsTheDevice) {
    const struct {
        const char* name;
        // Changes one thing in an otherwise working host, so each case stops at its own step. The
        // missing registry cannot be expressed that way and has the flag below instead.
        std::function<void(stand_in::UnityHost&)> setUp;
        bool nullRegistry;
        ErrorCode expected;
        const char* message;
    } cases[] = {
        {"no registry", [](stand_in::UnityHost&) {}, true, GraphicsInterfaceMissing, "Bridge, graphics is null!"},
        {"no graphics interface", [](stand_in::UnityHost& h) { h.serveGraphics = false; }, false,
         GraphicsInterfaceMissing, "Bridge, graphics is null!"},
        {"OpenGL", [](stand_in::UnityHost& h) { h.renderer = kUnityGfxRendererOpenGLCore; }, false, UnsupportedRenderer,
         "Bridge, Unable to init DX11 Device! device is null"},
        {"Vulkan", [](stand_in::UnityHost& h) { h.renderer = kUnityGfxRendererVulkan; }, false, UnsupportedRenderer,
         "Bridge, Unable to init DX11 Device! device is null"},
        {"Direct3D 12", [](stand_in::UnityHost& h) { h.renderer = kUnityGfxRendererD3D12; }, false, UnsupportedRenderer,
         "Bridge, Unable to init DX11 Device! device is null"},
        {"no Direct3D 11 interface", [](stand_in::UnityHost& h) { h.serveD3D11 = false; }, false,
         GraphicsInterfaceMissing, "Bridge, IUnityGraphicsD3D11 is null!"},
        {"no device", [](stand_in::UnityHost& h) { h.device = nullptr; }, false, GraphicsInterfaceMissing,
         "Bridge, ID3D11Device is null!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stand_in::UnityHost& host = stand_in::ResetUnityHost();
        host.device = &device;
        // A device is bound first in every round. Otherwise the check that none is bound
        // afterwards would also hold for a bridge that left the old binding in place.
        ASSERT_EQ(Bind(), Ok);
        ASSERT_TRUE(protocol.IsDeviceBound());
        c.setUp(host);
        // Drops whatever was logged before the failing call, so that exactly one line is expected.
        // The mark after it likewise leaves out the handover made by the successful Bind.
        log.Take();
        const uint64_t mark = Mark();

        EXPECT_EQ(protocol.SetGraphics(c.nullRegistry ? nullptr : host.interfaces()), c.expected);

        EXPECT_FALSE(protocol.IsDeviceBound());
        EXPECT_TRUE(protocol.IsBridgeLoaded());
        EXPECT_TRUE(CallsSince(mark).empty()) << "no device handed over";
        const std::vector<LogLine> lines = log.Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message, c.message);
        EXPECT_EQ(lines[0].level, 2);
        EXPECT_EQ(lines[0].file, kLogFile);
        EXPECT_GT(lines[0].line, 0);
    }
}

// Written without the fixture because that one loads its bridge in SetUp, while this test needs
// one that was never loaded.
TEST(BridgeProtocolUnloaded, EveryOperationRefusesWithoutCallingTheRuntime) {
    ScopedZamAppPath appPath{MURVEN_ZAM_APP_DIR};
    LogCapture log;
    ZamStandInReset();
    stand_in::FakeDevice device;
    stand_in::ResetUnityHost().device = &device;
    stand_in::FakeTexture2D texture;
    const std::shared_ptr<vun::plom::Resource> resource =
        std::make_shared<vun::plom::RenderBufferDX11>(&texture, 8, 8, GraphicsFormat{});
    const RequestedCamera earlier = MakeRequested(9);
    const ApplicationOutput output{"e", "ev", "a", "av", "g", "s", "sv"};
    const float samples[4] = {};

    CaptureProtocolBridge neverLoaded("game");
    // Loaded, bound and then unloaded, to show that Unload also gives up the device and returns
    // the bridge to the behaviour of one that was never loaded.
    CaptureProtocolBridge unloaded("game");
    ASSERT_EQ(unloaded.Load(), Ok);
    ASSERT_EQ(unloaded.SetGraphics(stand_in::CurrentUnityHost().interfaces()), Ok);
    ASSERT_EQ(unloaded.Unload(), Ok);
    EXPECT_FALSE(unloaded.IsDeviceBound());
    log.Take();

    for (CaptureProtocolBridge* protocol : {&neverLoaded, &unloaded}) {
        SCOPED_TRACE(protocol == &neverLoaded ? "never loaded" : "unloaded");
        const uint64_t mark = Mark();
        // Filled with recognisable values and pointing at a real camera, so that the byte
        // comparison after the calls shows whether a refused GetRequestedFrame wrote to its
        // outputs.
        RequestedFrame out{1, 2, 3, &earlier, 1};
        const RequestedFrame before = out;
        std::vector<RequestedCamera> storage = {earlier};

        EXPECT_EQ(protocol->SetGraphics(stand_in::CurrentUnityHost().interfaces()), BridgeNotLoaded);
        EXPECT_EQ(CodeOf(protocol->IsConnected()), BridgeNotLoaded);
        EXPECT_EQ(protocol->SetApplicationOutput(output), BridgeNotLoaded);
        EXPECT_EQ(protocol->SetAudio(samples, 4), BridgeNotLoaded);
        EXPECT_EQ(protocol->GetRequestedFrame(out, storage), BridgeNotLoaded);
        EXPECT_EQ(protocol->SubmitFrame(1, {MakeCamera(1)}, "m"), BridgeNotLoaded);
        EXPECT_EQ(protocol->SetTexture(0, resource, Color), BridgeNotLoaded);
        EXPECT_EQ(protocol->Publish(), BridgeNotLoaded);
        // Unload is the exception among these calls: with nothing loaded it has nothing to do and
        // reports Ok, so a second Unload is harmless.
        EXPECT_EQ(protocol->Unload(), Ok);

        EXPECT_TRUE(CallsSince(mark).empty());
        EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
        ASSERT_EQ(storage.size(), 1u);
        EXPECT_TRUE(SameBytes(storage[0], earlier));
        EXPECT_FALSE(protocol->IsDeviceBound());
        const std::vector<LogLine> lines = log.Take();
        // Nine calls were made but one line is expected: SetGraphics reports the missing bridge in
        // the log, and the others tell their caller through the returned code alone.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message, "Bridge, Unable to init DX11 Device, bridge was not loaded!");
        EXPECT_EQ(lines[0].level, 2);
        EXPECT_EQ(lines[0].file, kLogFile);
    }
    ZamStandInReset();
    stand_in::ResetUnityHost();
}

TEST(BridgeProtocolUnloaded, CachesSurviveAnUnloadAndReload) {
    ScopedZamAppPath appPath{MURVEN_ZAM_APP_DIR};
    ZamStandInReset();
    CaptureProtocolBridge protocol("game");
    ASSERT_EQ(protocol.Load(), Ok);
    ASSERT_EQ(protocol.SubmitFrame(1, {MakeCamera(1), MakeCamera(2)}, ""), Ok);
    ASSERT_EQ(protocol.Unload(), Ok);
    ASSERT_EQ(protocol.Load(), Ok);
    ASSERT_EQ(protocol.SubmitFrame(2, {MakeCamera(1), MakeCamera(2)}, ""), Ok);
    // Both frames have two cameras, so the second needs no larger set. A count of 2 would mean
    // that the keys were thrown away by Unload or built again by Load.
    EXPECT_EQ(protocol.FrameKeys().builds, 1u);
    protocol.Unload();
    ZamStandInReset();
}

}  // namespace
