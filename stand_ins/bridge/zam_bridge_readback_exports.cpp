// The exports of zam_bridge_readback.h.
#include "stand_in_bridge.h"
#include "zam_bridge_readback.h"

using zam_stand_in::Bridge;

extern "C" {

ZAM_STAND_IN_API void ZamStandInReadPixels(bool on) { Bridge().ReadPixels(on); }
// The result is the number available, not the number copied: with 5 pixels and a capacity of 2, it
// returns 5 but fills 2 entries. Read no further than the smaller.
ZAM_STAND_IN_API uint32_t ZamStandInLatestPixels(ZamStandInPixel* out, uint32_t capacity, uint64_t* publish) {
    return Bridge().LatestPixels(out, capacity, publish);
}
ZAM_STAND_IN_API uint32_t ZamStandInPublishedPixels(uint64_t frame, ZamStandInPixel* out, uint32_t capacity) {
    return Bridge().PublishedPixels(frame, out, capacity);
}

}  // extern "C"
