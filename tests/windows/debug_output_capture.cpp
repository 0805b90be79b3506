#include "debug_output_capture.h"

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <mutex>

namespace windows_test {
namespace {

// Not every SDK defines the wide form; its value is fixed by the system.
constexpr DWORD kDbgPrintExceptionWide = 0x4001000A;

std::mutex textsMutex;
std::vector<std::string> texts;

void Record(ULONG_PTR length, ULONG_PTR address) {
    const char* text = reinterpret_cast<const char*>(address);
    if (text == nullptr || length == 0) return;
    // The length counts the terminator.
    std::lock_guard lock(textsMutex);
    texts.emplace_back(text, length - 1);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
        Record(record->ExceptionInformation[0], record->ExceptionInformation[1]);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    // Newer systems raise the wide form first, carrying the 8-bit text as well.
    if (record->ExceptionCode == kDbgPrintExceptionWide && record->NumberParameters >= 4) {
        Record(record->ExceptionInformation[2], record->ExceptionInformation[3]);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

DebugOutputCapture::DebugOutputCapture() {
    {
        std::lock_guard lock(textsMutex);
        texts.clear();
    }
    handler_ = AddVectoredExceptionHandler(1, OnException);
}

DebugOutputCapture::~DebugOutputCapture() {
    if (handler_ != nullptr) RemoveVectoredExceptionHandler(handler_);
}

std::vector<std::string> DebugOutputCapture::Texts() const {
    std::lock_guard lock(textsMutex);
    return texts;
}

}  // namespace windows_test
