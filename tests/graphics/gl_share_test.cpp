// The texture sharing over a scripted machine: set-up, matching and creating shared
// textures, both copy paths, unsharing and teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "bridge_sdk/bridge_loader.h"
#include "graphics/gl_share/gl_share.h"
#include "graphics/gl_share/gl_share_format.h"
#include "graphics/gl_share/gl_share_testing.h"
#include "graphics/gl_share_fake_machine.h"

namespace {

using gl_share_test::FakeMachine;
using gl_share_test::ObjectKind;
using Lines = std::vector<std::string>;

// What a bridge load in the protocol's mode leaves in the loader's flag word.
constexpr uint32_t kLoadedFlags = bridge_sdk::kSdkFlagProductKey;

// The source name lies below the names the fake generates, which start at 100 and 500, so source
// and interop texture cannot be mistaken for each other in a log line. Width and height differ so
// that swapping them shows.
constexpr uint32_t kSource = 5;
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 32;
constexpr uint32_t kRgba8 = 28;  // DXGI_FORMAT_R8G8B8A8_UNORM

// SetUpFailures makes one case from each of these names, with just that function missing.
const char* const kInteropFunctions[] = {
    "wglDXSetResourceShareHandleNV", "wglDXOpenDeviceNV",  "wglDXRegisterObjectNV", "wglDXUnregisterObjectNV",
    "wglDXObjectAccessNV",           "wglDXLockObjectsNV", "wglDXUnlockObjectsNV",  "wglDXCloseDeviceNV",
};
// Needed only where the copy goes through framebuffers. A 4.6 context must set up without all six,
// while a 4.2 context must fail when a single one is missing.
const char* const kFramebufferFunctions[] = {
    "glGenFramebuffers",    "glBindFramebuffer",      "glCheckFramebufferStatus",
    "glDeleteFramebuffers", "glFramebufferTexture2D", "glBlitFramebuffer",
};

// rfind with position 0 can match only at the start of the line. Callers end a function's name
// with its bracket, so that a longer name with the same beginning is not counted.
int CountStartingWith(const Lines& lines, const std::string& prefix) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// The sharing and the flag word are global and outlast a test, so the fixture points both at known
// state beforehand and puts them back afterwards.
class GLShare : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before it is replaced, since the replacement is what tells the sharing that a
        // bridge is loaded; without it set-up refuses to run.
        previousFlags_ = bridge_sdk::SdkFlags();
        bridge_sdk::ReplaceSdkFlagsForTesting(kLoadedFlags);
        graphics::SetGLShareSystemForTesting(&machine.table);
    }
    void TearDown() override {
        // Teardown comes first because its releases have to reach this test's machine, and because
        // it works on the flag word that is restored last. Tests that tore down themselves get a
        // second teardown here, which must find nothing left to release.
        graphics::GLShareTearDown();
        graphics::SetGLShareSystemForTesting(nullptr);
        bridge_sdk::ReplaceSdkFlagsForTesting(previousFlags_);
    }

    // The bit says that a set-up was attempted with a context, not that it worked: it is set after
    // a failed set-up too.
    static bool BitSet() { return (bridge_sdk::SdkFlags() & bridge_sdk::kSdkFlagGLShare) != 0; }

    // 4.2 is the last version below 4.3, where the image copy becomes available. Call this before
    // GLShareSetUp, which chooses the path.
    void UseBlitPath() {
        machine.major = 4;
        machine.minor = 2;
    }

    // Plain Share() calls ask for the same four values each time, so a test names only the value
    // it wants to vary.
    static ID3D11Texture2D* Share(uint32_t source = kSource, int32_t width = kWidth, int32_t height = kHeight,
                                  uint32_t format = kRgba8) {
        return graphics::GLShareTexture(source, width, height, format);
    }

    // Everything set-up and sharing made is given back, exactly once.
    void ExpectEverythingReleased() const {
        // The fake's objects start with one reference and never gain another. Zero therefore means
        // exactly one release: a forgotten one leaves 1 and a repeated one gives -1.
        for (const auto& object : machine.objects) {
            EXPECT_EQ(object.references, 0) << machine.NameOf(&object);
            EXPECT_EQ(object.releasesBelowZero, 0) << machine.NameOf(&object);
        }
        for (const auto& window : machine.windows) EXPECT_TRUE(window.destroyed);
        EXPECT_TRUE(machine.registeredClasses.empty());
        EXPECT_EQ(machine.openInteropDevices, 0);
        EXPECT_EQ(machine.registeredInteropObjects, 0);
        EXPECT_TRUE(machine.liveTextures.empty());
        EXPECT_TRUE(machine.liveFramebuffers.empty());
        // A name deleted twice leaves the live sets just as empty as one deleted once, so this
        // needs its own check.
        EXPECT_EQ(machine.deletionsOfDeadNames, 0);
    }

    // The sharing is given a pointer to this member's table, and TearDown detaches it before the
    // member is destroyed.
    FakeMachine machine;

