// The hub with a hand-moved clock and a stand-in server: switch, PIN lock-out, the offer queue,
// time limits, late answers, phones that leave, PIN changes.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "json/value.hpp"
#include "remote/hub.hpp"

using namespace ravik;
using namespace ravik::remote;
using namespace std::chrono_literals;

namespace {

// Time moves only through advance. The counter is atomic because hub threads read now() while the
// test thread advances it. It starts at 10^12 ns (1000 s), not at zero.
class FakeClock : public Clock {
 public:
  Time now() override { return Time(std::chrono::nanoseconds(t_.load())); }
  void advance(std::chrono::nanoseconds d) { t_ += d.count(); }

 private:
  std::atomic<long long> t_{1'000'000'000'000};
};

class StandIn : public RunningServer {
 public:
  // Counts itself in the shared open counter; the test reads that counter to see whether the hub
  // has closed its server.
  explicit StandIn(std::atomic<int>& open) : open_(open) { ++open_; }
  void close() override {
    // closed_ makes close idempotent, so a close followed by the destructor decrements only once.
    if (!closed_) --open_, closed_ = true;
  }
  ~StandIn() override { close(); }

 private:
  std::atomic<int>& open_;
  bool closed_ = false;
};

std::string text(const json::Object& o, const char* key) {
  // Returns "" when the member is missing or is not a string, and flag likewise returns false when
  // it is missing or not a bool.
  auto* s = json::member(o, key).as<std::string>();
  return s ? *s : "";
}

bool flag(const json::Object& o, const char* key) {
  auto* b = json::member(o, key).as<bool>();
  return b && *b;
}

// An Ended callback for a request that never ends.
const Ended never = [] { return false; };

class HubTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::atomic<int> open{0};
  std::atomic<int> starts{0};
  std::string startError;
  // Every start is counted. A non-empty startError makes the start fail with a null server and
  // that message; otherwise a StandIn is handed to the hub.
  remoteHub hub{clock, [this](remoteHub&, int) -> StartResult {
                  ++starts;
                  if (!startError.empty()) return {nullptr, startError};
                  return {std::make_unique<StandIn>(open), {}};
                }};

  // Runs an offer on its own thread, as the server does.
  std::future<OfferReply> phone(std::string address, std::string pin, std::string sdp = "v=0 offer",
                                Ended ended = never) {
    // Captures by value so the strings outlive the caller. offer blocks until an answer, a timeout
    // or the request ends, so it needs a thread of its own.
    return std::async(std::launch::async, [=, this] { return hub.offer(address, pin, sdp, ended); });
  }
  // Waits (in real time) until the hub has queued an offer, and takes it.
  json::Object takeOffer() {
    for (int i = 0; i < 100; ++i) {
      // An Ended that is already true makes poll return at once instead of waiting. Up to 100
      // tries 10 ms apart give about one real second before an empty object is returned.
      auto got = hub.poll([] { return true; });
      if (!got.empty()) return got;
      std::this_thread::sleep_for(10ms);
    }
    return {};
  }
};

TEST_F(HubTest, PinLengthOnSwitchOn) {
  struct Case {
    const char* pin;
    bool accepted;
  };
  // The PIN is trimmed before counting 4 to 12 characters: " \t1234\n" becomes "1234" and passes,
  // "  123  " becomes "123" and fails, and 13 characters fail. The non-ASCII PIN is in range
  // whether it counts as 6 characters or 7 bytes.
  const Case cases[] = {{"123", false}, {"1234", true},          {"123456789012", true}, {"1234567890123", false},
                        {"  123  ", false}, {" \t1234\n", true}, {"", false},             {"Zürich", true}};
  for (const auto& c : cases) {
    auto r = hub.configure(true, c.pin, 8739);
    EXPECT_EQ(flag(r, "on"), c.accepted) << c.pin;
    if (!c.accepted) {
      EXPECT_EQ(text(r, "error"), "PIN fehlt (4–12 Zeichen)") << c.pin;
      // A refused switch-on replies with exactly two members.
      EXPECT_EQ(r.size(), 2u);
    }
    // Switched off after each case, so every case starts from off.
    hub.configure(false, "", 8739);
  }
  // switching off always succeeds, whatever comes with it
  EXPECT_FALSE(flag(hub.configure(false, "1", 8739), "on"));
  EXPECT_EQ(text(hub.configure(false, "x", 8739), "error"), "");
}

