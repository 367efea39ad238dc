// Byte-string operations over texts in the system's ANSI code page (936 on
// the systems these programs are made for). Lengths and positions count bytes;
// the scanning operations step over a double-byte character as a whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using AnsiText = std::string;
using ByteBuffer = std::vector<unsigned char>;
using TextList = std::vector<AnsiText>;

// A byte of 0x80 or above opens a double-byte character.
inline bool IsLeadByte(unsigned char byte) { return byte >= 0x80; }

int TextLength(const AnsiText& text);
AnsiText TextLeft(const AnsiText& text, int count);
AnsiText TextRight(const AnsiText& text, int count);
TextList SplitText(const AnsiText& text, const AnsiText& delimiter);
AnsiText ReplaceAll(const AnsiText& text, const AnsiText& oldText, const AnsiText& newText);
AnsiText RepeatText(int count, const AnsiText& piece);
AnsiText BytesToText(const ByteBuffer& bytes);
ByteBuffer TextToBytes(const AnsiText& text);
AnsiText NumberToText(std::int64_t number);

// True when `text` ends in a real backslash, not in the second byte of a
// double-byte character that happens to be 0x5C.
bool EndsWithBackslash(const AnsiText& text);
