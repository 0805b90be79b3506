// The POSIX side of the OS seam against the real machine: the environment, real modules of
// the build tree, and the Win32 answers it gives where POSIX has no counterpart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os.h"

namespace {

platform::Os& Native() { return platform::NativeOs(); }

TEST(PosixOs, EnvironmentFollowsGetEnvironmentVariableSizes) {
    const char* path = std::getenv("PATH");
    ASSERT_NE(path, nullptr) << "the test reads PATH as a variable that is certainly set";
    const auto length = static_cast<uint32_t>(std::strlen(path));
    // An empty value would make a successful read return 0, the same answer an unset variable gets
    // at the end of this test.
    ASSERT_GT(length, 0u);

    // The filler makes a missing terminator visible: without one at index `length`, the string
    // compared below would end in an extra '#'.
    std::string buffer(length + 1, '#');
    EXPECT_EQ(Native().ReadEnvironment("PATH", buffer.data(), length + 1), length);
    EXPECT_STREQ(buffer.c_str(), path);
    // One byte short: the size needed, terminator included.
    EXPECT_EQ(Native().ReadEnvironment("PATH", buffer.data(), length), length + 1);
    // A null buffer of size 0 asks for the size alone. A 20-character value gives 21 here, but 20
    // when it is copied.
    EXPECT_EQ(Native().ReadEnvironment("PATH", nullptr, 0), length + 1);

    char small[8] = {};
    EXPECT_EQ(Native().ReadEnvironment("MURVEN_SURELY_UNSET_VARIABLE_7F3A", small, sizeof small), 0u);
}

TEST(PosixOs, RegistryHasNoKeys) {
    // The empty subkey must fail like the named ones, and `key` must stay null, so there is no
    // handle to close.
    for (const char* subkey : {"SOFTWARE\\ZAM Inc\\Tessary", "SOFTWARE\\ZAM.App", ""}) {
        platform::RegistryKey key = nullptr;
        EXPECT_EQ(Native().OpenUserKey(subkey, &key), platform::kStatusFileNotFound) << subkey;
        EXPECT_EQ(key, nullptr);
    }
}

TEST(PosixOs, ModulesLoadByPathAndAreFoundByFileNameOnceLoaded) {
    const std::string path = MURVEN_TEST_STAND_IN_BRIDGE;
    platform::ModuleHandle found = nullptr;
    // Loaded modules belong to the whole process, so this must come before the load below and
    // fails if an earlier test left the module loaded.
    EXPECT_FALSE(Native().ReferenceLoadedModule("ZAM_Bridge.dll", &found)) << "not loaded yet";
    EXPECT_EQ(Native().LoadModuleFile((path + ".absent").c_str()), nullptr);

    platform::ModuleHandle module = Native().LoadModuleFile(path.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_NE(Native().FindSymbol(module, "ZamSDKSet"), nullptr);
    EXPECT_NE(Native().FindSymbol(module, "NJSetSmall"), nullptr);
    EXPECT_EQ(Native().FindSymbol(module, "NoSuchExport"), nullptr);

    ASSERT_TRUE(Native().ReferenceLoadedModule("ZAM_Bridge.dll", &found));
    EXPECT_EQ(found, module);

    char16_t name[platform::kMaxPath] = {};
    const uint32_t stored = Native().ModuleFileName(module, name, platform::kMaxPath);
    // Widening the path byte by byte gives the right UTF-16 only for an ASCII build path.
    EXPECT_EQ(std::u16string(name), std::u16string(path.begin(), path.end()));
    EXPECT_EQ(stored, path.size());
    // Cut to the buffer, terminator included, and the buffer's size returned.
    char16_t shortName[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
    EXPECT_EQ(Native().ModuleFileName(module, shortName, 6), 6u);
    EXPECT_EQ(std::u16string(shortName), std::u16string(path.begin(), path.begin() + 5));

    // Starts nonzero so that the 0 checked below proves the call wrote to it.
    uint32_t handle = 0x0FEEDD11;
    EXPECT_EQ(Native().VersionInfoSize(name, &handle), 0u);
    EXPECT_EQ(handle, 0u);

    // The lookup by name took a reference of its own, so the module is released twice although
    // both handles are equal.
    EXPECT_TRUE(Native().ReleaseModule(found));
    EXPECT_TRUE(Native().ReleaseModule(module));
}

TEST(PosixOs, FormatsTheVersionLinesAndAllocatesZeroed) {
    char line[128];
    std::memset(line, '#', sizeof line);
    const char* format = "ZAM Native SDK using bridge version %d.%d.%d\n";
    // 256 does not fit a byte and -1 is negative, so narrowing or unsigned printing would show.
    // The result leaves out the terminator: 45 for this line, newline included.
    const int32_t written = Native().FormatThree(line, sizeof line, format, 2, 256, -1);
    EXPECT_STREQ(line, "ZAM Native SDK using bridge version 2.256.-1\n");
    EXPECT_EQ(written, static_cast<int32_t>(std::strlen(line)));

    auto* block = static_cast<unsigned char*>(Native().AllocateZeroed(4096));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
    EXPECT_TRUE(Native().FreeAllocation(block));
}

}  // namespace