TEST_F(HubTest, SwitchOnTwiceStartsOnceAndTakesTheNewPin) {
  ASSERT_TRUE(flag(hub.configure(true, "1111", 8739), "on"));
  ASSERT_TRUE(flag(hub.configure(true, "2222", 8739), "on"));
  // The second switch-on neither starts nor opens another server, yet it replaces the PIN: "1111"
  // gets 403 and " 2222 " passes after trimming.
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(open, 1);
  EXPECT_EQ(hub.offer("10.0.0.5", "1111", "sdp", never).status, 403);
  auto ok = phone("10.0.0.5", " 2222 ");
  auto offer = takeOffer();
  ASSERT_FALSE(offer.empty());
  EXPECT_EQ(text(offer, "from"), "10.0.0.5");
  EXPECT_TRUE(flag(hub.answer(text(offer, "id"), "v=0 answer"), "ok"));
  auto reply = ok.get();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(text(reply.body, "sdp"), "v=0 answer");
  hub.configure(false, "", 8739);
  // Switching off closes the server, so the open count returns to 0.
  EXPECT_EQ(open, 0);
}

TEST_F(HubTest, FailedStartKeepsItsErrorUntilAStartSucceeds) {
  startError = "Port 8739 belegt: Address already in use";
  auto r = hub.configure(true, "1234", 8739);
  EXPECT_FALSE(flag(r, "on"));
  EXPECT_EQ(text(r, "error"), startError);
  EXPECT_EQ(text(hub.state(8739), "error"), startError);
  // The failed start's error is still reported by state() and by the switch-off reply.
  EXPECT_EQ(text(hub.configure(false, "", 8739), "error"), startError);
  startError.clear();
  r = hub.configure(true, "1234", 8739);
  EXPECT_TRUE(flag(r, "on"));
  EXPECT_EQ(text(r, "error"), "");
  // The successful start clears the error and reports the port.
  EXPECT_EQ(json::member(r, "port"), json::Value(8739));
}

TEST_F(HubTest, OfferWhileSwitchedOff) {
  auto r = hub.offer("10.0.0.5", "1234", "sdp", never);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(text(r.body, "error"), "Fernbedienung ist in der App ausgeschaltet.");
}

TEST_F(HubTest, LockOutAfterFiveWrongPins) {
  hub.configure(true, "123456", 8739);
  // Wrong PINs fall at 0, 10, 20, 30 and 40 s of clock time; the fifth locks the address, and the
  // loop leaves the clock at 50 s.
  for (int i = 0; i < 5; ++i) {
    auto r = hub.offer("10.0.0.5", "000000", "sdp", never);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(text(r.body, "error"), "PIN falsch.");
    clock->advance(10s);
  }
  EXPECT_TRUE(hub.blocked("10.0.0.5"));
  auto locked = hub.offer("10.0.0.5", "123456", "sdp", never);  // even the right PIN
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(text(locked.body, "error"), "Zu viele falsche PINs – bitte 5 Minuten warten.");
  EXPECT_FALSE(hub.blocked("10.0.0.6"));
  EXPECT_EQ(hub.offer("10.0.0.6", "000000", "sdp", never).status, 403);  // another address still guesses

  // the first failure ages out after 300 s: one attempt back, and it counts again
  clock->advance(300s - 50s);
  EXPECT_FALSE(hub.blocked("10.0.0.5"));
  EXPECT_EQ(hub.offer("10.0.0.5", "000000", "sdp", never).status, 403);
  EXPECT_EQ(hub.offer("10.0.0.5", "000000", "sdp", never).status, 429);
  // At 310 s the failure from 10 s ages out, leaving four, so the right PIN is queued; 21 s
  // without an answer passes the 20 s limit and ends in 504.
  clock->advance(10s);  // the second one ages out
  auto back = phone("10.0.0.5", "123456");
  EXPECT_FALSE(takeOffer().empty());
  clock->advance(21s);
  EXPECT_EQ(back.get().status, 504);
}

