// Second stage: the relocated copy reads the manifest, asks, and removes the
// installation it describes.
#pragma once

#include "text/ansi_text.h"

// Every way out ends through RemoveSelf.
[[noreturn]] void RunUninstall(const AnsiText& installFolder);
