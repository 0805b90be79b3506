// The mock protocol: its loaded flag, and the three canned cameras it reports.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "capture_protocol/capture_protocol_mock.h"

namespace {

// The canned cameras as the companion application would request them. All three share
// their size, far plane, field of view and most of the projection; each row gives what
// sets one apart. The mock must report exactly these, field by field.
struct CannedCamera {
    // Unsigned because two of the ids exceed the largest int32_t, and a braced initialiser rejects
    // such a constant as narrowing. Expected() casts it back: 0x8705C348 is 2265301832, which
    // becomes -2029665464.
    uint32_t id;
    float depthScale, depthOffset;  // projection elements 10 and 11
    float nearClipPlane;
    float position[3];
    float rotation[4];

    // Builds the whole camera from one row, the shared values written here as literals. Designated
    // initialisers must follow the declaration order of RequestedCamera, so a field moved there
    // has to move here too.
    RequestedCamera Expected() const {
        return {
            .id = static_cast<int32_t>(id),
            .frameIndex = 0,
            .width = 1024,
            .height = 1024,
            .projectionType = 0,
            .projectionMatrix = {5.46f, 0, 0, 0, 0, 2.14f, 0, 0, 0, 0, depthScale, depthOffset, 0, 0, -1, 0},
            .nearClipPlane = nearClipPlane,
            .farClipPlane = 10.0f,
            .verticalFov = 50.0f,
            .orthographicSize = 5.0f,
            .positionLocal = {position[0], position[1], position[2]},
            .rotationLocal = {rotation[0], rotation[1], rotation[2], rotation[3]},
            .depthEncodingType = 0,
        };
    }
};
constexpr CannedCamera kCanned[3] = {
    {0x8705C348u, -2.33f, -13.33f, 4.0f, {5.0f, 5.59f, -5.86f}, {0.16f, -0.38f, 0.07f, 0.91f}},
    {0x5C326839u, -2.33f, -13.33f, 4.0f, {-0.22f, 5.35f, -7.74f}, {0.17f, 0.0f, 0.0f, 0.98f}},
    {0xC0F9AEA3u, -2.25f, -12.52f, 3.85f, {-5.47f, 5.57f, -5.71f}, {0.16f, 0.38f, -0.07f, 0.91f}},
};
// Written out independently of mockCameras, so a changed value in the mock's table shows up as a
// mismatch instead of altering both sides.
const RequestedCamera kExpected[3] = {kCanned[0].Expected(), kCanned[1].Expected(), kCanned[2].Expected()};

// Floats are compared exactly, without a tolerance: both sides are meant to come from the same
// literals with no arithmetic between. The checks are non-fatal, so one run reports every field
// that differs, and the index messages tell array elements apart.
void ExpectCamera(const RequestedCamera& actual, const RequestedCamera& expected) {
    EXPECT_EQ(static_cast<uint32_t>(actual.id), static_cast<uint32_t>(expected.id));
    EXPECT_EQ(actual.frameIndex, expected.frameIndex);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.projectionType, expected.projectionType);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(actual.projectionMatrix[i], expected.projectionMatrix[i]) << "element " << i;
    EXPECT_EQ(actual.nearClipPlane, expected.nearClipPlane);
    EXPECT_EQ(actual.farClipPlane, expected.farClipPlane);
    EXPECT_EQ(actual.verticalFov, expected.verticalFov);
    EXPECT_EQ(actual.orthographicSize, expected.orthographicSize);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(actual.positionLocal[i], expected.positionLocal[i]) << "position " << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(actual.rotationLocal[i], expected.rotationLocal[i]) << "rotation " << i;
    EXPECT_EQ(actual.depthEncodingType, expected.depthEncodingType);
}

// Reduces a result to its code so it fits beside the calls that return ErrorCode directly. A held
// false also gives Ok, so a test that cares about the connection state must read the value itself.
ErrorCode ErrorOf(const std::expected<bool, ErrorCode>& result) { return result ? Ok : result.error(); }

TEST(MockCamerasTest, TableHoldsTheThreeCannedCameras) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ExpectCamera(mockCameras[i], kExpected[i]);
    }
    // Read as a signed 32-bit integer, the first id is negative.
    EXPECT_LT(mockCameras[0].id, 0);
}

// GoogleTest constructs a new fixture for each test, so every test starts with its own mock that
// has not been loaded.
class MockProtocolTest : public ::testing::Test {
protected:
    // Through the interface, as the pipeline holds it.
    std::unique_ptr<CaptureProtocol> mock = std::make_unique<CaptureProtocolMock>();
};