TEST_F(HubTest, ParallelWrongPinsCountInOneStep) {
  hub.configure(true, "123456", 8739);
  std::vector<std::future<OfferReply>> all;
  // Fifty concurrent wrong PINs from one address give exactly 5 counted as wrong and 45 locked, so
  // the lock check and the count act as a single step.
  for (int i = 0; i < 50; ++i) all.push_back(phone("10.0.0.7", "999999"));
  int wrong = 0, locked = 0;
  for (auto& f : all) {
    int s = f.get().status;
    wrong += s == 403;
    locked += s == 429;
  }
  EXPECT_EQ(wrong, 5);
  EXPECT_EQ(locked, 45);
}

TEST_F(HubTest, PollWaitsAtMost25Seconds) {
  auto poll = std::async(std::launch::async, [this] { return hub.poll(never); });
  // Real time is given 200 ms to show the poll still blocks, since only the fake clock can end its
  // 25 s.
  EXPECT_EQ(poll.wait_for(200ms), std::future_status::timeout);
  EXPECT_TRUE(hub.appPresent());
  clock->advance(25s);
  ASSERT_EQ(poll.wait_for(2s), std::future_status::ready);
  EXPECT_TRUE(poll.get().empty());
  clock->advance(14s);
  // At 39 s after the poll began the app still counts as present; at 40 s it no longer does.
  EXPECT_TRUE(hub.appPresent());  // 39 s after the poll began
  clock->advance(1s);
  EXPECT_FALSE(hub.appPresent());
}

TEST_F(HubTest, PollEndsWhenItsRequestEnds) {
  std::atomic<bool> stop{false};
  auto poll = std::async(std::launch::async, [&] { return hub.poll([&] { return stop.load(); }); });
  // The poll keeps checking its Ended callback and returns empty within a second of it turning
  // true.
  EXPECT_EQ(poll.wait_for(150ms), std::future_status::timeout);
  stop = true;
  ASSERT_EQ(poll.wait_for(1s), std::future_status::ready);
  EXPECT_TRUE(poll.get().empty());
}

TEST_F(HubTest, AppNotPresentBeforeTheFirstPoll) { EXPECT_FALSE(hub.appPresent()); }

TEST_F(HubTest, UnansweredOfferTimesOutAndItsAnswerIsLate) {
  hub.configure(true, "1234", 8739);
  auto waiting = phone("10.0.0.5", "1234");
  auto offer = takeOffer();
  ASSERT_EQ(text(offer, "id").size(), 16u);
  clock->advance(19s);
  // At 19 s the phone still waits; the 20th second ends it with 504.
  EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
  clock->advance(1s);
  auto r = waiting.get();
  EXPECT_EQ(r.status, 504);
  EXPECT_EQ(text(r.body, "error"), "Ravik Connect antwortet nicht – ist die App am PC offen?");
  auto late = hub.answer(text(offer, "id"), "answer");
  EXPECT_FALSE(flag(late, "ok"));
  EXPECT_EQ(text(late, "error"), "Anfrage abgelaufen");
  // A late answer and an id that was never issued get the same error.
  EXPECT_EQ(text(hub.answer("0123456789abcdef", "x"), "error"), "Anfrage abgelaufen");
}

TEST_F(HubTest, SecondAnswerIsRefused) {
  hub.configure(true, "1234", 8739);
  auto waiting = phone("10.0.0.5", "1234");
  auto id = text(takeOffer(), "id");
  EXPECT_TRUE(flag(hub.answer(id, "first"), "ok"));
  EXPECT_FALSE(flag(hub.answer(id, "second"), "ok"));
  // Only the first answer reaches the phone; the second is refused.
  EXPECT_EQ(text(waiting.get().body, "sdp"), "first");
}

