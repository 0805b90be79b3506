// Force-included into every C++ file of the ThreadSanitizer build (see the tsan preset).
//
// The frame queue synchronises its two threads with relaxed atomics and standalone
// fences, and ThreadSanitizer does not model standalone fences: without help it reports
// every hand-over of a frame as a race (on the frame's strings and vectors, and on the
// queue's blocks). The queue's header has hooks for this, AE_TSAN_ANNOTATE_RELEASE and
// AE_TSAN_ANNOTATE_ACQUIRE, called next to each release and acquire fence, but it fills
// them in only where __has_feature(thread_sanitizer) exists, which is clang and not GCC
// 12. For GCC we fill them in the same way the header does for clang: each release fence
// is a happens-before on one process-wide address and each acquire fence a happens-after
// on it.
//
// Cost of this approximation: an acquire fence in one queue also synchronises with a
// release fence in any other queue, so a race between two threads whose only ordering is
// some unrelated queue operation could go unreported. Nothing is suppressed: every other
// access is checked as usual.
#pragma once

#if defined(__SANITIZE_THREAD__) && !defined(__has_feature) && !defined(AE_TSAN_ANNOTATE_RELEASE)
extern "C" void AnnotateHappensBefore(const char* file, int line, const volatile void* address);
extern "C" void AnnotateHappensAfter(const char* file, int line, const volatile void* address);
namespace murven_tsan {
inline int queueFences;
}  // namespace murven_tsan
#  define AE_TSAN_ANNOTATE_RELEASE() AnnotateHappensBefore(__FILE__, __LINE__, &::murven_tsan::queueFences)
#  define AE_TSAN_ANNOTATE_ACQUIRE() AnnotateHappensAfter(__FILE__, __LINE__, &::murven_tsan::queueFences)
#endif
