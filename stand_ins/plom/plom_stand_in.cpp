// Stand-in for the maker's graphics library: the render-buffer cast, a Direct3D 11
// render buffer over a caller's texture, and a log with a sink that tests can read.
#include "plom_stand_in.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace vun::plom {

std::shared_ptr<RenderBuffer> CastRenderBuffer(const std::shared_ptr<Resource>& resource) {
    return std::dynamic_pointer_cast<RenderBuffer>(resource);
}

RenderBufferDX11::RenderBufferDX11(ID3D11Texture2D* texture, int32_t width, int32_t height, GraphicsFormat format)
    : RenderBuffer(width, height, 0, format), texture_(texture) {}
RenderBufferDX11::~RenderBufferDX11() = default;
void* RenderBufferDX11::native_handle() const { return texture_; }

namespace {
std::mutex sinkMutex;
PlomLogSink sink = nullptr;
void* sinkUser = nullptr;
}  // namespace

void util::log(const char* message, LogLevel level, const char* file, int32_t line, ...) {
    char text[1024];
    va_list args;
    va_start(args, line);
    std::vsnprintf(text, sizeof text, message != nullptr ? message : "", args);
    va_end(args);
    std::lock_guard lock(sinkMutex);
    if (sink != nullptr) {
        sink(text, static_cast<int32_t>(level), file, line, sinkUser);
    } else {
        std::fprintf(stderr, "[plom %d] %s (%s:%d)\n", static_cast<int>(level), text, file ? file : "?", line);
    }
}

}  // namespace vun::plom

void PlomSetLogSink(PlomLogSink newSink, void* user) {
    std::lock_guard lock(vun::plom::sinkMutex);
    vun::plom::sink = newSink;
    vun::plom::sinkUser = user;
}
