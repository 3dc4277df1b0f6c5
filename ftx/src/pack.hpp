// Packing and unpacking of the 77-bit FT8/FT4 messages, with the table of hashed calls.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "constants.hpp"

namespace ftx {

// Calls seen in full (decoded or sent), so that later 22/12/10-bit hashes render as <CALL>.
// Bounded: when full, the call used least recently is replaced.
class CallHash {
 public:
  static constexpr int kCapacity = 512;
  static constexpr int kMaxCall = 11;

  void clear();
  // Remembers a full call (A-Z, 0-9, '/', at most 11 characters); other texts are ignored.
  void add(std::string_view call);
  // The newest call whose hash of the given width (22, 12 or 10 bits) equals h, or "" when
  // unknown. Short hashes collide; other names the message already holds (other_call) lose.
  std::string_view find(std::uint32_t h, int bits, std::string_view other_call = {}) const;

 private:
  struct Entry {
    std::array<char, kMaxCall + 1> call{};
    std::uint32_t h22 = 0;
    std::uint32_t used = 0;  // 0 = empty slot
  };
  std::array<Entry, kCapacity> entries_{};
  std::uint32_t clock_ = 0;
};

// 22-bit hash of a call; the 12- and 10-bit hashes are its top bits.
std::uint32_t call_hash22(std::string_view call);
inline std::uint32_t call_hash(std::string_view call, int bits) {
  return call_hash22(call) >> (22 - bits);
}

// Upper case, runs of blanks collapsed to one, leading and trailing blanks removed.
std::string normalise(std::string_view text);

// Packs a normalised message into 77 bits (MSB first, unused low bits of the last byte zero).
// Returns false when the text fits no message type. The result may differ from the text
// (a call that has to be hashed, say); use pack77_exact to refuse that.
bool pack77(std::string_view text, std::span<std::uint8_t, kPayloadBytes> a77);

// Packs text (normalised first) only when it comes back unchanged: it is packed, unpacked
// with the message's own calls known and compared. The calls sent in full are added to calls.
bool pack77_exact(std::string_view text, CallHash& calls,
                  std::span<std::uint8_t, kPayloadBytes> a77);

// Renders 77 bits as text. Returns false (text empty) for bit patterns that form no valid
// message. Calls received in full are added to calls; hashes are looked up there.
bool unpack77(std::span<const std::uint8_t, kPayloadBytes> a77, CallHash& calls, std::string& text);

// Message type of a payload as "i3.n3" digits: i3 = 0..7, n3 = 0..7 (n3 only meaningful for i3 0).
int payload_i3(std::span<const std::uint8_t, kPayloadBytes> a77);
int payload_n3(std::span<const std::uint8_t, kPayloadBytes> a77);

}  // namespace ftx
