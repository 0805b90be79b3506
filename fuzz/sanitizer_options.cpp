// Defaults for the sanitizers in every fuzz target, so that a bare run behaves as in CI.
//
// The resource classes are defined twice on purpose, in the plugin and in the graphics
// library (the real library does the same), and both copies link into a fuzz target. At
// level 1 AddressSanitizer still reports a global defined twice with different sizes,
// which would be a real conflict; identical copies pass.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=1"; }
