// What a call through one of the resource classes' pure slots does. The compiler fills
// those slots with a weak reference to this handler; with the C++ runtime linked in
// statically nothing else defines it, the reference stays null, and such a call would jump
// to address 0. A game's crash report should say what happened instead.
#include <cstdio>
#include <cstdlib>

#include "platform/os.h"

extern "C" [[noreturn]] void __cxa_pure_virtual() {
    static const char kText[] =
        "murven-capture: pure virtual function called: a graphics resource whose class the graphics library "
        "defines was used while it was being made or destroyed, or its class lacks that function\n";
    platform::NativeOs().WriteDebugOutput(kText);
    if (!platform::NativeOsFacilities().debugOutputIsStandardError) {
        std::fputs(kText, stderr);
        std::fflush(stderr);
    }
    std::abort();
}