private:
    uint32_t previousFlags_ = 0;
};

// --- Set-up ---------------------------------------------------------------------------

TEST_F(GLShare, SetUpMakesTheHiddenWindowAndTheDeviceAsAsked) {
    ASSERT_TRUE(graphics::GLShareSetUp());
    EXPECT_TRUE(BitSet());

    ASSERT_EQ(machine.registeredClasses.size(), 1u);
    EXPECT_EQ(machine.registeredClasses[0].name, "zam_gldx_vuzivozod");
    EXPECT_EQ(machine.registeredClasses[0].style, 0x20u);
    // Class and window have to name the same module, because a class is found by its name and
    // module together.
    EXPECT_EQ(machine.registeredClasses[0].module, machine.ExecutableModule());

    ASSERT_EQ(machine.windows.size(), 1u);
    EXPECT_EQ(machine.windows[0].className, "zam_gldx_vuzivozod");
    EXPECT_EQ(machine.windows[0].title, "zam_gldx_vuzivozod_w");
    EXPECT_EQ(machine.windows[0].exStyle, 0u);
    EXPECT_EQ(machine.windows[0].style, 0u);
    EXPECT_EQ(machine.windows[0].module, machine.ExecutableModule());

    ASSERT_EQ(machine.deviceRequests.size(), 1u);
    const platform::SharingDeviceRequest& request = machine.deviceRequests[0].request;
    EXPECT_EQ(request.driverType, 1u);  // hardware
    EXPECT_EQ(request.creationFlags, 0u);
    // Read from the copy the fake took during the call, as the pointer in the request may be stale
    // by now. The order matters: Direct3D tries feature levels in the order listed.
    EXPECT_EQ(machine.deviceRequests[0].featureLevels, (std::vector<uint32_t>{0xb100, 0xb000}));
    EXPECT_EQ(request.sdkVersion, 7u);
    EXPECT_EQ(request.bufferCount, 2u);
    EXPECT_EQ(request.bufferFormat, kRgba8);
    // With zero for width and height, DXGI takes the buffer size from the output window.
    EXPECT_EQ(request.bufferWidth, 0u);
    EXPECT_EQ(request.bufferHeight, 0u);
    EXPECT_EQ(request.bufferUsage, 0x20u);  // render-target output
    EXPECT_EQ(request.sampleCount, 1u);
    EXPECT_EQ(request.sampleQuality, 0u);
    EXPECT_TRUE(request.windowed);
    EXPECT_EQ(request.swapEffect, 0u);  // discard
    EXPECT_EQ(request.swapChainFlags, 0u);
    // The fake numbers windows from 1, so this is the first window made.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(request.outputWindow), 1u);  // the hidden window

    // Compares the whole log, so set-up may make no other logged call. Version queries and entry
    // point lookups leave no line in it.
    EXPECT_EQ(machine.log, (Lines{"wglDXOpenDeviceNV(device1)"}));
}

TEST_F(GLShare, SecondSetUpAfterASuccessfulOneCreatesNothing) {
    ASSERT_TRUE(graphics::GLShareSetUp());
    // Only lines added after this point are compared, which leaves out the interop device opened
    // by the first set-up.
    const size_t logged = machine.log.size();
    EXPECT_TRUE(graphics::GLShareSetUp());
    // Counts successful registrations over the machine's whole life, where the list of classes
    // would also show one after an unregister and a new registration.
    EXPECT_EQ(machine.classRegistrations, 1);
    EXPECT_EQ(machine.windows.size(), 1u);
    EXPECT_EQ(machine.deviceRequests.size(), 1u);
    EXPECT_EQ(machine.LogSince(logged), Lines{});
}

// A missing context is not remembered as a failure: the bit stays clear, nothing is made, and the
// next call starts from the beginning. The failures listed in SetUpFailures stick until teardown
// instead.
TEST_F(GLShare, SetUpWithoutACurrentContextMakesNothingAndTriesAgainLater) {
    machine.contextCurrent = false;
    EXPECT_FALSE(graphics::GLShareSetUp());
    EXPECT_FALSE(BitSet());
    EXPECT_TRUE(machine.windows.empty());
    EXPECT_TRUE(machine.deviceRequests.empty());

    machine.contextCurrent = true;
    EXPECT_TRUE(graphics::GLShareSetUp());
}

