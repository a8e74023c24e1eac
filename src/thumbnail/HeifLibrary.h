#pragma once

#include <libheif/heif.h>

// libheif, loaded when first wanted rather than linked: Debian's package of
// it brings its encoders with it, some 25 MB for pictures most pages never
// hold, so the package only recommends it. The workers that read HEIF and
// AVIF call it through here and go without those pictures where it is not
// installed.
#define PEMTAR_HEIF_FUNCTIONS(F)                      \
  F(heif_init)                                        \
  F(heif_context_alloc)                               \
  F(heif_context_free)                                \
  F(heif_context_set_maximum_image_size_limit)        \
  F(heif_context_read_from_memory_without_copy)       \
  F(heif_context_get_primary_image_handle)            \
  F(heif_image_handle_release)                        \
  F(heif_image_handle_get_width)                      \
  F(heif_image_handle_get_height)                     \
  F(heif_image_handle_has_alpha_channel)              \
  F(heif_image_handle_get_number_of_thumbnails)       \
  F(heif_image_handle_get_list_of_thumbnail_IDs)      \
  F(heif_image_handle_get_thumbnail)                  \
  F(heif_image_handle_get_list_of_metadata_block_IDs) \
  F(heif_image_handle_get_metadata_size)              \
  F(heif_image_handle_get_metadata)                   \
  F(heif_decoding_options_alloc)                      \
  F(heif_decoding_options_free)                       \
  F(heif_decode_image)                                \
  F(heif_image_release)                               \
  F(heif_image_get_plane)                             \
  F(heif_image_get_width)                             \
  F(heif_image_get_height)

struct SHeifLibrary {
#define PEMTAR_HEIF_POINTER(name) decltype(&::name) name = nullptr;
  PEMTAR_HEIF_FUNCTIONS(PEMTAR_HEIF_POINTER)
#undef PEMTAR_HEIF_POINTER
};

namespace HeifLibrary {

// The library, loaded and started on the first call (which a worker makes
// before it reads any file); null when it is not installed or lacks one of
// the functions.
const SHeifLibrary* Get();

// Null as Get() is, and, the first time in this process, says on standard
// error why: the program passes the line on with the file's name.
const SHeifLibrary* GetOrSay();

}  // namespace HeifLibrary
