// UTF-8 text as the bridge forwards it: never invalid on the wire, cut only between characters.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ravik::bridge {

// Every byte that is not part of a well-formed UTF-8 sequence becomes U+FFFD.
std::string validUtf8(std::string_view s);
// Upper case by Unicode's one-to-one mappings (ä -> Ä; ß stays ß). Expects valid UTF-8.
std::string upper(std::string_view s);
// Without leading and trailing Unicode white space.
std::string_view trimSpace(std::string_view s);
// Words between runs of Unicode white space.
std::vector<std::string_view> fields(std::string_view s);
// The first `n` code points. Expects valid UTF-8.
std::string_view firstChars(std::string_view s, std::size_t n);
// At most `n` bytes, never ending inside a UTF-8 sequence. Expects valid UTF-8.
std::string_view firstBytes(std::string_view s, std::size_t n);
// Each code point outside ASCII replaced by one '?'. Expects valid UTF-8.
std::string asciiOnly(std::string_view s);

}  // namespace ravik::bridge
