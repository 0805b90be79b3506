// Checks a dump of what reached the bridge against the poses the stand-in application
// requested: every published frame must carry the submitted cameras field by field,
// textures of the cameras' sizes, a metadata text naming the frame, and frames must
// arrive oldest first, each from a later render event than the one before.
//
// usage: headless_host_dump_check DUMP POSES EXPECTED_FRAMES
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "graphics_device.h"
#include "json_reader.h"
#include "requested_poses.h"

namespace {

using host::json::Value;

// Mismatches found so far. Checking goes on after one, and main turns the total into the exit
// status.
int failures = 0;

// Prints the first 20 mismatches and merely counts the rest, so a fault repeated in every frame
// does not flood the output.
void Fail(const std::string& what) {
    if (++failures <= 20) std::fprintf(stderr, "dump check: %s\n", what.c_str());
}

// A file that cannot be opened gives an empty text, which leaves it to the parser to refuse.
std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reports a missing key here and returns null, so callers just skip their comparison and the key
// counts as one mismatch.
const Value* Member(const Value& values, const std::string& key, const std::string& where) {
    const Value* v = values.Find(key);
    if (v == nullptr) Fail(where + ": no " + key);
    return v;
}

// Expected ids are signed: one written as 2265301832 in the poses file was stored as -2029665464,
// and that is what the dump must show.
void ExpectInt(const Value& values, const std::string& key, int64_t expected, const std::string& where) {
    const Value* v = Member(values, key, where);
    if (v != nullptr && (!v->IsNumber() || v->AsNumber() != static_cast<double>(expected)))
        Fail(where + ": " + key + " is not " + std::to_string(expected));
}

// Compares exactly, without a tolerance. The dump's number is narrowed to float first, as the
// poses were when read; left as a double, 1.36 would not equal the float 1.36. A count of 1 means
// a plain number, not an array of one.
void ExpectFloats(const Value& values, const std::string& key, const float* expected, std::size_t n,
                  const std::string& where) {
    const Value* v = Member(values, key, where);
    if (v == nullptr) return;
    if (n == 1) {
        if (!v->IsNumber() || static_cast<float>(v->AsNumber()) != expected[0]) Fail(where + ": " + key + " differs");
        return;
    }
    if (v->type() != Value::Type::Array || v->Items().size() != n) {
        Fail(where + ": " + key + " is not an array of " + std::to_string(n));
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!v->Items()[i].IsNumber() || static_cast<float>(v->Items()[i].AsNumber()) != expected[i])
            Fail(where + ": " + key + "[" + std::to_string(i) + "] differs");
}

// The pointer argument is the caller's memory for this camera and texture kind. It is empty until
// the first usable pointer is seen, and later frames are compared with that one.
void ExpectTexture(const Value& values, const std::string& key, const RequestedCamera& camera, int format,
                   const std::string& where, std::string& pointer) {
    const Value* t = Member(values, key, where);
    if (t == nullptr) return;
    ExpectInt(*t, "textureType", 0, where + " " + key);
    ExpectInt(*t, "marker", 1, where + " " + key);
    ExpectInt(*t, "format", format, where + " " + key);
    ExpectInt(*t, "width", camera.width, where + " " + key);
    ExpectInt(*t, "height", camera.height, where + " " + key);
    if (t->Find("hex") != nullptr) Fail(where + ": " + key + " has reserved bytes set");
    const Value* native = t->Find("nativeTexture");
    if (native == nullptr || native->type() != Value::Type::String || native->AsString() == "0x0") {
        Fail(where + ": " + key + " has no texture pointer");
        return;
    }
    // The same texture is sent every frame.
    if (pointer.empty()) pointer = native->AsString();
    else if (pointer != native->AsString()) Fail(where + ": " + key + " names another texture than before");
}

}  // namespace

