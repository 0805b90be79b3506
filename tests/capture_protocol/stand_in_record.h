// Reading and seeding the stand-in bridge runtime: its call record, its store and the
// frames it published.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "zam_bridge_control.h"

namespace bridge_test {

// One call the stand-in bridge saw, copied out of its record.
struct Call {
    int32_t op;
    std::string key;
    std::vector<unsigned char> data;
    uint32_t size;
    uint32_t kind;
    bool succeeded;
    void* device;
};

inline uint64_t Mark() { return ZamStandInCallCount(); }

inline std::vector<Call> CallsSince(uint64_t mark) {
    std::vector<Call> calls;
    for (uint64_t i = mark; i < ZamStandInCallCount(); ++i) {
        ZamStandInCall raw{};
        if (!ZamStandInGetCall(i, &raw)) break;
        Call call{raw.op, raw.key != nullptr ? raw.key : "", {}, raw.size, raw.kind, raw.succeeded, raw.device};
        if (raw.data != nullptr) call.data.assign(raw.data, raw.data + raw.size);
        calls.push_back(std::move(call));
    }
    return calls;
}

inline std::vector<std::string> KeysOf(const std::vector<Call>& calls) {
    std::vector<std::string> keys;
    for (const Call& call : calls) keys.push_back(call.key);
    return keys;
}

template <typename T>
void Seed(const char* key, const T& value, uint32_t kind) {
    ZamStandInSeed(key, &value, sizeof value, kind);
}

// A value of a published frame, or nullopt when the frame has no such key.
inline std::optional<std::vector<unsigned char>> PublishedBytes(uint64_t frame, const std::string& key) {
    const unsigned char* data = nullptr;
    uint32_t size = 0;
    uint32_t kind = 0;
    if (!ZamStandInPublishedValue(frame, key.c_str(), &data, &size, &kind)) return std::nullopt;
    return std::vector<unsigned char>(data, data + size);
}

template <typename T>
T ValueAt(const std::vector<unsigned char>& bytes, std::size_t offset) {
    T value{};
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

}  // namespace bridge_test
