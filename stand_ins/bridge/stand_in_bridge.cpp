/*
 * Keeps an in-memory store of typed byte values under string keys, with Set and Get as the calls
 * under test and the other methods there to script failures, seed values and inspect results. A
 * successful Set of the publish key copies the frame-prefixed values into a snapshot while
 * recording is on, and with pixel reading on it also reads back the textures those values name.
 * One mutex guards the store, the settings and the logs, and a second serialises the readback.
 * Where both are needed, the readback mutex is taken first, and code that adds a path must keep
 * that order.
 */
#include "stand_in_bridge.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#include "capture_protocol/bridge_key_schema.h"
#include "capture_protocol/bridge_names.h"

namespace zam_stand_in {
namespace {

// The runtime's side of the plugin's key schema.
namespace schema = bridge_protocol::schema;
namespace record_layout = schema::texture_record;
constexpr std::string_view kPublishKey = schema::kPublishKey.key;
constexpr std::string_view kFramePrefix = schema::kFrameKeyPrefix;

// The key is assembled once, from the first camera's prefix and the suffix the schema gives for
// the frameIndex field, and then kept so that later writes only compare against it.
const std::string& FirstCameraFrameIndexKey() {
    static const std::string key = bridge_protocol::CameraKeyPrefix(schema::kFrameBase, 0) +
                                   schema::SuffixAt(schema::kFrameCameraFields, offsetof(CameraDesc, frameIndex));
    return key;
}

// Copying with memcpy avoids an unaligned read from the byte vector. There is no bounds check, so
// the caller must know that `offset` plus the size of T lies inside it.
template <typename T>
T ReadAt(const std::vector<unsigned char>& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The record's own fields, by the byte offsets the runtime reads them at.
ZamStandInPixel FromRecord(const std::string& key, const std::vector<unsigned char>& record, void*& texture) {
    ZamStandInPixel pixel{};
    // The pixel starts zeroed and at most one byte less than the array is copied, so the key stays
    // terminated; a longer key is cut.
    std::memcpy(pixel.key, key.data(), std::min(key.size(), sizeof pixel.key - 1));
    texture = reinterpret_cast<void*>(ReadAt<uintptr_t>(record, record_layout::kNativeTextureOffset));
    pixel.recordFormat = ReadAt<int32_t>(record, record_layout::kFormatOffset);
    pixel.recordWidth = ReadAt<int32_t>(record, record_layout::kWidthOffset);
    pixel.recordHeight = ReadAt<int32_t>(record, record_layout::kHeightOffset);
    return pixel;
}

// Returns the full count even when fewer fit, so a caller can ask with a null `out` and then
// allocate. With 5 pixels and a capacity of 3, it copies 3 and returns 5.
uint32_t CopyPixels(const std::vector<ZamStandInPixel>& pixels, ZamStandInPixel* out, uint32_t capacity) {
    const auto count = static_cast<uint32_t>(pixels.size());
    if (out != nullptr) std::copy_n(pixels.begin(), std::min(count, capacity), out);
    return count;
}

}  // namespace

StandInBridge& Bridge() {
    static StandInBridge bridge;
    return bridge;
}

// Must be called with mutex_ held, once per Set or Get, because each call moves the countdown.
bool StandInBridge::InjectedFailure(std::string_view key) {
    bool fail = failEveryCall_;
    // Zero means no countdown. Starting at 3, two calls bring it to 1 and the third reaches 0 and
    // fails; after that it is off again. It is evaluated even if another rule already fails the
    // call, so the count stays in step with the calls.
    if (failCountdown_ != 0 && --failCountdown_ == 0) fail = true;
    if (!failKeys_.empty() && failKeys_.find(key) != failKeys_.end()) fail = true;
    return fail;
}

bool StandInBridge::RefusedFrameWrite(std::string_view key, const void* data, uint32_t size) const {
    // The size test comes before the copy below, so exactly four bytes are read. The refusal stays
    // armed and also rejects repeated writes of the same index.
    if (!refusedFrame_ || key != FirstCameraFrameIndexKey() || data == nullptr || size != sizeof(int32_t)) return false;
    int32_t frameIndex = 0;
    std::memcpy(&frameIndex, data, sizeof frameIndex);
    return frameIndex == *refusedFrame_;
}

void StandInBridge::RecordCall(int32_t op, const char* key, const unsigned char* data, bool dataGiven, uint32_t size,
                               uint32_t kind, bool succeeded, void* device) {
    if (!recording_) return;
    RecordedCall& call = calls_.emplace_back();
    call.op = op;
    // A null key is recorded apart from an empty one, and GetCall turns this flag back into a null
    // pointer.
    call.keyGiven = key != nullptr;
    if (key != nullptr) call.key = key;
    call.dataGiven = dataGiven;
    if (dataGiven && size != 0) call.data.assign(data, data + size);
    call.size = size;
    call.kind = kind;
    call.succeeded = succeeded;
    call.device = device;
}

void StandInBridge::Publish(const Value& channel) {
    if (!recording_) return;
    PublishedFrame& frame = published_.emplace_back();
    frame.channel.assign(channel.bytes.begin(), channel.bytes.end());
    // The store is ordered by key, so the keys sharing the prefix form one run starting at
    // lower_bound. The copies keep that order, which the binary search in PublishedValue depends
    // on.
    for (auto it = store_.lower_bound(kFramePrefix); it != store_.end() && it->first.starts_with(kFramePrefix); ++it) {
        frame.values.emplace_back(it->first, it->second);
    }
}

uint64_t StandInBridge::Set(const char* key, const void* data, uint32_t size, uint32_t kind) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t sleep = 0;
    if (key != nullptr) {
        std::lock_guard lock(mutex_);
        if (const auto it = sleepOnSet_.find(std::string_view(key)); it != sleepOnSet_.end()) sleep = it->second;
    }
    // The delay runs without the mutex, so other threads can use the store meanwhile. Failure
    // settings are read only after it, so a change made during the sleep applies to this call.
    if (sleep != 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
    std::unique_lock lock(mutex_);
    bool published = false;
    const bool usable = key != nullptr && (data != nullptr || size == 0);
    // The order matters: InjectedFailure runs first so that unusable calls count too, and `usable`
    // shields RefusedFrameWrite from building a string_view out of a null key.
    const bool succeeded = !InjectedFailure(key != nullptr ? key : "") && usable && !RefusedFrameWrite(key, data, size);
    if (succeeded) {
        auto it = store_.find(std::string_view(key));
        if (it == store_.end()) it = store_.emplace(key, Value{}).first;
        // Updating in place keeps the vector's storage: no allocation once a key has been
        // written at its size.
        it->second.bytes.assign(bytes, bytes + size);
        it->second.kind = kind;
        // The value is already stored at this point, so the snapshot sees the store as it stands
        // after this write.
        if (it->first == kPublishKey) {
            Publish(it->second);
            published = true;
        }
    }
    RecordCall(ZamStandInSet, key, bytes, usable, size, kind, succeeded, nullptr);
    // This has to come last: it releases the lock for a while, and another thread's call could
    // otherwise be logged ahead of this one.
    if (published && readPixels_) ReadPublishedPixels(lock);
    return succeeded ? 1 : 0;
}

uint64_t StandInBridge::Get(const char* key, void* data, uint32_t size, uint32_t kind) {
    auto* bytes = static_cast<unsigned char*>(data);
    std::lock_guard lock(mutex_);
    bool succeeded = !InjectedFailure(key != nullptr ? key : "") && key != nullptr && (data != nullptr || size == 0);
    if (succeeded) {
        const auto it = store_.find(std::string_view(key));
        // The size must match exactly; a larger buffer fails as well as a smaller one. The kind is
        // recorded but not compared.
        succeeded = it != store_.end() && it->second.bytes.size() == size;
        if (succeeded && size != 0) std::memcpy(bytes, it->second.bytes.data(), size);
    }
    // With a fill byte set, a failed read overwrites the whole buffer, so a caller that uses the
    // output despite the failure gets recognisable data. The log then holds those fill bytes.
    const bool garbled = !succeeded && garbage_ >= 0 && bytes != nullptr;
    if (garbled) std::memset(bytes, garbage_, size);
    RecordCall(ZamStandInGet, key, bytes, (succeeded || garbled) && bytes != nullptr, size, kind, succeeded, nullptr);
    return succeeded ? 1 : 0;
}

// Expects the lock held and returns with it held, but drops it in between. Records are copied out
// first, the textures are read without mutex_, and the results are stored once it is taken again.
void StandInBridge::ReadPublishedPixels(std::unique_lock<std::mutex>& lock) {
    std::vector<std::pair<ZamStandInPixel, void*>> found;
    for (auto it = store_.lower_bound(kFramePrefix); it != store_.end() && it->first.starts_with(kFramePrefix); ++it) {
        // This check protects FromRecord, whose reads are not bounded, and skips frame values that
        // are not texture records.
        if (it->second.kind != record_layout::kKind || it->second.bytes.size() != record_layout::kSize) continue;
        void* texture = nullptr;
        ZamStandInPixel pixel = FromRecord(it->first, it->second.bytes, texture);
        found.emplace_back(pixel, texture);
    }
    const uint64_t resets = resets_;
    const bool device = device_ != nullptr;
    // The frame Publish just recorded, if it recorded one.
    const std::size_t frame = recording_ ? published_.size() - 1 : SIZE_MAX;
    // Releasing here lets Set and Get go on during the readback, and avoids waiting for
    // readbackMutex_ with mutex_ held, which could deadlock against ReadPixels, SetDirectXDriver
    // or Reset.
    lock.unlock();

    std::vector<ZamStandInPixel> pixels;
    pixels.reserve(found.size());
    std::lock_guard readback(readbackMutex_);
    for (auto& [pixel, texture] : found) {
        // A missing texture is reported before a missing device, so a record with a null pointer
        // gets the same status either way.
        if (texture == nullptr) pixel.status = ZamStandInPixelNoTexture;
        else if (!device) pixel.status = ZamStandInPixelNoDevice;
        else readback_.Read(texture, pixel);
        pixels.push_back(pixel);
    }
    lock.lock();
    // A changed counter means Reset ran while the lock was released. The frame index and the
    // pixels then belong to discarded state and are dropped.
    if (resets != resets_) return;
    ++pixelPublishes_;
    // Without recording, `frame` is SIZE_MAX and fails this test, so only the latest pixels are
    // updated. The copy has to precede the move below.
    if (frame < published_.size()) published_[frame].pixels = pixels;
    latestPixels_ = std::move(pixels);
}

void StandInBridge::ReadPixels(bool on) {
    std::lock_guard readback(readbackMutex_);
    std::lock_guard lock(mutex_);
    readPixels_ = on;
    if (on) {
        // Passing on the remembered device lets SetDirectXDriver and ReadPixels(true) come in
        // either order.
        readback_.SetDevice(device_);
    } else {
        readback_.Release();
    }
}

uint32_t StandInBridge::LatestPixels(ZamStandInPixel* out, uint32_t capacity, uint64_t* publish) {
    std::lock_guard lock(mutex_);
    // The counter and the pixels are read under one lock, so they describe the same publish, and a
    // caller can tell a new result from one already seen.
    if (publish != nullptr) *publish = pixelPublishes_;
    return CopyPixels(latestPixels_, out, capacity);
}

uint32_t StandInBridge::PublishedPixels(uint64_t frame, ZamStandInPixel* out, uint32_t capacity) {
    std::lock_guard lock(mutex_);
    const PublishedFrame* published = Frame(frame);
    return published != nullptr ? CopyPixels(published->pixels, out, capacity) : 0;
}

uint64_t StandInBridge::SetDirectXDriver(void* device) {
    std::lock_guard readback(readbackMutex_);
    std::lock_guard lock(mutex_);
    device_ = device;
    if (readPixels_) readback_.SetDevice(device);
    RecordCall(ZamStandInSetDirectXDriver, nullptr, nullptr, false, 0, 0, true, device);
    return 1;
}

void StandInBridge::Reset() {
    std::lock_guard readback(readbackMutex_);
    std::lock_guard lock(mutex_);
    // The counter is raised and never cleared, which is how a readback in progress notices that
    // its results are out of date.
    ++resets_;
    device_ = nullptr;
    readPixels_ = false;
    readback_.Release();
    pixelPublishes_ = 0;
    latestPixels_.clear();
    store_.clear();
    recording_ = true;
    failCountdown_ = 0;
    failKeys_.clear();
    failEveryCall_ = false;
    garbage_ = -1;
    refusedFrame_.reset();
    sleepOnSet_.clear();
    calls_.clear();
    published_.clear();
}

void StandInBridge::Record(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
}

// Writes straight to the store: no failure rule applies, nothing is logged, and seeding the
// publish key does not publish.
void StandInBridge::Seed(const char* key, const void* data, uint32_t size, uint32_t kind) {
    if (key == nullptr || (data == nullptr && size != 0)) return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::lock_guard lock(mutex_);
    Value& value = store_[key];
    value.bytes.assign(bytes, bytes + size);
    value.kind = kind;
}

void StandInBridge::Erase(const char* key) {
    if (key == nullptr) return;
    std::lock_guard lock(mutex_);
    const auto it = store_.find(std::string_view(key));
    if (it != store_.end()) store_.erase(it);
}

// Counts from the next Set or Get, so 1 fails that very call, and 0 cancels a pending countdown.
void StandInBridge::FailNthCall(uint64_t n) {
    std::lock_guard lock(mutex_);
    failCountdown_ = n;
}

void StandInBridge::FailKey(const char* key) {
    if (key == nullptr) return;
    std::lock_guard lock(mutex_);
    failKeys_.emplace(key);
}

void StandInBridge::FailEveryCall(bool on) {
    std::lock_guard lock(mutex_);
    failEveryCall_ = on;
}

void StandInBridge::RefuseFrame(int32_t frameIndex) {
    std::lock_guard lock(mutex_);
    refusedFrame_ = frameIndex;
}

void StandInBridge::GarbageOnFailure(int32_t byteOrMinusOne) {
    std::lock_guard lock(mutex_);
    // Any negative value turns the filling off; otherwise only the low byte is kept, so 300
    // becomes 44.
    garbage_ = byteOrMinusOne < 0 ? -1 : (byteOrMinusOne & 0xFF);
}

void StandInBridge::SleepOnSet(const char* key, uint32_t milliseconds) {
    if (key == nullptr) return;
    std::lock_guard lock(mutex_);
    if (milliseconds == 0) {
        if (const auto it = sleepOnSet_.find(std::string_view(key)); it != sleepOnSet_.end()) sleepOnSet_.erase(it);
    } else {
        sleepOnSet_[key] = milliseconds;
    }
}

uint64_t StandInBridge::CallCount() {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

// The pointers handed out refer to the log entry itself and not to copies, so they are valid at
// most until Reset clears the log.
bool StandInBridge::GetCall(uint64_t index, ZamStandInCall* out) {
    std::lock_guard lock(mutex_);
    if (out == nullptr || index >= calls_.size()) return false;
    const RecordedCall& call = calls_[index];
    out->op = call.op;
    out->key = call.keyGiven ? call.key.c_str() : nullptr;
    out->data = call.dataGiven ? call.data.data() : nullptr;
    out->size = call.size;
    out->kind = call.kind;
    out->succeeded = call.succeeded;
    out->device = call.device;
    return true;
}

// Callers hold mutex_ and must keep it while they use the result.
const StandInBridge::PublishedFrame* StandInBridge::Frame(uint64_t frame) const {
    return frame < published_.size() ? &published_[frame] : nullptr;
}

uint64_t StandInBridge::PublishedCount() {
    std::lock_guard lock(mutex_);
    return published_.size();
}

const char* StandInBridge::PublishedChannel(uint64_t frame) {
    std::lock_guard lock(mutex_);
    const PublishedFrame* published = Frame(frame);
    return published != nullptr ? published->channel.c_str() : nullptr;
}

bool StandInBridge::PublishedValue(uint64_t frame, const char* key, const unsigned char** data, uint32_t* size,
                                   uint32_t* kind) {
    if (key == nullptr) return false;
    std::lock_guard lock(mutex_);
    const PublishedFrame* published = Frame(frame);
    if (published == nullptr) return false;
    const std::string_view wanted(key);
    // Works only because Publish stored the entries in key order. The bytes returned are the
    // snapshot's own, so later writes to the store do not alter them.
    const auto it = std::lower_bound(published->values.begin(), published->values.end(), wanted,
                                     [](const auto& entry, std::string_view k) { return entry.first < k; });
    if (it == published->values.end() || it->first != wanted) return false;
    if (data != nullptr) *data = it->second.bytes.data();
    if (size != nullptr) *size = static_cast<uint32_t>(it->second.bytes.size());
    if (kind != nullptr) *kind = it->second.kind;
    return true;
}

// Counting `index` up from 0 walks the frame's keys in order, and null marks the end.
const char* StandInBridge::PublishedKey(uint64_t frame, uint64_t index) {
    std::lock_guard lock(mutex_);
    const PublishedFrame* published = Frame(frame);
    if (published == nullptr || index >= published->values.size()) return nullptr;
    return published->values[index].first.c_str();
}

}  // namespace zam_stand_in
