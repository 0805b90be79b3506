// Collects, word for word, what this process sends to the debugger output while an
// instance is alive. OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text;
// a vectored handler sees it first and continues execution, as a debugger would.
#pragma once

#include <string>
#include <vector>

namespace windows_test {

class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    // One entry per OutputDebugStringA call, in call order.
    std::vector<std::string> Texts() const;

private:
    void* handler_;
};

}  // namespace windows_test
