#pragma once

#include <QByteArray>
#include <cstddef>
#include <vector>

// A list may name a file twice; what is made for it is made once, for the
// place where it first stands, and handed to its repeats afterwards.
class CDistinctSources {
 public:
  explicit CDistinctSources(const std::vector<QByteArray>& sources);

  // The place of each file's first standing, in the list's order.
  const std::vector<size_t>& Firsts() const { return m_firsts; }

  // Gives every repeat its first's result. It reads what the workers wrote,
  // so it comes after they have ended.
  template <typename TResult>
  void CopyToRepeats(std::vector<TResult>& results) const {
    for (size_t i = 0; i < m_firstOf.size() && i < results.size(); ++i)
      if (m_firstOf[i] != i) results[i] = results[m_firstOf[i]];
  }

 private:
  std::vector<size_t> m_firsts;
  std::vector<size_t> m_firstOf;
};
