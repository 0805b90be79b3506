// Out-of-line members of the shared resource classes. The classes own nothing, so
// copies and moves copy every member and leave a moved-from object as it was.
#include "vun/plom/resources.h"

namespace vun::plom {

Resource::Resource() = default;
Resource::Resource(const Resource&) = default;
// Copies nothing from its argument, so whatever the object holds keeps its value across an
// assignment, unlike the defaulted copy constructor above.
Resource& Resource::operator=(const Resource&) { return *this; }
Resource::~Resource() = default;

Texture::Texture() : width_(0), height_(0), format_(TextureFormat{}), stride_(0) {}
// The stride is not derived from the width and format: Texture(64, 32, format) reports width 64,
// height 32 and stride 0.
Texture::Texture(int32_t width, int32_t height, TextureFormat format)
    : width_(width), height_(height), format_(format), stride_(0) {}
Texture::Texture(const Texture&) = default;
// Delegates to the copy constructor, so the source keeps its size, format and stride. Passing it
// on as an rvalue would select this constructor again.
Texture::Texture(Texture&& other) : Texture(static_cast<const Texture&>(other)) {}
Texture& Texture::operator=(const Texture&) = default;
// The cast to a const reference picks the copy assignment; an rvalue here would call this same
// operator without end.
Texture& Texture::operator=(Texture&& other) { return *this = static_cast<const Texture&>(other); }
Texture::~Texture() = default;
int32_t Texture::width() const { return width_; }
int32_t Texture::height() const { return height_; }
int32_t Texture::stride() const { return stride_; }

RenderBuffer::RenderBuffer() : width_(0), height_(0), depth_(0), format_(GraphicsFormat{}), stride_(0) {}
RenderBuffer::RenderBuffer(int32_t width, int32_t height, int32_t depth, GraphicsFormat format)
    : width_(width), height_(height), depth_(depth), format_(format), stride_(0) {}
RenderBuffer::RenderBuffer(const RenderBuffer&) = default;
RenderBuffer::RenderBuffer(RenderBuffer&& other) : RenderBuffer(static_cast<const RenderBuffer&>(other)) {}
RenderBuffer& RenderBuffer::operator=(const RenderBuffer&) = default;
RenderBuffer& RenderBuffer::operator=(RenderBuffer&& other) { return *this = static_cast<const RenderBuffer&>(other); }
RenderBuffer::~RenderBuffer() = default;
int32_t RenderBuffer::width() const { return width_; }
int32_t RenderBuffer::height() const { return height_; }
int32_t RenderBuffer::stride() const { return stride_; }
// The returned future has no shared state: its valid() is false, and a caller must test that
// before get() or wait(), which are undefined on such a future.
std::future<std::vector<unsigned char>> RenderBuffer::read_async(int) { return {}; }

GraphicsBuffer::GraphicsBuffer() : count_(0), elementSize_(0), target_(GraphicsBufferTargetDefault) {}
GraphicsBuffer::GraphicsBuffer(int32_t count, int32_t elementSize, GraphicsBufferTarget target)
    : count_(count), elementSize_(elementSize), target_(target) {}
GraphicsBuffer::GraphicsBuffer(const GraphicsBuffer&) = default;
GraphicsBuffer::GraphicsBuffer(GraphicsBuffer&& other) : GraphicsBuffer(static_cast<const GraphicsBuffer&>(other)) {}
GraphicsBuffer& GraphicsBuffer::operator=(const GraphicsBuffer&) = default;
GraphicsBuffer& GraphicsBuffer::operator=(GraphicsBuffer&& other) {
    return *this = static_cast<const GraphicsBuffer&>(other);
}
GraphicsBuffer::~GraphicsBuffer() = default;
// Ignores both arguments and leaves the destination untouched, without telling the caller that
// nothing was copied.
void GraphicsBuffer::copy_to(GraphicsBuffer&, uint32_t) const {}

ResourceContext::ResourceContext() : tag(0) {}
ResourceContext::ResourceContext(const ResourceContext&) = default;
// Unlike the classes above, this one does change its source. A moved-from container is only
// promised to be valid, so the clear makes it surely empty; the source keeps its tag.
ResourceContext::ResourceContext(ResourceContext&& other) : tag(other.tag), resources(std::move(other.resources)) {
    other.resources.clear();
}
ResourceContext& ResourceContext::operator=(const ResourceContext& other) {
    tag = other.tag;
    if (this != &other) resources = other.resources;
    return *this;
}
ResourceContext& ResourceContext::operator=(ResourceContext&& other) {
    tag = other.tag;
    // Without this test, assigning a context to itself would reach the clear below and lose its
    // resources.
    if (this != &other) {
        resources = std::move(other.resources);
        other.resources.clear();
    }
    return *this;
}
ResourceContext::~ResourceContext() = default;

}  // namespace vun::plom
