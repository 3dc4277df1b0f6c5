/*
 * Parses the helper's command line against one static table of flags, where each entry has a kind,
 * help text, a shown default and a setter that writes into Flags. parseFlags walks the arguments
 * left to right, finds each flag's entry by name and passes it a value. That value comes from
 * "=value", from the next argument, or is "true" for a bare switch. The first failure yields exit
 * status 2, with the message followed by the usage list built from the same table. Integers go
 * through parseInteger.
 */
#include "core/flags.hpp"

#include <functional>
#include <limits>
#include <optional>

#include "bridge/psk_endpoint.hpp"

namespace ravik {

namespace {

enum class Kind { Integer, Text, Switch };

// set returns false when it rejects the value text, and the flag's earlier value in Flags then
// stays.
struct FlagDef {
  const char* name;
  Kind kind;
  std::string help;
  std::string defaultText;  // shown in the usage list; empty for switches that are off
  std::function<bool(Flags&, std::string_view)> set;
};

// Only these twelve spellings are accepted; anything else, "yes" or "" included, is rejected.
std::optional<bool> parseTruth(std::string_view s) {
  for (auto t : {"1", "t", "T", "true", "TRUE", "True"})
    if (s == t) return true;
  for (auto f : {"0", "f", "F", "false", "FALSE", "False"})
    if (s == f) return false;
  return std::nullopt;
}

// Builds a setter for one integer member through a pointer to member, and does no range check; run
// checks the HTTP port's range itself.
auto integer(std::int64_t Flags::*field) {
  return [field](Flags& f, std::string_view v) { return parseInteger(v, f.*field); };
}

const std::vector<FlagDef>& table() {
  // Built once, on first use; the psk-test help text includes the test server's host and port from
  // pskEndpoint.
  static const std::vector<FlagDef> defs = [] {
    auto test = bridge::pskEndpoint(true, "");
    return std::vector<FlagDef>{
        {"gt-host", Kind::Text, "Adresse von GridTracker", "\"127.0.0.1\"",
         [](Flags& f, std::string_view v) { f.gtHost = std::string(v); return true; }},
        {"gt-port", Kind::Integer, "UDP-Port von GridTracker", "2237", integer(&Flags::gtPort)},
        {"no-browser", Kind::Switch, "nur den Helfer starten, kein Browserfenster öffnen", "",
         [](Flags& f, std::string_view v) { auto b = parseTruth(v); if (b) f.noBrowser = *b; return b.has_value(); }},
        {"port", Kind::Integer, "HTTP-Port, auf den die Web-App sendet", "8738", integer(&Flags::port)},
        {"psk-interval", Kind::Integer, "Sekunden zwischen zwei PSKReporter-Paketen (min. 300)", "300",
         integer(&Flags::pskInterval)},
        {"psk-test", Kind::Switch,
         "an den PSKReporter-Testserver senden (" + test.host + ":" + std::to_string(test.port) + ")", "",
         [](Flags& f, std::string_view v) { auto b = parseTruth(v); if (b) f.pskTest = *b; return b.has_value(); }},
        {"remote-port", Kind::Integer,
         "HTTPS-Port der Fernbedienung im Heimnetz (nur wenn in der App eingeschaltet)", "8739",
         integer(&Flags::remotePort)},
    };
  }();
  return defs;
}

std::string usage() {
  std::string out = "Aufruf von Ravik.exe:\n";
  for (const auto& d : table()) {
    out += "  -";
    out += d.name;
    if (d.kind == Kind::Integer) out += " int";
    if (d.kind == Kind::Text) out += " string";
    out += "\n    \t" + d.help;
    if (!d.defaultText.empty()) out += " (Standard " + d.defaultText + ")";
    out += "\n";
  }
  return out;
}

// 99 marks a non-digit and is above every base used, so the base test rejects it. Letters count
// from 10, so 'a' is a digit only in base 16.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

// Example: "-0x_ff" selects base 16 and treats the prefix as a digit, so the '_' is allowed,
// giving 255 and then -255. "010" is octal 8, "0" alone is decimal zero, "08" fails on its digit,
// and "1__2" and "12_" fail on their underscores.
bool parseInteger(std::string_view s, std::int64_t& out) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  bool prefixed = false;
  if (s.size() >= 2 && s[0] == '0') {
    char p = s[1];
    if (p == 'x' || p == 'X') base = 16, prefixed = true;
    else if (p == 'o' || p == 'O') base = 8, prefixed = true;
    else if (p == 'b' || p == 'B') base = 2, prefixed = true;
    else base = 8;
    s.remove_prefix(prefixed ? 2 : 1);
    if (!prefixed && s.empty()) return false;
  }
  if (s.empty()) return false;
  // "_" may only stand between two digits, or right after a base prefix.
  bool lastWasDigit = prefixed || base == 8;
  bool anyDigit = base == 8 && !prefixed;
  std::uint64_t value = 0;
  // limit is 2^63, one above the largest int64, so that -2^63 can be parsed; the check after the
  // loop refuses it without a minus.
  constexpr std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
  for (char c : s) {
    if (c == '_') {
      if (!lastWasDigit) return false;
      lastWasDigit = false;
      continue;
    }
    int d = digitValue(c);
    if (d >= base) return false;
    // The test runs before multiplying, keeping value * base + d at or below limit. In base 10,
    // value 922337203685477580 with d = 8 reaches exactly 2^63 and passes, while d = 9 is refused.
    if (value > (limit - d) / base) return false;
    value = value * base + d;
    lastWasDigit = anyDigit = true;
  }
  if (!lastWasDigit || !anyDigit) return false;
  if (!negative && value == limit) return false;
  // Unsigned 0 - value wraps modulo 2^64, so 2^63 with a minus converts to the smallest int64.
  out = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
  return true;
}

// Stops at the first argument that is not a flag, or at "--", and leaves the rest unread. -h or
// -help returns the usage with status 0, even after earlier flags.
FlagsResult parseFlags(const std::vector<std::string>& args) {
  FlagsResult r;
  auto bad = [&r](const std::string& message) {
    r.output = message + "\n" + usage();
    r.exitStatus = 2;
    return r;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a.size() < 2 || a[0] != '-') break;
    std::size_t dashes = a[1] == '-' ? 2 : 1;
    if (dashes == 2 && a.size() == 2) break;  // "--" ends the flags
    std::string_view body = a.substr(dashes);
    // Three dashes, or a missing name as in "-=x", are refused rather than looked up.
    if (body.empty() || body[0] == '-' || body[0] == '=') return bad("ungültige Schreibweise: " + std::string(a));
    std::string_view name = body;
    std::optional<std::string_view> value;
    if (auto eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
    }
    if (name == "h" || name == "help") {
      r.output = usage();
      r.exitStatus = 0;
      return r;
    }
    const FlagDef* def = nullptr;
    for (const auto& d : table())
      if (name == d.name) def = &d;
    if (!def) return bad("unbekannter Schalter: -" + std::string(name));
    if (def->kind == Kind::Switch) {
      // A switch only takes "=value", never the next argument. In "-no-browser false", the word
      // false therefore ends the flag list instead of turning the switch off.
      if (!def->set(r.flags, value.value_or("true")))
        return bad("ungültiger Wert \"" + std::string(*value) + "\" für -" + std::string(name));
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) return bad("Schalter braucht einen Wert: -" + std::string(name));
      // The next argument is used even if it starts with a dash, so "-port -1" sets port to -1.
      value = args[++i];
    }
    if (!def->set(r.flags, *value))
      return bad("ungültiger Wert \"" + std::string(*value) + "\" für -" + std::string(name));
  }
  return r;
}

}  // namespace ravik
