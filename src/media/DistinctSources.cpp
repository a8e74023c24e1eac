/*
 * One pass maps each place to its source's first: a, b, a gives m_firstOf 0, 1, 0 and m_firsts 0,
 * 1.
 */
#include "media/DistinctSources.h"

#include <QHash>

CDistinctSources::CDistinctSources(const std::vector<QByteArray>& sources) : m_firstOf(sources.size()) {
  QHash<QByteArray, size_t> seen;
  for (size_t i = 0; i < sources.size(); ++i) {
    auto found = seen.constFind(sources[i]);
    if (found == seen.constEnd()) {
      found = seen.insert(sources[i], i);
      m_firsts.push_back(i);
    }
    m_firstOf[i] = *found;
  }
}
