// The helper binary from start to "Beendet.": banner, single instance, port errors, orderly stop.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "tests/support/helper_process.hpp"
#include "tests/support/raw_http.hpp"

using namespace std::chrono_literals;
using ravik::test::HelperProcess;
using ravik::test::RawConnection;
using ravik::test::freePort;
using ravik::test::request;
namespace fs = std::filesystem;

namespace {

// Creates a fresh, uniquely named folder under the system temp folder and removes it with all its
// contents on destruction.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, which data() of the
    // local string provides.
    std::string templ = (fs::temp_directory_path() / "ravik-test-XXXXXX").string();
    path = mkdtemp(templ.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A browser stand-in on PATH that records its arguments.
fs::path fakeBrowser(const fs::path& dir) {
  fs::path script = dir / "chromium";
  // PATH holds only this folder, so the script uses nothing but shell built-ins and full paths.
  writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + (dir / "args").string() +
                        "'\nexec /bin/sleep 5\n");
  // owner_all gives the owner read, write and execute rights, so the helper can start the script.
  fs::permissions(script, fs::perms::owner_all);
  return dir / "args";
}

// Splits on '\n'. A last piece without a newline is kept, and a trailing newline adds no empty
// entry.
std::vector<std::string> lines(const std::string& out) {
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
    result.push_back(out.substr(start, nl - start));
  if (start < out.size()) result.push_back(out.substr(start));
  return result;
}

// The text of a log line, without its time stamp.
std::string text(const std::string& line) { return line.size() > 9 && line[2] == ':' ? line.substr(9) : line; }

// Each run also gets a fresh free port for --gt-port, next to the HTTP port.
std::vector<std::string> flagsFor(unsigned short port) {
  return {"--no-browser", "--port", std::to_string(port), "--gt-port", std::to_string(freePort())};
}

TEST(Lifecycle, BannerAndInterrupt) {
  auto port = freePort();
  auto args = flagsFor(port);
  args.push_back("--psk-test");
  HelperProcess h(args, {.env = {{"RAVIK_PSK_ADDR", ""}}});
  // The last banner line contains "Fenster", so this waits until all five banner lines are
  // printed.
  ASSERT_TRUE(h.waitFor("Fenster", 10s)) << h.output();
  auto out = lines(h.output());
  ASSERT_EQ(out.size(), 5u) << h.output();
  std::string p = std::to_string(port);
  EXPECT_EQ(text(out[0]), "Ravik-Bridge 2.0 (Ravik.exe) läuft auf http://127.0.0.1:" + p);
  EXPECT_EQ(text(out[1]), "App im Browser öffnen: http://127.0.0.1:" + p + "/");
  EXPECT_EQ(text(out[2]).substr(0, 22), "GridTracker: 127.0.0.1");
  EXPECT_TRUE(text(out[2]).ends_with("  |  PSKReporter: report.pskreporter.info:14739  (TESTSERVER)")) << out[2];
  EXPECT_EQ(text(out[3]), "App: eingebaute Version");
  EXPECT_EQ(text(out[4]), "Beenden mit dem Knopf „Beenden“ in der App oder durch Schließen dieses Fensters.");

  // A request left half sent does not hold up the stop.
  RawConnection half(port);
  half.send("POST /status HTTP/1.1\r\nHost: x\r\nContent-Le");
  auto t0 = std::chrono::steady_clock::now();
  h.signal(SIGINT);
  EXPECT_EQ(h.waitExit(5s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2500ms);
  EXPECT_EQ(text(lines(h.output()).back()), "Beendet.");
}

TEST(Lifecycle, StopRequestsAndSignals) {
  // Both signals must lead to the same orderly stop with status 0 and "Beendet." as the last line.
  for (int sig : {SIGTERM, SIGHUP}) {
    auto port = freePort();
    HelperProcess h(flagsFor(port));
    ASSERT_TRUE(h.waitFor("Fenster", 10s)) << h.output();
    h.signal(sig);
    EXPECT_EQ(h.waitExit(3s), 0) << sig;
    EXPECT_EQ(text(lines(h.output()).back()), "Beendet.") << sig;
  }
}

TEST(Lifecycle, TwoShutdownsOneStop) {
  auto port = freePort();
  HelperProcess h(flagsFor(port));
  ASSERT_TRUE(h.waitFor("Fenster", 10s));
  RawConnection a(port), b(port);
  std::string shutdown = "POST /shutdown HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}";
  // Both shutdown requests are sent before either reply is read. Both get {"ok":true}, and the
  // stop message must appear exactly once.
  a.send(shutdown);
  b.send(shutdown);
  auto ra = a.read(), rb = b.read();
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(ra->body, R"({"ok":true})");
  EXPECT_EQ(rb->body, R"({"ok":true})");
  EXPECT_EQ(h.waitExit(2s), 0);
  auto out = h.output();
  EXPECT_EQ(text(lines(out).back()), "Beendet.");
  std::size_t stops = 0;
  for (const auto& l : lines(out)) stops += l.ends_with("Beendet.");
  EXPECT_EQ(stops, 1u);
}

TEST(Lifecycle, AppFileBesideTheExecutable) {
  TempDir dir;
  // The binary is copied into a temp folder so the page file can sit beside it.
  fs::copy_file(RAVIK_HELPER_BIN, dir.path / "ravik");
  auto page = dir.path / "ravik-cat-control.html";
  writeFile(page, "EINS");
  auto port = freePort();
  HelperProcess h(flagsFor(port), {.binary = (dir.path / "ravik").string()});
  ASSERT_TRUE(h.waitFor("Fenster", 10s)) << h.output();
  EXPECT_NE(h.output().find("App: ravik-cat-control.html aus dem Ordner der exe"), std::string::npos);
  EXPECT_EQ(request(port, "GET", "/")->body, "EINS");
  // The file is read on every request, so a change is served at once. An empty file, or a folder
  // in its place, falls back to the embedded page.
  writeFile(page, "ZWEI");
  EXPECT_EQ(request(port, "GET", "/ravik-cat-control.html")->body, "ZWEI");
  writeFile(page, "");
  auto embedded = request(port, "GET", "/")->body;
  EXPECT_NE(embedded.find("Ravik Connect"), std::string::npos);
  fs::remove(page);
  fs::create_directory(page);
  EXPECT_EQ(request(port, "GET", "/")->body, embedded);
}

TEST(Lifecycle, SecondInstanceOpensOnlyTheApp) {
  auto port = freePort();
  HelperProcess first(flagsFor(port));
  ASSERT_TRUE(first.waitFor("Fenster", 10s));

  TempDir dir;
  auto argsFile = fakeBrowser(dir.path);
  auto t0 = std::chrono::steady_clock::now();
  HelperProcess second({"--port", std::to_string(port)}, {.env = {{"PATH", dir.path.string()}}});
  EXPECT_EQ(second.waitExit(5s), 0) << second.output();
  auto took = std::chrono::steady_clock::now() - t0;
  // The second instance must take at least 1.4 s and under 3 s to exit.
  EXPECT_GE(took, 1400ms);
  EXPECT_LT(took, 3s);
  auto out = lines(second.output());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(text(out[0]), "Der Helfer läuft bereits – öffne nur die App.");
  auto browserArgs = lines(readFile(argsFile));
  ASSERT_GE(browserArgs.size(), 2u);
  EXPECT_EQ(browserArgs[0], "--app=http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_EQ(browserArgs[1], "--start-fullscreen");
  // the first one is untouched
  EXPECT_EQ(request(port, "GET", "/status")->status, 200);
}

TEST(Lifecycle, PortProblemsWaitForEnter) {
  // Another program holds the port and answers something that is not a helper's status.
  boost::asio::io_context ioc;
  // Port 0 lets the system pick a free port, which the helper is then told to use while it is
  // taken.
  boost::asio::ip::tcp::acceptor foreign(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  auto port = foreign.local_endpoint().port();
  // Accepts one connection and answers 200 with the body OK, which is not a helper's status.
  std::thread answer([&] {
    auto s = foreign.accept();
    boost::asio::write(s, boost::asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK")));
  });
  {
    HelperProcess h(flagsFor(port));
    EXPECT_EQ(h.waitExit(5s), 1) << h.output();
    auto out = h.output();
    EXPECT_NE(out.find("Port " + std::to_string(port) + " ist belegt ("), std::string::npos) << out;
    EXPECT_NE(out.find("). Läuft ein anderes Programm auf diesem Port?\n\nWeiter mit der Eingabetaste …"),
              std::string::npos)
        << out;
  }
  // The join comes after the helper's scope, so the single accept has already returned.
  answer.join();

  // Port numbers that cannot be used are reported as an invalid port. The helper then waits for
  // Enter before it exits with 1.
  for (std::string bad : {"0", "70000", "-1"}) {
    HelperProcess h({"--no-browser", "--port", bad}, {.keepStdinOpen = true});
    ASSERT_TRUE(h.waitFor("Eingabetaste", 5s)) << h.output();
    EXPECT_FALSE(h.waitExit(300ms));  // waits for Enter
    h.writeStdin("\n");
    EXPECT_EQ(h.waitExit(3s), 1);
    EXPECT_NE(h.output().find("Port " + bad + " ist belegt (ungültiger Port)."), std::string::npos) << h.output();
  }
}

TEST(Lifecycle, NoBrowserFoundKeepsServing) {
  TempDir empty;
  auto port = freePort();
  // Without --no-browser and with an empty PATH no browser can be found. The helper prints both
  // notices and still answers /status.
  HelperProcess h({"--port", std::to_string(port), "--gt-port", std::to_string(freePort())},
                  {.env = {{"PATH", empty.path.string()}}});
  ASSERT_TRUE(h.waitFor("Bitte die Adresse oben in Chrome oder Edge öffnen.", 10s)) << h.output();
  EXPECT_NE(h.output().find("Weder Chrome noch Edge gefunden. Die App braucht einen dieser Browser."),
            std::string::npos);
  EXPECT_EQ(request(port, "GET", "/status")->status, 200);
}

}  // namespace
