/*
 * Builds the JSON for the published frames in one string, which the helpers extend piece by piece.
 * PublishedFramesJson walks frames and keys through the bridge controls, and AppendDecodedValue
 * picks each value's form by its kind and size, with a raw hex object for what does not match.
 * WriteTextFile stores any finished text and reports failure through its error string.
 */
#include "frame_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bridge_sdk/bridge_runtime.h"
#include "capture_protocol/bridge_key_schema.h"
#include "json_writer.h"
#include "pixel_check.h"

namespace host {
namespace {

namespace kind = bridge_sdk::kind;
namespace record = bridge_protocol::schema::texture_record;

// Does no bounds check: callers must know that offset plus sizeof(T) fits. AppendDecodedValue
// tests the size before it reads or passes the bytes on. The copy allows any alignment.
template <typename T>
T Read(std::span<const unsigned char> bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

void AppendFloats(std::string& out, std::span<const unsigned char> bytes) {
    out += '[';
    // The byte count must be a multiple of 4, or the last read would pass the end; the callers'
    // size tests ensure it. No bytes give "[]".
    for (std::size_t i = 0; i * 4 < bytes.size(); ++i) {
        if (i > 0) out += ", ";
        json::AppendFloat(out, Read<float>(bytes, i * 4));
    }
    out += ']';
}

void AppendHex(std::string& out, std::span<const unsigned char> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const unsigned char b : bytes) {
        // High half first, so the byte 0xA7 becomes "a7".
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    out += '"';
}

void AppendRaw(std::string& out, std::span<const unsigned char> bytes, uint32_t valueKind) {
    out += "{\"kind\": ";
    json::AppendInt(out, valueKind);
    out += ", \"size\": ";
    json::AppendInt(out, static_cast<int64_t>(bytes.size()));
    out += ", \"hex\": ";
    AppendHex(out, bytes);
    out += '}';
}

// The texture record the bridge protocol writes, field by field at the schema's offsets.
// The marker is a word the runtime expects to be 1.
void AppendTextureRecord(std::string& out, std::span<const unsigned char> bytes) {
    // "0x", up to 16 digits and the terminator take 19 bytes. The pointer is written as a string
    // because many JSON readers hold numbers as doubles, which are exact only up to 2^53.
    char pointer[24];
    std::snprintf(pointer, sizeof pointer, "0x%llx",
                  static_cast<unsigned long long>(Read<uint64_t>(bytes, record::kNativeTextureOffset)));
    out += "{\"textureType\": ";
    json::AppendInt(out, Read<int32_t>(bytes, record::kTextureTypeOffset));
    out += ", \"nativeTexture\": ";
    json::AppendQuoted(out, pointer);
    out += ", \"marker\": ";
    json::AppendInt(out, Read<int32_t>(bytes, record::kMarkerOffset));
    out += ", \"format\": ";
    json::AppendInt(out, Read<int32_t>(bytes, record::kFormatOffset));
    out += ", \"width\": ";
    json::AppendInt(out, Read<int32_t>(bytes, record::kWidthOffset));
    out += ", \"height\": ";
    json::AppendInt(out, Read<int32_t>(bytes, record::kHeightOffset));
    // The reserved bytes are shown only when something other than 0 landed there.
    bool reservedClean = true;
    for (const record::ByteRange& range : record::kReserved) {
        // Indexes the bytes directly, so the schema's ranges must lie within record::kSize, the
        // size checked before this function is called.
        for (std::size_t b = range.offset; b < range.offset + range.size; ++b) reservedClean &= bytes[b] == 0;
    }
    if (!reservedClean) {
        out += ", \"hex\": ";
        AppendHex(out, bytes);
    }
    out += '}';
}

}  // namespace

void AppendDecodedValue(std::string& out, std::span<const unsigned char> bytes, uint32_t valueKind) {
    const std::size_t size = bytes.size();
    // A case returns once it has written the value. Leaving the switch by a break means an
    // unfitting size or an unknown kind, and the bytes then go out raw at the end.
    switch (valueKind) {
        case kind::Int32:
            if (size == 4) return json::AppendInt(out, Read<int32_t>(bytes, 0));
            break;
        case kind::Float:
            if (size == 4) return json::AppendFloat(out, Read<float>(bytes, 0));
            break;
        case kind::Matrix4x4:
            if (size == 64) return AppendFloats(out, bytes);
            break;
        case kind::Quaternion:
            if (size == 16) return AppendFloats(out, bytes);
            break;
        case kind::Vector3:
            if (size == 12) return AppendFloats(out, bytes);
            break;
        case kind::AudioSamples:
            // Any whole number of floats is accepted: 12 bytes give three samples, and none give
            // an empty array.
            if (size % 4 == 0) return AppendFloats(out, bytes);
            break;
        case kind::TextureRecord:
            if (size == record::kSize) return AppendTextureRecord(out, bytes);
            break;
        case kind::Text:
        case kind::ChannelName:
            // The length comes from the span, so the stored text needs no terminator.
            return json::AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        default: break;
    }
    AppendRaw(out, bytes, valueKind);
}

std::string PublishedFramesJson(const BridgeControls& bridge, std::span<const std::optional<int32_t>> events) {
    std::string out = "{\"frames\": [";
    const uint64_t frames = bridge.PublishedCount();
    for (uint64_t frame = 0; frame < frames; ++frame) {
        out += frame == 0 ? "\n  " : ",\n  ";
        out += "{\"index\": ";
        json::AppendInt(out, static_cast<int64_t>(frame));
        out += ", \"event\": ";
        // The list may be shorter than the frames, so the index is tested before the entry is
        // read.
        if (frame < events.size() && events[frame]) json::AppendInt(out, *events[frame]);
        else out += "null";
        out += ", \"channel\": ";
        const char* channel = bridge.PublishedChannel(frame);
        json::AppendQuoted(out, channel != nullptr ? channel : "");
        out += ", \"values\": {";
        bool first = true;
        // Only a null key ends this loop; keys are asked for by rising index until then.
        for (uint64_t index = 0;; ++index) {
            const char* key = bridge.PublishedKey(frame, index);
            if (key == nullptr) break;
            const unsigned char* data = nullptr;
            uint32_t size = 0;
            uint32_t valueKind = 0;
            // Skips before anything is written, so a key without a value leaves no stray comma.
            // For the same reason `first`, not the index, decides the separator.
            if (!bridge.PublishedValue(frame, key, &data, &size, &valueKind)) continue;
            out += first ? "\n    " : ",\n    ";
            first = false;
            json::AppendQuoted(out, key);
            out += ": ";
            // A null pointer becomes an empty span whatever size was reported, so no decoder reads
            // through it.
            AppendDecodedValue(out, std::span<const unsigned char>(data, data != nullptr ? size : 0), valueKind);
        }
        out += "\n  }";
        // Called after "values" is closed and before the frame is, so whatever it appends belongs
        // to the frame object.
        AppendPublishedPixels(out, bridge, frame);
        out += "}";
    }
    out += frames == 0 ? "]}\n" : "\n]}\n";
    return out;
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string& error) {
    // Binary mode keeps "\n" as it is on Windows too.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closing comes even after a short write, so the handle is not leaked. Its result counts
    // because buffered data may reach the disk, and fail, only at this point.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace host
