// Whether the system's script host is turned off. Windows Script Host reads
// the value "Enabled" of its settings key (Software, Microsoft, Windows
// Script Host, Settings) in the machine's and in the user's registry; where
// it says 0, the host refuses every script with a box of its own, while its
// engine and the ".vbs" association still look usable.
#pragma once

#include "text/ansi_text.h"

// The registry's value types that "Enabled" is found with (the system's
// numbers): a number, or a text holding one.
constexpr unsigned long kRegistryText = 1;          // REG_SZ
constexpr unsigned long kRegistryExpandText = 2;    // REG_EXPAND_SZ
constexpr unsigned long kRegistryNumber = 4;        // REG_DWORD

// True when one "Enabled" value, of registry type `type` with the bytes
// `data`, turns the host off: a 32-bit number 0, or a text that is the number
// 0 ("0", also with leading zeros or surrounding spaces, up to its first zero
// byte). Any other value, type or size leaves the host on, as an absent value
// does.
bool EnabledValueTurnsOff(unsigned long type, const ByteBuffer& data);
