// The uninstall check of one installation on Windows: the uninstaller's own
// reading of its manifest, its verdict on each folder line, its walk over
// each folder it would remove, and what the first stage needs of the
// temporary folder, reported line by line. Nothing is removed or changed.
#pragma once

#include "manifest_check.h"
#include "text/ansi_text.h"

CheckReport CheckInstallation(const AnsiText& installFolder);
