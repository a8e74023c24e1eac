#pragma once

#include <QString>
#include <memory>

class QSettings;

// The per-user profile: organization "Vexby", the program's name, and the
// section "Quorvane". Flags are stored inverted: 0 is ticked, -1 is not, and
// any value but 0 reads as not ticked. A profile that is not a regular file
// (a pipe, a device) is left alone: every value reads as its default, and
// nothing is stored.
class CProfileStore {
 public:
  CProfileStore();
  ~CProfileStore();

  int ReadFlag(const char* key, int storedDefault) const;
  int ReadInt(const char* key, int storedDefault) const;
  QString ReadText(const char* key, const QString& storedDefault = QString()) const;

  void WriteFlag(const char* key, int flag);
  void WriteInt(const char* key, int value);
  void WriteText(const char* key, const QString& value);
  void Sync();

 private:
  std::unique_ptr<QSettings> m_settings;  // none for a profile left alone
};
