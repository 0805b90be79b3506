/*
 * Reads a module's file version from its version resource, prints it beside the minimum to the
 * debugger output, and judges it. BridgeVersionAccepted fetches the resource into a temporary
 * block, ReadFileVersion copies the four parts out of it, and JudgeVersion compares them after the
 * block is freed. A failure before the parts are known accepts the module and prints nothing.
 */
#include "bridge_sdk/bridge_version.h"

#include <cstring>

namespace bridge_sdk {
namespace {

// Preset so that an implementation which leaves the out-argument alone is noticed.
constexpr uint32_t kHandleSentinel = 0x0FEEDD11u;

// 2.0.15 packs to 0x02000F, so one integer comparison orders by major, then minor, then patch.
constexpr uint32_t kMinimalPacked = (kMinimalMajor << 16) | (kMinimalMinor << 8) | kMinimalPatch;

constexpr uint32_t kLineSize = 128;

void WriteVersionLine(platform::Os& os, const char* format, int32_t a, int32_t b, int32_t c) {
    char line[kLineSize] = {};
    os.FormatThree(line, kLineSize, format, a, b, c);
    // Keeps the text terminated even if formatting filled the buffer.
    line[kLineSize - 1] = 0;
    os.WriteDebugOutput(line);
}

// False when the resource block holds no usable fixed-file-info.
bool ReadFileVersion(platform::Os& os, const char16_t* file, uint32_t handle, uint32_t size, void* block,
                     FileVersionParts& version) {
    if (!os.ReadVersionInfo(file, handle, size, block)) return false;
    void* value = nullptr;
    uint32_t length = 0;
    if (!os.QueryVersionValue(block, u"\\", &value, &length)) return false;
    // Fewer bytes than the structure would mean reading past what the resource holds.
    if (value == nullptr || length < sizeof(platform::FixedFileInfo)) return false;
    platform::FixedFileInfo info;
    std::memcpy(&info, value, sizeof info);
    if (info.signature != platform::kFixedFileInfoSignature) return false;
    // Each word holds two parts: 0x00000002 and 0x0000000F give 0.2.0.15.
    version = {info.fileVersionMS >> 16, info.fileVersionMS & 0xFFFFu, info.fileVersionLS >> 16,
               info.fileVersionLS & 0xFFFFu};
    return true;
}

}  // namespace

bool BridgeVersionAccepted(platform::Os& os, platform::ModuleHandle module) {
    char16_t file[platform::kMaxPath] = {};
    os.ModuleFileName(module, file, platform::kMaxPath);
    file[platform::kMaxPath - 1] = 0;

    uint32_t handle = kHandleSentinel;
    const uint32_t size = os.VersionInfoSize(file, &handle);
    // A handle still at the sentinel counts as unreadable, like size 0.
    if (size == 0 || handle != 0) return true;

    void* block = os.AllocateZeroed(size);
    if (block == nullptr) return true;

    FileVersionParts version{};
    const bool readable = ReadFileVersion(os, file, handle, size, block, version);
    // Freed before the result is tested, so both outcomes release it.
    os.FreeAllocation(block);
    if (!readable) return true;

    WriteVersionLine(os, "ZAM Native SDK using bridge version %d.%d.%d\n", static_cast<int32_t>(version.p2),
                     static_cast<int32_t>(version.p3), static_cast<int32_t>(version.p4));
    WriteVersionLine(os, "ZAM Native SDK minimal version      %d.%d.%d\n", kMinimalMajor, kMinimalMinor, kMinimalPatch);

    return JudgeVersion(version) == VersionVerdict::Accepted;
}

VersionVerdict JudgeVersion(const FileVersionParts& version) {
    // The masks stop a part above 255 from spilling into its neighbour: 2.0.271 packs as 2.0.15.
    const uint32_t packed = (version.p2 & 0xFFu) << 16 | (version.p3 & 0xFFu) << 8 | (version.p4 & 0xFFu);
    if (version.p1 != 0) return VersionVerdict::FirstPartNotZero;
    return packed >= kMinimalPacked ? VersionVerdict::Accepted : VersionVerdict::TooOld;
}

}  // namespace bridge_sdk