TEST_F(GLShare, SetUpAndTearDownOutsideABridgeLoadLeaveEverythingAlone) {
    bridge_sdk::ReplaceSdkFlagsForTesting(bridge_sdk::kSdkFlagsUnloaded);
    EXPECT_FALSE(graphics::GLShareSetUp());
    EXPECT_TRUE(machine.windows.empty());
    EXPECT_TRUE(machine.deviceRequests.empty());
    graphics::GLShareTearDown();
    // Teardown normally clears the share bit. Outside a load it has to leave the word exactly as
    // it found it.
    EXPECT_EQ(bridge_sdk::SdkFlags(), bridge_sdk::kSdkFlagsUnloaded);
}

// The fake refuses the registration, yet set-up has to go on and make its window from the existing
// class. It also has to remember that the class is not its own, so that teardown destroys the
// window and stops there.
TEST_F(GLShare, ClassLeftByAnotherIsUsedButNotUnregistered) {
    machine.classExistsAlready = true;
    ASSERT_TRUE(graphics::GLShareSetUp());
    EXPECT_EQ(machine.windows.size(), 1u);
    graphics::GLShareTearDown();
    // The fake counts failed attempts too, so zero means that unregistering was not even tried.
    EXPECT_EQ(machine.classUnregistrationCalls, 0);
    EXPECT_TRUE(machine.windows[0].destroyed);
}

// One way to make set-up fail. The last two members have defaults, so a case that only hides
// functions stops after the missing names.
struct SetUpFailure {
    std::string name;
    platform::GLint major;
    platform::GLint minor;
    std::set<std::string> missing;
    bool deviceCreationFails = false;
    bool openDeviceFails = false;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SetUpFailure& tested, std::ostream* out) { *out << tested.name; }

// Seventeen cases: two failing calls, eight missing interop functions, the missing image copy and
// six missing framebuffer functions. The version selects the path, because a missing function
// matters only where it is used: 4.3 for glCopyImageSubData and 4.2 for the framebuffer functions.
std::vector<SetUpFailure> SetUpFailures() {
    std::vector<SetUpFailure> cases;
    cases.push_back({"DeviceCreationFails", 4, 6, {}, true, false});
    cases.push_back({"OpenDeviceFails", 4, 6, {}, false, true});
    for (const char* name : kInteropFunctions) cases.push_back({std::string("Missing_") + name, 4, 6, {name}});
    cases.push_back({"CopyPathMissing_glCopyImageSubData", 4, 3, {"glCopyImageSubData"}});
    for (const char* name : kFramebufferFunctions) {
        cases.push_back({std::string("BlitPathMissing_") + name, 4, 2, {name}});
    }
    return cases;
}

class GLShareSetUpFailure : public GLShare, public ::testing::WithParamInterface<SetUpFailure> {};

// A failed set-up keeps what it made and keeps failing, without making more, until the
// teardown gives all of it back; then a set-up on a machine that can share succeeds.
TEST_P(GLShareSetUpFailure, KeepsFailingUntilTornDown) {
    const SetUpFailure& failure = GetParam();
    machine.major = failure.major;
    machine.minor = failure.minor;
    machine.missingEntryPoints = failure.missing;
    machine.deviceCreationFails = failure.deviceCreationFails;
    machine.openDeviceFails = failure.openDeviceFails;

    EXPECT_FALSE(graphics::GLShareSetUp());
    EXPECT_TRUE(BitSet());
    // The second call has to repeat the failure without a new attempt, so the window and device
    // request counts below stay at 1.
    EXPECT_FALSE(graphics::GLShareSetUp());
    EXPECT_EQ(machine.windows.size(), 1u);
    EXPECT_EQ(machine.deviceRequests.size(), 1u);
    // Sharing has to stop before it reaches the device: the fake records even refused texture
    // requests, and there must be none.
    EXPECT_EQ(Share(), nullptr);
    EXPECT_TRUE(machine.textureRequests.empty());

    graphics::GLShareTearDown();
    EXPECT_FALSE(BitSet());
    // How much there is to give back depends on the case. When device creation fails there are
    // only the class and the window; in the other cases the device, context and swap chain exist
    // as well.
    ExpectEverythingReleased();

    // The version stays as it was, so the new set-up succeeds on the same copy path that failed
    // before.
    machine.missingEntryPoints.clear();
    machine.deviceCreationFails = false;
    machine.openDeviceFails = false;
    EXPECT_TRUE(graphics::GLShareSetUp());
    // Destroyed windows stay in the list, so two means one window for each set-up that made any.
    EXPECT_EQ(machine.windows.size(), 2u);
}

// The lambda puts the case's name in the test name in place of an index. GoogleTest requires such
// names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, GLShareSetUpFailure, ::testing::ValuesIn(SetUpFailures()),
                         [](const auto& tested) { return tested.param.name; });

// All members but name and blit script the machine; blit is the path the test expects.
struct CopyPathCase {
    std::string name;
    platform::GLint major;
    platform::GLint minor;
    bool versionQueryUnknown;
    std::set<std::string> missing;
    bool blit;
};

