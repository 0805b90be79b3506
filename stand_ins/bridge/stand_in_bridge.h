// The stand-in bridge runtime's state: a thread-safe key/value store with the faults, the
// call record and the published frames that tests and the headless host control.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "texture_readback.h"
#include "zam_bridge_control.h"
#include "zam_bridge_readback.h"

namespace zam_stand_in {

class StandInBridge {
public:
    uint64_t Set(const char* key, const void* data, uint32_t size, uint32_t kind);
    uint64_t Get(const char* key, void* data, uint32_t size, uint32_t kind);
    uint64_t SetDirectXDriver(void* device);

    void Reset();
    void Record(bool on);
    void Seed(const char* key, const void* data, uint32_t size, uint32_t kind);
    void Erase(const char* key);

    void FailNthCall(uint64_t n);
    void FailKey(const char* key);
    void FailEveryCall(bool on);
    void GarbageOnFailure(int32_t byteOrMinusOne);
    void RefuseFrame(int32_t frameIndex);
    void SleepOnSet(const char* key, uint32_t milliseconds);

    uint64_t CallCount();
    bool GetCall(uint64_t index, ZamStandInCall* out);

    uint64_t PublishedCount();
    const char* PublishedChannel(uint64_t frame);
    bool PublishedValue(uint64_t frame, const char* key, const unsigned char** data, uint32_t* size, uint32_t* kind);
    const char* PublishedKey(uint64_t frame, uint64_t index);

    void ReadPixels(bool on);
    uint32_t LatestPixels(ZamStandInPixel* out, uint32_t capacity, uint64_t* publish);
    uint32_t PublishedPixels(uint64_t frame, ZamStandInPixel* out, uint32_t capacity);

private:
    struct Value {
        std::vector<unsigned char> bytes;
        uint32_t kind = 0;
    };
    struct RecordedCall {
        int32_t op = 0;
        bool keyGiven = false;
        std::string key;
        bool dataGiven = false;
        std::vector<unsigned char> data;
        uint32_t size = 0;
        uint32_t kind = 0;
        bool succeeded = false;
        void* device = nullptr;
    };
    struct PublishedFrame {
        std::string channel;
        std::vector<std::pair<std::string, Value>> values;  // ascending by key
        std::vector<ZamStandInPixel> pixels;                // ascending by key
    };

    // Consumes the n-th-call countdown; true when this Set or Get is to fail.
    bool InjectedFailure(std::string_view key);
    // True when this Set writes the refused frame's camera 0 frame index.
    bool RefusedFrameWrite(std::string_view key, const void* data, uint32_t size) const;
    void RecordCall(int32_t op, const char* key, const unsigned char* data, bool dataGiven, uint32_t size,
                    uint32_t kind, bool succeeded, void* device);
    void Publish(const Value& channel);
    const PublishedFrame* Frame(uint64_t frame) const;
    // Called with `lock` held, right after a publish; reads with it released, so that calls
    // from other threads do not wait on the device.
    void ReadPublishedPixels(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::map<std::string, Value, std::less<>> store_;
    bool recording_ = true;
    uint64_t failCountdown_ = 0;
    std::set<std::string, std::less<>> failKeys_;
    bool failEveryCall_ = false;
    int32_t garbage_ = -1;
    std::optional<int32_t> refusedFrame_;
    std::map<std::string, uint32_t, std::less<>> sleepOnSet_;
    // Deques: handed-out pointers into earlier elements stay valid while more are added.
    std::deque<RecordedCall> calls_;
    std::deque<PublishedFrame> published_;

    void* device_ = nullptr;  // as handed to SetDirectXDriver; not owned
    bool readPixels_ = false;
    uint64_t resets_ = 0;  // tells a read that a reset came while the lock was released
    uint64_t pixelPublishes_ = 0;
    std::vector<ZamStandInPixel> latestPixels_;
    std::mutex readbackMutex_;  // the read-back's device objects; taken before mutex_, never inside it
    TextureReadback readback_;
};

StandInBridge& Bridge();

}  // namespace zam_stand_in
