// The graphics library, bound at run time rather than imported. The plugin must load, and
// run on the mock, on a machine without the library or with one it cannot use; a missing
// import would make the engine report the plugin itself as missing.
//
// The library's C++ interface (its mangled names, the standard library's shared_ptr
// layout) is that of one toolchain. The names below are this toolchain's: a library built
// by another one exports other names, is not bound, and is reported as such.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

#include "graphics/plom_library.h"
#include "platform/os.h"

namespace graphics {

// The library's file is the OS's prefix, this stem and the OS's extension.
inline constexpr const char* kPlomStem = "plom";

// What the plugin takes from the library, by the names this toolchain gives them.
inline constexpr const char* kCastRenderBufferName = "_ZN3vun4plom16CastRenderBufferERKSt10shared_ptrINS0_8ResourceEE";
inline constexpr const char* kLogName = "_ZN3vun4plom4util3logEPKcNS1_8LogLevelES3_iz";
inline constexpr const char* kRenderBufferDX11TypeName = "_ZTIN3vun4plom16RenderBufferDX11E";

// "plom.dll" or "libplom.so".
inline std::string PlomFileName() {
    return std::string(platform::kLibraryPrefix) + kPlomStem + platform::kLibraryExtension;
}

class PlomBinding {
public:
    enum class Origin { NotFound, InProcess, BesidePlugin };

    // Binds at once: a module of the library's file name already in the process, else the
    // file of that name in the folder of the module that holds `anchor`. Says once, in the
    // debugger output, when the library or a part of it is missing.
    PlomBinding(platform::Os& os, const void* anchor);
    // Gives back the reference the binding took.
    ~PlomBinding();
    PlomBinding(const PlomBinding&) = delete;
    PlomBinding& operator=(const PlomBinding&) = delete;

    // The library's cast; empty when the library's cast is not bound.
    std::shared_ptr<vun::plom::RenderBuffer> CastRenderBuffer(
        const std::shared_ptr<vun::plom::Resource>& resource) const;
    // The texture of the library's Direct3D 11 render buffer, when the buffer's run-time type
    // is that type or one derived from it; null for any other type, or when the library's
    // type is not bound. The plugin names no member of that type: a reference to its type
    // information (which checked casts and sanitizers make) would be an import again.
    ID3D11Texture2D* Direct3D11TextureOf(const vun::plom::RenderBuffer* buffer) const;
    // The library's log; without it, the debugger output.
    void Log(const char* message, vun::plom::util::LogLevel level, const char* file, int32_t line) const;

    Origin origin() const { return origin_; }
    // The library's file when found; otherwise the file looked for beside the plugin, or
    // empty when the plugin's own folder was unknown.
    const char* path() const { return path_; }

private:
    using CastFn = std::shared_ptr<vun::plom::RenderBuffer> (*)(const std::shared_ptr<vun::plom::Resource>&);
    using LogFn = void (*)(const char*, vun::plom::util::LogLevel, const char*, int32_t, ...);

    void Find(const void* anchor);
    void Bind();

    platform::Os& os_;
    platform::ModuleHandle module_ = nullptr;
    Origin origin_ = Origin::NotFound;
    // Not a std::string: the plugin's binding is never destroyed, and a heap block it kept
    // would outlive the module when the engine unloads the plugin.
    char path_[2 * platform::kMaxPath] = {};
    void SetPath(const std::string& path);
    CastFn cast_ = nullptr;
    LogFn log_ = nullptr;
    const std::type_info* renderBufferDX11_ = nullptr;
};

// The plugin's own binding: made at the first use, over the machine's own OS, and kept
// until the process ends (resources of the library may outlive every static of ours).
const PlomBinding& Plom();

}  // namespace graphics
