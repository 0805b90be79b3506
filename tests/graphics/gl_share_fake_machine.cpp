/*
 * Plays the part of OpenGL, the window system and Direct3D for the texture sharing by filling a
 * table with free functions that find their state through FakeMachine::current. The functions read
 * the script fields to decide whether to fail, and write what they saw into logs, counters and
 * record lists for tests to inspect. The interop and framebuffer functions are not in the table;
 * they are handed out by name through GetProcAddress, so a test can take one away. Objects and
 * handles are addresses of deque elements, which lets a pointer be looked up again and logged by
 * name.
 */
#include "graphics/gl_share_fake_machine.h"

#include <cstring>
#include <string>

namespace gl_share_test {
namespace {

using platform::GLbitfield;
using platform::GLenum;
using platform::GLint;
using platform::GLsizei;
using platform::GLuint;

// The three error codes have the top bit set, which makes them negative as an HRESULT, so the
// usual sign test tells them from kOk.
constexpr HRESULT kOk = 0;
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);         // E_FAIL
constexpr HRESULT kNoInterface = static_cast<HRESULT>(0x80004002u);  // E_NOINTERFACE
constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);   // E_INVALIDARG
constexpr GLenum kFramebufferComplete = 0x8CD5;
constexpr GLenum kFramebufferIncompleteAttachment = 0x8CD6;

// IDXGIResource
constexpr GUID kIidDxgiResource = {0x035F3AB4, 0x482E, 0x4E50, {0xB4, 0x1F, 0x8A, 0x7F, 0x8B, 0xD8, 0x96, 0x0B}};

// Only the addresses of these two matter: they are distinct non-null pointers for the module and
// the current context, and nothing reads their contents.
char executableModule;
char glContext;

// Dereferences current unchecked, so a FakeMachine has to be alive whenever a function that uses
// M() runs.
FakeMachine& M() { return *FakeMachine::current; }

void Log(std::string line) { M().log.push_back(std::move(line)); }

std::string N(const void* pointer) { return M().NameOf(pointer); }

std::string I(long long value) { return std::to_string(value); }

// The kind has to be set before ObjectsMade counts, because the new record is already in the deque
// and counts itself: the second texture gets serial 2 and is logged as texture2. The pointer stays
// good because appending to a deque does not move its elements. The caller owns the one reference
// the object starts with.
FakeObject* MakeObject(ObjectKind kind) {
    FakeMachine& machine = M();
    FakeObject& object = machine.objects.emplace_back();
    object.kind = kind;
    object.serial = machine.ObjectsMade(kind);
    return &object;
}

// A handle is the address of its own name string. The serial is one more than the number of
// earlier names that begin with kind, so after object1 and object2 comes object3. As the match is
// by prefix, no kind may be the beginning of another.
void* MakeHandle(const std::string& kind) {
    FakeMachine& machine = M();
    int serial = 1;
    for (const std::string& name : machine.handles) {
        if (name.rfind(kind, 0) == 0) ++serial;
    }
    return &machine.handles.emplace_back(kind + I(serial));
}

// The counter only goes up, so a deleted name is not handed out again and a late use of it stays
// recognisable. Two names asked for at 100 give 100 and 101 and leave next at 102.
void GenNames(GLsizei count, GLuint* names, GLuint& next, std::set<GLuint>& live) {
    for (GLsizei i = 0; i < count; ++i) {
        names[i] = next++;
        live.insert(names[i]);
    }
}

// Zero is skipped, as OpenGL ignores it too. erase returns the number of elements removed, so a
// name deleted twice or never generated yields 0 and is counted.
void DeleteNames(GLsizei count, const GLuint* names, std::set<GLuint>& live) {
    for (GLsizei i = 0; i < count; ++i) {
        if (names[i] != 0 && live.erase(names[i]) == 0) ++M().deletionsOfDeadNames;
    }
}

