#pragma once

#include <QString>
#include <vector>

#include "platform/Profile.h"

// How a value lies in the profile. A flag is stored inverted (0 is ticked);
// a choice and a text are stored as they are.
enum class EStoredForm { Flag, Choice, Text };

// One stored value of a record: its profile key, how it is stored, what the
// profile yields while the key is missing (in the stored form, so 0 for a
// flag that a first run shows ticked), and the member it fills. A window's
// table of these is the one place that names each of its values.
template <typename Record>
struct SStoredValue {
  const char* m_key;
  EStoredForm m_form;
  int m_nStoredDefault;
  int Record::*m_number;
  QString Record::*m_text;
};

template <typename Record>
constexpr SStoredValue<Record> StoredFlag(const char* key, int storedDefault, int Record::*member) {
  return {key, EStoredForm::Flag, storedDefault, member, nullptr};
}

template <typename Record>
constexpr SStoredValue<Record> StoredChoice(const char* key, int storedDefault, int Record::*member) {
  return {key, EStoredForm::Choice, storedDefault, member, nullptr};
}

// Every stored text starts empty.
template <typename Record>
constexpr SStoredValue<Record> StoredText(const char* key, QString Record::*member) {
  return {key, EStoredForm::Text, 0, nullptr, member};
}

// Reads in the table's order.
template <typename Record>
Record LoadStoredValues(const std::vector<SStoredValue<Record>>& table, const CProfileStore& profile) {
  Record record;
  for (const SStoredValue<Record>& value : table) {
    switch (value.m_form) {
      case EStoredForm::Flag:
        record.*value.m_number = profile.ReadFlag(value.m_key, value.m_nStoredDefault);
        break;
      case EStoredForm::Choice:
        record.*value.m_number = profile.ReadInt(value.m_key, value.m_nStoredDefault);
        break;
      case EStoredForm::Text:
        record.*value.m_text = profile.ReadText(value.m_key);
        break;
    }
  }
  return record;
}

// Writes in the table's order, the order of reading, so a profile diff stays
// readable. The caller syncs once, when everything is written.
template <typename Record>
void StoreStoredValues(const std::vector<SStoredValue<Record>>& table, const Record& record, CProfileStore& profile) {
  for (const SStoredValue<Record>& value : table) {
    switch (value.m_form) {
      case EStoredForm::Flag:
        profile.WriteFlag(value.m_key, record.*value.m_number);
        break;
      case EStoredForm::Choice:
        profile.WriteInt(value.m_key, record.*value.m_number);
        break;
      case EStoredForm::Text:
        profile.WriteText(value.m_key, record.*value.m_text);
        break;
    }
  }
}