TEST_F(HubTest, NewestOfferDisplacesTheQueuedOne) {
  hub.configure(true, "1234", 8739);
  auto first = phone("10.0.0.5", "1234", "first");
  // Real sleeps let each offer reach the queue before the clock moves.
  std::this_thread::sleep_for(100ms);  // the first is queued
  clock->advance(5s);
  auto second = phone("10.0.0.6", "1234", "second");
  std::this_thread::sleep_for(100ms);
  auto offer = takeOffer();
  EXPECT_EQ(text(offer, "sdp"), "second");
  // A newer offer replaces the queued one, so the first is never delivered.
  EXPECT_TRUE(hub.poll([] { return true; }).empty());  // the first is never delivered
  EXPECT_TRUE(flag(hub.answer(text(offer, "id"), "for second"), "ok"));
  EXPECT_EQ(text(second.get().body, "sdp"), "for second");
  // The first was accepted 5 s before the second; 15 s more makes its 20 s, so it ends in 504 on
  // its own timer.
  clock->advance(15s);  // the first counts its 20 s from its acceptance
  EXPECT_EQ(first.get().status, 504);
}

TEST_F(HubTest, PhoneThatLeavesIsForgotten) {
  hub.configure(true, "1234", 8739);
  std::atomic<bool> gone{false};
  auto leaving = phone("10.0.0.5", "1234", "sdp", [&] { return gone.load(); });
  std::this_thread::sleep_for(100ms);
  gone = true;
  // A phone whose request ends gets status 0, and its offer leaves the queue unseen.
  EXPECT_EQ(leaving.get().status, 0);
  EXPECT_TRUE(hub.poll([] { return true; }).empty());  // never delivered

  gone = false;
  auto taken = phone("10.0.0.5", "1234", "sdp", [&] { return gone.load(); });
  auto id = text(takeOffer(), "id");
  gone = true;
  EXPECT_EQ(taken.get().status, 0);
  // Once taken, an offer whose phone leaves can no longer be answered.
  EXPECT_EQ(text(hub.answer(id, "x"), "error"), "Anfrage abgelaufen");
}

TEST_F(HubTest, PinChangeDropsUnansweredOffers) {
  hub.configure(true, "1234", 8739);
  auto queued = phone("10.0.0.5", "1234");
  auto polled = phone("10.0.0.6", "1234");
  auto id = text(takeOffer(), "id");
  std::this_thread::sleep_for(100ms);
  hub.configure(true, "5678", 8739);
  for (auto* f : {&queued, &polled}) {
    auto r = f->get();
    // Both waiting phones, queued or taken, end with 403 and the wrong-PIN message after the PIN
    // changes.
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(text(r.body, "error"), "PIN falsch.");
  }
  EXPECT_FALSE(flag(hub.answer(id, "x"), "ok"));
  EXPECT_TRUE(hub.poll([] { return true; }).empty());
  // These refusals do not count toward the lock-out.
  EXPECT_FALSE(hub.blocked("10.0.0.5"));  // not counted
  for (int i = 0; i < 4; ++i) EXPECT_EQ(hub.offer("10.0.0.5", "0000", "s", never).status, 403);
}

TEST_F(HubTest, PinCompare) {
  // A match needs equal length and equal content; a shorter, longer or empty input fails.
  EXPECT_TRUE(pinMatches("123456", "123456"));
  EXPECT_FALSE(pinMatches("123457", "123456"));
  EXPECT_FALSE(pinMatches("12345", "123456"));
  EXPECT_FALSE(pinMatches("1234567", "123456"));
  EXPECT_FALSE(pinMatches("", "1234"));
  // trimmed strips spaces, tabs, CR and LF only at the ends and keeps the inner space.
  EXPECT_EQ(trimmed(" \t 12 34\r\n"), "12 34");
  auto id = newOfferId();
  // Offer ids are 16 lowercase hex characters, and two calls give different ids.
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(id, newOfferId());
}

}  // namespace
