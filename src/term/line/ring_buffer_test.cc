// The receive ring on its own: the flow-control marks, XOFF held back by
// the modem status, overrun dropping, and one producer thread against one
// consumer thread.
#include "term/line/ring_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kavro {
namespace {

class RingBufferTest : public ::testing::Test {
 protected:
  // Put's result is ignored, so overfilling goes unnoticed here. The letters A to Z never equal
  // XON or XOFF, so each one stored counts towards the marks.
  void Fill(int characters) {
    for (int i = 0; i < characters; ++i) ring_.Put(static_cast<uint8_t>('A' + i % 26));
  }
  // A failed ASSERT leaves only this helper, not the calling test, which runs on with the failure
  // recorded.
  void Drain(int characters) {
    uint8_t byte;
    for (int i = 0; i < characters; ++i) ASSERT_TRUE(ring_.Take(byte));
  }

  // Declared before the ring, whose sink appends to it: members are built in this order and
  // destroyed in reverse.
  std::string sent_;
  RingBuffer ring_{[this](uint8_t byte) { sent_.push_back(static_cast<char>(byte)); }};
};

TEST_F(RingBufferTest, OneXoffAtTheMarkASecondAtExactly3681AndOneXonWhenDrained) {
  Fill(3068);
  EXPECT_EQ(sent_, "");
  Fill(1);
  EXPECT_EQ(sent_, std::string(1, kXoff));
  EXPECT_TRUE(ring_.XoffSent());
  // These 611 characters bring the count to 3680. Each is past the first mark, but with an XOFF
  // already sent only a count of exactly 3681 raises another.
  Fill(3680 - 3069);
  EXPECT_EQ(sent_, std::string(1, kXoff));
  Fill(1);
  EXPECT_EQ(ring_.Count(), 3681);
  EXPECT_EQ(sent_, std::string(2, kXoff));
  Fill(RingBuffer::kLastIndex - 3681);
  EXPECT_EQ(sent_, std::string(2, kXoff));

  // Taking 3071 of 4095 leaves 1024, one above the XON mark, so the caller stays stopped.
  Drain(RingBuffer::kLastIndex - 1024);
  EXPECT_EQ(ring_.Count(), 1024);
  EXPECT_EQ(sent_, std::string(2, kXoff));
  Drain(1);
  EXPECT_EQ(sent_, std::string(2, kXoff) + std::string(1, kXon));
  EXPECT_FALSE(ring_.XoffSent());
  Drain(1023);
  EXPECT_EQ(sent_, std::string(2, kXoff) + std::string(1, kXon));
  EXPECT_FALSE(ring_.HasInput());
}

TEST_F(RingBufferTest, TheMarksAreDerivedFromTheLastIndex) {
  // The division comes first and rounds down: 4095 / 4 is 1023, times 3 is 3069. Multiplying first
  // would give 3071.
  EXPECT_EQ(RingBuffer::kXoffMark, 3069);
  EXPECT_EQ(RingBuffer::kSecondXoffMark, 3681);
  EXPECT_EQ(RingBuffer::kXonMark, 1023);
}

TEST_F(RingBufferTest, AfterTheXonTheNextFillSendsXoffAgain) {
  Fill(RingBuffer::kXoffMark);
  // Taking 2046 leaves 1023, and the XON clears the sent flag. The same number put back reaches
  // 3069 again, where the cleared flag lets a new XOFF out.
  Drain(RingBuffer::kXoffMark - RingBuffer::kXonMark);
  EXPECT_EQ(sent_, "\x13\x11");
  Fill(RingBuffer::kXoffMark - RingBuffer::kXonMark);
  EXPECT_EQ(sent_, "\x13\x11\x13");
}

struct ModemCase {
  bool cts;
  bool dsr;
};

class HeldXoffTest : public RingBufferTest, public ::testing::WithParamInterface<ModemCase> {};

TEST_P(HeldXoffTest, XoffWaitsForCtsAndDsrAndGoesOutWhenBothReturn) {
  ring_.ModemStatus(GetParam().cts, GetParam().dsr);
  // Each Put from the 3069th on raises the pending flag again. It is a flag and not a count, so
  // eleven requests become one XOFF when the lines return.
  Fill(RingBuffer::kXoffMark + 10);
  EXPECT_EQ(sent_, "");
  EXPECT_TRUE(ring_.XoffPending());
  ring_.ModemStatus(true, true);
  EXPECT_EQ(sent_, std::string(1, kXoff));
  EXPECT_FALSE(ring_.XoffPending());
  Fill(10);
  EXPECT_EQ(sent_, std::string(1, kXoff));
}

INSTANTIATE_TEST_SUITE_P(DownLines, HeldXoffTest,
                         ::testing::Values(ModemCase{.cts = false, .dsr = true},
                                           ModemCase{.cts = true, .dsr = false},
                                           ModemCase{.cts = false, .dsr = false}));

TEST_F(RingBufferTest, The4096thCharacterIsDroppedUntilOneIsRead) {
  // The values run from 32 to 231 and so miss 17 and 19, which Put would refuse.
  for (int i = 0; i < RingBuffer::kLastIndex; ++i) {
    ASSERT_TRUE(ring_.Put(static_cast<uint8_t>(i % 200 + 32)));
  }
  EXPECT_EQ(ring_.Count(), 4095);
  EXPECT_FALSE(ring_.Put('x'));
  EXPECT_TRUE(ring_.Overrun());
  // This one is refused by the overrun flag alone, before the indexes are compared.
  EXPECT_FALSE(ring_.Put('y'));
  EXPECT_EQ(ring_.Count(), 4095);

  uint8_t byte;
  ASSERT_TRUE(ring_.Take(byte));
  EXPECT_EQ(byte, 32);
  EXPECT_FALSE(ring_.Overrun());
  EXPECT_TRUE(ring_.Put('z'));
  EXPECT_EQ(ring_.Count(), 4095);

  std::string rest;
  while (ring_.Take(byte)) rest.push_back(static_cast<char>(byte));
  ASSERT_EQ(rest.size(), 4095u);
  // Character 0 was taken above, so rest[0] holds character 1. The 4094 left and the late 'z' make
  // up the 4095.
  for (int i = 1; i < RingBuffer::kLastIndex; ++i) {
    ASSERT_EQ(static_cast<uint8_t>(rest[i - 1]), i % 200 + 32) << "at " << i;
  }
  EXPECT_EQ(rest.back(), 'z');
}

TEST_F(RingBufferTest, OverrunDropsEvenWithRoomUntilTheNextRead) {
  Fill(RingBuffer::kLastIndex);
  EXPECT_FALSE(ring_.Put('x'));
  uint8_t byte;
  // An empty read also ends the overrun.
  Drain(RingBuffer::kLastIndex);
  EXPECT_FALSE(ring_.Take(byte));
  EXPECT_EQ(byte, 0);
  EXPECT_FALSE(ring_.Overrun());
  EXPECT_TRUE(ring_.Put('q'));
}

TEST_F(RingBufferTest, XonAndXoffAreNeverReturned) {
  // The casts give the list a single element type; a plain 'a' is a char and would not match kXon.
  for (uint8_t byte : {uint8_t('a'), kXon, uint8_t('b'), kXoff, uint8_t('c')}) ring_.Put(byte);
  EXPECT_EQ(ring_.Count(), 3);
  std::string got;
  uint8_t byte;
  while (ring_.Take(byte)) got.push_back(static_cast<char>(byte));
  EXPECT_EQ(got, "abc");
  EXPECT_EQ(sent_, "");
}

TEST_F(RingBufferTest, ClearingFlowControlForgetsAnUnansweredXoff) {
  Fill(RingBuffer::kXoffMark);
  ring_.ClearFlowControl();
  // The count passes 1023 on its way to 0, but with the sent flag forgotten no XON follows.
  Drain(RingBuffer::kXoffMark);
  EXPECT_EQ(sent_, std::string(1, kXoff));
}

// One producer thread against one consumer thread, the consumer slowing
// down now and then so that the ring fills. Returns the flow-control bytes
// sent; every character must arrive once and in order.
std::vector<uint8_t> RunThreads(bool caller_obeys_xoff) {
  constexpr int kCharacters = 2'000'000;
  // Both threads append here through the sink. No lock of its own is needed, because the ring
  // calls the sink with its flow mutex held.
  std::vector<uint8_t> flow;
  std::atomic<bool> stopped{false};
  RingBuffer ring([&](uint8_t byte) {
    flow.push_back(byte);
    stopped.store(byte == kXoff);
  });
  // Both sides compute character i from i alone. The term i / 251 matters: 4096 * 7 is a multiple
  // of 256, so without it a slot read one lap late would hold the same byte. XON and XOFF are
  // replaced because Put would refuse them for ever.
  auto value = [](int i) {
    uint8_t byte = static_cast<uint8_t>(i * 7 + i / 251);
    return byte == kXon || byte == kXoff ? uint8_t{'?'} : byte;
  };

  std::thread producer([&] {
    for (int i = 0; i < kCharacters; ++i) {
      while (caller_obeys_xoff && stopped.load()) std::this_thread::yield();
      // A caller that ignores XOFF overruns the ring; it sends a dropped
      // character again so that the consumer can check the whole sequence.
      while (!ring.Put(value(i))) std::this_thread::yield();
    }
  });
  int received = 0;
  int mismatches = 0;
  uint8_t byte;
  while (received < kCharacters) {
    if (!ring.Take(byte)) {
      std::this_thread::yield();
      continue;
    }
    if (byte != value(received)) ++mismatches;
    ++received;
    // The consumer yields through about 5,000 of every 100,000 characters, which gives the
    // producer time to reach the marks.
    if (received % 100'000 < 5'000) std::this_thread::yield();
  }
  producer.join();
  EXPECT_EQ(mismatches, 0);
  // Besides proving the ring empty, this Take answers an XOFF that went out just as the last
  // character was read, so it must come before XoffSent is checked.
  EXPECT_FALSE(ring.Take(byte));
  EXPECT_EQ(ring.Count(), 0);
  EXPECT_FALSE(ring.XoffSent()) << "an XOFF was left without its XON";
  return flow;
}

TEST(RingBufferThreadsTest, AnObedientCallerSeesXoffAndXonStrictlyAlternate) {
  std::vector<uint8_t> flow = RunThreads(true);
  ASSERT_FALSE(flow.empty()) << "the ring never reached the XOFF mark";
  // The sink sets the stop flag inside the producer's own Put, so an obedient producer stops at
  // 3069 and never reaches the second mark.
  for (size_t i = 0; i < flow.size(); ++i) {
    EXPECT_EQ(flow[i], i % 2 == 0 ? kXoff : kXon) << "at " << i;
  }
}

TEST(RingBufferThreadsTest, ACallerIgnoringXoffLosesNothingThatWasStored) {
  std::vector<uint8_t> flow = RunThreads(false);
  ASSERT_FALSE(flow.empty());
  // Every XON answers at least one XOFF.
  bool unanswered = false;
  // Two XOFFs in a row are allowed, since this producer can climb to 3681; two XONs in a row are
  // not.
  for (uint8_t sent : flow) {
    if (sent == kXon) {
      EXPECT_TRUE(unanswered);
    }
    unanswered = sent == kXoff;
  }
}

// On a socket XON and XOFF are the caller's bytes, and a full ring sends
// nothing: TCP paces the caller.
TEST(RingBufferWithoutFlowControlTest, KeepsXonAndXoffAndNeverSendsEither) {
  std::string sent;
  RingBuffer ring([&](uint8_t byte) { sent.push_back(static_cast<char>(byte)); }, false);
  EXPECT_TRUE(ring.Put(kXon));
  EXPECT_TRUE(ring.Put(kXoff));
  // With the two bytes above, 4093 more make 4095, well past both XOFF marks.
  for (int i = 0; i < RingBuffer::kLastIndex - 2; ++i) ASSERT_TRUE(ring.Put('A'));
  EXPECT_FALSE(ring.Put('B'));  // full: dropped
  EXPECT_EQ(sent, "");
  uint8_t byte = 0;
  ASSERT_TRUE(ring.Take(byte));
  EXPECT_EQ(byte, kXon);
  ASSERT_TRUE(ring.Take(byte));
  EXPECT_EQ(byte, kXoff);
  while (ring.Take(byte)) {
  }
  EXPECT_EQ(sent, "");
}

}  // namespace
}  // namespace kavro
