#include "ldpc_decode.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "crc.hpp"
#include "ldpc_tables.hpp"

namespace ftx {

namespace {

constexpr int kChecks = kParityBits;

// phi(x) = -log(tanh(x / 2)), its own inverse: the check update of sum-product
// decoding in the log domain, tabulated so the loop needs no tanh or log.
constexpr float kPhiMax = 20.f;
constexpr int kPhiSteps = 64;  // table points per unit

struct PhiTable {
  float v[int(kPhiMax * kPhiSteps) + 2];
  PhiTable() {
    for (int i = 0; i <= int(kPhiMax * kPhiSteps) + 1; ++i) {
      const double x = std::max(double(i) / kPhiSteps, 1e-4);
      v[i] = float(-std::log(std::tanh(x / 2)));
    }
  }
  float operator()(float x) const {
    if (x >= kPhiMax) return 0.f;
    const float p = x * kPhiSteps;
    const int i = int(p);
    return v[i] + (p - i) * (v[i + 1] - v[i]);
  }
};

const PhiTable& phi() {
  static const PhiTable t;
  return t;
}

bool crc_of_codeword(std::span<const std::uint8_t> cw) {
  std::array<std::uint8_t, kMessageBytes> a91{};
  for (int i = 0; i < kMessageBits; ++i)
    if (cw[i]) a91[i / 8] |= std::uint8_t(0x80 >> (i % 8));
  return crc_ok(a91);
}

// 174-bit rows as three 64-bit words.
struct Row {
  std::uint64_t w[3];
  bool get(int i) const { return (w[i >> 6] >> (i & 63)) & 1; }
  void flip(int i) { w[i >> 6] ^= std::uint64_t(1) << (i & 63); }
  void set(int i) { w[i >> 6] |= std::uint64_t(1) << (i & 63); }
  void operator^=(const Row& o) {
    w[0] ^= o.w[0];
    w[1] ^= o.w[1];
    w[2] ^= o.w[2];
  }
};

// Generator rows: row i (information bit i) is the codeword that bit alone gives.
struct Generator {
  Row rows[kMessageBits];
  Generator() {
    for (int i = 0; i < kMessageBits; ++i) {
      Row r{{0, 0, 0}};
      r.set(i);
      for (int p = 0; p < kParityBits; ++p)
        if ((kLdpcGenerator[p][i / 8] >> (7 - i % 8)) & 1) r.set(kMessageBits + p);
      rows[i] = r;
    }
  }
};

const Generator& generator() {
  static const Generator g;
  return g;
}

}  // namespace

int bp_decode(std::span<const float> llr, int max_iterations,
              std::span<std::uint8_t, kCodewordBits> codeword) {
  // Messages use the convention positive = 0 internally: tanh rule without sign flips.
  float to_check[kCodewordBits][3];  // bit -> its three checks
  float to_bit[kChecks][7];          // check -> its bits
  float total[kCodewordBits];
  for (int n = 0; n < kCodewordBits; ++n) {
    total[n] = -llr[n];
    for (int j = 0; j < 3; ++j) to_check[n][j] = total[n];
  }
  const PhiTable& ph = phi();
  int best_fail = kChecks + 1, best_iter = 0;
  for (int iter = 0; iter <= max_iterations; ++iter) {
    // Hard decision and syndrome.
    int fails = 0;
    for (int n = 0; n < kCodewordBits; ++n) codeword[n] = total[n] < 0;
    for (int m = 0; m < kChecks; ++m) {
      int par = 0;
      for (int k = 0; k < kLdpcCheckDegree[m]; ++k) par ^= codeword[kLdpcCheckBits[m][k]];
      fails += par;
    }
    if (fails == 0) return 0;
    if (fails < best_fail) best_fail = fails, best_iter = iter;
    // No progress for a while: noise, or beyond what more iterations mend.
    if (iter == max_iterations || iter - best_iter > 10) break;
    // Check to bit: sign of the others times phi of the sum of their phi.
    for (int m = 0; m < kChecks; ++m) {
      const int deg = kLdpcCheckDegree[m];
      float f[7];
      float sum = 0;
      int neg = 0;
      for (int k = 0; k < deg; ++k) {
        const int n = kLdpcCheckBits[m][k];
        int j = 0;
        while (kLdpcBitChecks[n][j] != m) ++j;
        const float q = to_check[n][j];
        neg ^= q < 0;
        f[k] = ph(std::min(std::fabs(q), kPhiMax));
        sum += f[k];
      }
      for (int k = 0; k < deg; ++k) {
        const int n = kLdpcCheckBits[m][k];
        int j = 0;
        while (kLdpcBitChecks[n][j] != m) ++j;
        const float mag = ph(std::max(sum - f[k], 0.f));
        to_bit[m][k] = (neg ^ (to_check[n][j] < 0)) ? -mag : mag;
      }
    }
    // Bit to check.
    for (int n = 0; n < kCodewordBits; ++n) {
      float in[3];
      for (int j = 0; j < 3; ++j) {
        const int m = kLdpcBitChecks[n][j];
        int k = 0;
        while (kLdpcCheckBits[m][k] != n) ++k;
        in[j] = to_bit[m][k];
      }
      total[n] = -llr[n] + in[0] + in[1] + in[2];
      for (int j = 0; j < 3; ++j) to_check[n][j] = total[n] - in[j];
    }
  }
  return best_fail;
}

OsdResult osd_decode(std::span<const float> llr, int order, int breadth,
                     std::span<std::uint8_t, kCodewordBits> codeword) {
  const Generator& gen = generator();
  // Columns by decreasing reliability.
  int perm[kCodewordBits];
  for (int i = 0; i < kCodewordBits; ++i) perm[i] = i;
  std::sort(perm, perm + kCodewordBits,
            [&](int a, int b) { return std::fabs(llr[a]) > std::fabs(llr[b]); });
  // Gaussian elimination on the generator (rows = information bits) over the permuted
  // columns: the first 91 independent columns become the basis.
  Row g[kMessageBits];
  std::memcpy(g, gen.rows, sizeof g);
  int basis[kMessageBits];
  int nb = 0;
  for (int c = 0; c < kCodewordBits && nb < kMessageBits; ++c) {
    const int col = perm[c];
    int piv = -1;
    for (int r = nb; r < kMessageBits; ++r)
      if (g[r].get(col)) {
        piv = r;
        break;
      }
    if (piv < 0) continue;
    std::swap(g[piv], g[nb]);
    for (int r = 0; r < kMessageBits; ++r)
      if (r != nb && g[r].get(col)) g[r] ^= g[nb];
    basis[nb++] = col;
  }
  OsdResult res;
  if (nb < kMessageBits) return res;
  // Order 0: the codeword through the hard decisions on the basis.
  Row base{{0, 0, 0}};
  for (int r = 0; r < kMessageBits; ++r)
    if (llr[basis[r]] > 0) base ^= g[r];
  Row hard{{0, 0, 0}};
  for (int i = 0; i < kCodewordBits; ++i)
    if (llr[i] > 0) hard.set(i);
  std::uint8_t cw[kCodewordBits];
  auto distance = [&](const Row& c, int& flips) {
    float d = 0;
    flips = 0;
    for (int w = 0; w < 3; ++w) {
      std::uint64_t diff = c.w[w] ^ hard.w[w];
      while (diff) {
        const int i = w * 64 + __builtin_ctzll(diff);
        diff &= diff - 1;
        d += std::fabs(llr[i]);
        ++flips;
      }
    }
    return d;
  };
  auto consider = [&](const Row& c) {
    int flips;
    const float d = distance(c, flips);
    if (res.found && d >= res.distance) return;
    for (int i = 0; i < kCodewordBits; ++i) cw[i] = c.get(i);
    if (!crc_of_codeword({cw, kCodewordBits})) return;
    res = {true, d, flips};
    std::memcpy(codeword.data(), cw, kCodewordBits);
  };
  consider(base);
  const int lo = std::max(0, kMessageBits - breadth);  // the weakest basis bits
  if (order >= 1) {
    for (int a = lo; a < kMessageBits; ++a) {
      Row c = base;
      c ^= g[a];
      consider(c);
      if (order >= 2) {
        for (int b = a + 1; b < kMessageBits; ++b) {
          Row c2 = c;
          c2 ^= g[b];
          consider(c2);
        }
      }
    }
  }
  return res;
}

}  // namespace ftx
