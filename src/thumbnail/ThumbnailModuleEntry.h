#pragma once

class IThumbnailMaker;

// The thumbnail module's one entry point, looked up by this name. The maker
// lives as long as the module stays loaded.
extern "C" IThumbnailMaker* PemtarThumbnailMaker();

// Where the module lies, from the folder of the program that loads it: the
// same in the build tree and once installed.
constexpr char kThumbnailModulePath[] = "../lib/pemtar/modules/pemtar-thumbnails.so";
constexpr char kThumbnailModuleEntry[] = "PemtarThumbnailMaker";
