// The decode result lines shared by the command-line tool and the WebAssembly module:
// SNR (one decimal), dt (two decimals), frequency (whole Hz) and text, tab-separated.
// Numbers are formatted here because the module has no stdio.
#pragma once

#include <span>

#include "decode.hpp"

namespace ftx {

// Writes value rounded to `decimals` (0..3) places; returns the characters written
// (at most 24). No "-0.0": a value that rounds to zero has no sign.
int format_fixed(double value, int decimals, char* out);

// Appends one line ending in '\n' to out starting at pos, NUL-terminated; returns the new
// end, or pos unchanged when the line and its NUL do not fit.
int append_result_line(const Decoded& d, std::span<char> out, int pos);

}  // namespace ftx
