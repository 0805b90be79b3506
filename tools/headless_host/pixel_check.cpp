/*
 * Judges whether the pixels read back from published textures belong to the frame and camera that
 * the description names. After each render event AfterEvent fetches the newest pixels, counts any
 * frames it skipped as wrong, reads the description from the bridge and passes both to CheckFrame.
 * That finds each camera's colour and depth record by key and gets a verdict, where an empty text
 * means a match. AppendPublishedPixels is a separate path that writes a recorded frame's pixels as
 * JSON without judging them.
 */
#include "pixel_check.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "bridge_sdk/bridge_runtime.h"
#include "capture_protocol/bridge_key_schema.h"
#include "capture_protocol/bridge_names.h"
#include "graphics_device.h"
#include "json_writer.h"
#include "pixel_code.h"

namespace host {
namespace {

using pixels::FrameCode;
namespace schema = bridge_protocol::schema;

// The key of one value of a published camera, by the member of the record that carries it.
std::string FrameCameraKey(uint32_t camera, std::size_t memberOffset) {
    // The member's offset picks the suffix from the schema's field table, so the key's spelling is
    // not repeated here.
    return bridge_protocol::CameraKeyPrefix(schema::kFrameBase, camera) +
           schema::SuffixAt(schema::kFrameCameraFields, memberOffset);
}

const char* StatusName(int32_t status) {
    switch (status) {
        case ZamStandInPixelRead: return "read";
        case ZamStandInPixelNoDevice: return "no device was handed to the bridge";
        case ZamStandInPixelNoTexture: return "the record's texture is null";
        case ZamStandInPixelOtherDevice: return "the texture belongs to another device";
        case ZamStandInPixelUnreadableFormat: return "the texture cannot be read back";
        case ZamStandInPixelCopyFailed: return "the copy for reading failed";
        case ZamStandInPixelUnsupported: return "the bridge cannot read textures here";
        default: return "unknown read-back status";
    }
}

std::string Int(int64_t v) { return std::to_string(v); }

std::string Optional(const std::optional<int32_t>& v) { return v ? Int(*v) : std::string("nothing"); }

// A key may fill its array with no terminator, so strnlen bounds the length. The first match wins,
// and the result points into the caller's span.
const ZamStandInPixel* Find(std::span<const ZamStandInPixel> pixels, const std::string& key) {
    for (const ZamStandInPixel& pixel : pixels)
        if (key == std::string_view(pixel.key, strnlen(pixel.key, sizeof pixel.key))) return &pixel;
    return nullptr;
}

// "" when the texture holds what was drawn for the camera's frame, else why not.
std::string Verdict(const ZamStandInPixel* pixel, const PublishedCamera& camera, uint32_t index, bool depth) {
    // The first failed test gives the verdict, so later tests rely on earlier ones: the bytes are
    // looked at only after a successful read.
    if (pixel == nullptr) return "no texture record";
    if (pixel->status != ZamStandInPixelRead) return StatusName(pixel->status);
    const int32_t format = depth ? kDepthTextureFormat : kColorTextureFormat;
    if (pixel->recordFormat != format) return "record format " + Int(pixel->recordFormat) + ", drawn as " + Int(format);
    if (pixel->textureFormat != pixel->recordFormat)
        return "record format " + Int(pixel->recordFormat) + ", texture format " + Int(pixel->textureFormat);
    // A missing camera size differs from any number, so an undescribed camera stops here, as in
    // "record size 640x480, camera size nothingxnothing".
    if (pixel->recordWidth != camera.width || pixel->recordHeight != camera.height)
        return "record size " + Int(pixel->recordWidth) + "x" + Int(pixel->recordHeight) + ", camera size " +
               Optional(camera.width) + "x" + Optional(camera.height);
    if (pixel->textureWidth != pixel->recordWidth || pixel->textureHeight != pixel->recordHeight)
        return "record size " + Int(pixel->recordWidth) + "x" + Int(pixel->recordHeight) + ", texture size " +
               Int(pixel->textureWidth) + "x" + Int(pixel->textureHeight);
    if (!camera.frameIndex) return "the description has no frame index";
    const uint32_t want = FrameCode(*camera.frameIndex);
    if (depth) {
        float value = 0;
        // The size must match before the bytes are copied into a float. Frame 3 is drawn as 3.5 /
        // 65536, which decodes to code 3.
        if (pixel->size != sizeof value) return "a depth pixel of " + Int(pixel->size) + " bytes";
        std::memcpy(&value, pixel->bytes, sizeof value);
        const std::optional<uint32_t> code = pixels::DecodeDepth(value);
        if (!code) return "unmarked depth " + std::to_string(value);
        if (*code != want) return "depth of frame code " + Int(*code) + ", description's " + Int(want);
        return "";
    }
    pixels::Rgba8 rgba{};
    if (pixel->size != rgba.size()) return "a colour pixel of " + Int(pixel->size) + " bytes";
    std::memcpy(rgba.data(), pixel->bytes, rgba.size());
    const std::optional<pixels::ColorMark> mark = pixels::DecodeColor(rgba);
    if (!mark) return "unmarked colour";
    // The mark keeps the index in one byte, so camera 257 is expected to read as 1.
    if (mark->camera != (index & 0xFF)) return "colour of camera " + Int(mark->camera);
    if (mark->frameCode != want) return "colour of frame code " + Int(mark->frameCode) + ", description's " + Int(want);
    return "";
}

}  // namespace

void PixelCheck::Fault(std::string text) {
    // Counted before the limit is tested, so the total stays exact once no more texts are kept.
    ++wrong_;
    if (faults_.size() < kFaultsKept) faults_.push_back(std::move(text));
}

void PixelCheck::CheckFrame(uint64_t publish, std::span<const PublishedCamera> cameras,
                            std::span<const ZamStandInPixel> pixels) {
    for (uint32_t i = 0; i < cameras.size(); ++i) {
        for (const bool depth : {false, true}) {
            // Counted whether or not a record exists, so a missing record is a wrong texture and
            // not a skipped one.
            ++checked_;
            const std::string key =
                std::string(depth ? schema::kDepthTextureKeyPrefix : schema::kColorTextureKeyPrefix) + Int(i);
            const std::string verdict = Verdict(Find(pixels, key), cameras[i], i, depth);
            if (!verdict.empty())
                Fault("published frame " + Int(static_cast<int64_t>(publish)) + ", " + key + " (frame " +
                      Optional(cameras[i].frameIndex) + "): " + verdict);
        }
    }
}

void PixelCheck::Missed(uint64_t frames, uint32_t cameras) {
    // A colour and a depth texture per camera: 3 frames of 2 cameras add 12 to both totals, but at
    // most one line of text. Zero frames add nothing.
    const uint64_t textures = frames * 2 * cameras;
    checked_ += textures;
    wrong_ += textures;
    if (textures > 0 && faults_.size() < kFaultsKept)
        faults_.push_back(Int(static_cast<int64_t>(frames)) + " published frame(s) whose pixels were never read");
}

// The bridge is kept by reference, so it must outlive this object.
PublishedPixelCheck::PublishedPixelCheck(const BridgeControls& bridge, uint32_t texturedCameras)
    : bridge_(bridge), cameras_(texturedCameras), described_(texturedCameras) {
    // Room for every camera's two records and for records an earlier frame left behind.
    pixels_.resize(4 * static_cast<std::size_t>(texturedCameras) + 16);
    bridge_.ReadPixels(true);
}

void PublishedPixelCheck::AfterEvent() {
    uint64_t publish = 0;
    const uint32_t count = bridge_.LatestPixels(pixels_.data(), static_cast<uint32_t>(pixels_.size()), &publish);
    // The same number as last time means nothing new was published, and checking again would count
    // the frame twice.
    if (publish == lastPublish_) return;
    // After number 4, a 7 means that 5 and 6 went by unseen: 7 - 4 - 1 = 2. The subtraction relies
    // on the number only growing.
    check_.Missed(publish - lastPublish_ - 1, cameras_);
    lastPublish_ = publish;

    auto read = [&](const std::string& key) -> std::optional<int32_t> {
        int32_t value = 0;
        if (!bridge_.Get(key.c_str(), &value, sizeof value, bridge_sdk::kind::Int32)) return std::nullopt;
        return value;
    };
    // A missing count reads as 0, which leaves every camera undescribed and so judged wrong.
    const int32_t described = read(std::string(schema::kFrameBase).append(schema::kCameraCountKey.suffix)).value_or(0);
    for (uint32_t i = 0; i < cameras_; ++i) {
        PublishedCamera& camera = described_[i];
        // Cleared first, because described_ is reused and would otherwise keep the previous
        // frame's values.
        camera = {};
        if (static_cast<int64_t>(i) >= described) continue;  // not described: every field is missing
        camera.frameIndex = read(FrameCameraKey(i, offsetof(CameraDesc, frameIndex)));
        camera.width = read(FrameCameraKey(i, offsetof(CameraDesc, width)));
        camera.height = read(FrameCameraKey(i, offsetof(CameraDesc, height)));
    }
    // The frame number shown in faults is one less than publish, so the first is 0. The span is
    // cut to the buffer in case count is larger.
    check_.CheckFrame(publish - 1, described_,
                      std::span<const ZamStandInPixel>(pixels_.data(), std::min<std::size_t>(count, pixels_.size())));
}

void AppendPublishedPixels(std::string& out, const BridgeControls& bridge, uint64_t frame) {
    // The first call, without a buffer, only asks for the number of records. The second fills
    // them, and the smaller number is kept.
    std::vector<ZamStandInPixel> pixels(bridge.PublishedPixels(frame, nullptr, 0));
    if (pixels.empty()) return;
    pixels.resize(std::min<std::size_t>(
        bridge.PublishedPixels(frame, pixels.data(), static_cast<uint32_t>(pixels.size())), pixels.size()));
    static constexpr char kHex[] = "0123456789abcdef";
    // Begins with a comma, so out must already be inside an object that has a member.
    out += ", \"pixels\": {";
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const ZamStandInPixel& p = pixels[i];
        out += i == 0 ? "\n    " : ",\n    ";
        json::AppendQuoted(out, std::string_view(p.key, strnlen(p.key, sizeof p.key)));
        out += ": {\"status\": ";
        json::AppendQuoted(out, StatusName(p.status));
        const std::pair<const char*, int32_t> fields[] = {
            {"format", p.recordFormat},         {"width", p.recordWidth},         {"height", p.recordHeight},
            {"textureFormat", p.textureFormat}, {"textureWidth", p.textureWidth}, {"textureHeight", p.textureHeight}};
        for (const auto& [name, value] : fields) {
            out += ", ";
            json::AppendQuoted(out, name);
            out += ": ";
            json::AppendInt(out, value);
        }
        out += ", \"hex\": \"";
        // Bounded by the array even if size says more. A byte of 0xA5 gives a5, and a size of 0
        // gives an empty string.
        for (uint32_t b = 0; b < std::min<uint32_t>(p.size, sizeof p.bytes); ++b) {
            out += kHex[p.bytes[b] >> 4];
            out += kHex[p.bytes[b] & 0xF];
        }
        out += "\"}";
    }
    out += "\n  }";
}

std::string PixelSummary(const PixelCheck& check) {
    return "pixels: checked " + std::to_string(check.checked()) + ", wrong " + std::to_string(check.wrong());
}

}  // namespace host