void PrintTo(const CopyPathCase& tested, std::ostream* out) { *out << tested.name; }

// The rows sit on both sides of 4.3 and catch a comparison of the minor number alone: 5.0 has to
// use the image copy although 0 is below 3, and 3.3 has to blit although its minor is 3. Functions
// missing from the unused path must not matter. In the last row the version query writes nothing,
// so the result depends on the values the sharing set before asking.
std::vector<CopyPathCase> CopyPathCases() {
    const std::set<std::string> noFramebuffers(std::begin(kFramebufferFunctions), std::end(kFramebufferFunctions));
    return {
        {"GL4_3", 4, 3, false, {}, false},
        {"GL4_6", 4, 6, false, {}, false},
        {"GL5_0", 5, 0, false, {}, false},
        {"GL4_6WithoutFramebufferFunctions", 4, 6, false, noFramebuffers, false},
        {"GL4_2", 4, 2, false, {}, true},
        {"GL3_3", 3, 3, false, {}, true},
        {"GL4_2WithoutCopyImage", 4, 2, false, {"glCopyImageSubData"}, true},
        {"BeforeGL3WithoutVersionQuery", 0, 0, true, {}, true},
    };
}

class GLShareCopyPath : public GLShare, public ::testing::WithParamInterface<CopyPathCase> {};

// glCopyImageSubData is core from OpenGL 4.3; older contexts copy through framebuffers.
TEST_P(GLShareCopyPath, FollowsTheContextVersion) {
    const CopyPathCase& path = GetParam();
    machine.major = path.major;
    machine.minor = path.minor;
    machine.versionQueryUnknown = path.versionQueryUnknown;
    machine.missingEntryPoints = path.missing;

    ASSERT_TRUE(graphics::GLShareSetUp());
    // Checks the choice made by set-up first; the counts below then show that sharing follows it,
    // with one copy of the chosen kind and none of the other.
    EXPECT_EQ(graphics::GLShareBlitMode(), path.blit);
    ASSERT_NE(Share(), nullptr);
    EXPECT_EQ(CountStartingWith(machine.log, "glBlitFramebuffer("), path.blit ? 1 : 0);
    EXPECT_EQ(CountStartingWith(machine.log, "glCopyImageSubData("), path.blit ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, GLShareCopyPath, ::testing::ValuesIn(CopyPathCases()),
                         [](const auto& tested) { return tested.param.name; });

// --- Sharing ----------------------------------------------------------------------------

TEST_F(GLShare, NewTextureOnTheCopyPathIsCreatedRegisteredAndCopied) {
    ASSERT_TRUE(graphics::GLShareSetUp());
    const size_t mark = machine.log.size();
    ID3D11Texture2D* texture = Share();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(machine.NameOf(texture), "texture1");

    // A single request shows that the texture was created at the first try, and its fields are
    // checked as the fake received them.
    ASSERT_EQ(machine.textureRequests.size(), 1u);
    const D3D11_TEXTURE2D_DESC& desc = machine.textureRequests[0];
    EXPECT_EQ(desc.Width, static_cast<UINT>(kWidth));
    EXPECT_EQ(desc.Height, static_cast<UINT>(kHeight));
    EXPECT_EQ(desc.MipLevels, 1u);
    EXPECT_EQ(desc.ArraySize, 1u);
    EXPECT_EQ(static_cast<uint32_t>(desc.Format), kRgba8);
    EXPECT_EQ(desc.SampleDesc.Count, 1u);
    EXPECT_EQ(desc.SampleDesc.Quality, 0u);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_DEFAULT);
    EXPECT_EQ(desc.BindFlags, 0u);
    EXPECT_EQ(desc.CPUAccessFlags, 0u);
    EXPECT_EQ(desc.MiscFlags, 2u);  // shared

    // Texture 5 is the source and 100 the interop name generated on the first line. The share
    // handle is set before the texture is registered, and the copy runs between lock and unlock,
    // because OpenGL may use a registered object only while it is locked. Comparing the full list
    // also rules out extra calls.
    EXPECT_EQ(machine.LogSince(mark), (Lines{
                                          "glGenTextures(1)=100",
                                          "wglDXSetResourceShareHandleNV(texture1,sharedHandle1)",
                                          "wglDXRegisterObjectNV(interopDevice1,texture1,100,0DE1,0001)",
                                          "wglDXLockObjectsNV(interopDevice1,1,object1)",
                                          "glCopyImageSubData(5,0DE1,0,0,0,0,100,0DE1,0,0,0,0,64,32,1)",
                                          "wglDXUnlockObjectsNV(interopDevice1,1,object1)",
                                          "glGetError()",
                                      }));
    // The IDXGIResource is needed only to get the shared handle, so its reference has to be gone
    // by the time Share returns.
    EXPECT_EQ(machine.LiveObjects(ObjectKind::DxgiResource), 0);

    ASSERT_EQ(graphics::GLShareEntries().size(), 1u);
    // The entry keeps what unsharing needs later: the texture to release, the interop object to
    // unregister and the OpenGL name to delete.
    const graphics::ShareEntry& entry = graphics::GLShareEntries()[0];
    EXPECT_TRUE(entry.valid);
    EXPECT_EQ(entry.d3dTexture, texture);
    EXPECT_EQ(machine.NameOf(entry.sharedHandle), "sharedHandle1");
    EXPECT_EQ(entry.interopTexture, 100u);
    EXPECT_EQ(machine.NameOf(entry.interopObject), "object1");
    EXPECT_TRUE(machine.debugOutput.empty());
}

