// The resource classes shared with the graphics library, and ResourceContext.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <type_traits>
#include <utility>

#include "vun/plom/resources.h"

namespace {

using vun::plom::GraphicsBufferTarget;
using vun::plom::Resource;
using vun::plom::ResourceContext;
using vun::plom::TextureFormat;

// The graphics library's classes derive from these and depend on their layout.
static_assert(!std::is_destructible_v<Resource>, "only owners that know the real type destroy a resource");
static_assert(std::has_virtual_destructor_v<Resource>);
// With 8-byte pointers this is 8 + 16 = 24 bytes: the table pointer and four int32_t members, no
// padding.
static_assert(sizeof(vun::plom::Texture) == sizeof(void*) + 4 * sizeof(int32_t));
// The five members end at 8 + 20 = 28, which 8-byte alignment rounds up to 32.
static_assert(sizeof(vun::plom::RenderBuffer) == sizeof(void*) + 6 * sizeof(int32_t));    // 5 and tail padding
// Here the members end at 20, rounded up to 24, so a fourth int32_t would fill the padding and
// leave the size unchanged.
static_assert(sizeof(vun::plom::GraphicsBuffer) == sizeof(void*) + 4 * sizeof(int32_t));  // 3 and tail padding
static_assert(!std::is_polymorphic_v<ResourceContext>);

// Concrete resources that expose every member, in declaration order. They count their
// destructions, so that a test sees when the last owner let go.
int destroyed = 0;

// Declaring the counting destructor suppresses the implicit moves, and declaring a copy
// constructor suppresses the implicit default constructor, so all five are spelled out.
class TestTexture final : public vun::plom::Texture {
public:
    using Texture::Texture;
    TestTexture() = default;
    ~TestTexture() override { ++destroyed; }
    TestTexture(const TestTexture&) = default;
    TestTexture(TestTexture&&) = default;
    TestTexture& operator=(const TestTexture&) = default;
    TestTexture& operator=(TestTexture&&) = default;
    void* native_handle() const override { return nullptr; }
    bool upload(const void*, uint32_t) override { return false; }
    void SetStride(int32_t stride) { stride_ = stride; }
    std::array<int32_t, 4> Members() const { return {width_, height_, format_, stride_}; }
};

class TestRenderBuffer final : public vun::plom::RenderBuffer {
public:
    using RenderBuffer::RenderBuffer;
    void* native_handle() const override { return nullptr; }
    void SetStride(int32_t stride) { stride_ = stride; }
    std::array<int32_t, 5> Members() const { return {width_, height_, depth_, format_, stride_}; }
};

class TestGraphicsBuffer final : public vun::plom::GraphicsBuffer {
public:
    using GraphicsBuffer::GraphicsBuffer;
    void* native_handle() const override { return nullptr; }
    bool upload(const void*, uint32_t) override { return false; }
    bool download(void*, uint32_t) const override { return false; }
    std::array<int32_t, 3> Members() const { return {count_, elementSize_, target_}; }
};

TEST(ResourceTest, DefaultConstructionZeroesEveryMemberButTheBufferTarget) {
    EXPECT_EQ(TestTexture().Members(), (std::array<int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(TestRenderBuffer().Members(), (std::array<int32_t, 5>{0, 0, 0, 0, 0}));
    EXPECT_EQ(TestGraphicsBuffer().Members(), (std::array<int32_t, 3>{0, 0, 512}));
    const TestTexture texture;
    EXPECT_EQ(texture.width(), 0);
    EXPECT_EQ(texture.height(), 0);
    EXPECT_EQ(texture.stride(), 0);
}

// The arguments differ from one another, so a swapped pair would show; the enums are cast from
// plain integers because only the stored number matters.
TEST(ResourceTest, SizedConstructionStoresArgumentsInOrderWithStrideZero) {
    const TestTexture texture(640, 480, static_cast<TextureFormat>(7));
    EXPECT_EQ(texture.Members(), (std::array<int32_t, 4>{640, 480, 7, 0}));
    EXPECT_EQ(texture.width(), 640);
    EXPECT_EQ(texture.height(), 480);
    EXPECT_EQ(texture.stride(), 0);

    const TestRenderBuffer buffer(1920, 1080, 24, static_cast<GraphicsFormat>(9));
    EXPECT_EQ(buffer.Members(), (std::array<int32_t, 5>{1920, 1080, 24, 9, 0}));
    EXPECT_EQ(buffer.width(), 1920);
    EXPECT_EQ(buffer.height(), 1080);
    EXPECT_EQ(buffer.stride(), 0);

    EXPECT_EQ(TestGraphicsBuffer(100, 16, static_cast<GraphicsBufferTarget>(2)).Members(),
              (std::array<int32_t, 3>{100, 16, 2}));
}

// Copies and moves of the plain resource classes, which own nothing.
template <typename T>
class ResourceValueTest : public ::testing::Test {
protected:
    // Sets the stride to 2560 where the type has one, so that a copy which forgot it would show 0.
    // For TestGraphicsBuffer the requires expression is false and the call is dropped.
    static T Sample() {
        T value(Make());
        if constexpr (requires { value.SetStride(1); }) value.SetStride(2560);  // no constructor sets it
        return value;
    }
    // Only the branch for T is instantiated, so each type needs just its own constructor. The
    // target 8 differs from the default 512, so a copied buffer cannot pass for a default one.
    static T Make() {
        if constexpr (std::is_same_v<T, TestTexture>) return T(640, 480, static_cast<TextureFormat>(3));
        else if constexpr (std::is_same_v<T, TestRenderBuffer>) return T(640, 480, 2, static_cast<GraphicsFormat>(5));
        else return T(64, 4, static_cast<GraphicsBufferTarget>(8));
    }
};
using ResourceTypes = ::testing::Types<TestTexture, TestRenderBuffer, TestGraphicsBuffer>;
TYPED_TEST_SUITE(ResourceValueTest, ResourceTypes);

// The source is moved from twice, which works because moving these classes copies plain integers.
// The assignment targets start out with default values, so equal members show that the assignment
// wrote them.
TYPED_TEST(ResourceValueTest, CopiesAndMovesCopyEveryMemberAndLeaveTheSource) {
    TypeParam source = this->Sample();
    const auto members = source.Members();

    const TypeParam copied(source);
    EXPECT_EQ(copied.Members(), members);
    const TypeParam moved(std::move(source));
    EXPECT_EQ(moved.Members(), members);
    EXPECT_EQ(source.Members(), members) << "a move must leave the source as it was";

    TypeParam copyAssigned;
    EXPECT_EQ(&(copyAssigned = source), &copyAssigned);
    EXPECT_EQ(copyAssigned.Members(), members);
    TypeParam moveAssigned;
    EXPECT_EQ(&(moveAssigned = std::move(source)), &moveAssigned);
    EXPECT_EQ(moveAssigned.Members(), members);
    EXPECT_EQ(source.Members(), members);
}

TEST(ResourceTest, BaseOperationsDoNothing) {
    TestRenderBuffer buffer(8, 8, 1, static_cast<GraphicsFormat>(1));
    EXPECT_FALSE(buffer.read_async(0).valid());
    EXPECT_FALSE(buffer.read_async(3).valid());

    const TestGraphicsBuffer source(10, 4, static_cast<GraphicsBufferTarget>(1));
    TestGraphicsBuffer destination(20, 8, static_cast<GraphicsBufferTarget>(2));
    // The second argument far exceeds the source's 10 elements, yet nothing is copied: the
    // destination keeps 20, 8 and 2.
    source.copy_to(destination, 0xFFFFFFFFu);
    EXPECT_EQ(destination.Members(), (std::array<int32_t, 3>{20, 8, 2}));

    TestTexture a(1, 2, static_cast<TextureFormat>(3));
    const TestTexture b(4, 5, static_cast<TextureFormat>(6));
    // Assigning through Resource& selects Resource's own operator, which leaves Texture's members
    // alone, so a keeps 1, 2, 3 instead of taking 4, 5, 6.
    Resource& base = a;
    EXPECT_EQ(&(base = b), &base);
    EXPECT_EQ(a.Members(), (std::array<int32_t, 4>{1, 2, 3, 0})) << "the base assignment has nothing to copy";
}

class ResourceContextTest : public ::testing::Test {
protected:
    // The counter is shared by the whole file and other tests destroy textures too, so each test
    // here starts it from zero.
    void SetUp() override { destroyed = 0; }

    // A context with `tag` holding two fresh textures under 1 and 0xFFFFFFFF, plus an
    // empty entry, as render-event lookups leave them.
    static ResourceContext Filled(uint32_t tag, std::shared_ptr<TestTexture>& first,
                                  std::shared_ptr<TestTexture>& last) {
        // On return each texture has two owners, the caller's pointer and the map, which is the
        // base for the use counts checked below.
        ResourceContext context;
        context.tag = tag;
        first = std::make_shared<TestTexture>();
        last = std::make_shared<TestTexture>();
        context.resources[1] = first;
        context.resources[0xFFFFFFFFu] = last;
        // operator[] inserts a null pointer under 5, so comparing maps covers an empty entry too.
        context.resources[5];
        return context;
    }
};

TEST_F(ResourceContextTest, DefaultIsTagZeroAndEmpty) {
    const ResourceContext context;
    EXPECT_EQ(context.tag, 0u);
    EXPECT_TRUE(context.resources.empty());
}

TEST_F(ResourceContextTest, CopySharesEveryEntryAndDestructionReleasesThem) {
    std::shared_ptr<TestTexture> first, last;
    auto source = std::make_unique<ResourceContext>(Filled(7, first, last));
    {
        const ResourceContext copy(*source);
        EXPECT_EQ(copy.tag, 7u);
        EXPECT_EQ(copy.resources, source->resources);
        EXPECT_EQ(first.use_count(), 3);
        EXPECT_EQ(last.use_count(), 3);
    }
    EXPECT_EQ(first.use_count(), 2);
    source.reset();
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(destroyed, 0);
    first.reset();
    // The counts ran 3 with the copy, 2 without it, 1 without the source. last still has its
    // owner, so only one texture is gone.
    EXPECT_EQ(destroyed, 1);

    // A resource whose last owner is the map goes with the map.
    {
        ResourceContext context;
        context.resources[3] = std::make_shared<TestTexture>();
    }
    EXPECT_EQ(destroyed, 2);
}

TEST_F(ResourceContextTest, MoveConstructionTakesTheEntriesAndLeavesTheTag) {
    std::shared_ptr<TestTexture> first, last;
    ResourceContext source = Filled(7, first, last);
    // This copy is a third owner of first beside the test and source. The move hands source's
    // share on, so the count stays 3 where a copy would make it 4.
    const auto entries = source.resources;

    const ResourceContext moved(std::move(source));
    EXPECT_EQ(moved.tag, 7u);
    EXPECT_EQ(moved.resources, entries);
    EXPECT_TRUE(source.resources.empty());
    EXPECT_EQ(source.tag, 7u);
    EXPECT_EQ(first.use_count(), 3);  // ours, `entries` and `moved`
}

TEST_F(ResourceContextTest, AssignmentsReleaseTheTargetsEntriesAndTakeTheSources) {
    const struct {
        const char* name;
        bool move;
    } cases[] = {{"copy", false}, {"move", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for both cases, and the first case's other two textures die at the end
        // of its pass, which would leave the counter at 4.
        destroyed = 0;
        std::shared_ptr<TestTexture> first, last, oldFirst, oldLast;
        ResourceContext source = Filled(7, first, last);
        ResourceContext target = Filled(9, oldFirst, oldLast);
        // Leaves the target's map as sole owner, so the assignment itself has to destroy both
        // textures.
        oldFirst.reset();
        oldLast.reset();
        const auto entries = source.resources;

        // Both arms are lvalues of one type, so result binds to what the operator returned and not
        // to a copy.
        ResourceContext& result = c.move ? (target = std::move(source)) : (target = source);
        EXPECT_EQ(&result, &target);
        EXPECT_EQ(destroyed, 2) << "the target's own entries were not released";
        EXPECT_EQ(target.tag, 7u);
        EXPECT_EQ(target.resources, entries);
        EXPECT_EQ(source.tag, 7u);
        EXPECT_EQ(source.resources.empty(), c.move);
    }
}

TEST_F(ResourceContextTest, SelfAssignmentLeavesTheEntries) {
    std::shared_ptr<TestTexture> first, last;
    ResourceContext context = Filled(7, first, last);
    const auto entries = context.resources;
    ResourceContext& alias = context;  // keeps the compiler's self-assignment warnings quiet

    context = alias;
    EXPECT_EQ(context.resources, entries);
    // The standard promises no particular contents for a map moved onto itself, so keeping the
    // entries is up to ResourceContext's own operator.
    context = std::move(alias);
    EXPECT_EQ(context.resources, entries);
    EXPECT_EQ(context.tag, 7u);
    EXPECT_EQ(first.use_count(), 3);
    EXPECT_EQ(destroyed, 0);
}

}  // namespace

namespace {

// Calls the first slot that the graphics library defines while the object's own part is
// not made yet: the call goes through the shared class's table, to its pure slot.
template <typename Shared>
struct CallsThroughTheSharedTable {
    // Runs after Shared is built and before the probe's own table is installed, so the call lands
    // in Shared's slot although the probe overrides it.
    explicit CallsThroughTheSharedTable(const Shared* self) {
        // Read back as a pointer of unknown origin, so that the compiler cannot resolve the
        // call from the type it knows is being made.
        const Shared* volatile opaque = self;
        static_cast<void>(opaque->native_handle());
    }
};

// Bases are built in the order listed, so Texture has to come first: its table must be in place
// when the second base makes the call. The overrides only make the probe a class that can be
// created.
class TextureProbe final : public vun::plom::Texture, CallsThroughTheSharedTable<vun::plom::Texture> {
public:
    TextureProbe() : CallsThroughTheSharedTable(this) {}
    void* native_handle() const override { return nullptr; }
    bool upload(const void*, uint32_t) override { return false; }
};

class RenderBufferProbe final : public vun::plom::RenderBuffer, CallsThroughTheSharedTable<vun::plom::RenderBuffer> {
public:
    RenderBufferProbe() : CallsThroughTheSharedTable(this) {}
    void* native_handle() const override { return nullptr; }
};

class GraphicsBufferProbe final : public vun::plom::GraphicsBuffer,
                                  CallsThroughTheSharedTable<vun::plom::GraphicsBuffer> {
public:
    GraphicsBufferProbe() : CallsThroughTheSharedTable(this) {}
    void* native_handle() const override { return nullptr; }
    bool upload(const void*, uint32_t) override { return false; }
    bool download(void*, uint32_t) const override { return false; }
};

// A crash report that names the fault, rather than a jump to address 0.
TEST(ResourceDeathTest, PureSlotsAbortWithAMessage) {
    // The threadsafe style starts the test binary afresh for each EXPECT_DEATH instead of
    // continuing from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must die and its stderr must contain the text; a crash without the message fails
    // the test.
    EXPECT_DEATH({ TextureProbe probe; }, "pure virtual function called");
    EXPECT_DEATH({ RenderBufferProbe probe; }, "pure virtual function called");
    EXPECT_DEATH({ GraphicsBufferProbe probe; }, "pure virtual function called");
}

}  // namespace
