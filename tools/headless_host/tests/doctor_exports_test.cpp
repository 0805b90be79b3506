// What the doctor reads of the graphics library: a module's export names, and whether they
// are this toolchain's names for what the plugin binds.
#include "doctor_exports.h"

#include <gtest/gtest.h>

#include <set>

#include "graphics/plom_binding.h"

namespace host {
namespace {

// Names as other toolchains decorate the same two functions.
const std::string kMsvcCast =
    "?CastRenderBuffer@plom@vun@@YA?AV?$shared_ptr@VRenderBuffer@plom@vun@@@std@@AEBV?$shared_ptr@VResource@plom@vun@@@"
    "4@@Z";
const std::string kMsvcLog = "?log@util@plom@vun@@YAXPEBDW4LogLevel@123@0HZZ";
const std::string kLibcxxCast = "_ZN3vun4plom16CastRenderBufferERKNSt3__110shared_ptrINS0_8ResourceEEE";
// Ours, but not among what the plugin binds.
const std::string kConstructor = "_ZN3vun4plom16RenderBufferDX11C1EP15ID3D11Texture2Dii14GraphicsFormat";

TEST(DoctorExports, NamesOfAnotherToolchainAreToldApart) {
    struct Case {
        const char* name;
        std::vector<std::string> exported;
        std::vector<std::string> missing;
        std::vector<std::string> foreign;
    };
    const std::vector<std::string> ours = {graphics::kCastRenderBufferName, graphics::kLogName,
                                           graphics::kRenderBufferDX11TypeName, kConstructor};
    const Case cases[] = {
        {"this toolchain's", ours, {}, {}},
        {"another toolchain's",
         {kMsvcCast, kMsvcLog, "??_R0?AVRenderBufferDX11@plom@vun@@@8"},
         {"CastRenderBuffer", "util::log", "RenderBufferDX11's type"},
         {kMsvcCast, kMsvcLog}},
        {"another standard library's",
         {kLibcxxCast, graphics::kLogName, graphics::kRenderBufferDX11TypeName},
         {"CastRenderBuffer"},
         {kLibcxxCast}},
        {"none of them", {"unrelated"}, {"CastRenderBuffer", "util::log", "RenderBufferDX11's type"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<std::string> exported(c.exported.begin(), c.exported.end());
        const PlomNames names = CheckPlomNames([&](const char* name) { return exported.count(name) != 0; }, c.exported);
        EXPECT_EQ(names.missing, c.missing);
        EXPECT_EQ(names.foreign, c.foreign);
    }
}

// The stand-in graphics library of this build, as a file.
TEST(DoctorExports, ReadsTheExportTableOfAWindowsModuleOnly) {
    const std::vector<std::string> names = ReadPeExportNames(MURVEN_TEST_PLOM_FILE);
    const std::set<std::string> set(names.begin(), names.end());
    if (MURVEN_TEST_PLOM_IS_PE) {
        EXPECT_EQ(set.count(graphics::kCastRenderBufferName), 1u);
        EXPECT_EQ(set.count(graphics::kLogName), 1u);
        EXPECT_EQ(set.count(kConstructor), 1u);
        EXPECT_EQ(set.size(), names.size()) << "each name once";
    } else {
        EXPECT_TRUE(names.empty()) << "not a PE file";
    }
    EXPECT_TRUE(ReadPeExportNames(MURVEN_TEST_PLOM_FILE ".missing").empty());
}

}  // namespace
}  // namespace host
