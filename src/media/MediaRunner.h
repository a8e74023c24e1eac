#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "media/CompanionFolder.h"
#include "media/DistinctSources.h"
#include "media/ParallelRun.h"

class IProgressWindow;

// What the media steps share: what an earlier run left in the folder, found
// by key; a list's repeats made once; the sources on the workers in the
// step's own order; and the first file the folder could not take, which
// stops the run.
class CMediaRunner {
 public:
  // One source's turn, by its place in the list. False, with `*failure`,
  // when the folder could not take a file. `stop` is set on Cancel and after
  // a failure, so a turn in hand can end early.
  using Turn = std::function<bool(size_t index, const std::atomic<bool>& stop, QString* failure)>;

  explicit CMediaRunner(const std::vector<QByteArray>& sources) : m_distinct(sources) {}

  // Where each distinct source first stands in the list, in the list's order.
  const std::vector<size_t>& Firsts() const { return m_distinct.Firsts(); }

  // Takes `turn` once for each distinct source on `threads` workers, in
  // `order` (places in Firsts; empty for the list's order), moving the bar.
  // After Failed, `failure` holds the first failure.
  CParallelRun::EEnd Run(int threads, IProgressWindow& progress, int firstPosition, int lastPosition,
                         const std::vector<size_t>& order, const Turn& turn, QString* failure) const;

  // Gives every repeat its first's result, once the run has ended.
  template <typename TResult>
  void CopyToRepeats(std::vector<TResult>& results) const {
    m_distinct.CopyToRepeats(results);
  }

  // What the folder's derived names hold for each key: `take(parts, name,
  // entry)` adds a name to its key's entry, and says whether it did.
  template <typename TFound, typename TTake>
  static QHash<QByteArray, TFound> FoundByKey(const std::vector<QByteArray>& listed, TTake take) {
    QHash<QByteArray, TFound> found;
    for (const QByteArray& name : listed) {
      SDerivedName parts;
      if (!CCompanionFolder::ParseDerivedName(name, &parts)) continue;
      TFound entry = found.value(parts.m_key);
      if (take(parts, name, entry)) found.insert(parts.m_key, entry);
    }
    return found;
  }

 private:
  CDistinctSources m_distinct;
};
