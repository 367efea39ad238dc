// The one pass's bound, in a file of its own so that a test build can link
// a lower one in its place; the product reads no setting for it.
#include "folder_removal.h"

namespace {

// Each held entry is a handle: a few hundred bytes of the system's memory,
// and under Wine a file descriptor of its server, which must stay well
// within the descriptors a user's session allows.
constexpr size_t kHeldEntriesBound = 4096;

}  // namespace

size_t HeldEntriesBound() { return kHeldEntriesBound; }
