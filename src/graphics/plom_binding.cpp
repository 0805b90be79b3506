#include "graphics/plom_binding.h"

#include <cstdio>
#include <cstring>
#include <new>

#if __has_include(<cxxabi.h>)
#  include <cxxabi.h>
#  define MURVEN_HAS_ITANIUM_DYNAMIC_CAST 1
#endif

namespace graphics {
namespace {

// Where the library's Direct3D 11 render buffer keeps its texture pointer: right after
// the render buffer's own members, at the pointer's alignment.
constexpr size_t kDirect3D11TextureOffset = (sizeof(vun::plom::RenderBuffer) + alignof(ID3D11Texture2D*) - 1) /
                                            alignof(ID3D11Texture2D*) * alignof(ID3D11Texture2D*);

// Where the plugin's own module is: any address inside it will do.
const char kAnchor = 0;

void Say(platform::Os& os, const std::string& text) { os.WriteDebugOutput(("murven-capture: " + text + "\n").c_str()); }

std::string FolderOf(const std::string& file) {
    const size_t separator = file.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : file.substr(0, separator + 1);
}

}  // namespace

PlomBinding::PlomBinding(platform::Os& os, const void* anchor) : os_(os) {
    try {
        Find(anchor);
        Bind();
    } catch (const std::bad_alloc&) {
        // Without memory for a path there is nothing to say either: the plugin goes on
        // without the library.
    }
}

void PlomBinding::SetPath(const std::string& path) {
    const size_t length = path.size() < sizeof path_ - 1 ? path.size() : sizeof path_ - 1;
    path.copy(path_, length);
    path_[length] = 0;
}

PlomBinding::~PlomBinding() {
    if (module_ != nullptr) os_.ReleaseModule(module_);
}

void PlomBinding::Find(const void* anchor) {
    const std::string file = PlomFileName();
    // One the engine or the game loaded already is the one their resources come from.
    if (os_.ReferenceLoadedModule(file.c_str(), &module_) && module_ != nullptr) {
        origin_ = Origin::InProcess;
        char16_t wide[platform::kMaxPath] = {};
        const uint32_t length = os_.ModuleFileName(module_, wide, platform::kMaxPath);
        std::string narrow;
        for (uint32_t i = 0; i < length && i < platform::kMaxPath && wide[i] != 0; ++i) {
            narrow.push_back(wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?');
        }
        SetPath(narrow.empty() ? file : narrow);
        return;
    }
    module_ = nullptr;

    char plugin[platform::kMaxPath] = {};
    if (os_.ModulePathOfAddress(anchor, plugin, platform::kMaxPath) == 0) {
        Say(os_, "the graphics library was not found: no " + file +
                     " in the process, and the plugin's own folder is unknown; log lines go to the debugger "
                     "output and textures are unavailable");
        return;
    }
    const std::string folder = FolderOf(plugin);
    const std::string beside = folder + file;
    SetPath(beside);
    // Without a folder the bare name would be looked up along the system's search path.
    if (!folder.empty()) module_ = os_.LoadModuleFile(beside.c_str());
    if (module_ == nullptr) {
        Say(os_, "the graphics library was not found: no " + file + " in the process, nor at " + beside +
                     "; log lines go to the debugger output and textures are unavailable");
        return;
    }
    origin_ = Origin::BesidePlugin;
}

void PlomBinding::Bind() {
    if (module_ == nullptr) return;
    cast_ = reinterpret_cast<CastFn>(os_.FindSymbol(module_, kCastRenderBufferName));
    log_ = reinterpret_cast<LogFn>(os_.FindSymbol(module_, kLogName));
    renderBufferDX11_ = static_cast<const std::type_info*>(os_.FindSymbol(module_, kRenderBufferDX11TypeName));
    // A library built by another C++ toolchain exports the same functions under other
    // names, and could not share our shared_ptr and map layouts anyway.
    std::string missing;
    for (const auto& [found, name] :
         {std::pair{cast_ != nullptr, "CastRenderBuffer"}, std::pair{log_ != nullptr, "util::log"},
          std::pair{renderBufferDX11_ != nullptr, "RenderBufferDX11"}}) {
        if (!found) missing += std::string(missing.empty() ? "" : ", ") + name;
    }
    if (!missing.empty()) {
        Say(os_, "the graphics library at " + std::string(path_) + " lacks " + missing +
                     " in this toolchain's names (built by another C++ toolchain?); " +
                     (log_ == nullptr ? "log lines go to the debugger output" : "its log is used") +
                     (cast_ == nullptr || renderBufferDX11_ == nullptr ? ", and textures are unavailable" : ""));
    }
}

std::shared_ptr<vun::plom::RenderBuffer> PlomBinding::CastRenderBuffer(
    const std::shared_ptr<vun::plom::Resource>& resource) const {
    if (cast_ == nullptr) return {};
    return cast_(resource);
}

ID3D11Texture2D* PlomBinding::Direct3D11TextureOf(const vun::plom::RenderBuffer* buffer) const {
    if (buffer == nullptr || renderBufferDX11_ == nullptr) return nullptr;
    const void* dx11 = nullptr;
    // The library makes its buffers of exactly this type: one comparison settles the usual
    // case without a walk of the hierarchy.
    if (typeid(*buffer) == *renderBufferDX11_) {
        dx11 = buffer;
    } else {
#if defined(MURVEN_HAS_ITANIUM_DYNAMIC_CAST)
        // A type derived from the library's: the downcast dynamic_cast would make, to a
        // type known only at run time. -1: no hint where the target lies in the source's
        // hierarchy.
        const auto* source = static_cast<const abi::__class_type_info*>(&typeid(vun::plom::RenderBuffer));
        const auto* target = static_cast<const abi::__class_type_info*>(renderBufferDX11_);
        dx11 = abi::__dynamic_cast(buffer, source, target, -1);
#endif
    }
    if (dx11 == nullptr) return nullptr;
    // The texture pointer is the type's first own member, directly after the render buffer.
    ID3D11Texture2D* texture = nullptr;
    std::memcpy(&texture, static_cast<const unsigned char*>(dx11) + kDirect3D11TextureOffset, sizeof texture);
    return texture;
}

void PlomBinding::Log(const char* message, vun::plom::util::LogLevel level, const char* file, int32_t line) const {
    if (log_ != nullptr) {
        log_(message, level, file, line);
        return;
    }
    char text[512];
    std::snprintf(text, sizeof text, "murven-capture: %s (%s:%d)\n", message != nullptr ? message : "",
                  file != nullptr ? file : "?", static_cast<int>(line));
    os_.WriteDebugOutput(text);
}

const PlomBinding& Plom() {
    // Never destroyed: a render buffer of the library may be released after our statics.
    alignas(PlomBinding) static unsigned char storage[sizeof(PlomBinding)];
    static const PlomBinding* const binding = new (storage) PlomBinding(platform::NativeOs(), &kAnchor);
    return *binding;
}

}  // namespace graphics
