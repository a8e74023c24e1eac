/*
 * Makes thumbnails for a list of pictures on several threads while the calling thread shows
 * progress and polls for cancelling. Run first maps repeated paths to their first place and lists
 * the folder for thumbnails that can be reused. Workers then take slots from a shared counter, and
 * each writes its own element of m_outcomes. A write failure, an exception or a cancel sets one
 * stop flag, and every worker is joined before the outcomes are read. UsedNames is meaningful only
 * after Run.
 */
#include "output/ThumbnailBatch.h"

#include <QHash>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "output/CompanionFolder.h"
#include "platform/ProgressWindow.h"

namespace {

// How long the progress thread waits for a result before it lets the
// window's events run anyway.
constexpr std::chrono::milliseconds kPollInterval(100);

}  // namespace

// A thread count of zero or less means one per processor core, as Qt reports it.
CThumbnailBatch::CThumbnailBatch(IThumbnailMaker& maker, CCompanionFolder& folder, int box, int threads)
    : m_maker(maker), m_folder(folder), m_nBox(box), m_nThreads(threads > 0 ? threads : QThread::idealThreadCount()) {}

QByteArray CThumbnailBatch::Variant(int box) { return "thumbnail " + QByteArray::number(box); }

// Reused thumbnails count as used too, and repeated sources give one name. After a failed or
// cancelled run the set holds what was finished by then.
std::set<QByteArray> CThumbnailBatch::UsedNames() const {
  std::set<QByteArray> names;
  for (const SThumbnailOutcome& outcome : m_outcomes)
    if (!outcome.m_name.isEmpty()) names.insert(outcome.m_name);
  return names;
}

