// The graphics library bound at run time: where it is looked for, what the plugin does
// without it or with one of another toolchain, and the run-time downcast to its Direct3D 11
// render buffer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/plom_binding.h"
#include "plom_stand_in.h"
#include "support/fake_os.h"

namespace {

using graphics::PlomBinding;
using test_support::FakeModuleSpec;
using test_support::FakeOs;
using vun::plom::RenderBuffer;
using vun::plom::RenderBufferDX11;
using vun::plom::Resource;
using vun::plom::util::LogLevel;

// Ends in a slash, so that folder plus file name gives the exact path the binding tries, as in
// "C:/Game/Plugins/x86_64/" + file.
const std::string kPluginFolder = "C:/Game/Plugins/x86_64/";
const std::string kPlugin = kPluginFolder + "murven-capture.dll";
// Only the address matters: the binding asks the system which module holds it and looks beside
// that module. The fake answers with modulePathOfAddresses.
const char kAnchor = 0;

// What the scripted library's two functions last saw.
struct Seen {
    int casts = 0;
    std::vector<std::string> logged;
};
// Global because the two functions below are reached through plain pointers and have no other
// place to record. It outlives each test, so Fixture clears it.
Seen seen;

// Counts the call, then does a genuine downcast: the result shares ownership with the resource,
// and is null when that is no RenderBuffer.
std::shared_ptr<RenderBuffer> RecordingCast(const std::shared_ptr<Resource>& resource) {
    ++seen.casts;
    return std::dynamic_pointer_cast<RenderBuffer>(resource);
}
// Keeps the unformatted message alone. The signature, including the trailing variadic part, has to
// match what the binding calls, since the address travels as void* and no compiler check is left.
void RecordingLog(const char* message, LogLevel, const char*, int32_t, ...) { seen.logged.emplace_back(message); }

// A library built by this toolchain, as the binding looks for it; `missing` drops names.
FakeModuleSpec Library(const std::set<std::string>& missing = {}) {
    FakeModuleSpec spec;
    // Two entries are function addresses, the third is the address of a type_info object. The
    // table holds void*, hence the const_cast for that one.
    spec.symbols = {
        {graphics::kCastRenderBufferName, reinterpret_cast<void*>(&RecordingCast)},
        {graphics::kLogName, reinterpret_cast<void*>(&RecordingLog)},
        {graphics::kRenderBufferDX11TypeName, const_cast<void*>(static_cast<const void*>(&typeid(RenderBufferDX11)))}};
    spec.missingExports = missing;
    return spec;
}

// Counts lines that contain the text, not occurrences: a line that has it twice still counts once.
size_t Mentions(const std::vector<std::string>& lines, const std::string& text) {
    size_t count = 0;
    for (const std::string& line : lines) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// Make this before the binding, which is given the fake system and looks for the library during
// construction. The default path set here places the anchor inside the plugin.
struct Fixture {
    Fixture() {
        seen = {};
        os.modulePathOfAddresses = kPlugin;
    }
    FakeOs os;
    const std::string file = graphics::PlomFileName();
};

TEST(PlomBinding, InTheProcessFirstElseBesideThePlugin) {
    struct Case {
        const char* name;
        bool inProcess;
        bool beside;
        PlomBinding::Origin origin;
    };
    // The second row settles the precedence: with both copies available, the one already in the
    // process wins.
    const Case cases[] = {
        {"only in the process", true, false, PlomBinding::Origin::InProcess},
        {"in the process and beside", true, true, PlomBinding::Origin::InProcess},
        {"only beside the plugin", false, true, PlomBinding::Origin::BesidePlugin},
        {"nowhere", false, false, PlomBinding::Origin::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::string loaded = "C:/Engine/" + f.file;
        const std::string beside = kPluginFolder + f.file;
        if (c.inProcess) f.os.AddLoadedModule(loaded, Library());
        if (c.beside) f.os.AddModuleFile(beside, Library());
        {
            // The inner scope ends the binding before the reference counts are checked below; its
            // destructor is what gives the reference back.
            PlomBinding binding(f.os, &kAnchor);
            EXPECT_EQ(binding.origin(), c.origin);
            // With the library nowhere, path() still names the place beside the plugin, the last
            // one tried.
            EXPECT_EQ(binding.path(), c.inProcess ? loaded : beside);
            EXPECT_EQ(f.os.loadedNamesAsked, std::vector<std::string>{f.file});
            // A library found in the process means that no path is tried at all.
            EXPECT_EQ(f.os.pathsTried, c.inProcess ? std::vector<std::string>{} : std::vector<std::string>{beside});
            if (c.inProcess) {
                // Two: one from the module being loaded already, one taken by the binding. After
                // the scope one remains, so the engine's own copy stays loaded.
                EXPECT_EQ(f.os.References(loaded), 2u) << "the binding holds a reference of its own";
            } else if (c.beside) {
                EXPECT_EQ(f.os.References(beside), 1u);
            }

            binding.Log("hello", LogLevel::Error, "here.cpp", 7);
            const bool bound = c.origin != PlomBinding::Origin::NotFound;
            // A message goes to exactly one place: to the library's log when bound, otherwise to
            // the debug output with file and line added.
            EXPECT_EQ(seen.logged, bound ? std::vector<std::string>{"hello"} : std::vector<std::string>{});
            EXPECT_EQ(Mentions(f.os.debugLines, "hello (here.cpp:7)"), bound ? 0u : 1u);
            const std::shared_ptr<Resource> buffer =
                std::make_shared<RenderBufferDX11>(nullptr, 4, 4, GraphicsFormat{});
            // The buffer really is a RenderBuffer, so null here can only come from the library
            // being absent.
            EXPECT_EQ(binding.CastRenderBuffer(buffer) != nullptr, bound);
            EXPECT_EQ(seen.casts, bound ? 1 : 0);
        }
        EXPECT_EQ(f.os.References(loaded), c.inProcess ? 1u : 0u) << "the binding's reference is given back";
        EXPECT_EQ(f.os.References(beside), 0u);
        EXPECT_EQ(f.os.badHandles, 0u);
    }
}

TEST(PlomBinding, WithoutTheLibraryItSaysOnceWhereItLooked) {
    Fixture f;
    PlomBinding binding(f.os, &kAnchor);
    const std::shared_ptr<Resource> buffer = std::make_shared<RenderBufferDX11>(nullptr, 4, 4, GraphicsFormat{});
    // Three uses of each function show that the notice is not repeated, while each of the three
    // log messages still comes out.
    for (int use = 0; use < 3; ++use) {
        EXPECT_EQ(binding.CastRenderBuffer(buffer), nullptr);
        binding.Log("Failed to load ZAM!", LogLevel::Error, "bridge.cpp", 12);
    }
    EXPECT_EQ(Mentions(f.os.debugLines, "the graphics library was not found"), 1u);
    EXPECT_EQ(Mentions(f.os.debugLines, kPluginFolder + f.file), 1u) << "names the file looked for";
    EXPECT_EQ(Mentions(f.os.debugLines, "murven-capture: Failed to load ZAM! (bridge.cpp:12)\n"), 3u);
}

TEST(PlomBinding, PluginFolderUnknownLoadsNothingByBareName) {
    Fixture f;
    // Must follow the Fixture, whose constructor sets the path.
    f.os.modulePathOfAddresses.clear();
    // Registered under the bare name on purpose: an attempt to load it that way would find a file,
    // and the checks below would notice.
    f.os.AddModuleFile(f.file, Library());
    PlomBinding binding(f.os, &kAnchor);
    EXPECT_EQ(binding.origin(), PlomBinding::Origin::NotFound);
    EXPECT_TRUE(f.os.pathsTried.empty()) << "a bare name would search the system's path";
    EXPECT_EQ(Mentions(f.os.debugLines, "the graphics library was not found"), 1u);
}

// A library of another toolchain has the functions under other names: each part that is
// missing falls back on its own, and the binding says so once.
TEST(PlomBinding, MissingNamesFallBackEachOnItsOwn) {
    struct Case {
        const char* name;
        std::set<std::string> missing;
        bool logBound;
        bool texturesWork;
    };
    // A texture needs both the cast and the type's name, so losing either one yields null. Losing
    // the log alone leaves textures working.
    const Case cases[] = {
        {"every name",
         {graphics::kCastRenderBufferName, graphics::kLogName, graphics::kRenderBufferDX11TypeName},
         false,
         false},
        {"the log", {graphics::kLogName}, false, true},
        {"the cast", {graphics::kCastRenderBufferName}, true, false},
        {"the render buffer's type", {graphics::kRenderBufferDX11TypeName}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.os.AddModuleFile(kPluginFolder + f.file, Library(c.missing));
        PlomBinding binding(f.os, &kAnchor);
        EXPECT_EQ(binding.origin(), PlomBinding::Origin::BesidePlugin);
        // One notice even in the first row, where three names are missing at once.
        EXPECT_EQ(Mentions(f.os.debugLines, "built by another C++ toolchain"), 1u);

        binding.Log("message", LogLevel::Error, "f.cpp", 1);
        EXPECT_EQ(seen.logged.size(), c.logBound ? 1u : 0u);
        EXPECT_EQ(Mentions(f.os.debugLines, "message (f.cpp:1)"), c.logBound ? 0u : 1u);

        // Only the address of this int is used, as a recognisable texture pointer to compare; it
        // must never be used as a real texture.
        int texture = 0;
        auto buffer =
            std::make_shared<RenderBufferDX11>(reinterpret_cast<ID3D11Texture2D*>(&texture), 4, 4, GraphicsFormat{});
        const std::shared_ptr<RenderBuffer> cast = binding.CastRenderBuffer(buffer);
        // The cast may have come back null; Direct3D11TextureOf accepts that and returns null.
        EXPECT_EQ(static_cast<void*>(binding.Direct3D11TextureOf(cast.get())),
                  c.texturesWork ? static_cast<void*>(&texture) : nullptr);
    }
}

// Buffers the library's type does not describe.
class OtherBuffer final : public RenderBuffer {
public:
    void* native_handle() const override { return nullptr; }
};
// A buffer derived from the library's, with a base ahead of it so that the Direct3D 11
// part does not start where the object does.
struct Ahead {
    // The virtual destructor gives this base a vtable pointer, which keeps it at the start of the
    // derived object. Without it the compiler could place the polymorphic render buffer first, and
    // the offset under test would vanish. On a 64-bit build the pointer and padding take 8 bytes
    // each, so the second base starts at 16.
    virtual ~Ahead() = default;
    int64_t padding = 0;
};
class DerivedBuffer final : public Ahead, public RenderBufferDX11 {
public:
    using RenderBufferDX11::RenderBufferDX11;
};

TEST(PlomBinding, TextureOnlyOfTheLibrarysTypeOrOneDerivedFromIt) {
    Fixture f;
    f.os.AddModuleFile(kPluginFolder + f.file, Library());
    PlomBinding binding(f.os, &kAnchor);
    int texture = 0;
    auto* native = reinterpret_cast<ID3D11Texture2D*>(&texture);

    const RenderBufferDX11 exact(native, 8, 8, GraphicsFormat{});
    EXPECT_EQ(binding.Direct3D11TextureOf(&exact), native);
    const DerivedBuffer derived(native, 8, 8, GraphicsFormat{});
    // The reference addresses the render buffer part, not the start of the object. Comparing for
    // the exact type would refuse this buffer, and taking the object's start for the Direct3D 11
    // part would read the fields of Ahead.
    EXPECT_EQ(binding.Direct3D11TextureOf(&static_cast<const RenderBuffer&>(derived)), native);
    const RenderBufferDX11 empty(nullptr, 8, 8, GraphicsFormat{});
    // The type matches here, so the null is the buffer's own texture handed through, unlike the
    // refusal of the other type below.
    EXPECT_EQ(binding.Direct3D11TextureOf(&empty), nullptr);
    const OtherBuffer other;
    EXPECT_EQ(binding.Direct3D11TextureOf(&other), nullptr);
    EXPECT_EQ(binding.Direct3D11TextureOf(nullptr), nullptr);
}

// The names are this toolchain's own: over the machine's own loader they lead to the
// functions and the type this test is linked against.
TEST(PlomBinding, NamesAreThoseOfThisToolchain) {
    // The test is linked against the library, so the real loader already has it in the process and
    // no file beside the anchor's module is needed.
    PlomBinding binding(platform::NativeOs(), &kAnchor);
    ASSERT_EQ(binding.origin(), PlomBinding::Origin::InProcess);
    const std::shared_ptr<Resource> buffer = std::make_shared<RenderBufferDX11>(nullptr, 2, 2, GraphicsFormat{});
    EXPECT_EQ(binding.CastRenderBuffer(buffer).get(), vun::plom::CastRenderBuffer(buffer).get());
    // The comparison above would also hold if both casts gave null; this rules that out.
    EXPECT_NE(binding.CastRenderBuffer(buffer), nullptr);
    int texture = 0;
    auto* native = reinterpret_cast<ID3D11Texture2D*>(&texture);
    const std::shared_ptr<Resource> textured = std::make_shared<RenderBufferDX11>(native, 2, 2, GraphicsFormat{});
    EXPECT_EQ(binding.Direct3D11TextureOf(binding.CastRenderBuffer(textured).get()), native);

    std::vector<std::string> lines;
    // The sink is a plain function pointer, so the lambda captures nothing and reaches the vector
    // through the user pointer.
    PlomSetLogSink([](const char* message, int32_t, const char*, int32_t,
                      void* user) { static_cast<std::vector<std::string>*>(user)->emplace_back(message); },
                   &lines);
    binding.Log("through the library", LogLevel::Error, "f.cpp", 3);
    // Removed before `lines` goes out of scope, or a later message would write through a dangling
    // pointer.
    PlomSetLogSink(nullptr, nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"through the library"});
}

}  // namespace
