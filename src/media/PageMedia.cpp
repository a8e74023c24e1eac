#include "media/PageMedia.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <mutex>

#include "media/ContentSignature.h"

#include "media/PlayerStep.h"
#include "media/ThumbnailStep.h"
#include "page/FileKind.h"
#include "page/PageSettings.h"
#include "platform/FileDescriptor.h"
#include "platform/ProgressWindow.h"
#include "platform/ResourceShortage.h"
#include "platform/SourceFile.h"
#include "platform/SystemTexts.h"

CPageMedia::CPageMedia(const QByteArray& savePath, const SPageSettings& settings, const SMediaMakers& makers,
                       int threads)
    : m_folder(savePath), m_nThreads(threads > 0 ? threads : QThread::idealThreadCount()) {
  if (settings.m_bThumbnail == 1 && makers.m_pThumbnails)
    m_steps.push_back(
        std::make_unique<CThumbnailStep>(*makers.m_pThumbnails, m_folder, settings.m_nThumbnailSize, threads));
  if (settings.m_bPlayer == 1 && makers.m_pPlayables)
    m_steps.push_back(
        std::make_unique<CPlayerStep>(*makers.m_pPlayables, m_folder, settings.m_nThumbnailSize, threads));
  if (settings.AnyFact() && makers.m_pFacts) {
    m_pFactsReader = makers.m_pFacts;
    m_wanted.m_bTaken = settings.m_bTaken == 1;
    m_wanted.m_bDimensions = settings.m_bDimensions == 1;
    m_wanted.m_bDuration = settings.m_bDuration == 1;
  }
}

const SEntryMedia& CPageMedia::MediaOf(size_t entry) const {
  static const SEntryMedia kOwn;
  return entry < m_media.size() ? m_media[entry] : kOwn;
}

IEntryMedia::EEnd CPageMedia::Make(const CFileList& fileList, IProgressWindow& progress, int lastPosition) {
  m_media.assign(fileList.size(), SEntryMedia());
  m_kept.clear();
  m_complete = fileList.size();
  m_end = EEnd::Done;
  m_reason.clear();
  m_folder.SetReadBudget(fileList.size());

  std::unique_ptr<CFactsStep> factsStep;
  if (m_pFactsReader)
    factsStep = std::make_unique<CFactsStep>(*m_pFactsReader, m_folder, m_wanted, m_bKeepFacts, m_nThreads);

  // The folder made ready and listed once, for every step, once no other
  // run is using it. False, with the job's end set, when it could not be.
  std::vector<QByteArray> listed;
  bool bPrepared = false;
  const auto prepare = [&]() {
    QString failure;
    switch (m_folder.Prepare(&progress, m_bWait, &failure)) {
      case CCompanionFolder::EOpen::Ready:
        break;
      case CCompanionFolder::EOpen::Cancelled:
        m_complete = 0;
        m_end = EEnd::Cancelled;
        return false;
      default:
        m_reason = m_folder.ReasonAt(failure);
        m_complete = 0;
        m_end = EEnd::Failed;
        return false;
    }
    m_bFolderUsed = true;
    // A wait said so in the window's status.
    progress.ShowStatus(QString::fromUtf8(SystemTexts::kCreatingPage));
    m_folder.ListDerived(&listed);
    bPrepared = true;
    return true;
  };
  // Where facts are kept, their records say what each unchanged source's
  // content is, so the folder comes first and no such source is opened.
  if (factsStep && m_bKeepFacts && !fileList.empty()) {
    if (!prepare()) return m_end;
    factsStep->Load();
  }

  // Which entries each step takes, in list order: a file whose first bytes
  // say it is a picture, a sound or a video is taken as one whatever its
  // name; any other by its name's kind.
  std::vector<EFileKind> kinds(m_steps.empty() ? 0 : fileList.size(), EFileKind::Other);
  if (!kinds.empty()) {
    std::atomic<bool> bStop{false};
    std::vector<char> looked(kinds.size(), 0);
    std::mutex shortMutex;
    QString shortage;
    const auto sniff = [&](size_t i) {
      const QByteArray path = fileList.Shared(i);
      if (!factsStep || !factsStep->KnownKind(path, &kinds[i])) {
        QString why;
        const CFileDescriptor file(OpenSourceFile(path, &why));
        // A file the process had no descriptor for would be taken by its
        // name alone.
        if (!file.IsOpen() && IsResourceShortage(errno)) {
          std::lock_guard<std::mutex> lock(shortMutex);
          if (shortage.isEmpty()) shortage = SourceFailure(path, why);
          return false;
        }
        kinds[i] = CContentSignature::KindOfOpenFile(file.Get(), path);
      }
      looked[i] = 1;
      return true;
    };
    const CParallelRun::EEnd end = CParallelRun::Run(fileList.size(), m_nThreads, progress, 0, 0, sniff, bStop, &m_reason);
    if (!shortage.isEmpty()) m_reason = shortage;
    if (end != CParallelRun::EEnd::Done) {
      // The entries before the first one not looked at or wanting a file
      // are whole as they are.
      m_complete = 0;
      while (m_complete < kinds.size() && looked[m_complete] &&
             std::none_of(m_steps.begin(), m_steps.end(),
                          [&](const std::unique_ptr<IMediaStep>& step) { return step->Handles(kinds[m_complete]); }))
        ++m_complete;
      m_end = end == CParallelRun::EEnd::Cancelled ? EEnd::Cancelled : EEnd::Failed;
      if (m_end == EEnd::Failed || m_pFactsReader) m_complete = 0;
      return m_end;
    }
  }
  std::vector<std::vector<size_t>> taken(m_steps.size());
  size_t total = 0;
  for (size_t i = 0; i < kinds.size(); ++i) {
    const EFileKind kind = kinds[i];
    for (size_t s = 0; s < m_steps.size(); ++s) {
      if (!m_steps[s]->Handles(kind)) continue;
      taken[s].push_back(i);
      ++total;
      break;
    }
  }

  // Facts are read for every entry, and kept in the folder where there is
  // one.
  const size_t facts = m_pFactsReader ? fileList.size() : 0;
  const bool bFolder = total > 0 || (facts > 0 && m_bKeepFacts);
  total += facts;

  if (bFolder && !bPrepared && !prepare()) return m_end;

  // The bar is shared by the steps as their entries are.
  const auto position = [&](size_t done) {
    return static_cast<int>(static_cast<qint64>(lastPosition) * static_cast<qint64>(done) / static_cast<qint64>(total));
  };
  size_t before = 0;
  size_t ran = 0;
  for (; ran < m_steps.size() && m_end == EEnd::Done; ++ran) {
    const std::vector<size_t>& indexes = taken[ran];
    if (indexes.empty()) continue;
    std::vector<QByteArray> sources;
    sources.reserve(indexes.size());
    // Copies: a step may keep its sources past the list, as the players
    // keep those they could not reach.
    for (size_t index : indexes) sources.push_back(fileList.at(index).toByteArray());
    const int first = position(before);
    before += sources.size();
    const int last = position(before);
    std::vector<SMadeMedia> made;
    m_end = m_steps[ran]->Run(sources, listed, progress, first, last, &made, &m_reason);
    for (size_t k = 0; k < indexes.size(); ++k) {
      if (k >= made.size() || !made[k].m_bFinished) {
        m_complete = std::min(m_complete, indexes[k]);
        continue;
      }
      m_media[indexes[k]] = made[k].m_media;
      if (!made[k].m_name.isEmpty()) m_kept.insert(made[k].m_name);
      if (!made[k].m_secondName.isEmpty()) m_kept.insert(made[k].m_secondName);
    }
  }
  // The steps a cancel kept from running have every entry still to make.
  for (; ran < m_steps.size(); ++ran)
    if (!taken[ran].empty()) m_complete = std::min(m_complete, taken[ran].front());
  if (facts > 0 && m_end != EEnd::Done) m_complete = 0;
  if (facts > 0 && m_end == EEnd::Done) {
    CFactsStep& step = *factsStep;
    // Borrowed from the list, which outlives the step and is not changed
    // while it runs.
    std::vector<QByteArray> sources;
    sources.reserve(fileList.size());
    for (size_t i = 0; i < fileList.size(); ++i) sources.push_back(fileList.Shared(i));
    std::vector<SMadeMedia> made;
    m_end = step.Run(sources, listed, progress, position(before), lastPosition, &made, &m_reason);
    for (size_t i = 0; i < fileList.size(); ++i) {
      if (i >= made.size() || !made[i].m_bFinished) {
        m_complete = std::min(m_complete, i);
        continue;
      }
      // The entry keeps the form another step gave it.
      m_media[i].m_facts = made[i].m_media.m_facts;
      m_media[i].m_tags = made[i].m_media.m_tags;
      if (!made[i].m_name.isEmpty()) m_kept.insert(made[i].m_name);
    }
  }
  if (m_end == EEnd::Failed) m_complete = 0;
  return m_end;
}