// Exits with 0 when all matches, 1 for mismatches or unreadable input, and 2 for a wrong number of
// arguments.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DUMP POSES EXPECTED_FRAMES\n", argv[0]);
        return 2;
    }
    auto dump = host::json::Parse(ReadFile(argv[1]));
    auto poses = host::ParseRequestedPoses(ReadFile(argv[2]));
    if (!dump || !poses) {
        std::fprintf(stderr, "dump check: cannot read %s\n", !dump ? argv[1] : argv[2]);
        return 1;
    }
    const Value* frames = dump->Find("frames");
    if (frames == nullptr || frames->type() != Value::Type::Array) {
        std::fprintf(stderr, "dump check: no frames array\n");
        return 1;
    }
    const auto expectedFrames = std::strtoull(argv[3], nullptr, 10);
    // A wrong count is recorded but does not end the check, so the frames that did arrive are
    // still compared.
    if (frames->Items().size() != expectedFrames)
        Fail(std::to_string(frames->Items().size()) + " frames published, " + std::to_string(expectedFrames) + " sent");

    const auto& cameras = poses->cameras;
    // Kept outside the frame loop, because they carry each camera's texture pointers from one
    // frame to the next.
    std::vector<std::string> colorPointers(cameras.size()), depthPointers(cameras.size());
    // Starting both at -1 lets a first index or event of 0 count as growth.
    int64_t previousIndex = -1;
    int64_t previousEvent = -1;
    for (std::size_t f = 0; f < frames->Items().size(); ++f) {
        const Value& frame = frames->Items()[f];
        const std::string where = "frame " + std::to_string(f);
        const Value* channel = frame.Find("channel");
        if (channel == nullptr || channel->AsString() != "ZAM.MURVEN.GAME") Fail(where + ": wrong channel");
        // Each render event publishes at most one frame, and events run in order.
        const Value* event = frame.Find("event");
        // A null event is allowed and leaves previousEvent alone, so in 3, null, 5 the 5 is
        // compared with 3. A missing event member is a mismatch.
        if (event == nullptr || (event->type() != Value::Type::Null && !event->IsNumber())) {
            Fail(where + ": no event");
        } else if (event->IsNumber()) {
            if (static_cast<int64_t>(event->AsNumber()) <= previousEvent) Fail(where + ": event does not grow");
            // Updated even after a mismatch, so one step back is reported once: in 5, 3, 4 just
            // the 3 fails.
            previousEvent = static_cast<int64_t>(event->AsNumber());
        }
        const Value* values = frame.Find("values");
        if (values == nullptr) {
            Fail(where + ": no values");
            continue;
        }
        ExpectInt(*values, "frame.sessionid", poses->sessionId, where);
        ExpectInt(*values, "frame.cameracount", static_cast<int64_t>(cameras.size()), where);
        // The first camera's index stands for the whole frame; the camera loop below then requires
        // the same index of all the others. Without it there is nothing to compare with, so the
        // rest of the frame is skipped.
        const Value* index = values->Find("frame.cameras.camera0.frameindex");
        if (index == nullptr || !index->IsNumber()) {
            Fail(where + ": no frame index");
            continue;
        }
        const auto frameIndex = static_cast<int64_t>(index->AsNumber());
        // Gaps are fine: 4 then 7 passes, while 4 then 4 fails.
        if (frameIndex <= previousIndex) Fail(where + ": frame index does not grow");
        previousIndex = frameIndex;
        const Value* metadata = values->Find("frame.metadata");
        // The text must match to the character, so frame 7 needs {"frame":7} without spaces.
        if (metadata == nullptr || metadata->AsString() != "{\"frame\":" + std::to_string(frameIndex) + "}")
            Fail(where + ": metadata does not name frame " + std::to_string(frameIndex));
        for (std::size_t c = 0; c < cameras.size(); ++c) {
            const RequestedCamera& want = cameras[c];
            const std::string p = "frame.cameras.camera" + std::to_string(c);
            ExpectInt(*values, p + ".id", want.id, where);
            ExpectInt(*values, p + ".frameindex", frameIndex, where);
            ExpectInt(*values, p + ".width", want.width, where);
            ExpectInt(*values, p + ".height", want.height, where);
            ExpectInt(*values, p + ".projectiontype", want.projectionType, where);
            ExpectInt(*values, p + ".depthencodingtype", want.depthEncodingType, where);
            ExpectFloats(*values, p + ".projectionmatrix", want.projectionMatrix, 16, where);
            ExpectFloats(*values, p + ".nearclipplane", &want.nearClipPlane, 1, where);
            ExpectFloats(*values, p + ".farclipplane", &want.farClipPlane, 1, where);
            ExpectFloats(*values, p + ".verticalfov", &want.verticalFov, 1, where);
            ExpectFloats(*values, p + ".orthographicsize", &want.orthographicSize, 1, where);
            ExpectFloats(*values, p + ".positionlocal", want.positionLocal, 3, where);
            ExpectFloats(*values, p + ".rotationlocal", want.rotationLocal, 4, where);
            // The poses file has no scale, so the published one is expected to be 1 on all three
            // axes.
            const float unit[3] = {1, 1, 1};
            ExpectFloats(*values, p + ".lossyscale", unit, 3, where);
            // Colour and depth must both have the camera's size; they differ in format and in the
            // slot that remembers their pointer.
            ExpectTexture(*values, "frame.texture" + std::to_string(c), want, host::kColorTextureFormat, where,
                          colorPointers[c]);
            ExpectTexture(*values, "frame.dtexture" + std::to_string(c), want, host::kDepthTextureFormat, where,
                          depthPointers[c]);
        }
        // Looks one place past the last requested camera: with two cameras, camera2 must not
        // exist.
        if (values->Find("frame.cameras.camera" + std::to_string(cameras.size()) + ".id") != nullptr)
            Fail(where + ": more cameras than requested");
    }
    // Done after the frame loop, once the pointers are known. An empty colour pointer is passed
    // over here, since two empty ones would compare equal.
    for (std::size_t c = 0; c < cameras.size(); ++c)
        if (!colorPointers[c].empty() && colorPointers[c] == depthPointers[c])
            Fail("camera " + std::to_string(c) + ": colour and depth name the same texture");
    if (failures > 0) {
        std::fprintf(stderr, "dump check: %d mismatch(es)\n", failures);
        return 1;
    }
    std::printf("dump check: %zu frame(s) carry the submitted values\n", frames->Items().size());
    return 0;
}
