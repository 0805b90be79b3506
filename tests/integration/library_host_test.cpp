// A host's view of the built library: it loads the shared object at run time, finds the
// fourteen entry points by name, and drives the mock protocol from creation to teardown,
// with render events on a thread of their own as the engine issues them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "murven_capture.h"
#include "murven_capture_exports.h"
#include "unity_host.h"
#include "vun/plom/resources.h"

namespace {

// Takes a function type and returns a pointer to it. A name the library does not export gives null
// without a failure here; AllFound() reports it.
template <typename Function>
Function* Find(void* library, const char* name) {
    return reinterpret_cast<Function*>(dlsym(library, name));
}

// The entry points by their exported names, typed by the header's declarations.
struct Exports {
    explicit Exports(void* library) : library_(library) {}

    // False, with a failure per missing name, unless all fourteen were found.
    bool AllFound() const {
// Inside the struct, name means the member pointer, while #name keeps the exported spelling for
// the message.
#define MURVEN_ENTRY_ADDRESS(name) std::pair<const char*, const void*>{#name, reinterpret_cast<const void*>(name)},
        const std::pair<const char*, const void*> all[] = {MURVEN_CAPTURE_EXPORTS(MURVEN_ENTRY_ADDRESS)};
#undef MURVEN_ENTRY_ADDRESS
        bool found = true;
        for (const auto& [name, address] : all) {
            EXPECT_NE(address, nullptr) << "entry point " << name << " is not exported";
            found = found && address != nullptr;
        }
        return found;
    }

