#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// What a file's content says of it, for the facts row and the viewer: read
// once by the page job and kept beside the page, so that a later run over
// the same files reads none of them again.
struct SMediaFacts {
  // The day a picture was taken, from its EXIF or XMP; 0 when unknown.
  int m_nTakenYear = 0;
  int m_nTakenMonth = 0;
  int m_nTakenDay = 0;
  // A picture's size upright, or a video's frame, in pixels; 0 when unknown.
  int m_nWidth = 0;
  int m_nHeight = 0;
  // A sound's or a video's length in milliseconds; -1 when unknown.
  qint64 m_nDurationMs = -1;

  bool HasTaken() const { return m_nTakenYear > 0 && m_nTakenMonth > 0 && m_nTakenDay > 0; }
  bool HasDimensions() const { return m_nWidth > 0 && m_nHeight > 0; }
  bool HasDuration() const { return m_nDurationMs >= 0; }
};

// A song's or a video's title, artist and album from its tags (ID3, Vorbis
// comments, MP4 atoms...), as UTF-8 with no control characters; empty where
// the file names none. Each is at most kMostBytes, cut at a character.
struct SMediaTags {
  static constexpr int kMostBytes = 255;

  QByteArray m_title;
  QByteArray m_artist;
  QByteArray m_album;

  bool IsEmpty() const { return m_title.isEmpty() && m_artist.isEmpty() && m_album.isEmpty(); }
  bool operator==(const SMediaTags& other) const {
    return m_title == other.m_title && m_artist == other.m_artist && m_album == other.m_album;
  }
  // What a tag may hold: well-formed UTF-8 of at most kMostBytes, with no
  // control character.
  static bool IsSane(QByteArrayView text);
  // `text` as it may be kept: invalid bytes and control characters become
  // spaces, the ends trimmed, cut at a character to at most kMostBytes.
  static QByteArray Cleaned(QByteArrayView text);
};
