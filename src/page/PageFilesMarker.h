#pragma once

// Holding a file of this name makes a folder a page's companion folder, one
// the program wrote: the folder scan leaves it alone, so its thumbnails and
// copies are never listed as files of their own on the next page.
constexpr char kPageFilesMarker[] = ".pemtar-page-files";