TEST_F(GLShare, NewTextureOnTheBlitPathGetsTwoFramebuffersAndIsBlitted) {
    UseBlitPath();
    ASSERT_TRUE(graphics::GLShareSetUp());
    const size_t mark = machine.log.size();
    ASSERT_NE(Share(), nullptr);

    // The framebuffers are prepared once, ahead of the lock: 500 gets the source texture 5 and 501
    // the interop texture 100, each checked after attaching. The copy then reads from 500 and
    // draws into 501 at full size, and binds framebuffer 0 before unlocking, so neither of them
    // stays bound.
    EXPECT_EQ(machine.LogSince(mark), (Lines{
                                          "glGenTextures(1)=100",
                                          "wglDXSetResourceShareHandleNV(texture1,sharedHandle1)",
                                          "wglDXRegisterObjectNV(interopDevice1,texture1,100,0DE1,0001)",
                                          "glGenFramebuffers(1)=500",
                                          "glGenFramebuffers(1)=501",
                                          "glBindFramebuffer(8D40,500)",
                                          "glBindTexture(0DE1,5)",
                                          "glFramebufferTexture2D(8D40,8CE0,0DE1,5,0)",
                                          "glCheckFramebufferStatus(8D40)",
                                          "glBindFramebuffer(8D40,501)",
                                          "glBindTexture(0DE1,100)",
                                          "glFramebufferTexture2D(8D40,8CE0,0DE1,100,0)",
                                          "glCheckFramebufferStatus(8D40)",
                                          "wglDXLockObjectsNV(interopDevice1,1,object1)",
                                          "glBindFramebuffer(8CA8,500)",
                                          "glBindFramebuffer(8CA9,501)",
                                          "glBlitFramebuffer(0,0,64,32,0,0,64,32,4000,2600)",
                                          "glBindFramebuffer(8D40,0)",
                                          "wglDXUnlockObjectsNV(interopDevice1,1,object1)",
                                          "glGetError()",
                                      }));
    const graphics::ShareEntry& entry = graphics::GLShareEntries()[0];
    EXPECT_EQ(entry.readFramebuffer, 500u);
    EXPECT_EQ(entry.drawFramebuffer, 501u);
    EXPECT_TRUE(machine.debugOutput.empty());
}

TEST_F(GLShare, IncompleteFramebuffersAreReportedAndTheCopyStillRuns) {
    UseBlitPath();
    machine.framebufferIncomplete = true;
    ASSERT_TRUE(graphics::GLShareSetUp());
    EXPECT_NE(Share(), nullptr);
    // One message for each of the two framebuffers. The entry stays usable all the same, so the
    // blit is still issued.
    EXPECT_EQ(machine.debugOutput, (Lines{"Framebuffer is not complete\n", "Framebuffer is not complete\n"}));
    EXPECT_EQ(CountStartingWith(machine.log, "glBlitFramebuffer("), 1);
}

TEST_F(GLShare, SameFourValuesShareOneEntryAndCopyEachTime) {
    UseBlitPath();
    ASSERT_TRUE(graphics::GLShareSetUp());
    ID3D11Texture2D* first = Share();
    const size_t mark = machine.log.size();
    ID3D11Texture2D* second = Share();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(graphics::GLShareEntries().size(), 1u);
    EXPECT_EQ(machine.textureRequests.size(), 1u);
    // These are the last seven of the twenty lines that a first share logs on this path. A matched
    // entry is locked, copied and unlocked again, but nothing is generated, registered or attached
    // a second time.
    EXPECT_EQ(machine.LogSince(mark), (Lines{
                                          "wglDXLockObjectsNV(interopDevice1,1,object1)",
                                          "glBindFramebuffer(8CA8,500)",
                                          "glBindFramebuffer(8CA9,501)",
                                          "glBlitFramebuffer(0,0,64,32,0,0,64,32,4000,2600)",
                                          "glBindFramebuffer(8D40,0)",
                                          "wglDXUnlockObjectsNV(interopDevice1,1,object1)",
                                          "glGetError()",
                                      }));
}

