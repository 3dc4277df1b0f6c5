/*
 * Runs the helper from start to exit. If a helper already answers on the port, this process only
 * opens the app and returns. Otherwise it binds the HTTP server to loopback, creates the bridge,
 * ties the platform stop request to the shutdown event, and starts serving and the one-second
 * timer. It then prints the banner and opens the browser. The main thread blocks until shutdown
 * fires, gives the HTTP server up to two seconds to stop and the uploader a last tick, then ends
 * the process through _Exit.
 */
#include "core/lifecycle.hpp"

#include <boost/asio/ip/address_v4.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "api/app_page.hpp"
#include "api/http_server.hpp"
#include "api/routes.hpp"
#include "api/server.hpp"
#include "core/exe_dir.hpp"
#include "core/instance.hpp"
#include "core/log.hpp"
#include "core/timer.hpp"
#include "core/version.hpp"
#include "desktop/app_window.hpp"
#include "platform/console.hpp"

namespace ravik {

namespace {

constexpr auto kSecondInstanceWait = std::chrono::milliseconds(1500);
constexpr auto kStopLimit = std::chrono::seconds(2);

// Gives "" when the variable is unset, so unset and empty look the same.
std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void banner(const api::Server& server) {
  const Flags& f = server.flags;
  std::string port = std::to_string(f.port);
  log(std::string("Ravik-Bridge ") + kVersion + " (Ravik.exe) läuft auf http://127.0.0.1:" + port);
  log("App im Browser öffnen: http://127.0.0.1:" + port + "/");
  std::string gt = "GridTracker: " + f.gtHost + ":" + std::to_string(f.gtPort) +
                   "  |  PSKReporter: " + server.b->uploader().endpoint().text();
  if (f.pskTest) gt += "  (TESTSERVER)";
  log(gt);
  std::error_code ec;
  bool local = std::filesystem::exists(exeDir() / api::kAppFileName, ec);
  log(local ? "App: ravik-cat-control.html aus dem Ordner der exe" : "App: eingebaute Version");
  log("Beenden mit dem Knopf „Beenden“ in der App oder durch Schließen dieses Fensters.");
}

}  // namespace

int run(const std::vector<std::string>& args) {
  platform::prepareConsole();
  FlagsResult parsed = parseFlags(args);
  if (parsed.exitStatus >= 0) {
    std::fputs(parsed.output.c_str(), stderr);
    return parsed.exitStatus;
  }
  const Flags& flags = parsed.flags;

  platform::setConsoleTitle("Ravik-Bridge");
  const std::string address = "http://127.0.0.1:" + std::to_string(flags.port) + "/";

  if (helperRunning(flags.port)) {
    log("Der Helfer läuft bereits – öffne nur die App.");
    if (!flags.noBrowser) {
      if (auto error = desktop::openApp(address)) fail(*error);
    }
    std::this_thread::sleep_for(kSecondInstanceWait);
    return 0;
  }

  auto server = std::make_unique<api::Server>();
  server->flags = flags;
  // The handler keeps a raw pointer to the Server. Every path after this point ends in fail or
  // _Exit, so the Server is never destroyed.
  api::HttpServer http([s = server.get()](api::Request& req) { return api::handle(*s, req, api::routes()); });
  // An out-of-range port keeps this text and gets the same fatal message as a busy port.
  std::string bindError = "ungültiger Port";  // port 0 would bind a port nobody knows
  if (flags.port >= 1 && flags.port <= 65535) {
    auto ec = http.listen({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(flags.port)});
    bindError = ec ? ec.message() : "";
  }
  if (!bindError.empty())
    fail("Port " + std::to_string(flags.port) + " ist belegt (" + bindError +
         "). Läuft ein anderes Programm auf diesem Port?");

  // The bridge is created only after the port is bound, so a busy port ends the run before any
  // bridge exists.
  server->b = bridge::newBridge({flags.gtHost, flags.gtPort, flags.pskTest, flags.pskInterval, envOr("RAVIK_PSK_ADDR")});
  // The stop hook only fires the event; the shutdown work happens on the main thread below.
  platform::onStopRequest([s = server.get()] { s->shutdown.fire(); });
  http.start();
  startTimer(*server);
  banner(*server);

  if (!flags.noBrowser) {
    if (auto error = desktop::openApp(address)) {
      log(*error);
      log("Bitte die Adresse oben in Chrome oder Edge öffnen.");
    } else {
      platform::minimizeConsole();
    }
  }

  server->shutdown.wait();
  http.shutdown(kStopLimit);
  server->b->uploader().tick(true);
  log("Beendet.");
  // _Exit skips destructors and atexit handlers, so stdout is flushed by hand first.
  std::fflush(stdout);
  // The timer and browser-wait threads end with the process.
  std::_Exit(0);
}

}  // namespace ravik
