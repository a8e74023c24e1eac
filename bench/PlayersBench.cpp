// Runs the players' maker over files on all cores, as the page job will, and
// prints one line per file. Used by bench/players.sh.
//
//   pemtar-players-bench [--jobs N] [--box PX] [--no-reuse] OUT_FOLDER FILE...

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "player/MediaPlayableMaker.h"

namespace {

// Goes by the text after the last dot, in lower case, so "a.MPG" is video. With no dot lastIndexOf
// gives -1 and the whole path is compared. Whatever is not listed here goes to the maker as sound.
bool IsVideo(const QByteArray& path) {
  const QByteArray extension = path.mid(path.lastIndexOf('.') + 1).toLower();
  return extension == "mpg" || extension == "mpeg" || extension == "avi" || extension == "mov" || extension == "move" ||
         extension == "webm";
}

}  // namespace

int main(int argc, char** argv) {
  // hardware_concurrency may return 0 when the count is not known; the check on jobs below then
  // ends in the usage text unless --jobs gave a number.
  int jobs = int(std::thread::hardware_concurrency());
  int box = 320;
  bool reuse = true;
  int first = 1;
  // An option with a value steps `first` once more, so after the loop it stands on OUT_FOLDER.
  for (; first < argc && argv[first][0] == '-'; ++first) {
    if (!std::strcmp(argv[first], "--jobs") && first + 1 < argc) {
      jobs = std::atoi(argv[++first]);
    } else if (!std::strcmp(argv[first], "--box") && first + 1 < argc) {
      box = std::atoi(argv[++first]);
    } else if (!std::strcmp(argv[first], "--no-reuse")) {
      reuse = false;
    } else {
      break;
    }
  }
  if (argc - first < 2 || jobs < 1) {
    std::fprintf(stderr, "usage: pemtar-players-bench [--jobs N] [--box PX] [--no-reuse] OUT_FOLDER FILE...\n");
    return 2;
  }
  CMediaPlayableMaker maker(CPlayerTools::FindInstalled());
  const QStringList missing = maker.MissingPackages();
  if (!missing.isEmpty()) {
    std::fprintf(stderr, "pemtar-players-bench: missing packages: %s\n", qPrintable(missing.join(QLatin1Char(' '))));
    return 1;
  }
  maker.SetReuse(reuse);
  const QByteArray out = argv[first];
  std::vector<QByteArray> files(argv + first + 1, argv + argc);
  // Both vectors get their full size before any thread starts. Each worker writes only to the
  // index it drew, so the slots need no lock and never move.
  std::vector<SPlayable> made(files.size());
  std::vector<qint64> times(files.size());
  std::atomic<size_t> next(0);
  QElapsedTimer all;
  all.start();
  std::vector<std::thread> workers;
  for (int i = 0; i < jobs; ++i) {
    workers.emplace_back([&] {
      // fetch_add hands every index to one worker only, and a worker stops at its first index past
      // the end. With 3 files and 2 jobs the counter ends at 5.
      for (size_t at; (at = next.fetch_add(1)) < files.size();) {
        // Named by the source path for now; the page job names copies by
        // source, size, time and box.
        const QByteArray name = QCryptographicHash::hash(files[at], QCryptographicHash::Sha1).toHex().left(16);
        QElapsedTimer one;
        one.start();
        made[at] =
            maker.MakePlayable(files[at], IsVideo(files[at]) ? ePlayableVideo : ePlayableSound, out + '/' + name, box);
        times[at] = one.elapsed();
      }
    });
  }
  // The results may be read only after the join, which also makes the workers' writes visible to
  // this thread.
  for (std::thread& worker : workers) worker.join();
  int failed = 0;
  // Looked up by m_nResult, so the order of the texts has to follow the values of that enum.
  static const char* const kResults[] = {"cannot", "as-is", "copy"};
  for (size_t i = 0; i < files.size(); ++i) {
    const SPlayable& playable = made[i];
    if (playable.m_nResult == SPlayable::eCannot) ++failed;
    std::printf("%s\t%s%s\t%lld ms\t%s\t%dx%d\t%s\n", files[i].constData(), kResults[playable.m_nResult],
                playable.m_bReused ? " (reused)" : "", static_cast<long long>(times[i]), playable.m_sPlay.constData(),
                playable.m_nWidth, playable.m_nHeight, qPrintable(playable.m_sReason));
  }
  // Wall time from before the first thread started, so with several jobs it can be well below the
  // sum of the times per file.
  std::fprintf(stderr, "%zu files, %d cannot, %.2f s\n", files.size(), failed, all.elapsed() / 1000.0);
  return failed ? 1 : 0;
}
