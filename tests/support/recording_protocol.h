// A capture protocol for tests: it answers as the test tells it and writes down every
// call with its arguments. The journal outlives the protocol, so a test can still read
// it, the destruction included, after the plugin has destroyed the protocol.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture_protocol/capture_protocol.h"

namespace test_support {

enum class Op {
    Load,
    Unload,
    SetGraphics,
    IsConnected,
    SetApplicationOutput,
    SetAudio,
    GetRequestedFrame,
    SubmitFrame,
    SetTexture,
    Publish,
    Destroyed,
};

struct Call {
    Op op;
    // SubmitFrame
    int32_t sessionId = 0;
    std::vector<CameraDesc> cameras{};
    std::string metadata{};
    // SetTexture
    uint32_t cameraIndex = 0;
    const vun::plom::Resource* resource = nullptr;
    TextureKind kind = Color;
    // The addresses the forwarding exports handed on.
    IUnityInterfaces* unity = nullptr;
    const void* argument = nullptr;
    const void* storage = nullptr;
    uint32_t count = 0;
};

// Shared between the test and its RecordingProtocol, which may run on the render thread.
class ProtocolJournal {
public:
    // Answers. The render thread's ones may change while it runs.
    ErrorCode loadResult = Ok;
    ErrorCode unloadResult = Ok;
    ErrorCode setGraphicsResult = Ok;
    std::expected<bool, ErrorCode> connected = true;
    ErrorCode applicationOutputResult = Ok;
    ErrorCode audioResult = Ok;
    ErrorCode requestedFrameResult = Ok;
    std::atomic<ErrorCode> submitResult{Ok};
    // SubmitFrame of this one session answers `refusedWith` instead of `submitResult`.
    std::atomic<int32_t> refusedSession{INT32_MIN};
    std::atomic<ErrorCode> refusedWith{FrameWriteFailed};
    std::atomic<ErrorCode> setTextureResult{Ok};
    std::atomic<ErrorCode> publishResult{Ok};
    // Runs inside SubmitFrame after the call is written down; set it before the render
    // thread starts. Lets a test hold a render event inside the protocol.
    std::function<void()> insideSubmit;
    // Off: calls are answered but not written down, so that the protocol allocates nothing.
    std::atomic<bool> recording{true};
    // The same inside GetRequestedFrame, on the script thread that calls it.
    std::function<void()> insideRequestedFrame;

    void Record(Call call) {
        if (!recording.load()) return;
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::vector<Call> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<Op> Ops() const {
        std::lock_guard lock(mutex_);
        std::vector<Op> ops;
        for (const Call& call : calls_) ops.push_back(call.op);
        return ops;
    }
    std::vector<Call> CallsOf(Op op) const {
        std::lock_guard lock(mutex_);
        std::vector<Call> matching;
        for (const Call& call : calls_)
            if (call.op == op) matching.push_back(call);
        return matching;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

class RecordingProtocol final : public CaptureProtocol {
public:
    explicit RecordingProtocol(std::shared_ptr<ProtocolJournal> journal) : journal_(std::move(journal)) {}
    ~RecordingProtocol() override { journal_->Record({.op = Op::Destroyed}); }

    // A destroyed protocol's memory is kept until the process exits. A render event that
    // still uses it after a premature destruction then stops at a pure virtual call,
    // instead of running on memory the allocator has handed out again. The operator new
    // stays out of line: inlined, the compiler sees the global operator new's block reach
    // this class's operator delete and takes the two for a mismatched pair.
    [[gnu::noinline]] static void* operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void* memory) {
        static Graveyard graveyard;
        graveyard.Bury(memory);
    }

    ErrorCode Load() override {
        journal_->Record({.op = Op::Load});
        return journal_->loadResult;
    }
    ErrorCode Unload() override {
        journal_->Record({.op = Op::Unload});
        return journal_->unloadResult;
    }
    ErrorCode SetGraphics(IUnityInterfaces* unity) override {
        journal_->Record({.op = Op::SetGraphics, .unity = unity});
        return journal_->setGraphicsResult;
    }
    std::expected<bool, ErrorCode> IsConnected() override {
        journal_->Record({.op = Op::IsConnected});
        return journal_->connected;
    }
    ErrorCode SetApplicationOutput(const ApplicationOutput& output) override {
        journal_->Record({.op = Op::SetApplicationOutput, .argument = &output});
        return journal_->applicationOutputResult;
    }
    ErrorCode SetAudio(const float* samples, uint32_t sampleCount) override {
        journal_->Record({.op = Op::SetAudio, .argument = samples, .count = sampleCount});
        return journal_->audioResult;
    }
    ErrorCode GetRequestedFrame(RequestedFrame& out, std::vector<RequestedCamera>& storage) override {
        journal_->Record({.op = Op::GetRequestedFrame, .argument = &out, .storage = &storage});
        if (journal_->insideRequestedFrame) journal_->insideRequestedFrame();
        return journal_->requestedFrameResult;
    }
    ErrorCode SubmitFrame(int32_t sessionId, const std::vector<CameraDesc>& cameras,
                          const std::string& metadata) override {
        // The copies of the frame are made only for a journal that keeps them.
        if (journal_->recording.load())
            journal_->Record({.op = Op::SubmitFrame, .sessionId = sessionId, .cameras = cameras, .metadata = metadata});
        if (journal_->insideSubmit) journal_->insideSubmit();
        if (sessionId == journal_->refusedSession.load()) return journal_->refusedWith.load();
        return journal_->submitResult.load();
    }
    ErrorCode SetTexture(uint32_t cameraIndex, const std::shared_ptr<vun::plom::Resource>& resource,
                         TextureKind kind) override {
        journal_->Record({.op = Op::SetTexture, .cameraIndex = cameraIndex, .resource = resource.get(), .kind = kind});
        return journal_->setTextureResult.load();
    }
    ErrorCode Publish() override {
        journal_->Record({.op = Op::Publish});
        return journal_->publishResult.load();
    }

private:
    class Graveyard {
    public:
        void Bury(void* memory) {
            std::lock_guard lock(mutex_);
            buried_.push_back(memory);
        }
        ~Graveyard() {
            for (void* memory : buried_) ::operator delete(memory);
        }

    private:
        std::mutex mutex_;
        std::vector<void*> buried_;
    };

    std::shared_ptr<ProtocolJournal> journal_;
};

}  // namespace test_support
