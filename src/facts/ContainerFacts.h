#pragma once

#include <cstdint>
#include <cstddef>

// Bytes read at an offset, from a descriptor or from memory: what the
// container readers below need of a file, so that a test or a fuzzer can
// hand them bytes alone.
class CByteSource {
 public:
  virtual ~CByteSource() = default;
  virtual int64_t Size() const = 0;
  // Up to `count` bytes at `at` into `into`; how many were read, fewer only
  // at the end, or -1 on an error.
  virtual int64_t ReadAt(int64_t at, void* into, int64_t count) const = 0;
};

class CMemorySource : public CByteSource {
 public:
  CMemorySource(const void* data, size_t size) : m_data(static_cast<const unsigned char*>(data)), m_size(size) {}
  int64_t Size() const override { return static_cast<int64_t>(m_size); }
  int64_t ReadAt(int64_t at, void* into, int64_t count) const override;

 private:
  const unsigned char* m_data;
  size_t m_size;
};

class CDescriptorSource : public CByteSource {
 public:
  CDescriptorSource(int fd, int64_t size) : m_fd(fd), m_size(size) {}
  int64_t Size() const override { return m_size; }
  int64_t ReadAt(int64_t at, void* into, int64_t count) const override;

 private:
  int m_fd;
  int64_t m_size;
};

// What a sound or video container says of its content in its own headers,
// with nothing decoded: the length, and for video the frame as it is shown.
struct SContainerFacts {
  int64_t m_nDurationMs = -1;  // -1 when the headers do not say
  int m_nWidth = 0;            // 0 when unknown
  int m_nHeight = 0;
};

// Readers of the containers whose length the sound tags library does not
// read, or reads wrongly: MP4 and QuickTime (its `mvhd`, a fragmented
// file's `mehd`), Matroska and WebM (`Duration`), Ogg (every chain summed),
// AVI (its main header), FLV (its metadata, else its last tag's time), raw
// AAC (every ADTS frame counted) and MPEG program and transport streams
// (the first and last time stamps of one stream). Each walks a bounded
// number of headers and never holds more than a few hundred kilobytes of
// the file.
class CContainerFacts {
 public:
  enum class EContainer { Unknown, Mp4, Matroska, Ogg, Avi, Flv, Adts, MpegTs, MpegPs };

  // The container the first bytes name; 12 are enough, but a transport
  // stream is told by its second packet's sync byte, at 188.
  static EContainer ContainerOf(const unsigned char* start, size_t size);
  // False when the bytes are not a container of that kind; true with what
  // the headers say, which may be nothing.
  static bool Read(const CByteSource& file, EContainer container, SContainerFacts* facts);

 private:
  static bool ReadMp4(const CByteSource& file, SContainerFacts* facts);
  static bool ReadMatroska(const CByteSource& file, SContainerFacts* facts);
  static bool ReadOgg(const CByteSource& file, SContainerFacts* facts);
  static bool ReadAvi(const CByteSource& file, SContainerFacts* facts);
  static bool ReadFlv(const CByteSource& file, SContainerFacts* facts);
  static bool ReadAdts(const CByteSource& file, SContainerFacts* facts);
  static bool ReadMpegTs(const CByteSource& file, SContainerFacts* facts);
  static bool ReadMpegPs(const CByteSource& file, SContainerFacts* facts);
};
