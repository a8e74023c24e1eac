#pragma once

#include <cstddef>
#include <iterator>

#include "page/FileKind.h"

// The shape of the viewer's data file, in one place: CViewerData writes by
// it, and the build writes it into the viewer's script as a module of named
// fields (contract.js) and the kinds' colours into its style sheet, so the
// writer and the reader cannot drift apart. A field is found by its name in
// the script and by its enum here; its place or key is given only below.
namespace ViewerContract {

template <typename Enum>
constexpr int Index(Enum value) {
  return static_cast<int>(value);
}

// The kinds, in the order of EFileKind, with the colour that marks each one's
// table on the page and in the viewer, and the colours of the frame the
// viewer draws round that table on a light and on a dark background: each
// at least 3:1 against the background (#ffffff, and the dark theme's
// #121212), which the page's own colour is not always.
struct SKind {
  const char* m_name;
  const char* m_colour;
  const char* m_onLight;
  const char* m_onDark;
};
inline constexpr SKind kKinds[] = {
    {"image", "#0000ff", "#0000ff", "#7a96ff"},
    {"sound", "#ffff00", "#8a7400", "#ffff00"},
    {"video", "#999999", "#767676", "#999999"},
    {"other", "#cc0000", "#cc0000", "#ff5555"},
};
static_assert(Index(EFileKind::Image) == 0 && Index(EFileKind::Sound) == 1 && Index(EFileKind::Video) == 2 &&
                  Index(EFileKind::Other) == 3 && static_cast<int>(std::size(kKinds)) == 4,
              "a kind's number is its place in EFileKind");
constexpr int KindNumber(EFileKind kind) { return Index(kind); }
constexpr const char* ColourOf(EFileKind kind) { return kKinds[Index(kind)].m_colour; }

// An entry is an array of these, in this order; the last, the extra
// fields, is left out when it would be empty.
enum class EEntry { Folder, Name, Kind, Size, Created, UpdatedAfter, Extra, Count };
inline constexpr const char* kEntryNames[] = {
    "folder",        // the folder's number in the data's folders
    "name",          // the name as shown
    "kind",          // the kind's number
    "size",          // in bytes; -1 when the file's status was not read
    "created",       // seconds since 1970
    "updatedAfter",  // the update time less the creation time, in seconds
    "extra",         // an object of the extra fields below
};

// The extra fields of an entry, each under a key of its own.
enum class EExtra { LinkEnd, Link, Thumbnail, View, Video, Sound, Taken, Pixels, Duration, Title, Artist, Album, Count };
struct SExtra {
  const char* m_name;
  const char* m_key;
};
inline constexpr SExtra kExtras[] = {
    {"linkEnd", "l"},    // the link's end, after the folder's, where it is not the name
    {"link", "L"},       // the whole link, where it does not start with the folder's
    {"thumbnail", "t"},  // a picture's thumbnail: [src, width, height] (EThumbnail)
    {"view", "v"},       // the copy browsers show of a picture they cannot
    {"video", "m"},      // a video's player: [src, poster, width, height] (EVideo)
    {"sound", "a"},      // a sound's player's source
    {"taken", "d"},      // the day taken, as the number YYYYMMDD
    {"pixels", "p"},     // the size in pixels: [width, height]
    {"duration", "r"},   // the length in milliseconds
    {"title", "ti"},     // a sound's or video's tags: its title,
    {"artist", "ar"},    // its artist
    {"album", "al"},     // and its album
};
constexpr const char* KeyOf(EExtra extra) { return kExtras[Index(extra)].m_key; }

enum class EThumbnail { Src, Width, Height, Count };
inline constexpr const char* kThumbnailNames[] = {"src", "width", "height"};
enum class EVideo { Src, Poster, Width, Height, Count };
inline constexpr const char* kVideoNames[] = {"src", "poster", "width", "height"};
enum class EPixels { Width, Height, Count };
inline constexpr const char* kPixelsNames[] = {"width", "height"};

// A page of the set: [link, its first entry's number].
enum class EPage { Link, First, Count };
inline constexpr const char* kPageNames[] = {"link", "first"};
// A day: [the first second of it that an entry falls in, the day as shown].
enum class EDay { Start, Text, Count };
inline constexpr const char* kDayNames[] = {"start", "text"};

// The data's "details": 1 where the page shows the fact, 0 where not. The
// facts of the content follow only where the page may show one of them.
enum class EDetail { Size, Created, Updated, Taken, Dimensions, Duration, Count };
inline constexpr const char* kDetailNames[] = {"size", "created", "updated", "taken", "dimensions", "duration"};
constexpr int kFirstContentDetail = Index(EDetail::Taken);

// The data's "texts", the page's own words; those of the content's facts
// only where "details" has them.
enum class EText { Play, Open, Size, Created, Updated, Taken, Dimensions, DimensionsBy, Duration, Count };
inline constexpr const char* kTextNames[] = {"play",  "open",       "size",         "created", "updated",
                                             "taken", "dimensions", "dimensionsBy", "duration"};
constexpr int kFirstContentText = Index(EText::Taken);

static_assert(static_cast<int>(std::size(kEntryNames)) == Index(EEntry::Count));
static_assert(static_cast<int>(std::size(kExtras)) == Index(EExtra::Count));
static_assert(static_cast<int>(std::size(kThumbnailNames)) == Index(EThumbnail::Count));
static_assert(static_cast<int>(std::size(kVideoNames)) == Index(EVideo::Count));
static_assert(static_cast<int>(std::size(kPixelsNames)) == Index(EPixels::Count));
static_assert(static_cast<int>(std::size(kPageNames)) == Index(EPage::Count));
static_assert(static_cast<int>(std::size(kDayNames)) == Index(EDay::Count));
static_assert(static_cast<int>(std::size(kDetailNames)) == Index(EDetail::Count));
static_assert(static_cast<int>(std::size(kTextNames)) == Index(EText::Count));

}  // namespace ViewerContract
