/*
 * Binds libheif's functions at run time into one table that the whole process shares, and gives
 * callers that table or null.
 */
#include "thumbnail/HeifLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>

namespace {

const SHeifLibrary* Load() {
  // The name the package's dependency gives; never a path from outside.
  void* handle = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  static SHeifLibrary library;
  bool bComplete = true;
// One missing symbol keeps bComplete false to the end, so a half-filled table is never handed out.
#define PEMTAR_HEIF_LOOKUP(name)                                              \
  library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  bComplete = bComplete && library.name != nullptr;
  PEMTAR_HEIF_FUNCTIONS(PEMTAR_HEIF_LOOKUP)
#undef PEMTAR_HEIF_LOOKUP
  if (!bComplete) {
    dlclose(handle);
    return nullptr;
  }
  // Its plugins are found once, here.
  if (library.heif_init(nullptr).code != heif_error_Ok) return nullptr;
  // The handle stays open, as the table's pointers lead into the loaded library.
  return &library;
}

}  // namespace

const SHeifLibrary* HeifLibrary::Get() {
  // Initialised once even when threads race here; a null is kept too, so a failed load is not
  // tried again.
  static const SHeifLibrary* const library = Load();
  return library;
}

const SHeifLibrary* HeifLibrary::GetOrSay() {
  const SHeifLibrary* library = Get();
  static std::atomic<bool> bSaid{false};
  // exchange returns the old value, so of several threads finding no library just one writes the
  // line.
  if (!library && !bSaid.exchange(true)) {
    static const char kLine[] =
        "HEIF and AVIF pictures need libheif1, which is not installed: they get no thumbnail and no "
        "dimensions (apt install libheif1)\n";
    if (write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
      // Nobody to tell.
    }
  }
  return library;
}
