/*
 * Lists a Windows module's export names by parsing the file's bytes, without loading it, and sorts
 * names into missing and foreign ones. The parser goes from the DOS header to the PE header, the
 * section table and the export directory, turning each relative virtual address (RVA) into a file
 * offset through the sections. A failed read or lookup on the way makes the whole list empty.
 * CheckPlomNames judges missing names by the lookup and foreign ones by the list.
 */
#include "doctor_exports.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "graphics/plom_binding.h"

namespace host {
namespace {

// A file's bytes with bounds-checked little-endian reads.
class Bytes {
public:
    explicit Bytes(std::vector<char> data) : data_(std::move(data)) {}

    template <typename T>
    std::optional<T> At(uint64_t offset) const {
        // Subtracting from the size, after the offset is known to lie within it, avoids the
        // overflow that adding to the offset could cause. In 10 bytes a 4-byte read at 6 passes (4
        // left) and one at 7 fails (3 left).
        if (offset > data_.size() || data_.size() - offset < sizeof(T)) return std::nullopt;
        T value;
        // A copy works at any alignment, which header offsets do not promise.
        std::memcpy(&value, data_.data() + offset, sizeof value);
        return value;
    }
    std::optional<std::string> TextAt(uint64_t offset) const {
        if (offset >= data_.size()) return std::nullopt;
        const char* start = data_.data() + offset;
        // The search for the terminator stops at the end of the file, so text that runs off the
        // end gives nullopt.
        const void* end = std::memchr(start, 0, data_.size() - offset);
        if (end == nullptr) return std::nullopt;
        return std::string(start, static_cast<const char*>(end));
    }

private:
    std::vector<char> data_;
};

struct Section {
    uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

std::optional<uint64_t> FileOffset(const std::vector<Section>& sections, uint32_t rva) {
    for (const Section& s : sections) {
        // The larger size counts, since either the size in memory or the padded size in the file
        // can exceed the other. With a section at 0x2000 stored at 0x600, RVA 0x2010 becomes
        // offset 0x610.
        const uint32_t size = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
        if (rva >= s.virtualAddress && rva - s.virtualAddress < size)
            return uint64_t{rva} - s.virtualAddress + s.rawOffset;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> ReadPeExportNames(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    const Bytes bytes(std::vector<char>(std::istreambuf_iterator<char>(file), {}));

    // An empty optional compares unequal to any value, so a file too short for the field leaves
    // here too.
    if (bytes.At<uint16_t>(0) != uint16_t{0x5A4D}) return {};  // "MZ"
    const auto pe = bytes.At<uint32_t>(0x3C);
    if (!pe || bytes.At<uint32_t>(*pe) != uint32_t{0x00004550}) return {};  // "PE\0\0"
    const auto sectionCount = bytes.At<uint16_t>(*pe + 6);
    const auto optionalSize = bytes.At<uint16_t>(*pe + 20);
    // The optional header follows the 4-byte signature and the 20-byte file header.
    const uint64_t optional = uint64_t{*pe} + 24;
    const auto magic = bytes.At<uint16_t>(optional);
    if (!sectionCount || !optionalSize || !magic || (*magic != 0x10B && *magic != 0x20B)) return {};
    // The data directories follow the fields that differ between 32- and 64-bit images.
    const uint64_t directories = optional + (*magic == 0x20B ? 112 : 96);
    // The directory count is the field just before the directories, and the export directory is
    // the first entry. An RVA of 0 means the module exports nothing.
    const auto directoryCount = bytes.At<uint32_t>(directories - 4);
    const auto exportRva = bytes.At<uint32_t>(directories);
    if (!directoryCount || *directoryCount == 0 || !exportRva || *exportRva == 0) return {};

    std::vector<Section> sections;
    // The section table begins where the optional header ends, by the size the file states; each
    // entry takes 40 bytes.
    const uint64_t table = optional + *optionalSize;
    for (uint32_t i = 0; i < *sectionCount; ++i) {
        const uint64_t at = table + uint64_t{i} * 40;
        const auto virtualSize = bytes.At<uint32_t>(at + 8), virtualAddress = bytes.At<uint32_t>(at + 12),
                   rawSize = bytes.At<uint32_t>(at + 16), rawOffset = bytes.At<uint32_t>(at + 20);
        if (!virtualSize || !virtualAddress || !rawSize || !rawOffset) return {};
        // The struct holds address before size, the reverse of the table's order, and this
        // initialiser must follow the struct.
        sections.push_back({*virtualAddress, *virtualSize, *rawSize, *rawOffset});
    }

    const auto directory = FileOffset(sections, *exportRva);
    if (!directory) return {};
    const auto nameCount = bytes.At<uint32_t>(*directory + 24);
    const auto namesRva = bytes.At<uint32_t>(*directory + 32);
    if (!nameCount || !namesRva) return {};
    const auto names = FileOffset(sections, *namesRva);
    if (!names) return {};
    std::vector<std::string> result;
    for (uint32_t i = 0; i < *nameCount; ++i) {
        // The name table is an array of 4-byte RVAs. A count too large for the file ends the loop
        // at the latest with the first read past the end, and the result is then empty rather than
        // partial.
        const auto nameRva = bytes.At<uint32_t>(*names + uint64_t{i} * 4);
        const auto at = nameRva ? FileOffset(sections, *nameRva) : std::nullopt;
        const auto name = at ? bytes.TextAt(*at) : std::nullopt;
        if (!name) return {};
        result.push_back(*name);
    }
    return result;
}

PlomNames CheckPlomNames(const std::function<bool(const char*)>& lookup, const std::vector<std::string>& exported) {
    PlomNames names;
    const std::pair<const char*, const char*> bound[] = {
        {graphics::kCastRenderBufferName, "CastRenderBuffer"},
        {graphics::kLogName, "util::log"},
        {graphics::kRenderBufferDX11TypeName, "RenderBufferDX11's type"},
    };
    for (const auto& [name, readable] : bound) {
        if (!lookup(name)) names.missing.emplace_back(readable);
    }
    // The two functions under any mangling: each toolchain keeps the plain identifiers
    // (and the namespaces, in some order) inside the decorated name.
    for (const std::string& name : exported) {
        const bool ours = name == graphics::kCastRenderBufferName || name == graphics::kLogName;
        const bool cast = name.find("CastRenderBuffer") != std::string::npos;
        // MSVC writes the scopes innermost first, joined by "@"; the Itanium scheme used by GCC
        // puts each identifier's length before it, as in "4util3log". Either form counts as
        // foreign unless it is exactly a name the plugin binds.
        const bool log = name.find("log@util@plom@vun") != std::string::npos ||
                         (name.find("4util3log") != std::string::npos && name.find("4plom") != std::string::npos);
        if (!ours && (cast || log)) names.foreign.push_back(name);
    }
    return names;
}

}  // namespace host
