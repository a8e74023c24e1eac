// The leak check at exit crashes in its own tracer on this test program: it
// finds a garbage dynamic-TLS range on the main thread once Qt's image
// plugins are loaded after workers were started from a thread. It could
// report nothing either way; the address and undefined-behaviour checks
// still run.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
