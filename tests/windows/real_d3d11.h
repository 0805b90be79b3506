// A Direct3D 11 device of the machine's own driver (under Wine: Mesa's software renderer on
// the X display). Where none can be made, a test either fails, when the run demands
// Direct3D 11 (MURVEN_REQUIRE_D3D11=1, as CI sets it), or says why it skips.
#pragma once

#include <string>

#include "platform/d3d11.h"

namespace windows_test {

class RealD3D11 {
public:
    RealD3D11();
    ~RealD3D11();
    RealD3D11(const RealD3D11&) = delete;
    RealD3D11& operator=(const RealD3D11&) = delete;

    ID3D11Device* device() const { return device_; }
    // Why there is no device, or "".
    const std::string& failure() const { return failure_; }
    // A 2D texture of the device, one mip level, default usage; null on failure.
    // `initial`, when given, fills the texture's one level.
    ID3D11Texture2D* MakeTexture(UINT width, UINT height, DXGI_FORMAT format, UINT bindFlags,
                                 const D3D11_SUBRESOURCE_DATA* initial = nullptr) const;

    static bool Required();

private:
    ID3D11Device* device_ = nullptr;
    ID3D11DeviceContext* context_ = nullptr;
    std::string failure_;
};

// The current reference count of a COM object, leaving it unchanged.
unsigned long ReferenceCount(IUnknown* object);

}  // namespace windows_test

// In a test body: stops the test unless `d3d` holds a device, failing when it is required.
#define MURVEN_NEED_D3D11(d3d)                                                                             \
  do {                                                                                                     \
    if ((d3d).device() == nullptr) {                                                                       \
      if (::windows_test::RealD3D11::Required()) FAIL() << "Direct3D 11 is required: " << (d3d).failure(); \
      GTEST_SKIP() << "no Direct3D 11 device (" << (d3d).failure()                                         \
                   << "); run under a display, or set MURVEN_REQUIRE_D3D11=1 to fail instead";             \
    }                                                                                                      \
  } while (false)
