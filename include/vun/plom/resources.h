// Graphics resource classes shared with the graphics library, and the texture registry
// of a capture. The member order and widths are shared with that library, whose own
// resources derive from these classes, so they must not change.
//
// The members are defined out of line, once in the capture plugin (which exports them)
// and once in the graphics library; both copies are the same code.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <vector>

#if defined(_WIN32)
#  if defined(MURVEN_RESOURCES_BUILDING)
#    define MURVEN_PLOM_API __declspec(dllexport)
#  else
#    define MURVEN_PLOM_API __declspec(dllimport)
#  endif
#else
#  define MURVEN_PLOM_API __attribute__((visibility("default")))
#endif

enum GraphicsFormat : int32_t {};

namespace vun::plom {

enum TextureFormat : int32_t {};
enum GraphicsBufferTarget : int32_t { GraphicsBufferTargetDefault = 512 };

class MURVEN_PLOM_API Resource {
public:
    Resource();
    Resource(const Resource&);
    Resource& operator=(const Resource&);

protected:
    // Owners hold resources through std::shared_ptr, whose deleter knows the real type.
    virtual ~Resource();
};

class MURVEN_PLOM_API Texture : public Resource {
public:
    Texture();
    Texture(int32_t width, int32_t height, TextureFormat format);
    Texture(const Texture&);
    Texture(Texture&&);
    Texture& operator=(const Texture&);
    Texture& operator=(Texture&&);
    ~Texture() override;

    int32_t width() const;
    int32_t height() const;
    int32_t stride() const;

    // Defined by the graphics library.
    virtual void* native_handle() const = 0;
    virtual bool upload(const void* pixels, uint32_t size) = 0;

protected:
    int32_t width_;
    int32_t height_;
    TextureFormat format_;
    int32_t stride_;
};

class MURVEN_PLOM_API RenderBuffer : public Resource {
public:
    RenderBuffer();
    RenderBuffer(int32_t width, int32_t height, int32_t depth, GraphicsFormat format);
    RenderBuffer(const RenderBuffer&);
    RenderBuffer(RenderBuffer&&);
    RenderBuffer& operator=(const RenderBuffer&);
    RenderBuffer& operator=(RenderBuffer&&);
    ~RenderBuffer() override;

    int32_t width() const;
    int32_t height() const;
    int32_t stride() const;

    // Defined by the graphics library.
    virtual void* native_handle() const = 0;
    // The base has no pixels to read: it returns a future without shared state.
    virtual std::future<std::vector<unsigned char>> read_async(int mipLevel);

protected:
    int32_t width_;
    int32_t height_;
    int32_t depth_;
    GraphicsFormat format_;
    int32_t stride_;
};

class MURVEN_PLOM_API GraphicsBuffer : public Resource {
public:
    GraphicsBuffer();
    GraphicsBuffer(int32_t count, int32_t elementSize, GraphicsBufferTarget target);
    GraphicsBuffer(const GraphicsBuffer&);
    GraphicsBuffer(GraphicsBuffer&&);
    GraphicsBuffer& operator=(const GraphicsBuffer&);
    GraphicsBuffer& operator=(GraphicsBuffer&&);
    ~GraphicsBuffer() override;

    // The base holds no storage to copy; the graphics library's buffers do.
    virtual void copy_to(GraphicsBuffer& destination, uint32_t flags) const;

    // Defined by the graphics library.
    virtual void* native_handle() const = 0;
    virtual bool upload(const void* data, uint32_t size) = 0;
    virtual bool download(void* data, uint32_t size) const = 0;

protected:
    int32_t count_;
    int32_t elementSize_;
    GraphicsBufferTarget target_;
};

// Resources by texture id. Lookups of a missing id add an empty entry, which stays.
struct MURVEN_PLOM_API ResourceContext {
    ResourceContext();
    ResourceContext(const ResourceContext&);
    ResourceContext(ResourceContext&&);
    ResourceContext& operator=(const ResourceContext&);
    ResourceContext& operator=(ResourceContext&&);
    ~ResourceContext();

    uint32_t tag;
    std::map<uint32_t, std::shared_ptr<Resource>> resources;
};

}  // namespace vun::plom
