/*
 * Formats numbers as fixed-point text using integer arithmetic. It then builds one tab-separated
 * result line and copies it into the caller's buffer only when the line fits.
 */
#include "result_text.hpp"

#include <cmath>

namespace ftx {

int format_fixed(double value, int decimals, char* out) {
  if (!std::isfinite(value)) value = 0;
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const double limit = 1e15;
  // Clamping to 1e15 keeps the scaled value inside long long for up to three decimals: 1e15 times
  // 1000 is 1e18, below about 9.2e18.
  value = value > limit ? limit : value < -limit ? -limit : value;
  long long v = std::llround(std::fabs(value) * double(scale));
  int n = 0;
  // The sign comes from value but is written only when the rounded magnitude is non-zero, so
  // -0.004 with two decimals gives 0.00.
  if (value < 0 && v != 0) out[n++] = '-';
  char digits[24];
  int nd = 0;
  long long whole = v / scale, frac = v % scale;
  do {
    digits[nd++] = char('0' + whole % 10);
    whole /= 10;
  } while (whole);
  while (nd) out[n++] = digits[--nd];
  if (decimals > 0) {
    out[n++] = '.';
    for (int i = decimals - 1; i >= 0; --i) {
      long long p = 1;
      for (int k = 0; k < i; ++k) p *= 10;
      out[n++] = char('0' + (frac / p) % 10);
    }
  }
  return n;
}

int append_result_line(const Decoded& d, std::span<char> out, int pos) {
  char line[24 * 3 + sizeof d.text + 8];
  int n = format_fixed(d.snr, 1, line);
  line[n++] = '\t';
  n += format_fixed(d.dt, 2, line + n);
  line[n++] = '\t';
  n += format_fixed(d.hz, 0, line + n);
  line[n++] = '\t';
  for (std::size_t i = 0; i < d.text.size() && d.text[i]; ++i) line[n++] = d.text[i];
  line[n++] = '\n';
  if (pos < 0 || std::size_t(pos) + n + 1 > out.size()) return pos;
  for (int i = 0; i < n; ++i) out[pos + i] = line[i];
  out[pos + n] = 0;
  return pos + n;
}

}  // namespace ftx
