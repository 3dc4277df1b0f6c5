/*
 * Encodes reception reports as IPFIX packets for PSK Reporter and sends them on a timer. add
 * encodes each report into a queue, refusing a call seen within kRequeueSeconds. tick takes
 * records under the uploader's own lock and builds a packet from the station's receiver record,
 * the queued records and, at times, the template sets. It then sends with the lock released and
 * records the outcome. Nothing leaves the queue until setStation has given a call and a locator.
 */
#include "bridge/psk.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "bridge/text.hpp"
#include "bridge/udp.hpp"
#include "core/log.hpp"

namespace ravik::bridge {

namespace {

// Text fields carry a one-byte length. Capping at 254 keeps that byte below 255, which IPFIX
// reserves for its long-length form.
constexpr std::size_t kMaxText = 254;
// The first send is delayed by up to 30 s at random.
constexpr double kStartJitter = 30;

void put16(Bytes& b, std::uint16_t v) {
  // The most significant byte comes first, which is network order.
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

void put32(Bytes& b, std::uint32_t v) {
  put16(b, static_cast<std::uint16_t>(v >> 16));
  put16(b, static_cast<std::uint16_t>(v));
}

// One length byte, then the text with '?' for every character outside ASCII, at most 254 bytes.
void putText(Bytes& b, std::string_view s) {
  std::string a = asciiOnly(validUtf8(s));
  // The ASCII pass leaves one byte per character, so this cut never splits a character.
  if (a.size() > kMaxText) a.resize(kMaxText);
  b.push_back(static_cast<std::uint8_t>(a.size()));
  b.insert(b.end(), a.begin(), a.end());
}

void padTo4(Bytes& b, std::size_t from) {
  while ((b.size() - from) % 4) b.push_back(0);
}

void putField(Bytes& b, std::uint16_t element, std::uint16_t length) {
  // The enterprise bit on the element id means each field spec is followed by the 4-byte
  // enterprise number.
  put16(b, element | 0x8000);
  put16(b, length);
  put32(b, kPskEnterprise);
}

// Both template sets, the same in every packet that carries them.
const Bytes& templateSets() {
  static const Bytes sets = [] {
    constexpr std::uint16_t variable = 0xFFFF;
    Bytes b;
    // Set id 3 has a length of 36: a 4-byte set header, a 6-byte template header (id, field count,
    // scope count), 3 fields of 8 bytes each, and the 2 bytes of padding at put16(b, 0).
    put16(b, 3);  // options template set
    put16(b, 36);
    put16(b, kRxTemplate);
    put16(b, 3);  // fields
    put16(b, 1);  // scope fields
    putField(b, 2, variable);  // receiver call sign
    putField(b, 4, variable);  // receiver locator
    putField(b, 8, variable);  // decoding software
    put16(b, 0);
    // Set id 2 has a length of 60: a 4-byte set header, a 4-byte template header, 6 enterprise
    // fields of 8 bytes each, and one standard field of 4 bytes.
    put16(b, 2);  // template set
    put16(b, 60);
    put16(b, kTxTemplate);
    put16(b, 7);
    putField(b, 1, variable);  // sender call sign
    putField(b, 5, 4);         // frequency
    putField(b, 6, 1);         // SNR
    putField(b, 10, variable);  // mode
    putField(b, 11, 1);        // information source
    putField(b, 3, variable);  // sender locator
    put16(b, 150);             // flow start seconds (IANA)
    put16(b, 4);
    return b;
  }();
  return sets;
}

std::int8_t snrByte(double snr) {
  // The SNR is rounded and clamped to a signed byte, so -12.6 becomes -13 and 200 becomes 127.
  return static_cast<std::int8_t>(std::clamp(std::nearbyint(snr), -128.0, 127.0));
}

}  // namespace

// Builds a data set for kRxTemplate whose length is known only after padding. For example, call
// "DL1ABC" takes 7 bytes and grid "JO62" takes 5, placed after the 4-byte header.
Bytes rxRecord(std::string_view call, std::string_view grid) {
  Bytes b;
  put16(b, kRxTemplate);
  put16(b, 0);  // length, below
  putText(b, call);
  putText(b, grid);
  putText(b, kSoftware);
  padTo4(b, 4);
  // The length covers the whole set, header and padding included.
  b[2] = static_cast<std::uint8_t>(b.size() >> 8);
  b[3] = static_cast<std::uint8_t>(b.size());
  return b;
}

// The field order must follow the kTxTemplate set: call, frequency, SNR, mode, source, locator,
// start time. Changing one of them means changing the other.
Bytes txRecord(const PskRec& r) {
  Bytes b;
  putText(b, r.Call);
  put32(b, r.Freq);
  b.push_back(static_cast<std::uint8_t>(snrByte(r.Snr)));
  putText(b, r.Mode);
  b.push_back(1);  // information source: automatic
  putText(b, r.Grid);
  put32(b, r.Time);
  return b;
}

// The header carries version 10, the total length, the export time, the sequence number and `rid`
// as the domain id. All sender records share one data set.
Bytes ipfixPacket(std::uint32_t seq, std::uint32_t rid, std::uint32_t exportTime, std::span<const std::uint8_t> rx,
                  std::span<const Bytes> records, bool templates) {
  Bytes b;
  put16(b, 10);
  put16(b, 0);  // length, below
  put32(b, exportTime);
  put32(b, seq);
  put32(b, rid);
  if (templates) b.insert(b.end(), templateSets().begin(), templateSets().end());
  b.insert(b.end(), rx.begin(), rx.end());
  if (!records.empty()) {
    std::size_t set = b.size();
    put16(b, kTxTemplate);
    put16(b, 0);
    for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
    // Padding counts from after the 4-byte set header, so the whole set's length is also a
    // multiple of four.
    padTo4(b, set + 4);
    std::size_t len = b.size() - set;
    b[set + 2] = static_cast<std::uint8_t>(len >> 8);
    b[set + 3] = static_cast<std::uint8_t>(len);
  }
  // The message length is written last, once every set is in.
  b[2] = static_cast<std::uint8_t>(b.size() >> 8);
  b[3] = static_cast<std::uint8_t>(b.size());
  return b;
}

PskReporter::PskReporter(Options o) : o_(std::move(o)) {
  // The interval is never below kMinInterval, whatever the configuration asks.
  o_.interval = std::max(o_.interval, kMinInterval);
  // The first deadline is now + interval + jitter, e.g. 300 + 12.5 s.
  nextSend_ = o_.now() + o_.interval + o_.jitter;
}

void PskReporter::prune(double now) {
  // seenOrder_ is in time order, so pruning stops at the first entry younger than kRequeueSeconds.
  while (!seenOrder_.empty() && now - seenOrder_.front().first >= kRequeueSeconds) {
    auto& [time, call] = seenOrder_.front();
    // The map entry goes only if it still holds this queue entry's time, so a later sighting of
    // the call is kept.
    if (auto it = lastSeen_.find(call); it != lastSeen_.end() && it->second == time) lastSeen_.erase(it);
    seenOrder_.pop_front();
  }
}

bool PskReporter::add(const PskRec& r) {
  std::lock_guard lock(mu_);
  double now = o_.now();
  prune(now);
  // A call already queued within kRequeueSeconds is dropped, and the report counts as not queued.
  if (auto it = lastSeen_.find(r.Call); it != lastSeen_.end() && now - it->second < kRequeueSeconds) return false;
  lastSeen_[r.Call] = now;
  seenOrder_.emplace_back(now, r.Call);
  // At kQueueCap the oldest record makes room. The warning is logged once, until tick empties the
  // queue.
  if (queue_.size() >= kQueueCap) {
    queuedBytes_ -= queue_.front().size();
    queue_.pop_front();
    if (!capWarned_) log("PSKReporter: Warteschlange voll – älteste Meldungen verworfen");
    capWarned_ = true;
  }
  queue_.push_back(txRecord(r));
  queuedBytes_ += queue_.back().size();
  return true;
}

void PskReporter::tick(bool force) {
  assert(!RankedMutex::held(kServerLockRank) && "the uploader ticks outside the server's mu");
  // A forced tick sends packet after packet until nothing is left.
  for (;;) {
    Bytes packet;
    std::size_t taken = 0;
    {
      std::lock_guard lock(mu_);
      double now = o_.now();
      prune(now);
      std::size_t size = queuedBytes_;
      // Nothing is sent without a station call and locator. The records stay queued, and a passed
      // deadline moves on by one interval so the countdown keeps running.
      if (queue_.empty() || stCall_.empty() || stGrid_.empty()) {
        if (now >= nextSend_) nextSend_ = now + o_.interval;
        return;
      }
      // An unforced tick sends before the deadline only when the queued bytes exceed kPacketBytes.
      if (!force && size <= kPacketBytes && now < nextSend_) return;
      std::vector<Bytes> records;
      std::size_t bytes = 0;
      // Whole records are taken until the total reaches kPacketBytes, so the last one can carry
      // the packet past it by up to one record.
      while (!queue_.empty() && bytes < kPacketBytes) {
        bytes += queue_.front().size();
        records.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
      queuedBytes_ -= bytes;
      if (queue_.empty()) capWarned_ = false;
      taken = records.size();
      // Templates go into the first three packets and afterwards whenever kTemplateSeconds have
      // passed since they were last sent.
      bool templates = packets_ <= 2 || now - lastTemplates_ > kTemplateSeconds;
      packet = ipfixPacket(seq_, o_.rid, static_cast<std::uint32_t>(now), rxRecord(stCall_, stGrid_), records,
                           templates);
      // The sequence counts records, not packets, e.g. 40 becomes 52 after a packet of 12.
      seq_ += static_cast<std::uint32_t>(taken);
      packets_ += 1;
      if (templates) lastTemplates_ = now;
      if (size <= kPacketBytes) nextSend_ = now + o_.interval;  // a larger backlog goes out on the next ticks
    }
    // A preset endpoint error takes the place of sending. In either case, the records taken are
    // not put back in the queue.
    std::string error = o_.endpoint.error.empty() ? o_.send(o_.endpoint, packet) : o_.endpoint.error;
    {
      std::lock_guard lock(mu_);
      if (error.empty()) sentSpots_ += taken;
      lastError_ = error;
    }
    if (!error.empty())
      log("PSKReporter: Senden fehlgeschlagen: " + error);
    else
      log("PSKReporter: " + std::to_string(taken) + " Spots gesendet (" + std::to_string(packet.size()) +
          " Bytes) an " + o_.endpoint.host + ":" + std::to_string(o_.endpoint.port));
    // An unforced tick sends at most one packet.
    if (!force) return;
  }
}

void PskReporter::setStation(std::string call, std::string grid) {
  std::lock_guard lock(mu_);
  stCall_ = std::move(call);
  stGrid_ = std::move(grid);
}

PskReporter::Counters PskReporter::counters() {
  std::lock_guard lock(mu_);
  // The seconds left are rounded down and reported as 0 once the deadline has passed.
  double left = std::floor(nextSend_ - o_.now());
  return {queue_.size(), sentSpots_, lastError_, left > 0 ? static_cast<std::int64_t>(left) : 0};
}

double PskReporter::nextSend() {
  std::lock_guard lock(mu_);
  return nextSend_;
}

std::size_t PskReporter::seenCount() {
  std::lock_guard lock(mu_);
  return lastSeen_.size();
}

std::unique_ptr<PskReporter> newPsk(bool test, std::int64_t interval, std::string_view addr, Clock now) {
  Endpoint endpoint = pskEndpoint(test, addr);
  if (!endpoint.error.empty()) log("PSKReporter: " + endpoint.error);
  std::random_device random;
  std::uniform_real_distribution<double> jitter(0, kStartJitter);
  auto udp = std::make_shared<UdpSender>();
  PskReporter::Options o;
  o.endpoint = std::move(endpoint);
  o.interval = static_cast<double>(interval);
  o.now = std::move(now);
  // The sender is held by shared_ptr, so every copy of this std::function uses the same UdpSender.
  o.send = [udp](const Endpoint& to, std::span<const std::uint8_t> bytes) { return udp->sendTo(to.host, to.port, bytes); };
  // The receiver id comes from random_device, and the jitter is drawn uniformly from 0 to
  // kStartJitter.
  o.rid = static_cast<std::uint32_t>(random());
  o.jitter = jitter(random);
  return std::make_unique<PskReporter>(std::move(o));
}

}  // namespace ravik::bridge
