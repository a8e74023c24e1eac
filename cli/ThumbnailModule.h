#pragma once

#include <QString>

class IThumbnailMaker;

// The thumbnail maker, from its module beside the program. Decoding pictures
// needs Qt Gui and the libraries under it, which a run without thumbnails
// should neither load nor pay for.
class CThumbnailModule {
 public:
  CThumbnailModule() = default;
  ~CThumbnailModule();
  CThumbnailModule(const CThumbnailModule&) = delete;
  CThumbnailModule& operator=(const CThumbnailModule&) = delete;

  // Null, with the reason, when the module cannot be loaded.
  IThumbnailMaker* Load(QString* reason);

 private:
  void* m_handle = nullptr;
};