// The entry points a context hands out through wglGetProcAddress.
int MURVEN_GL_APIENTRY SetResourceShareHandle(void* dxObject, void* shareHandle) {
    Log("wglDXSetResourceShareHandleNV(" + N(dxObject) + "," + N(shareHandle) + ")");
    return 1;
}
void* MURVEN_GL_APIENTRY OpenDevice(void* dxDevice) {
    Log("wglDXOpenDeviceNV(" + N(dxDevice) + ")");
    // The call is logged already, so a refused opening still shows, but it raises no count and
    // makes no handle.
    if (M().openDeviceFails) return nullptr;
    ++M().openInteropDevices;
    return MakeHandle("interopDevice");
}
int MURVEN_GL_APIENTRY CloseDevice(void* device) {
    Log("wglDXCloseDeviceNV(" + N(device) + ")");
    // Nothing stops a second close from taking the count below zero, where a test that expects
    // zero will see it.
    --M().openInteropDevices;
    return 1;
}
void* MURVEN_GL_APIENTRY RegisterObject(void* device, void* dxObject, GLuint name, GLenum type, GLenum access) {
    Log("wglDXRegisterObjectNV(" + N(device) + "," + N(dxObject) + "," + I(name) + "," + Hex(type) + "," + Hex(access) +
        ")");
    // UnregisterObject takes this back, so the count is the number of objects still registered.
    ++M().registeredInteropObjects;
    return MakeHandle("object");
}
int MURVEN_GL_APIENTRY UnregisterObject(void* device, void* object) {
    Log("wglDXUnregisterObjectNV(" + N(device) + "," + N(object) + ")");
    --M().registeredInteropObjects;
    return 1;
}
int MURVEN_GL_APIENTRY ObjectAccess(void* object, GLenum access) {
    Log("wglDXObjectAccessNV(" + N(object) + "," + Hex(access) + ")");
    return 1;
}
int MURVEN_GL_APIENTRY LockObjects(void* device, GLint count, void** objects) {
    // Only the first object is named, and the array is not read when count is zero.
    Log("wglDXLockObjectsNV(" + N(device) + "," + I(count) + "," + N(count > 0 ? objects[0] : nullptr) + ")");
    return 1;
}
int MURVEN_GL_APIENTRY UnlockObjects(void* device, GLint count, void** objects) {
    Log("wglDXUnlockObjectsNV(" + N(device) + "," + I(count) + "," + N(count > 0 ? objects[0] : nullptr) + ")");
    return 1;
}
void MURVEN_GL_APIENTRY CopyImageSubData(GLuint srcName, GLenum srcTarget, GLint srcLevel, GLint srcX, GLint srcY,
                                         GLint srcZ, GLuint dstName, GLenum dstTarget, GLint dstLevel, GLint dstX,
                                         GLint dstY, GLint dstZ, GLsizei width, GLsizei height, GLsizei depth) {
    Log("glCopyImageSubData(" + I(srcName) + "," + Hex(srcTarget) + "," + I(srcLevel) + "," + I(srcX) + "," + I(srcY) +
        "," + I(srcZ) + "," + I(dstName) + "," + Hex(dstTarget) + "," + I(dstLevel) + "," + I(dstX) + "," + I(dstY) +
        "," + I(dstZ) + "," + I(width) + "," + I(height) + "," + I(depth) + ")");
}
void MURVEN_GL_APIENTRY GenFramebuffers(GLsizei count, GLuint* framebuffers) {
    GenNames(count, framebuffers, M().nextFramebuffer, M().liveFramebuffers);
    // The names are made before logging so that the line can show the result. Only the first is
    // written: two framebuffers at the start read (2)=500.
    Log("glGenFramebuffers(" + I(count) + ")=" + I(framebuffers[0]));
}
void MURVEN_GL_APIENTRY BindFramebuffer(GLenum target, GLuint framebuffer) {
    Log("glBindFramebuffer(" + Hex(target) + "," + I(framebuffer) + ")");
}
GLenum MURVEN_GL_APIENTRY CheckFramebufferStatus(GLenum target) {
    Log("glCheckFramebufferStatus(" + Hex(target) + ")");
    // The script alone decides; what was attached to the framebuffer plays no part.
    return M().framebufferIncomplete ? kFramebufferIncompleteAttachment : kFramebufferComplete;
}
void MURVEN_GL_APIENTRY DeleteFramebuffers(GLsizei count, const GLuint* framebuffers) {
    std::string line = "glDeleteFramebuffers(" + I(count);
    for (GLsizei i = 0; i < count; ++i) line += "," + I(framebuffers[i]);
    Log(line + ")");
    DeleteNames(count, framebuffers, M().liveFramebuffers);
}
void MURVEN_GL_APIENTRY FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget, GLuint texture,
                                             GLint level) {
    Log("glFramebufferTexture2D(" + Hex(target) + "," + Hex(attachment) + "," + Hex(textureTarget) + "," + I(texture) +
        "," + I(level) + ")");
}
void MURVEN_GL_APIENTRY BlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0,
                                        GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter) {
    Log("glBlitFramebuffer(" + I(srcX0) + "," + I(srcY0) + "," + I(srcX1) + "," + I(srcY1) + "," + I(dstX0) + "," +
        I(dstY0) + "," + I(dstX1) + "," + I(dstY1) + "," + Hex(mask) + "," + Hex(filter) + ")");
}

