// The QRZ routes' text work, apart from any I/O: form encoding, the logbook's name-value
// answers, the fetch option, ADIF decoding, the program identification and secret masking.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"

namespace ravik::qrz {

using Fields = std::map<std::string, std::string, std::less<>>;

// application/x-www-form-urlencoded, names in sorted order ("a b" -> "a+b", "<" -> "%3C").
std::string formEncode(const Fields& fields);
// "+" read as a blank, then percent escapes decoded; nothing for a malformed escape.
std::optional<std::string> formDecode(std::string_view text);

// The logbook's answer: pieces split at "&" (empty ones ignored), each at its first "=", name
// and value decoded (malformed: empty); a later name replaces an earlier one.
Fields parsePairs(std::string_view text);
// The value of `name`, or the empty text.
std::string field(const Fields& pairs, std::string_view name);

// The FETCH option for a /qrzfetch request: "TYPE:LOGIDS", "LOGIDS:a+b…" (at most 300 numbers)
// or "AFTERLOGID:n,MAX:250".
std::string fetchOption(const json::Object& request);

// The ADIF part of a fetch answer: percent-decoded when it holds escaped "<" or "&", then the
// five HTML entities replaced in one pass.
std::string decodeAdif(std::string_view data);

// "Ravik-CAT/2.0", with " (call)" when a call is given: cut to 12 characters, then stripped of
// everything outside printable ASCII so it can never end the header line.
std::string userAgent(std::string_view call);

// Every occurrence of each secret of at least 4 characters replaced by "***".
std::string masked(std::string text, std::vector<std::string> secrets);

}  // namespace ravik::qrz
