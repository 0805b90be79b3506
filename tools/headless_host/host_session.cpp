/*
 * Builds and takes down what a run needs around its frames, and watches the bridge while they
 * play. Set-up goes from the graphics device through the optional bridge and the plugin load to
 * the protocol, the capture and its textures, recording each step in the shared session so that
 * tear-down can tell how far it came. The observer brackets each render event: values planted
 * before it are read back after it to see what the event wrote. Failed calls that do not stop the
 * run are counted in a table.
 */
#include "host_session.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "bridge_sdk/bridge_runtime.h"
#include "capture_protocol/bridge_key_schema.h"
#include "capture_protocol/bridge_names.h"
#include "error_names.h"
#include "graphics/plom_library.h"
#include "host_os.h"
#include "requested_poses.h"
#include "unity_host.h"

namespace host {
namespace {

namespace schema = bridge_protocol::schema;

// Camera 2, for example, gets colour 1004 and depth 1005, so ids of different cameras do not
// collide.
constexpr uint32_t kColorIdBase = 1000;  // camera i: colour kColorIdBase + 2i, depth + 1
// The suffix of a camera's frame index: camera 0's tells which frame's cameras arrived.
constexpr const char* kFrameIndexSuffix =
    schema::SuffixAt(schema::kFrameCameraFields, offsetof(CameraDesc, frameIndex));
// Stops the build if the schema has no field at that offset, since the observer's key is built
// from this suffix.
static_assert(kFrameIndexSuffix != nullptr);
constexpr int32_t kNoFrame = INT32_MIN;  // the host numbers frames from 0

// A run that must check real textures treats fake ones as a set-up failure.
bool RequiresD3D11() { return GetEnvironment("MURVEN_REQUIRE_D3D11").value_or("") == "1"; }

// Uses the default folder just when the variable is unset; one set to an empty value is kept. The
// default is written back to the environment so that later readers of ZAM_APP_PATH in this process
// see the folder used here.
bool SetUpBridge(Session& s) {
    std::optional<std::string> appFolder = GetEnvironment("ZAM_APP_PATH");
    if (!appFolder) {
        appFolder = s.config.zamAppDefault;
        SetEnvironment("ZAM_APP_PATH", *appFolder);
    }
    std::string error;
    s.bridge = BridgeControls::Open(BridgePathUnder(*appFolder), error);
    if (!s.bridge) {
        std::fprintf(stderr, "murven-host: %s\n  (ZAM_APP_PATH is %s; `murven-host doctor` walks the search)\n",
                     error.c_str(), appFolder->c_str());
        return false;
    }
    // Reset comes first so that the recording switch, the seeds and the refused frame are applied
    // on top of it.
    s.bridge->Reset();
    // Without a dump nothing needs the call record, and a long run would grow it without end.
    s.bridge->Record(!s.config.dumpPath.empty());
    for (const StoreSeed& seed : SeedsFor(s.config.poses)) s.bridge->Seed(seed);
    if (s.config.refuse) s.bridge->RefuseFrame(static_cast<int32_t>(*s.config.refuse));
    return true;
}

// Registers a colour and a depth render buffer per requested camera in the capture's
// context, before any frame that names them is queued.
void RegisterTextures(Session& s, const RequestedFrame& requested) {
    vun::plom::ResourceContext* context = s.api.GetResourceContext(s.capture);
    if (context == nullptr) return;
    // The count comes from the plugin, so it is capped at the size the request can hold; zero or
    // less registers nothing.
    const int32_t count = std::min<int32_t>(requested.cameraCount, static_cast<int32_t>(kMaxRequestedCameras));
    for (int32_t i = 0; i < count; ++i) {
        const RequestedCamera& camera = requested.cameras[i];
        // Clamped while still signed: a width of -5 becomes 1 instead of wrapping to a huge
        // unsigned number.
        const auto width = static_cast<uint32_t>(std::clamp(camera.width, 1, 16384));
        const auto height = static_cast<uint32_t>(std::clamp(camera.height, 1, 16384));
        const uint32_t colorId = kColorIdBase + 2 * static_cast<uint32_t>(i);
        CameraTextures made;
        // Colour first, then depth. If either fails the function returns: earlier cameras stay
        // usable, and this one gets no binding and is not counted.
        for (const bool depth : {false, true}) {
            ID3D11Texture2D* texture = s.device->CreateTexture(width, height, depth);
            if (texture == nullptr) {
                std::fprintf(stderr, "murven-host: cannot create a %ux%u texture for camera %d\n", width, height, i);
                return;
            }
            (depth ? made.depth : made.color) = texture;
            context->resources[colorId + (depth ? 1 : 0)] = std::make_shared<vun::plom::RenderBufferDX11>(
                texture, static_cast<int32_t>(width), static_cast<int32_t>(height), GraphicsFormat{});
        }
        // Bindings, textures and the count grow together once both textures exist, which keeps
        // positions in both vectors equal to the camera index. Camera 1 is bound as 1, 1002, 1003.
        s.bindings.push_back({static_cast<uint32_t>(i), colorId, colorId + 1});
        s.textures.push_back(made);
        ++s.texturedCameras;
    }
}

}  // namespace

// A pair seen for the first time starts at zero in the map and is then counted as one.
void Fail(FailureTable& failures, const char* call, ErrorCode code) { ++failures[{call, static_cast<uint32_t>(code)}]; }

// channel_ takes its size from frameChannel_, which works because frameChannel_ is declared
// earlier in the class; keep that order.
BridgeObserver::BridgeObserver(const BridgeControls& bridge)
    : bridge_(bridge),
      frameChannel_(bridge_protocol::FrameChannel(schema::kSourceName)),
      channel_(frameChannel_.size(), '\0'),
      frameIndexKey_(bridge_protocol::CameraKeyPrefix(schema::kFrameBase, 0) + kFrameIndexSuffix) {}

// Must run before each event that AfterEvent judges, or values left by the previous event would
// pass for a new arrival.
void BridgeObserver::BeforeEvent() const {
    bridge_.Seed(schema::kPublishKey.key, "", 0, schema::kPublishKey.kind);
    bridge_.Seed(frameIndexKey_.c_str(), &kNoFrame, sizeof kNoFrame, bridge_sdk::kind::Int32);
}

// Three outcomes: the channel name is absent or different, so nothing was published; the name
// matches but the index still holds kNoFrame, so a frame came without camera 0; or both were
// written and the index is returned. The channel buffer is reused between events, hence mutable.
Arrival BridgeObserver::AfterEvent() const {
    if (!bridge_.Get(schema::kPublishKey.key, channel_.data(), static_cast<uint32_t>(channel_.size()),
                     schema::kPublishKey.kind) ||
        channel_ != frameChannel_)
        return {};
    int32_t frameIndex = kNoFrame;
    if (!bridge_.Get(frameIndexKey_.c_str(), &frameIndex, sizeof frameIndex, bridge_sdk::kind::Int32) ||
        frameIndex == kNoFrame)
        return {.published = true, .frame = std::nullopt};
    return {.published = true, .frame = frameIndex};
}

bool SetUp(Session& s, FailureTable& failures) {
    std::string note;
    s.device = CreateGraphicsDevice(note);
    if (!note.empty()) std::fprintf(stderr, "murven-host: %s\n", note.c_str());
    if (!s.device->Draws() && RequiresD3D11()) {
        std::fprintf(stderr, "murven-host: MURVEN_REQUIRE_D3D11=1 and no Direct3D 11 device to draw with\n");
        return false;
    }
    if (s.config.bridge && !SetUpBridge(s)) return false;

    stand_in::UnityHost& unity = stand_in::ResetUnityHost();
    // Renderer and device are filled in before UnityPluginLoad, because the plugin may query them
    // through the interfaces during that call.
    unity.renderer = kUnityGfxRendererD3D11;
    unity.device = s.device->device();
    s.api.UnityPluginLoad(unity.interfaces());

    const ErrorCode created = s.api.CreateCaptureProtocol(s.config.bridge ? MurvenProtocolBridge : MurvenProtocolMock);
    // Asked of the plugin rather than derived from the error code, so that a protocol left behind
    // by a failed creation is still destroyed.
    s.protocolCreated = s.api.IsCaptureProtocolCreated();
    if (created != Ok) {
        std::fprintf(stderr, "murven-host: CreateCaptureProtocol failed: %s%s\n", ErrorName(created).c_str(),
                     s.config.bridge ? " (`murven-host doctor` walks the bridge search)" : "");
        return false;
    }
    ErrorCode error = Ok;
    s.capture = s.api.CreateCapture(&error);
    if (s.capture == nullptr) {
        std::fprintf(stderr, "murven-host: CreateCapture failed: %s\n", ErrorName(error).c_str());
        return false;
    }
    RequestedFrame requested{};
    const ErrorCode asked = s.api.GetRequestedFrame(s.capture, &requested);
    if (asked != Ok) {
        // Not fatal: the run goes on without textures, but the counted failure makes RunHost
        // return kExitFailures.
        Fail(failures, "GetRequestedFrame", asked);
        std::fprintf(stderr, "murven-host: no requested cameras at set-up (%s): frames go out without textures\n",
                     ErrorName(asked).c_str());
    } else {
        RegisterTextures(s, requested);
    }
    return true;
}

// The capture goes before the protocol it was created under. Each step checks what exists and
// clears its mark, so this works after a partial set-up and a second call destroys nothing twice.
// The bridge itself stays in the session for the dump.
void TearDown(Session& s) {
    if (s.capture != nullptr) s.api.DestroyCapture(s.capture);
    s.capture = nullptr;
    if (s.protocolCreated) {
        if (const ErrorCode destroyed = s.api.DestroyCaptureProtocol(); destroyed != Ok)
            std::fprintf(stderr, "murven-host: DestroyCaptureProtocol failed: %s\n", ErrorName(destroyed).c_str());
    }
    s.protocolCreated = false;
    // The read-back's staging textures go before the device that made them.
    if (s.bridge) s.bridge->ReadPixels(false);
}

}  // namespace host
