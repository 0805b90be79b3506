// What the plugin imports from the graphics library: the render-buffer cast, the
// Direct3D 11 render buffer, and the log function.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/d3d11.h"
#include "vun/plom/resources.h"

#if defined(_WIN32)
#  if defined(MURVEN_PLOM_BUILDING)
#    define PLOM_LIBRARY_API __declspec(dllexport)
#  else
#    define PLOM_LIBRARY_API __declspec(dllimport)
#  endif
#else
#  define PLOM_LIBRARY_API __attribute__((visibility("default")))
#endif

namespace vun::plom {

// Empty for an empty resource or one that is no render buffer; otherwise shares
// ownership with the argument.
PLOM_LIBRARY_API std::shared_ptr<RenderBuffer> CastRenderBuffer(const std::shared_ptr<Resource>& resource);

// The library's Direct3D 11 render buffer. Its texture pointer is its first own member;
// the library holds the texture's reference, and readers add none.
class PLOM_LIBRARY_API RenderBufferDX11 : public RenderBuffer {
public:
    RenderBufferDX11(ID3D11Texture2D* texture, int32_t width, int32_t height, GraphicsFormat format);
    ~RenderBufferDX11() override;

    void* native_handle() const override;
    ID3D11Texture2D* texture() const { return texture_; }

private:
    ID3D11Texture2D* texture_;
};

namespace util {

enum class LogLevel : int32_t { Debug = 0, Info = 1, Error = 2 };

PLOM_LIBRARY_API void log(const char* message, LogLevel level, const char* file, int32_t line, ...);

}  // namespace util
}  // namespace vun::plom
