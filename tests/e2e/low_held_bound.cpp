// Linked into the bounded test build of the uninstaller in place of the
// product's bound, so that an installation of a few files lies mostly past
// it and the walks by path are shown taking over.
#include "folder_removal.h"

size_t HeldEntriesBound() { return 2; }
