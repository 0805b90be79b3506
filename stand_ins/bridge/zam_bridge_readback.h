// Controls of the stand-in bridge runtime's texture read-back: at each publish it reads
// the centre pixel of every texture record in its store, on the device it was handed, as
// the companion application would read the frame's textures.
#pragma once

#include <cstdint>

#include "zam_bridge_control.h"

extern "C" {

enum ZamStandInPixelStatus : int32_t {
    ZamStandInPixelRead = 0,
    ZamStandInPixelNoDevice = 1,          // no device was handed over
    ZamStandInPixelNoTexture = 2,         // the record's texture pointer is null
    ZamStandInPixelOtherDevice = 3,       // the texture belongs to another device
    ZamStandInPixelUnreadableFormat = 4,  // a format, or multisampling, the read-back does not copy
    ZamStandInPixelCopyFailed = 5,        // a staging texture could not be made or mapped
    ZamStandInPixelUnsupported = 6,       // this build of the runtime has no Direct3D 11
};

// One texture record as the runtime found it at a publish, and what its texture held.
typedef struct ZamStandInPixel {
    char key[48];          // the record's key, cut short if longer
    int32_t status;        // ZamStandInPixelStatus
    int32_t recordFormat;  // the record's fields
    int32_t recordWidth;
    int32_t recordHeight;
    int32_t textureFormat;  // the texture's own description; 0 where it was not read
    int32_t textureWidth;
    int32_t textureHeight;
    uint32_t size;            // bytes of the pixel in `bytes`
    unsigned char bytes[16];  // the pixel at (width / 2, height / 2) of the texture's description
} ZamStandInPixel;

// Off by default and after a reset; off also drops the staging textures.
ZAM_STAND_IN_API void ZamStandInReadPixels(bool on);
// The pixels read at the latest publish, kept whether or not recording is on: fills up to
// `capacity` and returns how many there were. `publish` (may be null) receives the number
// of publishes whose pixels have been read since the reset, so 0 before the first.
ZAM_STAND_IN_API uint32_t ZamStandInLatestPixels(ZamStandInPixel* out, uint32_t capacity, uint64_t* publish);
// The pixels read at a recorded published frame (ZamStandInPublishedCount's numbering).
ZAM_STAND_IN_API uint32_t ZamStandInPublishedPixels(uint64_t frame, ZamStandInPixel* out, uint32_t capacity);

}  // extern "C"