// One set of values that differs from the defaults of Share() in a single place.
struct OtherValues {
    std::string name;
    uint32_t source;
    int32_t width;
    int32_t height;
    uint32_t format;
};

void PrintTo(const OtherValues& tested, std::ostream* out) { *out << tested.name; }

class GLShareOtherValues : public GLShare, public ::testing::WithParamInterface<OtherValues> {};

TEST_P(GLShareOtherValues, MakeASecondEntryAndTheFirstStays) {
    const OtherValues& other = GetParam();
    ASSERT_TRUE(graphics::GLShareSetUp());
    ID3D11Texture2D* first = Share();
    ID3D11Texture2D* second = Share(other.source, other.width, other.height, other.format);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);

    ASSERT_EQ(graphics::GLShareEntries().size(), 2u);
    // Entries keep the order in which they were made, so the first share stays at index 0.
    const graphics::ShareEntry& kept = graphics::GLShareEntries()[0];
    EXPECT_TRUE(kept.valid);
    EXPECT_EQ(kept.d3dTexture, first);
    const graphics::ShareEntry& added = graphics::GLShareEntries()[1];
    EXPECT_EQ(added.sourceTexture, other.source);
    EXPECT_EQ(added.width, other.width);
    EXPECT_EQ(added.height, other.height);
    EXPECT_EQ(added.dxgiFormat, other.format);

    // Asking again for either set has to find its own entry. After four shares there are still
    // only two texture requests.
    EXPECT_EQ(Share(), first);
    EXPECT_EQ(Share(other.source, other.width, other.height, other.format), second);
    EXPECT_EQ(machine.textureRequests.size(), 2u);
}

// Each row changes one of the four values. If the matching left that value out, the second share
// would return the first texture and the test would fail.
INSTANTIATE_TEST_SUITE_P(Cases, GLShareOtherValues,
                         ::testing::Values(OtherValues{"Source", kSource + 1, kWidth, kHeight, kRgba8},
                                           OtherValues{"Width", kSource, kWidth + 1, kHeight, kRgba8},
                                           OtherValues{"Height", kSource, kWidth, kHeight + 1, kRgba8},
                                           OtherValues{"Format", kSource, kWidth, kHeight, 29}),
                         [](const auto& tested) { return tested.param.name; });

TEST_F(GLShare, UnknownFormatFailsCreationAndIsTriedAgainAsANewEntry) {
    ASSERT_TRUE(graphics::GLShareSetUp());
    const uint32_t format = graphics::GLFormatToDXGIForSharing(0x1907);  // GL_RGB
    // Zero is the answer for a format without a counterpart. The caller may pass it on to Share,
    // where texture creation then fails, as the fake refuses format 0.
    EXPECT_EQ(format, 0u);
    EXPECT_EQ(machine.debugOutput, Lines{"ZAM_ERROR: Wasn't able to convert OpenGL texture format to DirectX\n"});

    const size_t mark = machine.log.size();
    // Drops the conversion message, so that the comparison below sees only what sharing itself
    // reports.
    machine.debugOutput.clear();
    EXPECT_EQ(Share(kSource, kWidth, kHeight, format), nullptr);
    EXPECT_EQ(machine.debugOutput, Lines{"Failed to create DirectX11 Share Texture"});
    // Nothing was made that OpenGL could lock or copy into.
    EXPECT_EQ(machine.LogSince(mark), Lines{});
    ASSERT_EQ(graphics::GLShareEntries().size(), 1u);
    // The failed attempt stays in the list as an invalid entry. Invalid entries are not matched,
    // so the same request below makes a second entry and asks the device again.
    EXPECT_FALSE(graphics::GLShareEntries()[0].valid);

    EXPECT_EQ(Share(kSource, kWidth, kHeight, format), nullptr);
    EXPECT_EQ(graphics::GLShareEntries().size(), 2u);
    EXPECT_EQ(machine.textureRequests.size(), 2u);
}

// The conversion needs no set-up, and success is silent.
TEST_F(GLShare, KnownFormatConvertsWithoutAWord) {
    EXPECT_EQ(graphics::GLFormatToDXGIForSharing(0x8058), kRgba8);  // GL_RGBA8
    EXPECT_TRUE(machine.debugOutput.empty());
}

// A way for the IDXGIResource query to go wrong: an error code, or success with a null pointer.
// Each has its own message, so the two are told apart.
struct QueryFailure {
    std::string name;
    FakeMachine::Query query;
    std::string message;
};

void PrintTo(const QueryFailure& tested, std::ostream* out) { *out << tested.name; }