CThumbnailBatch::EEnd CThumbnailBatch::Run(const std::vector<QByteArray>& sources, IProgressWindow& progress,
                                           int firstPosition, int lastPosition) {
  // Sized once before any thread starts and never resized while they run, so workers can write
  // different elements without the mutex.
  m_outcomes.assign(sources.size(), SThumbnailOutcome());
  m_failureReason.clear();
  m_failedPath.clear();
  if (sources.empty()) return EEnd::Done;
  if (!m_folder.Prepare(&m_failureReason)) {
    m_failedPath = m_folder.Path();
    return EEnd::Failed;
  }

  // A list may name a picture twice; it is made once.
  std::vector<size_t> firsts;
  // For the sources a, b, a this gives firsts {0, 1} and firstOf {0, 1, 0}; the third outcome is
  // copied from the first at the end.
  std::vector<size_t> firstOf(sources.size());
  QHash<QByteArray, size_t> seen;
  for (size_t i = 0; i < sources.size(); ++i) {
    auto found = seen.constFind(sources[i]);
    if (found == seen.constEnd()) {
      found = seen.insert(sources[i], i);
      firsts.push_back(i);
    }
    firstOf[i] = *found;
  }

  // One listing tells every thumbnail that exists and its size.
  QHash<QByteArray, QByteArray> existing;
  std::vector<QByteArray> names;
  m_folder.ListDerived(&names);
  for (const QByteArray& name : names) {
    SDerivedName parts;
    // A name without a width is passed over, because a reused thumbnail's size is taken from its
    // name alone.
    if (CCompanionFolder::ParseDerivedName(name, &parts) && parts.m_suffix == kSuffix && parts.m_nWidth > 0)
      existing.insert(parts.m_key, name);
  }

  const QByteArray variant = Variant(m_nBox);
  std::atomic<size_t> next{0};
  std::atomic<bool> bStop{false};
  // Guards done, bFailed, failure, m_failureReason and m_failedPath while workers run.
  std::mutex mutex;
  std::condition_variable finished;
  size_t done = 0;
  bool bFailed = false;

  auto makeOne = [&](size_t index) {
    const QByteArray& source = sources[index];
    SThumbnailOutcome& outcome = m_outcomes[index];
    SSourceStamp stamp;
    // A source whose stamp can't be read keeps its default outcome, and the batch goes on.
    if (!CCompanionFolder::ReadStamp(source, &stamp)) return;
    const QByteArray key = CCompanionFolder::DerivedKey(variant, source, stamp);
    const auto found = existing.constFind(key);
    if (found != existing.constEnd()) {
      SDerivedName parts;
      CCompanionFolder::ParseDerivedName(*found, &parts);
      outcome.m_result = EThumbnail::Made;
      outcome.m_nWidth = parts.m_nWidth;
      outcome.m_nHeight = parts.m_nHeight;
      outcome.m_name = *found;
      outcome.m_bReused = true;
      return;
    }
    // The size isn't known until the picture is made, so the temporary path comes from a name
    // without it; the published name carries it.
    const QByteArray temporary = m_folder.TemporaryPathFor(CCompanionFolder::DerivedName(key, kSuffix));
    SThumbnail made;
    try {
      made = m_maker.MakeThumbnail(source, m_nBox, temporary);
    } catch (...) {
      CCompanionFolder::Discard(temporary);
      throw;
    }
    outcome.m_result = made.m_result;
    outcome.m_nWidth = made.m_nWidth;
    outcome.m_nHeight = made.m_nHeight;
    QString reason = made.m_sReason;
    if (made.m_result == EThumbnail::Made) {
      const QByteArray name = CCompanionFolder::DerivedName(key, kSuffix, made.m_nWidth, made.m_nHeight);
      if (m_folder.Publish(temporary, name, &reason)) {
        outcome.m_name = name;
        return;
      }
      outcome.m_result = EThumbnail::WriteFailed;
    }
    CCompanionFolder::Discard(temporary);
    // Only a failed write ends the whole batch, since it concerns the folder all thumbnails share.
    // Any other result stays with its own picture. The first failure's reason is kept.
    if (outcome.m_result == EThumbnail::WriteFailed) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!bFailed) {
        bFailed = true;
        m_failureReason = reason;
        m_failedPath = m_folder.Path();
      }
      bStop = true;
    }
  };

  // An exception that leaves a thread ends the program, memory running out
  // included; the first one stops the batch and is thrown again on the
  // calling thread, where the job can say what happened.
  std::exception_ptr failure;
  auto work = [&] {
    try {
      for (;;) {
        // Checked between pictures only, so one already begun is completed after a stop.
        if (bStop) return;
        const size_t slot = next++;
        if (slot >= firsts.size()) return;
        makeOne(firsts[slot]);
        // Set whatever the result was, which tells a picture that was tried from one the stop left
        // untouched.
        m_outcomes[firsts[slot]].m_bFinished = true;
        {
          // Counting under the mutex keeps the waiting thread from missing the wake-up between its
          // test and its sleep.
          std::lock_guard<std::mutex> lock(mutex);
          ++done;
        }
        finished.notify_one();
      }
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
      }
      bStop = true;
      finished.notify_one();
    }
  };

  // Whatever leaves this function, no worker is left running: a thread
  // destroyed unjoined ends the program too.
  std::vector<std::thread> workers;
  // Declared after everything the workers capture, so it is destroyed, and joins them, while those
  // variables still exist.
  struct SJoinAll {
    std::vector<std::thread>& m_workers;
    std::atomic<bool>& m_bStop;
    ~SJoinAll() {
      m_bStop = true;
      for (std::thread& worker : m_workers)
        if (worker.joinable()) worker.join();
    }
  } joinAll{workers, bStop};

  const size_t threadCount = std::min<size_t>(static_cast<size_t>(m_nThreads), firsts.size());
  workers.reserve(threadCount);
  // Where no more threads can be started, those running share the list.
  try {
    for (size_t t = 0; t < threadCount; ++t) workers.emplace_back(work);
  } catch (const std::system_error& error) {
    // With no worker at all nothing would ever count up and the loop below would wait forever.
    if (workers.empty()) {
      m_failureReason = QString::fromLocal8Bit(error.code().message().c_str());
      m_failedPath = m_folder.Path();
      return EEnd::Failed;
    }
  }

  bool bCancelled = false;
  size_t shown = 0;
  for (;;) {
    size_t now;
    bool bEnded;
    {
      // The lock ends with this block, so workers aren't held up while the window handles its
      // events.
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait_for(lock, kPollInterval, [&] { return done != shown || bFailed || failure; });
      now = done;
      bEnded = done == firsts.size() || bFailed || failure;
    }
    if (bEnded) break;
    if (progress.PollCancel()) {
      bCancelled = true;
      bStop = true;
      break;
    }
    if (now != shown) {
      shown = now;
      // Positions 10 to 90 with 5 of 20 pictures done give 10 + 80 * 5 / 20 = 30. The product is
      // 64-bit so that a long list can't overflow it.
      const qint64 span = static_cast<qint64>(lastPosition) - firstPosition;
      progress.ShowProgress(firstPosition +
                            static_cast<int>(span * static_cast<qint64>(now) / static_cast<qint64>(firsts.size())));
    }
  }
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);

  // The workers are joined, so their outcomes can be read.
  for (size_t i = 0; i < sources.size(); ++i)
    if (firstOf[i] != i) m_outcomes[i] = m_outcomes[firstOf[i]];
  // A write failure outranks a cancel, even when it happened while the workers were being joined.
  if (bFailed) return EEnd::Failed;
  if (bCancelled) return EEnd::Cancelled;
  progress.ShowProgress(lastPosition);
  return EEnd::Done;
}