// Turns a function pointer into the untyped pointer GetProcAddress returns. The caller has to cast
// it back to the exact signature and calling convention before calling it.
template <typename Fn>
void* Address(Fn function) {
    return reinterpret_cast<void*>(function);
}

// The table's entries.
void* CurrentContext() { return M().contextCurrent ? &glContext : nullptr; }

void* GetProcAddress(const char* name) {
    // Tested first, so that a script can hide a function the chain below knows. The version is not
    // consulted: a 4.2 context still yields glCopyImageSubData, so choosing by version is left to
    // the caller.
    if (M().missingEntryPoints.count(name) != 0) return nullptr;
    const std::string n = name;
    if (n == "wglDXSetResourceShareHandleNV") return Address(SetResourceShareHandle);
    if (n == "wglDXOpenDeviceNV") return Address(OpenDevice);
    if (n == "wglDXRegisterObjectNV") return Address(RegisterObject);
    if (n == "wglDXUnregisterObjectNV") return Address(UnregisterObject);
    if (n == "wglDXObjectAccessNV") return Address(ObjectAccess);
    if (n == "wglDXLockObjectsNV") return Address(LockObjects);
    if (n == "wglDXUnlockObjectsNV") return Address(UnlockObjects);
    if (n == "wglDXCloseDeviceNV") return Address(CloseDevice);
    if (n == "glCopyImageSubData") return Address(CopyImageSubData);
    if (n == "glGenFramebuffers") return Address(GenFramebuffers);
    if (n == "glBindFramebuffer") return Address(BindFramebuffer);
    if (n == "glCheckFramebufferStatus") return Address(CheckFramebufferStatus);
    if (n == "glDeleteFramebuffers") return Address(DeleteFramebuffers);
    if (n == "glFramebufferTexture2D") return Address(FramebufferTexture2D);
    if (n == "glBlitFramebuffer") return Address(BlitFramebuffer);
    return nullptr;
}

void GetIntegerv(GLenum name, GLint* value) {
    // The caller's variable keeps whatever it held before the call, as it does for names other
    // than the two below.
    if (M().versionQueryUnknown) return;
    if (name == 0x821B) *value = M().major;
    if (name == 0x821C) *value = M().minor;
}

GLenum GetError() {
    Log("glGetError()");
    return 0;
}

void GenTextures(GLsizei count, GLuint* names) {
    GenNames(count, names, M().nextTexture, M().liveTextures);
    Log("glGenTextures(" + I(count) + ")=" + I(names[0]));
}

void DeleteTextures(GLsizei count, const GLuint* names) {
    std::string line = "glDeleteTextures(" + I(count);
    for (GLsizei i = 0; i < count; ++i) line += "," + I(names[i]);
    Log(line + ")");
    DeleteNames(count, names, M().liveTextures);
}

void BindTexture(GLenum target, GLuint name) { Log("glBindTexture(" + Hex(target) + "," + I(name) + ")"); }

void* ExecutableModuleOf() { return &executableModule; }

