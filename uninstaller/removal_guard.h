// What the uninstaller must never remove, read from the system once a run:
// every folder it knows by name, the Windows folder's tree, the folders of
// profiles and this computer's own names.
#pragma once

#include "folder_rules.h"

// The folders never to remove and this computer's names, read once a run.
RemovalGuard ReadRemovalGuard();
