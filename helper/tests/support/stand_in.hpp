// A scripted outside service on loopback for the outbound HTTP tests: plain HTTP or HTTPS with one
// of the test PKI's certificates; each answer is written exactly as scripted, piece by piece.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ravik::test {

struct Recorded {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct Piece {
  std::chrono::milliseconds delay{0};  // before the bytes are sent
  std::string bytes;
};

struct Script {
  std::vector<Piece> pieces;  // the whole answer, status line included; none: the connection drops
};

// "HTTP/1.1 <status> <reason>" with Content-Length, the extra header lines and the body.
Script answer(int status, const std::string& reason, const std::string& body, const std::string& extraHeaders = "");

enum class Tls { none, trusted, selfSigned, otherName };

// The test PKI's folder and its files.
std::string pkiFile(const std::string& name);
std::string readFile(const std::string& path);

class StandIn {
 public:
  using Handler = std::function<Script(const Recorded&)>;
  StandIn(Tls tls, Handler handler);
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  unsigned short port() const;
  // "http://127.0.0.1:<port>" or "https://…"; `host` for another name ("localhost").
  std::string base(const std::string& host = "127.0.0.1") const;
  std::vector<Recorded> requests() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ravik::test
