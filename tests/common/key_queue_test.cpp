#include "host/common/key_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace pc::common {
namespace {

using Queue = KeyQueue<char>;
constexpr Nanos Ms = NanosPerMilli;

std::string Take(Queue& q, Nanos now, std::size_t room = 15) {
  std::string got;
  q.HandOver(now, room, [&](char c) { got += c; });
  return got;
}

TEST(KeyQueue, KeysArrivingTogetherGoInOneAfterAnother) {
  Queue q;
  for (char c : std::string("Hello")) q.Type(c, 100 * Ms);
  EXPECT_EQ(Take(q, 100 * Ms), "H");
  EXPECT_EQ(q.NextDue(), 100 * Ms + Queue::KeyInterval);
  EXPECT_EQ(Take(q, 104 * Ms), "");
  EXPECT_EQ(Take(q, 110 * Ms), "el");  // a program that was busy finds both
  EXPECT_EQ(Take(q, 500 * Ms), "lo");
  EXPECT_EQ(q.NextDue(), NoDeadline);
  // A key typed long after the last is due at once.
  q.Type('!', 900 * Ms);
  EXPECT_EQ(Take(q, 900 * Ms), "!");
}

// Keys that fell due while the host was late go in as the buffer takes
// them; a key at its own moment goes in even into a full buffer (which
// loses it, as on a PC).
TEST(KeyQueue, KeysALateHostFindsDueGoInAsTheBufferTakesThem) {
  Queue q;
  for (char c : std::string("abcdefgh")) q.Type(c, 10 * Ms);
  EXPECT_EQ(Take(q, 100 * Ms, 3), "abc");
  EXPECT_EQ(q.NextDue(), 10 * Ms + 3 * Queue::KeyInterval);  // in the past: the host comes back at once
  EXPECT_EQ(Take(q, 101 * Ms, 0), "d");
  EXPECT_EQ(Take(q, 102 * Ms, 15), "efgh");
}

TEST(KeyQueue, PasteWaitsForRoomAndWhatFollowsWaitsBehindIt) {
  Queue q;
  for (char c : std::string("abcdef")) EXPECT_TRUE(q.Paste(c));
  q.EndPaste();
  q.Type('X', 0);
  EXPECT_EQ(q.NextDue(), NoDeadline);  // the paste waits for the program, not the clock
  EXPECT_EQ(Take(q, 0, 4), "abcd");
  EXPECT_EQ(Take(q, 1 * Ms, 0), "");
  EXPECT_EQ(Take(q, 2 * Ms, 15), "efX");
}

TEST(KeyQueue, APastePastItsLimitSaysSoOnce) {
  Queue q;
  for (std::size_t i = 0; i < Queue::PasteLimit; ++i) ASSERT_TRUE(q.Paste('p'));
  EXPECT_FALSE(q.Paste('q'));
  EXPECT_TRUE(q.Paste('r'));  // dropped without another word
  EXPECT_EQ(q.Size(), Queue::PasteLimit);
  q.EndPaste();
  EXPECT_TRUE(q.Paste('s'));
  EXPECT_EQ(q.Size(), Queue::PasteLimit + 1);
}

}  // namespace
}  // namespace pc::common
