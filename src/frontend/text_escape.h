// Text that came from a hub, a file or an agent, made safe to print on a
// terminal: a name holding ESC sequences must not clear the operator's
// screen or retitle the window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Control characters (C0, DEL, and C1 whether UTF-8 encoded or as a bare
// octet) and octets that are not UTF-8 become \xHH; everything else,
// backslashes included, is kept as it is.
std::string EscapeText(std::string_view text);

// Length of the multi-octet UTF-8 sequence starting at text[i] when it is
// well formed (shortest form, no surrogates, at most U+10FFFF), with its code
// point in *code; else 0, as for a lone ASCII octet.
size_t Utf8SequenceLength(std::string_view text, size_t i, uint32_t* code);
