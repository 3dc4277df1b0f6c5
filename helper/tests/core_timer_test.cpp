/*
 * Tests Ticker against a fake bridge whose clock returns 1000 plus the current tick number, so
 * each tick() call moves time on by one second. The fake records the ticks on which gtSend ran. It
 * can throw from heartbeat on a chosen tick. It probes with try_lock whether the server mutex is
 * held during sending. It also hands out a fake uploader that records the force argument of every
 * tick.
 */
#include <gtest/gtest.h>

#include "core/timer.hpp"

using namespace ravik;

namespace {

struct FakeUploader : bridge::Uploader {
  std::vector<bool> ticks;
  void tick(bool force) override { ticks.push_back(force); }
  bridge::Endpoint endpoint() const override { return {"x", 1}; }
};

struct FakeBridge : bridge::Bridge {
  std::vector<int> sentAtTick;
  int tickNo = 0;
  int throwAtTick = -1;
  // Points at the server's mutex. The test sets it before moving the fake into the server, because
  // after the move only the reference b reaches the fake.
  decltype(api::Server::mu)* mu = nullptr;
  bool muHeldWhileSending = true;
  FakeUploader up;

  json::Object info() override { return {}; }
  void updateStatus(const json::Object&) override {}
  int spots(const json::Object&) override { return 0; }
  std::vector<std::uint8_t> heartbeat() override {
    if (tickNo == throwAtTick) throw std::runtime_error("kein Herzschlag");
    return {1, 2, 3};
  }
  void gtSend(std::span<const std::uint8_t>) override {
    if (mu->try_lock()) {  // the timer must hold `mu` here
      muHeldWhileSending = false;
      mu->unlock();
    }
    sentAtTick.push_back(tickNo);
  }
  bridge::Uploader& uploader() override { return up; }
};

}  // namespace

TEST(Timer, HeartbeatsEveryFifteenSeconds) {
  api::Server server;
  auto fake = std::make_unique<FakeBridge>();
  FakeBridge& b = *fake;
  b.mu = &server.mu;
  server.b = std::move(fake);
  Ticker ticker(server, [&b] { return 1000.0 + b.tickNo; });
  for (b.tickNo = 1; b.tickNo <= 31; ++b.tickNo) ticker.tick();
  // Ticks 1 to 31 are clock values 1001 to 1031. Heartbeats go out at ticks 1, 16 and 31, fifteen
  // seconds apart, and not in between.
  EXPECT_EQ(b.sentAtTick, (std::vector<int>{1, 16, 31}));
  EXPECT_TRUE(b.muHeldWhileSending);
  EXPECT_EQ(b.up.ticks, std::vector<bool>(31, false));  // never forced by the timer
}

TEST(Timer, AFailingTickIsLoggedAndTheNextRuns) {
  api::Server server;
  auto fake = std::make_unique<FakeBridge>();
  FakeBridge& b = *fake;
  b.mu = &server.mu;
  b.throwAtTick = 1;
  server.b = std::move(fake);
  Ticker ticker(server, [&b] { return 1000.0 + b.tickNo; });
  testing::internal::CaptureStdout();
  // heartbeat throws on tick 1, so that tick sends nothing. The error must be printed, and tick 2
  // must still run.
  for (b.tickNo = 1; b.tickNo <= 2; ++b.tickNo) ticker.tick();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" Fehler im Zeitgeber: kein Herzschlag\n"), std::string::npos) << out;
  // A successful try_lock shows the exception did not leave the server mutex locked.
  ASSERT_TRUE(server.mu.try_lock());
  server.mu.unlock();
  EXPECT_EQ(b.sentAtTick, std::vector<int>{2});  // the failed heartbeat is tried again next tick
}
