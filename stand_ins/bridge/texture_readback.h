// Reads one pixel of a texture named by a texture record, on the device the runtime was
// handed. One file per build: Direct3D 11 on Windows, nothing elsewhere.
#pragma once

#include <memory>

#include "zam_bridge_readback.h"

namespace zam_stand_in {

class TextureReadback {
public:
    TextureReadback();
    // Leaves what it holds to the process: at unload the system's Direct3D may be gone.
    ~TextureReadback();
    TextureReadback(const TextureReadback&) = delete;
    TextureReadback& operator=(const TextureReadback&) = delete;

    // A device other than the last one drops what was made for that one.
    void SetDevice(void* device);
    // Releases the staging textures and the device's context.
    void Release();
    // Fills the texture's description and its centre pixel, and the status. Only for a
    // texture that is not null, after a device was set.
    void Read(void* texture, ZamStandInPixel& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zam_stand_in
