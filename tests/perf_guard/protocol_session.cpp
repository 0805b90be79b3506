#include "protocol_session.h"

#include <cstring>

#include "unity_host.h"

namespace perf {
namespace {

// Where the build put each runtime; defined by the build for every user of this file.
constexpr const char* kNoopAppFolder = MURVEN_NOOP_ZAM_APP_DIR;
constexpr const char* kStandInAppFolder = MURVEN_ZAM_APP_DIR;
constexpr const char* kRuntimeFile = "/resources/SDK/ZAM_Bridge.dll";

}  // namespace

const char* ProtocolName(Protocol protocol) {
    switch (protocol) {
        case Protocol::Mock: return "mock";
        case Protocol::NoopBridge: return "noop_bridge";
        case Protocol::StandInBridge: return "stand_in_bridge";
    }
    return "?";
}

uint32_t AppFolderOs::ReadEnvironment(const char* name, char* buffer, uint32_t size) {
    if (name == nullptr || std::strcmp(name, "ZAM_APP_PATH") != 0) return native().ReadEnvironment(name, buffer, size);
    if (folder_.size() >= size || buffer == nullptr) return static_cast<uint32_t>(folder_.size() + 1);
    std::memcpy(buffer, folder_.c_str(), folder_.size() + 1);
    return static_cast<uint32_t>(folder_.size());
}

ProtocolSession::ProtocolSession(Protocol protocol) {
    stand_in::UnityHost& host = stand_in::ResetUnityHost();
    host.device = &device_;
    UnityPluginLoad(host.interfaces());

    const std::string folder = protocol == Protocol::NoopBridge ? kNoopAppFolder : kStandInAppFolder;
    if (protocol != Protocol::Mock) {
        os_ = new AppFolderOs(folder);
        replacedOs_ = platform::SetCurrentOs(os_);
    }
    const ErrorCode created =
        CreateCaptureProtocol(protocol == Protocol::Mock ? MurvenProtocolMock : MurvenProtocolBridge);
    if (created != Ok) {
        failure_ = "CreateCaptureProtocol failed with " + std::to_string(created);
        return;
    }
    if (protocol != Protocol::Mock) OpenRuntime(protocol, folder);
}

// The loader found the runtime by the folder; a second reference to the same file is the
// same module, which tells whether it is the runtime asked for (one of the same file name
// may still be in the process from an earlier session) and gives its ZamSDKSet.
void ProtocolSession::OpenRuntime(Protocol protocol, const std::string& folder) {
    platform::Os& os = platform::NativeOs();
    platform::ModuleHandle loaded = nullptr;
    if (!os.ReferenceLoadedModule("ZAM_Bridge.dll", &loaded)) {
        failure_ = "no bridge runtime in the process after CreateCaptureProtocol";
        return;
    }
    runtime_ = os.LoadModuleFile((folder + kRuntimeFile).c_str());
    const bool same = runtime_ != nullptr && runtime_ == loaded;
    os.ReleaseModule(loaded);
    const bool isStandIn = runtime_ != nullptr && os.FindSymbol(runtime_, "ZamStandInRecord") != nullptr;
    if (!same || isStandIn != (protocol == Protocol::StandInBridge)) {
        failure_ = std::string("the loaded bridge runtime is not the ") + ProtocolName(protocol);
        return;
    }
    runtimeSet_ = reinterpret_cast<bridge_sdk::ZamSDKSetFn>(os.FindSymbol(runtime_, "ZamSDKSet"));
    if (isStandIn) {
        // Recording keeps every call; a long run must not grow the runtime's memory.
        using RecordFn = void (*)(bool);
        reinterpret_cast<RecordFn>(os.FindSymbol(runtime_, "ZamStandInRecord"))(false);
    }
}

ProtocolSession::~ProtocolSession() {
    DestroyCaptureProtocol();
    if (runtime_ != nullptr) platform::NativeOs().ReleaseModule(runtime_);
    if (os_ != nullptr) {
        platform::SetCurrentOs(replacedOs_);
        delete os_;
    }
    stand_in::ResetUnityHost();
}

}  // namespace perf
