// Conversions between the program's 8-bit code pages and UTF-8.
#pragma once

#include <cstddef>
#include <string>

// Bytes 0 to 127 are ASCII, control codes included; the graphic forms that
// code page 437 shows for the control codes (U+263A for 1, U+2302 for 127...)
// also read as those bytes. Characters code page 437 lacks, and malformed
// sequences, are dropped.
std::string Utf8ToCodePage437(const std::string& utf8);
// The byte code page 437 shows `c` as, read as above, or -1 where it has none.
int CodePage437Byte(char32_t c);
// The same conversion for a text that must come through whole: false where
// the text holds a character code page 437 lacks or a malformed sequence.
bool Utf8ToCodePage437Whole(const std::string& utf8, std::string& codePage437);
std::string CodePage437ToUtf8(const std::string& text);
// NUL and the five codes Windows-1252 leaves undefined are dropped.
std::string Windows1252ToUtf8(const std::string& text);
// ISO 8859-1, the encoding of X's STRING type.
std::string Latin1ToUtf8(const std::string& latin1);
void AppendUtf8(std::string& out, char32_t c);
// Decodes the UTF-8 sequence starting at `i` and moves `i` past it. Returns
// U+FFFD, which code page 437 lacks, for a malformed or overlong sequence
// or a surrogate.
char32_t NextCodePoint(const std::string& utf8, size_t& i);