bool CPageMedia::Finish(QString* reason) {
  if (Failed()) {
    if (reason) *reason = m_reason;
    return false;
  }
  if (!m_bFolderUsed) return true;
  QString failure;
  if (m_folder.RecordUses(m_kept, &failure)) return true;
  if (reason) *reason = m_folder.ReasonAt(failure);
  return false;
}

void CPageMedia::KeepAlso(const std::set<QByteArray>& names) { m_kept.insert(names.begin(), names.end()); }

bool CPageMedia::PrepareFolder(QString* reason) {
  if (m_bFolderUsed) return true;
  QString failure;
  CCompanionFolder::EOpen open = m_folder.Prepare(nullptr, m_bWait && !m_pWaitWindows, &failure);
  // A wait is shown, and said, as the steps' own is.
  if (open == CCompanionFolder::EOpen::Busy && m_bWait) {
    const std::unique_ptr<IProgressWindow> window = m_pWaitWindows->CreateProgressWindow();
    window->OpenWindow();
    open = m_folder.Prepare(window.get(), true, &failure);
  }
  if (open != CCompanionFolder::EOpen::Ready) {
    if (reason) *reason = m_folder.ReasonAt(failure);
    return false;
  }
  m_bFolderUsed = true;
  return true;
}

void CPageMedia::Prune(IProgressFactory& progress) {
  if (!m_bKeepFacts && !m_bFolderUsed) return;
  if (m_bFolderUsed) {
    m_folder.Prune(m_kept, &m_warning);
    if (m_warning.isEmpty()) m_warning = m_folder.BudgetWarning();
    return;
  }
  // A page that uses nothing in the folder drops its list there, so the
  // files it named go.
  QString reason;
  CCompanionFolder::EOpen open = m_folder.OpenExisting(nullptr, false, &reason);
  if (open == CCompanionFolder::EOpen::Busy && m_bWait) {
    const std::unique_ptr<IProgressWindow> window = progress.CreateProgressWindow();
    window->OpenWindow();
    open = m_folder.OpenExisting(window.get(), true, &reason);
  }
  if (open == CCompanionFolder::EOpen::Ready)
    m_folder.DropUses(&m_warning);
  else if (open == CCompanionFolder::EOpen::Busy)
    m_warning = m_folder.ReasonAt(reason);
}
