// Makes the thumbnails of the pictures named on the command line in the
// folder beside PAGE, reusing and pruning as a page job does, and prints
// what it made:
//
//   pemtar-thumbnails-bench [--size PX] PAGE PICTURE...

#include <QByteArray>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/CompanionFolder.h"
#include "output/ThumbnailBatch.h"
#include "platform/ProgressWindow.h"
#include "thumbnail/QtThumbnailMaker.h"

namespace {

// Stands in for the progress window the batch asks for: it reports itself open, draws nothing and
// never asks to cancel, so a run is not cut short from here.
class CSilentProgress : public IProgressWindow {
 public:
  bool OpenWindow() override { return true; }
  void SetBarRange(int, int) override {}
  void ShowStatus(const QString&) override {}
  void ShowProgress(int) override {}
  bool PollCancel() override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  int box = 320;
  int first = 1;
  // --size counts only as the first argument, and argc > 2 makes sure its value exists. atoi gives
  // 0 for text that is no number, which the check on box refuses.
  if (argc > 2 && std::strcmp(argv[1], "--size") == 0) {
    box = std::atoi(argv[2]);
    first = 3;
  }
  if (argc - first < 1 || box < 1) {
    std::fprintf(stderr, "usage: pemtar-thumbnails-bench [--size PX] PAGE PICTURE...\n");
    return 2;
  }
  CCompanionFolder folder(argv[first]);
  std::vector<QByteArray> pictures(argv + first + 1, argv + argc);

  CQtThumbnailMaker maker;
  CThumbnailBatch batch(maker, folder, box);
  CSilentProgress progress;
  // Any end but Done leaves before Flush and Prune.
  if (batch.Run(pictures, progress, 0, 100) != CThumbnailBatch::EEnd::Done) {
    std::fprintf(stderr, "%s\n%s\n", folder.Path().constData(), qPrintable(batch.FailureReason()));
    return 1;
  }
  QString reason;
  if (!folder.Flush(&reason)) {
    std::fprintf(stderr, "%s\n", qPrintable(reason));
    return 1;
  }
  // Runs after Run, which settles the names in use, and after a good Flush, so a failed one
  // removes nothing.
  const int pruned = folder.Prune(batch.UsedNames());

  int made = 0, reused = 0, inside = 0, undecodable = 0;
  for (const SThumbnailOutcome& outcome : batch.Outcomes()) {
    // Tested first, so a reused thumbnail counts as reused whatever its m_result; each outcome
    // lands in exactly one of the four counts.
    if (outcome.m_bReused)
      ++reused;
    else if (outcome.m_result == EThumbnail::Made)
      ++made;
    else if (outcome.m_result == EThumbnail::InsideBox)
      ++inside;
    else
      ++undecodable;
  }
  std::printf("made %d reused %d inside %d undecodable %d pruned %d\n", made, reused, inside, undecodable, pruned);
  return 0;
}
