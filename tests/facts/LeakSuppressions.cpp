// libheif's HEVC encoder, which makes the tests' HEIC, keeps one block of
// its own for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