TEST_F(MockProtocolTest, EveryOperationButLoadAndUnloadFailsWhileNotLoaded) {
    RequestedFrame out{};
    std::vector<RequestedCamera> storage;
    const std::vector<CameraDesc> cameras;
    const std::string metadata;
    const ApplicationOutput texts{"engine", "1", "game", "2", "D3D11", "sdk", "3"};
    // The calls are stored as lambdas capturing by reference, so the same list can run again after
    // each change of state and always reaches the current mock, out and storage.
    const struct {
        const char* name;
        std::function<ErrorCode()> call;
    } operations[] = {
        {"SetGraphics", [&] { return mock->SetGraphics(nullptr); }},
        {"SetApplicationOutput", [&] { return mock->SetApplicationOutput(texts); }},
        {"SetAudio", [&] { return mock->SetAudio(nullptr, 100); }},
        {"GetRequestedFrame", [&] { return mock->GetRequestedFrame(out, storage); }},
        {"SubmitFrame", [&] { return mock->SubmitFrame(1, cameras, metadata); }},
        {"SetTexture", [&] { return mock->SetTexture(0, nullptr, Color); }},
        {"Publish", [&] { return mock->Publish(); }},
        {"IsConnected", [&] { return ErrorOf(mock->IsConnected()); }},
    };
    auto expectEvery = [&](ErrorCode expected) {
        for (const auto& operation : operations) {
            SCOPED_TRACE(operation.name);
            EXPECT_EQ(operation.call(), expected);
        }
    };
    expectEvery(MockNotLoaded);  // as constructed
    // Fatal, because the expectations that follow mean nothing if the state did not change.
    ASSERT_EQ(mock->Load(), Ok);
    expectEvery(Ok);
    ASSERT_EQ(mock->Unload(), Ok);
    expectEvery(MockNotLoaded);
}

TEST_F(MockProtocolTest, LoadAndUnloadAreIdempotent) {
    EXPECT_EQ(mock->Unload(), Ok);
    EXPECT_EQ(ErrorOf(mock->IsConnected()), MockNotLoaded);
    EXPECT_EQ(mock->Load(), Ok);
    EXPECT_EQ(mock->Load(), Ok);
    // Must stop the test on an error: dereferencing a std::expected that holds no value is
    // undefined behaviour.
    ASSERT_TRUE(mock->IsConnected().has_value());
    EXPECT_TRUE(*mock->IsConnected());
    EXPECT_EQ(mock->Unload(), Ok);
    EXPECT_EQ(mock->Unload(), Ok);
    EXPECT_EQ(ErrorOf(mock->IsConnected()), MockNotLoaded);
}

TEST_F(MockProtocolTest, RequestedFrameReplacesTheStorageAndPointsIntoIt) {
    ASSERT_EQ(mock->Load(), Ok);
    RequestedCamera stale{};
    stale.id = 77;
    // Five stale cameras, more than the three reported: appending would leave eight, and
    // overwriting in place without shrinking would leave five.
    std::vector<RequestedCamera> storage(5, stale);
    // Starts from -1 because two of the expected results are 0; a zeroed frame would hide a field
    // that was never written.
    RequestedFrame out{
        .sessionId = -1, .targetFrameRate = -1, .frameBufferLength = -1, .cameras = nullptr, .cameraCount = -1};

    ASSERT_EQ(mock->GetRequestedFrame(out, storage), Ok);
    EXPECT_EQ(out.sessionId, 0);
    EXPECT_EQ(out.targetFrameRate, 60);
    EXPECT_EQ(out.frameBufferLength, 0);
    ASSERT_EQ(storage.size(), 3u);
    EXPECT_EQ(out.cameras, storage.data());
    EXPECT_EQ(out.cameraCount, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ExpectCamera(out.cameras[i], kExpected[i]);
    }

    // A second request must replace the three cameras, not grow them to six. They fit the existing
    // allocation, so the address is expected to stay the same.
    const RequestedCamera* first = out.cameras;
    ASSERT_EQ(mock->GetRequestedFrame(out, storage), Ok);
    EXPECT_EQ(storage.size(), 3u);
    EXPECT_EQ(out.cameras, first);
    EXPECT_EQ(out.cameraCount, 3);
}

TEST_F(MockProtocolTest, RequestedFrameAfterUnloadTouchesNeither) {
    ASSERT_EQ(mock->Load(), Ok);
    std::vector<RequestedCamera> storage;
    RequestedFrame out{};
    ASSERT_EQ(mock->GetRequestedFrame(out, storage), Ok);
    // Both marks differ from what a successful request writes, 0 for the session and 1024 for the
    // width, so an overwrite cannot go unnoticed.
    out.sessionId = 99;  // marks that the failing call must leave alone
    storage[1].width = 12345;
    // The copy includes the cameras pointer, so the byte comparison also catches a failing call
    // that redirects or clears it.
    const RequestedFrame before = out;
    const std::vector<RequestedCamera> storageBefore = storage;

    ASSERT_EQ(mock->Unload(), Ok);
    EXPECT_EQ(mock->GetRequestedFrame(out, storage), MockNotLoaded);
    EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
    // Checked first and fatally, since the comparison below takes its length from storage and
    // would read past the copy if storage had grown.
    ASSERT_EQ(storage.size(), storageBefore.size());
    EXPECT_EQ(std::memcmp(storage.data(), storageBefore.data(), storage.size() * sizeof(RequestedCamera)), 0);
}

TEST_F(MockProtocolTest, LoadedMockAcceptsEmptyAndIgnoredArguments) {
    ASSERT_EQ(mock->Load(), Ok);
    const std::vector<CameraDesc> noCameras;
    EXPECT_EQ(mock->SetTexture(0, nullptr, Color), Ok);
    EXPECT_EQ(mock->SetTexture(7, std::shared_ptr<vun::plom::Resource>(), Depth), Ok);
    EXPECT_EQ(mock->SubmitFrame(0, noCameras, ""), Ok);
    // The count is 2147483648, one above the int32_t maximum, with no samples behind it: the call
    // can only succeed if the mock leaves the pointer unread.
    EXPECT_EQ(mock->SetAudio(nullptr, 1u << 31), Ok);
    EXPECT_EQ(mock->SetGraphics(nullptr), Ok);
}

}  // namespace