class GLShareQueryFailure : public GLShare, public ::testing::WithParamInterface<QueryFailure> {};

// The texture exists but OpenGL was never given it: it is handed out, never locked.
TEST_P(GLShareQueryFailure, IsReportedAndNothingIsRegistered) {
    machine.query = GetParam().query;
    ASSERT_TRUE(graphics::GLShareSetUp());
    const size_t mark = machine.log.size();
    ID3D11Texture2D* texture = Share();
    EXPECT_EQ(machine.NameOf(texture), "texture1");
    EXPECT_EQ(machine.debugOutput, Lines{GetParam().message});
    // An empty log means that OpenGL was not even asked for a texture name, so there was nothing
    // to register, lock or copy into.
    EXPECT_EQ(machine.LogSince(mark), Lines{});
    ASSERT_EQ(graphics::GLShareEntries().size(), 1u);
    EXPECT_TRUE(graphics::GLShareEntries()[0].valid);

    // Teardown has to cope with an entry that holds a Direct3D texture but no interop object. The
    // texture must be released, while an unregister call would take the fake's count to -1 and
    // fail the check.
    graphics::GLShareTearDown();
    ExpectEverythingReleased();
}

INSTANTIATE_TEST_SUITE_P(Cases, GLShareQueryFailure,
                         ::testing::Values(QueryFailure{"Fails", FakeMachine::Query::Fails,
                                                        "Failed to query for IDXGIResource from shared texture"},
                                           QueryFailure{"YieldsNull", FakeMachine::Query::YieldsNull,
                                                        "The IDXGIResource* returned by QueryInterface is nullptr"}),
                         [](const auto& tested) { return tested.param.name; });

// Without a set-up not even an entry is added, unlike a failed creation after set-up, which leaves
// an invalid one.
TEST_F(GLShare, SharingBeforeSetUpMakesNothing) {
    EXPECT_EQ(Share(), nullptr);
    EXPECT_TRUE(machine.textureRequests.empty());
    EXPECT_TRUE(graphics::GLShareEntries().empty());
}

// --- Unsharing and teardown -------------------------------------------------------------

TEST_F(GLShare, UnshareReleasesOneTextureAndItIsNeverMatchedAgain) {
    UseBlitPath();
    ASSERT_TRUE(graphics::GLShareSetUp());
    ID3D11Texture2D* first = Share();
    // The second entry is there to show that unsharing goes by the texture pointer and leaves the
    // others alone.
    ID3D11Texture2D* second = Share(kSource + 1);
    ASSERT_NE(second, nullptr);

    const size_t mark = machine.log.size();
    // Creating the two textures already released their IDXGIResource objects, and those names must
    // not mix with the release checked below.
    machine.releases.clear();
    graphics::GLUnshareTexture(first);
    // The interop object is unregistered before the OpenGL texture it refers to is deleted, and
    // both framebuffers go in one call. The second entry's texture 101 and framebuffers 502 and
    // 503 must not appear.
    EXPECT_EQ(machine.LogSince(mark), (Lines{
                                          "wglDXUnregisterObjectNV(interopDevice1,object1)",
                                          "glDeleteTextures(1,100)",
                                          "glDeleteFramebuffers(2,500,501)",
                                      }));
    EXPECT_EQ(machine.releases, Lines{"texture1"});
    ASSERT_EQ(graphics::GLShareEntries().size(), 2u);
    EXPECT_FALSE(graphics::GLShareEntries()[0].valid);
    EXPECT_TRUE(graphics::GLShareEntries()[1].valid);

    ID3D11Texture2D* again = Share();
    // Serials count every texture made, so the third one proves that a new texture was created.
    // The list grows to three because the entry of an unshared texture is not filled again.
    EXPECT_EQ(machine.NameOf(again), "texture3");
    EXPECT_EQ(graphics::GLShareEntries().size(), 3u);
}

TEST_F(GLShare, TearDownAfterUnshareReleasesEverythingOnce) {
    UseBlitPath();
    ASSERT_TRUE(graphics::GLShareSetUp());
    ID3D11Texture2D* first = Share();
    ASSERT_NE(Share(kSource + 1), nullptr);
    graphics::GLUnshareTexture(first);

    machine.releases.clear();
    graphics::GLShareTearDown();
    // texture1 is absent because unsharing gave it back already. The remaining texture goes before
    // the swap chain and the context, and the device goes last, after everything that was made
    // from it.
    EXPECT_EQ(machine.releases, (Lines{"texture2", "swapChain1", "context1", "device1"}));
    EXPECT_EQ(CountStartingWith(machine.log, "wglDXCloseDeviceNV(interopDevice1)"), 1);
    ExpectEverythingReleased();
}

