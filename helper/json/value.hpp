// JSON values as the helper reads and writes them: request numbers stay as the text they were
// written with, replies put object members in byte order of their names.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ravik::json {

class Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value, std::less<>>;

// A JSON number exactly as written in a request ("14.07e6" stays "14.07e6").
struct NumText {
  std::string text;
  bool operator==(const NumText&) const = default;
};

class Value {
 public:
  // Null stands for both JSON null and a missing member.
  using Storage = std::variant<std::nullptr_t, bool, NumText, std::string, Array, Object, std::int64_t, double>;

  Value() : v_(nullptr) {}
  Value(std::nullptr_t) : v_(nullptr) {}
  Value(bool b) : v_(b) {}
  Value(NumText n) : v_(std::move(n)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}
  Value(std::int64_t i) : v_(i) {}
  Value(int i) : v_(std::int64_t{i}) {}
  Value(double d) : v_(d) {}

  bool isNull() const { return std::holds_alternative<std::nullptr_t>(v_); }
  template <class T> bool is() const { return std::holds_alternative<T>(v_); }
  template <class T> const T* as() const { return std::get_if<T>(&v_); }
  template <class T> T* as() { return std::get_if<T>(&v_); }
  const Storage& storage() const { return v_; }

  bool operator==(const Value&) const = default;

 private:
  Storage v_;
};

// The member `key` of an object, or null when it is missing.
const Value& member(const Object& o, std::string_view key);

// Decodes the first JSON value of `text`; whatever follows it is ignored. A repeated member name
// keeps its later value. Nothing when the text does not start with a complete, valid value.
std::optional<Value> parseFirst(std::string_view text);

// Compact JSON: members in byte order of their names, floats in shortest round-trip form
// (non-finite ones as null), invalid UTF-8 replaced so the output always stays valid JSON.
std::string serialize(const Value& v);

}  // namespace ravik::json
