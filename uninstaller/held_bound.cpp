// The one pass's bound, in a file of its own so that a test build can link
// a lower one in its place; the product reads no setting for it.
#include "folder_removal.h"
#include "wide_files.h"

namespace {

// Each held entry is a handle. On Windows it costs a few hundred bytes of
// the system's memory, with two folder lines held at once; under Wine it is
// also a file descriptor of its server, and both lines together must stay
// well within the descriptors its session allows (20,000 on the machines
// the suite runs on).
constexpr size_t kHeldEntriesBound = 16384;
constexpr size_t kHeldEntriesBoundUnderWine = 8192;

}  // namespace

size_t HeldEntriesBound() { return RunsUnderWine() ? kHeldEntriesBoundUnderWine : kHeldEntriesBound; }