TEST_F(GLShare, TearDownClearsTheBitAndTheTableAndForgetsTheSetUp) {
    ASSERT_TRUE(graphics::GLShareSetUp());
    ASSERT_NE(Share(), nullptr);
    graphics::GLShareTearDown();

    // The whole word is compared, so teardown may clear the share bit and change nothing else.
    EXPECT_EQ(bridge_sdk::SdkFlags(), kLoadedFlags);
    EXPECT_TRUE(graphics::GLShareEntries().empty());
    EXPECT_FALSE(graphics::GLShareBlitMode());
    ExpectEverythingReleased();

    // Nothing of the old set-up answers any more.
    EXPECT_EQ(Share(), nullptr);
    ASSERT_TRUE(graphics::GLShareSetUp());
    // The earlier window and device request are still on record, so two of each means that this
    // set-up built everything anew instead of picking up old pieces.
    EXPECT_EQ(machine.windows.size(), 2u);
    EXPECT_EQ(machine.deviceRequests.size(), 2u);
}

// Replacing the flag word clears the share bit while the objects of the first set-up still exist.
// The next set-up therefore cannot go by the bit alone: it has to release the old objects before
// it makes new ones, or they would stay behind.
TEST_F(GLShare, SetUpAfterTheFlagWordWasResetReleasesTheOldSetUp) {
    ASSERT_TRUE(graphics::GLShareSetUp());
    ASSERT_NE(Share(), nullptr);
    // A load without an unload before it starts the flag word afresh.
    bridge_sdk::ReplaceSdkFlagsForTesting(kLoadedFlags);
    ASSERT_TRUE(graphics::GLShareSetUp());
    // Two devices were made by now, and one reference left among them means that the old one is
    // gone. The old shared texture must have gone with it, and its entry was not carried over.
    EXPECT_EQ(machine.LiveObjects(ObjectKind::Device), 1);
    EXPECT_EQ(machine.LiveObjects(ObjectKind::Texture), 0);
    EXPECT_TRUE(machine.windows[0].destroyed);
    EXPECT_FALSE(machine.windows[1].destroyed);
    graphics::GLShareTearDown();
    ExpectEverythingReleased();
}

// The machine's own table, on a thread without an OpenGL context: on Linux there never
// is one, and no test thread makes one current.
TEST(GLShareNativeTable, SetUpWithoutAContextMakesNothing) {
    // There is no fixture here, so the flag word is saved and restored by hand. It has to say
    // loaded in between; otherwise set-up would refuse for that reason, and the missing context
    // would go untested.
    const uint32_t previous = bridge_sdk::SdkFlags();
    bridge_sdk::ReplaceSdkFlagsForTesting(kLoadedFlags);
    EXPECT_FALSE(graphics::GLShareSetUp());
    // As with the scripted machine, a missing context must not set the share bit.
    EXPECT_EQ(bridge_sdk::SdkFlags(), kLoadedFlags);
    EXPECT_EQ(graphics::GLShareTexture(kSource, kWidth, kHeight, kRgba8), nullptr);
    bridge_sdk::ReplaceSdkFlagsForTesting(previous);
}

// --- Format table -----------------------------------------------------------------------

TEST(GLFormatToDXGI, MapsTheTableAndNothingElse) {
    struct Pair {
        uint32_t gl;
        uint32_t dxgi;
    };
    // Several OpenGL formats may share one DXGI value: 0x1908 and 0x8058 both give 28. The rows
    // that expect 0 are mostly close relatives of supported formats, and they guard against a
    // table that accepts too much.
    const Pair pairs[] = {
        {0x1902, 45},               // GL_DEPTH_COMPONENT
        {0x1908, 28},               // GL_RGBA
        {0x8058, 28},               // GL_RGBA8
        {0x8059, 24},               // GL_RGB10_A2
        {0x81A5, 55},               // GL_DEPTH_COMPONENT16
        {0x81A6, 45},               // GL_DEPTH_COMPONENT24
        {0x81A7, 40},               // GL_DEPTH_COMPONENT32
        {0x8C42, 29},               // GL_SRGB_ALPHA
        {0x8C43, 29},               // GL_SRGB8_ALPHA8
        {0x0000, 0},  {0x1907, 0},  // GL_RGB
        {0x8C41, 0},                // GL_SRGB8
        {0x881A, 0},                // GL_RGBA16F
        {0x8CAC, 0},                // GL_DEPTH_COMPONENT32F
        {0x88F0, 0},                // GL_DEPTH24_STENCIL8
        {28, 0},                    // a DXGI value is no OpenGL format
    };
    // The format is printed in hexadecimal on failure, so that it can be found in the table above
    // as written.
    for (const Pair& pair : pairs) EXPECT_EQ(graphics::GLFormatToDXGI(pair.gl), pair.dxgi) << std::hex << pair.gl;
}

}  // namespace