// A class is identified by name and module together, and a second registration of the same pair
// fails. With classExistsAlready set, registration fails without leaving a record, as if other
// code had registered the class.
bool RegisterWindowClass(const char* className, uint32_t style, void* module) {
    FakeMachine& machine = M();
    if (machine.classExistsAlready) return false;
    for (const WindowClassRecord& record : machine.registeredClasses) {
        if (record.name == className && record.module == module) return false;
    }
    machine.registeredClasses.push_back({className, style, module});
    ++machine.classRegistrations;
    return true;
}

bool UnregisterWindowClass(const char* className, void* module) {
    // Counted before the search, so that an attempt on an unknown class shows as well.
    ++M().classUnregistrationCalls;
    auto& classes = M().registeredClasses;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (it->name == className && it->module == module) {
            classes.erase(it);
            return true;
        }
    }
    return false;
}

// The handle is the window's position counted from 1, which leaves zero for no window. Records
// stay in the list after destruction, so a handle keeps meaning the same window. The class is not
// looked up, so a window can also be made from a class that exists already.
platform::WindowHandle CreateWindowOf(const char* className, const char* title, uint32_t exStyle, uint32_t style,
                                      void* module) {
    FakeMachine& machine = M();
    machine.windows.push_back({className, title, exStyle, style, module});
    // Window handles are small integers on Windows, never dereferenced.
    return reinterpret_cast<platform::WindowHandle>(static_cast<uintptr_t>(machine.windows.size()));
}

bool DestroyWindowOf(platform::WindowHandle window) {
    const auto index = reinterpret_cast<uintptr_t>(window);
    FakeMachine& machine = M();
    // The range is tested before the element is read. With two windows, 0 and 3 are refused, and
    // so is a window destroyed before.
    if (index == 0 || index > machine.windows.size() || machine.windows[index - 1].destroyed) return false;
    machine.windows[index - 1].destroyed = true;
    return true;
}

HRESULT CreateDeviceAndSwapChain(const platform::SharingDeviceRequest& request, platform::SharingDevice* created) {
    FakeMachine& machine = M();
    DeviceRequestRecord record{request, {}};
    // The request only points at the caller's feature levels, so they are copied while the array
    // is sure to exist.
    record.featureLevels.assign(request.featureLevels, request.featureLevels + request.featureLevelCount);
    machine.deviceRequests.push_back(std::move(record));
    *created = platform::SharingDevice{};
    if (machine.deviceCreationFails) return kFail;
    // Three separate objects with a reference each, so the caller has three releases to make.
    created->device = reinterpret_cast<ID3D11Device*>(MakeObject(ObjectKind::Device));
    created->context = reinterpret_cast<platform::DeviceContextHandle>(MakeObject(ObjectKind::Context));
    created->swapChain = reinterpret_cast<platform::SwapChainHandle>(MakeObject(ObjectKind::SwapChain));
    return kOk;
}

HRESULT CreateTexture2D(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc, ID3D11Texture2D** texture) {
    FakeMachine& machine = M();
    // Recorded ahead of the checks, so refused requests count too.
    machine.textureRequests.push_back(desc);
    *texture = nullptr;
    const FakeObject* owner = machine.Find(device);
    // A device whose last reference is gone is refused like a pointer of the wrong kind, which
    // exposes textures created after a teardown.
    if (owner == nullptr || owner->kind != ObjectKind::Device || owner->references <= 0) return kInvalidArg;
    // Direct3D refuses DXGI_FORMAT_UNKNOWN for a texture.
    if (machine.textureCreationFails || desc.Format == 0) return kInvalidArg;
    FakeObject* object = MakeObject(ObjectKind::Texture);
    object->desc = desc;
    *texture = reinterpret_cast<ID3D11Texture2D*>(object);
    return kOk;
}

