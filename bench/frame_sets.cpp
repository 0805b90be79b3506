/*
 * Creates a batch's captures, each with a sample frame tied to its context, and checks that their
 * queues are empty.
 */
#include "frame_sets.h"

namespace bench {

CaptureSet::CaptureSet(uint32_t cameras) {
    for (int i = 0; i < kFramesPerIteration; ++i) {
        ErrorCode error = Ok;
        Capture* capture = CreateCapture(&error);
        if (capture == nullptr) {
            // Captures made before the failure stay in the list, and the destructor still destroys
            // them.
            failure_ = "CreateCapture failed with " + std::to_string(error);
            return;
        }
        captures_.push_back(capture);
        samples_.push_back(std::make_unique<perf::SampleFrame>(cameras, GetResourceContext(capture)));
    }
}

CaptureSet::~CaptureSet() {
    for (Capture* capture : captures_) DestroyCapture(capture);
}

bool CaptureSet::Drained() const {
    for (Capture* capture : captures_) {
        if (capture::CaptureRegistry::Find(capture)->frames.ApproxSize() != 0) return false;
    }
    return true;
}

}  // namespace bench