    // Has to stay above the entry points: members are initialized in declaration order, and each
    // Find call below reads library_.
    void* library_;
// decltype only reads the header's declaration, so naming ::name here does not make the test link
// against the library.
#define MURVEN_ENTRY(name) decltype(&::name) name = Find<decltype(::name)>(library_, #name);
    MURVEN_CAPTURE_EXPORTS(MURVEN_ENTRY)
#undef MURVEN_ENTRY
};

class LibraryHostTest : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    // library_ is null once a test has closed the library itself, and then there is nothing left
    // to close.
    void TearDown() override {
        if (library_ != nullptr) {
            EXPECT_EQ(dlclose(library_), 0) << dlerror();
        }
    }
    void Open() {
        // RTLD_NOW binds every symbol at load, so an unresolved one fails here and not at a later
        // call; RTLD_LOCAL keeps the names out of the global scope, leaving the handle as the way
        // to them.
        library_ = dlopen(MURVEN_CAPTURE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
    }
    Exports Resolve() const { return Exports(library_); }

    void* library_ = nullptr;
};

TEST_F(LibraryHostTest, DrivesTheMockFromCreationToTeardown) {
    const Exports api = Resolve();
    ASSERT_TRUE(api.AllFound());

    stand_in::UnityHost& host = stand_in::ResetUnityHost();
    api.UnityPluginLoad(host.interfaces());
    EXPECT_EQ(host.deviceCallbacksRegistered, 1);

    EXPECT_FALSE(api.IsCaptureProtocolCreated());
    ASSERT_EQ(api.CreateCaptureProtocol(MurvenProtocolMock), Ok);
    EXPECT_TRUE(api.IsCaptureProtocolCreated());
    // A marker value: IsConnected leaves the error alone on success, whereas CreateCapture below
    // overwrites InvalidArgument with Ok.
    auto error = static_cast<ErrorCode>(0x5EED);
    EXPECT_TRUE(api.IsConnected(&error));
    EXPECT_EQ(error, static_cast<ErrorCode>(0x5EED));
    const ApplicationOutput output{"engine", "2022.3", "game", "1.0", "Direct3D 11", "sdk", "0.1"};
    EXPECT_EQ(api.SetApplicationOutput(&output), Ok);
    const std::vector<float> samples(480, 0.25f);
    EXPECT_EQ(api.SetAudio(samples.data(), static_cast<uint32_t>(samples.size())), Ok);

    error = InvalidArgument;
    Capture* capture = api.CreateCapture(&error);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(error, Ok);
    MurvenResourceContext* context = api.GetResourceContext(capture);
    // The handle is opaque: the context lives elsewhere, at one address for the capture's life.
    ASSERT_NE(context, nullptr);
    EXPECT_NE(static_cast<void*>(context), static_cast<void*>(capture));
    EXPECT_EQ(api.GetResourceContext(capture), context);

    RequestedFrame requested{};
    ASSERT_EQ(api.GetRequestedFrame(capture, &requested), Ok);
    EXPECT_EQ(requested.sessionId, 0);
    EXPECT_EQ(requested.targetFrameRate, 60);
    EXPECT_EQ(requested.frameBufferLength, 0);
    ASSERT_EQ(requested.cameraCount, 3);
    // Compared as unsigned, because 0x8705C348 and 0xC0F9AEA3 do not fit in a positive int32_t.
    const uint32_t ids[3] = {0x8705C348u, 0x5C326839u, 0xC0F9AEA3u};
    const float nearClips[3] = {4.0f, 4.0f, 3.85f};
    const float positionsX[3] = {5.0f, -0.22f, -5.47f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RequestedCamera& camera = requested.cameras[i];
        EXPECT_EQ(static_cast<uint32_t>(camera.id), ids[i]);
        EXPECT_EQ(camera.width, 1024);
        EXPECT_EQ(camera.height, 1024);
        EXPECT_EQ(camera.projectionMatrix[0], 5.46f);
        EXPECT_EQ(camera.nearClipPlane, nearClips[i]);
        EXPECT_EQ(camera.farClipPlane, 10.0f);
        EXPECT_EQ(camera.positionLocal[0], positionsX[i]);
        EXPECT_EQ(camera.depthEncodingType, 0);
    }

    // The engine's render thread issues events while the scripts submit.
    const MurvenRenderEventFunc renderEvent = api.GetRenderEventFunc();
    ASSERT_NE(renderEvent, nullptr);
    std::atomic<bool> stop{false};
    std::thread renderThread([&] {
        while (!stop.load()) renderEvent(1, capture);
    });
    std::vector<CameraDesc> cameras(3);
    for (int32_t session = 1; session <= 500; ++session) {
        for (CameraDesc& camera : cameras) camera.frameIndex = session;
        // The ids cycle through 100 to 103, so session 1 binds 101 and 111 and session 4 binds 100
        // and 110; the sessions keep reusing eight ids.
        const uint32_t id = 100 + static_cast<uint32_t>(session % 4);
        const TextureBinding bindings[2] = {{0, id, id + 10}, {1, id, id + 10}};
        const RenderFrame frame{session, cameras.data(), 3, "{\"frame\":1}", context, bindings, 2};
        // The render thread may fall a full queue behind; the frame is then offered again.
        ErrorCode submitted = api.SubmitRenderFrame(capture, &frame);
        // Only a full queue is retried, with the count bounding the wait; another error code goes
        // straight to the assertion.
        for (int retry = 0; submitted == FrameEnqueueFailed && retry < 1000000; ++retry) {
            std::this_thread::yield();
            submitted = api.SubmitRenderFrame(capture, &frame);
        }
        ASSERT_EQ(submitted, Ok);
    }
    api.DestroyCapture(capture);  // waits for the render thread to send the queue
    // Set only after DestroyCapture returns: if the thread stopped earlier, nobody would send the
    // queued frames that the call waits for.
    stop.store(true);
    renderThread.join();
    api.UnityRenderingExtEvent(0, nullptr);

    EXPECT_EQ(api.DestroyCaptureProtocol(), Ok);
    EXPECT_FALSE(api.IsCaptureProtocolCreated());
    // Set to Ok first so that the failing call has to write its code.
    error = Ok;
    EXPECT_FALSE(api.IsConnected(&error));
    EXPECT_EQ(error, ProtocolNotCreated);
}

TEST_F(LibraryHostTest, SentFramesLookTheirTexturesUpInTheContext) {
    const Exports api = Resolve();
    ASSERT_TRUE(api.AllFound());
    ASSERT_EQ(api.CreateCaptureProtocol(MurvenProtocolMock), Ok);
    Capture* capture = api.CreateCapture(nullptr);
    ASSERT_NE(capture, nullptr);
    MurvenResourceContext* context = api.GetResourceContext(capture);

    const TextureBinding binding{0, 7, 8};
    const RenderFrame frame{1, nullptr, 0, "", context, &binding, 1};
    ASSERT_EQ(api.SubmitRenderFrame(capture, &frame), Ok);
    EXPECT_TRUE(context->resources.empty()) << "submitting must not look textures up";
    // Called on this thread, so the lookups are finished when it returns and the map can be read
    // without synchronization. Ids 7 and 8 come from the single binding, and the map's order puts
    // 7 first.
    api.GetRenderEventFunc()(0, capture);
    // The render event looked both ids up; missing, they stay as empty entries.
    ASSERT_EQ(context->resources.size(), 2u);
    EXPECT_EQ(context->resources.begin()->first, 7u);
    EXPECT_EQ(context->resources.rbegin()->first, 8u);

    api.DestroyCapture(capture);
    EXPECT_EQ(api.DestroyCaptureProtocol(), Ok);
}

TEST_F(LibraryHostTest, UnloadingDestroysTheProtocolLeftInTheSlot) {
    // Not const, because the pointers die with the unloaded library and are resolved again after
    // Open().
    Exports api = Resolve();
    ASSERT_TRUE(api.AllFound());
    ASSERT_EQ(api.CreateCaptureProtocol(MurvenProtocolMock), Ok);
    ASSERT_EQ(dlclose(library_), 0);
    // Keeps TearDown from closing the handle a second time, also when the test is skipped below.
    library_ = nullptr;
    // RTLD_NOLOAD returns a handle only if the library is still resident, and that handle counts
    // as a reference, so it is closed again.
    if (void* still = dlopen(MURVEN_CAPTURE_LIBRARY, RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(still);
        GTEST_SKIP() << "the loader keeps the library loaded after dlclose (it defines GNU unique symbols)";
    }
    Open();
    api = Resolve();
    EXPECT_FALSE(api.IsCaptureProtocolCreated()) << "a fresh load starts with an empty slot";
}

}  // namespace
