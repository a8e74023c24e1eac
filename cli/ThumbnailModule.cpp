#include "ThumbnailModule.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFile>

#include "thumbnail/ThumbnailModuleEntry.h"

CThumbnailModule::~CThumbnailModule() {
  // The maker is gone with the job; Qt's image plugins may still hold on to
  // the module's code, so it stays mapped until the program ends.
}

IThumbnailMaker* CThumbnailModule::Load(QString* reason) {
  if (!m_handle) {
    const QByteArray path = QFile::encodeName(QCoreApplication::applicationDirPath()) + '/' + kThumbnailModulePath;
    m_handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
      *reason = QString::fromLocal8Bit(dlerror());
      return nullptr;
    }
  }
  using Entry = IThumbnailMaker* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(m_handle, kThumbnailModuleEntry));
  if (!entry) {
    *reason = QString::fromLocal8Bit(dlerror());
    return nullptr;
  }
  return entry();
}