// Answers only a texture asked for IDXGIResource. The result is an object of its own with its own
// reference, so a forgotten release shows in LiveObjects.
HRESULT QueryInterface(void* object, const GUID& iid, void** result) {
    FakeMachine& machine = M();
    *result = nullptr;
    const FakeObject* target = machine.Find(object);
    if (target == nullptr || target->kind != ObjectKind::Texture) return kNoInterface;
    if (std::memcmp(&iid, &kIidDxgiResource, sizeof iid) != 0) return kNoInterface;
    switch (machine.query) {
        case FakeMachine::Query::Fails: return kNoInterface;
        // Success with the null stored above, so a caller has to check the pointer as well as the
        // code.
        case FakeMachine::Query::YieldsNull: return kOk;
        case FakeMachine::Query::Works: break;
    }
    *result = MakeObject(ObjectKind::DxgiResource);
    return kOk;
}

HRESULT GetSharedHandle(void* dxgiResource, void** handle) {
    const FakeObject* resource = M().Find(dxgiResource);
    *handle = nullptr;
    if (resource == nullptr || resource->kind != ObjectKind::DxgiResource) return kInvalidArg;
    *handle = MakeHandle("sharedHandle");
    return kOk;
}

// Records stay in the deque at zero references, so an extra release is still caught: from 1 the
// first release gives 0, the second gives -1 and raises releasesBelowZero. Null and unknown
// pointers are listed by name and otherwise ignored.
void Release(void* object) {
    FakeMachine& machine = M();
    machine.releases.push_back(N(object));
    for (FakeObject& candidate : machine.objects) {
        if (&candidate == object) {
            if (--candidate.references < 0) ++candidate.releasesBelowZero;
            return;
        }
    }
}

void WriteDebugOutput(const char* text) { M().debugOutput.emplace_back(text); }

}  // namespace

// Set by the constructor and nulled by the destructor, so only one machine may exist at a time.
FakeMachine* FakeMachine::current = nullptr;

// The functions are matched to the table by position. CurrentContext and ExecutableModuleOf have
// the same signature, so the compiler would not notice if those two were swapped.
FakeMachine::FakeMachine()
    : table{CurrentContext,
            GetProcAddress,
            GetIntegerv,
            GetError,
            GenTextures,
            DeleteTextures,
            BindTexture,
            ExecutableModuleOf,
            RegisterWindowClass,
            UnregisterWindowClass,
            CreateWindowOf,
            DestroyWindowOf,
            CreateDeviceAndSwapChain,
            CreateTexture2D,
            QueryInterface,
            GetSharedHandle,
            Release,
            WriteDebugOutput} {
    current = this;
}

FakeMachine::~FakeMachine() { current = nullptr; }

// Compares addresses without following the pointer, so null or a foreign pointer may be passed.
const FakeObject* FakeMachine::Find(const void* pointer) const {
    for (const FakeObject& object : objects) {
        if (&object == pointer) return &object;
    }
    return nullptr;
}

std::string FakeMachine::NameOf(const void* pointer) const {
    if (pointer == nullptr) return "null";
    if (const FakeObject* object = Find(pointer)) {
        // Indexed by the enum's value, so the names have to keep the order of ObjectKind.
        static const char* const kinds[] = {"device", "context", "swapChain", "texture", "dxgiResource"};
        return kinds[static_cast<int>(object->kind)] + std::to_string(object->serial);
    }
    for (const std::string& name : handles) {
        if (&name == pointer) return name;
    }
    return "?";
}

int FakeMachine::LiveObjects(ObjectKind kind) const {
    int live = 0;
    for (const FakeObject& object : objects) {
        if (object.kind == kind && object.references > 0) ++live;
    }
    return live;
}

// Released objects count too, which keeps serials from repeating.
int FakeMachine::ObjectsMade(ObjectKind kind) const {
    int made = 0;
    for (const FakeObject& object : objects) {
        if (object.kind == kind) ++made;
    }
    return made;
}

void* FakeMachine::ExecutableModule() const { return &executableModule; }

const void* FakeMachine::Device() const {
    for (const FakeObject& object : objects) {
        if (object.kind == ObjectKind::Device) return &object;
    }
    return nullptr;
}

std::string Hex(uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 12; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xF];
    // The upper half goes in front with its own four digits, so 0x12345 becomes 00012345.
    if (value > 0xFFFF) text = Hex(value >> 16) + text;
    return text;
}

}  // namespace gl_share_test
