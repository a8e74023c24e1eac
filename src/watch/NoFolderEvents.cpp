// Where the system gives no folder events: every watch falls back to a
// rescan at the interval.
#include "watch/FolderEvents.h"

namespace {

class CNoFolderEvents : public IFolderEvents {
 public:
  bool IsOpen() const override { return false; }
  QString WhyNot() const override { return QStringLiteral("this system gives no folder events"); }
  int Descriptor() const override { return -1; }
  EAdd Add(const QByteArray&, bool, int*, QString*) override { return EAdd::Failed; }
  void Remove(int) override {}
  void Read(std::vector<SFolderEvent>*) override {}
  QString LimitText() const override { return WhyNot(); }
  bool MissesOutsideChanges(const QByteArray&) const override { return true; }
};

}  // namespace

std::unique_ptr<IFolderEvents> OpenFolderEvents(int) { return std::make_unique<CNoFolderEvents>(); }
