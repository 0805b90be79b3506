#include "stand_in_bridge.h"

#include <algorithm>
#include <cstring>

namespace zam_stand_in {
namespace {

constexpr std::string_view kPublishKey = "publish";
constexpr std::string_view kFramePrefix = "frame.";
constexpr std::string_view kFirstCameraFrameIndexKey = "frame.cameras.camera0.frameindex";

}  // namespace

StandInBridge& Bridge() {
    static StandInBridge bridge;
    return bridge;
}

bool StandInBridge::InjectedFailure(std::string_view key) {
    bool fail = failEveryCall_;
    if (failCountdown_ != 0 && --failCountdown_ == 0) fail = true;
    if (!failKeys_.empty() && failKeys_.find(key) != failKeys_.end()) fail = true;
    return fail;
}

bool StandInBridge::RefusedFrameWrite(std::string_view key, const void* data, uint32_t size) const {
    if (!refusedFrame_ || key != kFirstCameraFrameIndexKey || data == nullptr || size != sizeof(int32_t)) return false;
    int32_t frameIndex = 0;
    std::memcpy(&frameIndex, data, sizeof frameIndex);
    return frameIndex == *refusedFrame_;
}

void StandInBridge::RecordCall(int32_t op, const char* key, const unsigned char* data, bool dataGiven,
                               uint32_t size, uint32_t kind, bool succeeded, void* device) {
    if (!recording_) return;
    RecordedCall& call = calls_.emplace_back();
    call.op = op;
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
    for (auto it = store_.lower_bound(kFramePrefix); it != store_.end() && it->first.starts_with(kFramePrefix); ++it) {
        frame.values.emplace_back(it->first, it->second);
    }
}

uint64_t StandInBridge::Set(const char* key, const void* data, uint32_t size, uint32_t kind) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::lock_guard lock(mutex_);
    const bool usable = key != nullptr && (data != nullptr || size == 0);
    const bool succeeded = !InjectedFailure(key != nullptr ? key : "") && usable && !RefusedFrameWrite(key, data, size);
    if (succeeded) {
        auto it = store_.find(std::string_view(key));
        if (it == store_.end()) it = store_.emplace(key, Value{}).first;
        // Updating in place keeps the vector's storage: no allocation once a key has been
        // written at its size.
        it->second.bytes.assign(bytes, bytes + size);
        it->second.kind = kind;
        if (it->first == kPublishKey) Publish(it->second);
    }
    RecordCall(ZamStandInSet, key, bytes, usable, size, kind, succeeded, nullptr);
    return succeeded ? 1 : 0;
}

uint64_t StandInBridge::Get(const char* key, void* data, uint32_t size, uint32_t kind) {
    auto* bytes = static_cast<unsigned char*>(data);
    std::lock_guard lock(mutex_);
    bool succeeded = !InjectedFailure(key != nullptr ? key : "") && key != nullptr && (data != nullptr || size == 0);
    if (succeeded) {
        const auto it = store_.find(std::string_view(key));
        succeeded = it != store_.end() && it->second.bytes.size() == size;
        if (succeeded && size != 0) std::memcpy(bytes, it->second.bytes.data(), size);
    }
    const bool garbled = !succeeded && garbage_ >= 0 && bytes != nullptr;
    if (garbled) std::memset(bytes, garbage_, size);
    RecordCall(ZamStandInGet, key, bytes, (succeeded || garbled) && bytes != nullptr, size, kind, succeeded, nullptr);
    return succeeded ? 1 : 0;
}

uint64_t StandInBridge::SetDirectXDriver(void* device) {
    std::lock_guard lock(mutex_);
    RecordCall(ZamStandInSetDirectXDriver, nullptr, nullptr, false, 0, 0, true, device);
    return 1;
}

void StandInBridge::Reset() {
    std::lock_guard lock(mutex_);
    store_.clear();
    recording_ = true;
    failCountdown_ = 0;
    failKeys_.clear();
    failEveryCall_ = false;
    garbage_ = -1;
    refusedFrame_.reset();
    calls_.clear();
    published_.clear();
}

void StandInBridge::Record(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
}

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
    garbage_ = byteOrMinusOne < 0 ? -1 : (byteOrMinusOne & 0xFF);
}

uint64_t StandInBridge::CallCount() {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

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
    const auto it = std::lower_bound(published->values.begin(), published->values.end(), wanted,
                                     [](const auto& entry, std::string_view k) { return entry.first < k; });
    if (it == published->values.end() || it->first != wanted) return false;
    if (data != nullptr) *data = it->second.bytes.data();
    if (size != nullptr) *size = static_cast<uint32_t>(it->second.bytes.size());
    if (kind != nullptr) *kind = it->second.kind;
    return true;
}

const char* StandInBridge::PublishedKey(uint64_t frame, uint64_t index) {
    std::lock_guard lock(mutex_);
    const PublishedFrame* published = Frame(frame);
    if (published == nullptr || index >= published->values.size()) return nullptr;
    return published->values[index].first.c_str();
}

}  // namespace zam_stand_in
