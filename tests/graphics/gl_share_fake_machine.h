// A scripted machine under the texture sharing: an OpenGL context of a chosen version
// with chosen entry points missing, window classes and windows, and Direct3D 11 objects
// with reference counts. It writes every OpenGL and interop call it sees into one log,
// so that tests can check what happened and in which order.
//
// The sharing only hands the objects it gets back to the table, so the fake's devices and
// textures are plain records behind opaque pointers.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/gl_share_system.h"

namespace gl_share_test {

enum class ObjectKind { Device, Context, SwapChain, Texture, DxgiResource };

struct FakeObject {
    ObjectKind kind;
    int serial;  // per kind, from 1
    int references = 1;
    int releasesBelowZero = 0;
    D3D11_TEXTURE2D_DESC desc{};  // textures only
};

struct WindowClassRecord {
    std::string name;
    uint32_t style;
    void* module;
};

struct WindowRecord {
    std::string className;
    std::string title;
    uint32_t exStyle;
    uint32_t style;
    void* module;
    bool destroyed = false;
};

struct DeviceRequestRecord {
    platform::SharingDeviceRequest request;
    std::vector<uint32_t> featureLevels;
};

struct FakeMachine {
    // Script.
    bool contextCurrent = true;
    platform::GLint major = 4;
    platform::GLint minor = 6;
    bool versionQueryUnknown = false;  // a context before 3.0: the queries change nothing
    std::set<std::string> missingEntryPoints;
    bool deviceCreationFails = false;
    bool openDeviceFails = false;
    bool textureCreationFails = false;  // besides format 0, which always fails
    enum class Query { Works, Fails, YieldsNull } query = Query::Works;
    bool framebufferIncomplete = false;
    bool classExistsAlready = false;

    // What happened.
    std::vector<std::string> log;  // OpenGL and interop calls
    std::vector<std::string> debugOutput;
    std::vector<std::string> releases;  // object names in release order
    std::deque<FakeObject> objects;
    std::vector<WindowClassRecord> registeredClasses;  // currently registered
    int classRegistrations = 0;
    int classUnregistrationCalls = 0;
    std::vector<WindowRecord> windows;
    std::vector<DeviceRequestRecord> deviceRequests;
    std::vector<D3D11_TEXTURE2D_DESC> textureRequests;
    int openInteropDevices = 0;
    int registeredInteropObjects = 0;
    std::set<platform::GLuint> liveTextures;  // generated and not yet deleted
    std::set<platform::GLuint> liveFramebuffers;
    int deletionsOfDeadNames = 0;
    std::deque<std::string> handles;  // interop devices and objects, by name
    platform::GLuint nextTexture = 100;
    platform::GLuint nextFramebuffer = 500;

    FakeMachine();
    ~FakeMachine();
    FakeMachine(const FakeMachine&) = delete;
    FakeMachine& operator=(const FakeMachine&) = delete;

    // A name for an object or handle the fake made, as the log writes it ("texture1",
    // "object2", "device1"); "null" for null and "?" for anything else.
    std::string NameOf(const void* pointer) const;
    const FakeObject* Find(const void* pointer) const;
    int LiveObjects(ObjectKind kind) const;
    int ObjectsMade(ObjectKind kind) const;
    void* ExecutableModule() const;
    // The first device made, or null.
    const void* Device() const;

    // Every log line from `from` on.
    std::vector<std::string> LogSince(size_t from) const { return {log.begin() + static_cast<long>(from), log.end()}; }

    platform::GLShareSystem table;

    static FakeMachine* current;
};

// Hex for GL enumerants in log lines, as "0DE1".
std::string Hex(uint32_t value);

}  // namespace gl_share_test
