#pragma once

#include <QByteArray>

enum class EFileKind { Image, Sound, Video, Other };

// The kind of the file a path names, by its extension (CPathTools' rule),
// lower-cased. The page, the thumbnails and the players all ask here, so an
// entry is of one kind wherever it goes.
EFileKind KindOfPath(const QByteArray& path);
// The same for an extension already lower-cased.
EFileKind KindOfExtension(const QByteArray& lowerExtension);
