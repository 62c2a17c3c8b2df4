// The value stack: growth, widths and underflow.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/debuglog.h"
#include "engine/valuestack.h"

namespace {

// Binary mode keeps the log's "\r\n" line ends as written, so the text can be compared byte for
// byte.
std::string read_log() {
  std::ifstream in(debuglog_path(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ValueStackTest : public testing::Test {
 protected:
  void SetUp() override { createvaluestack(); }
  void TearDown() override { releasevaluestack(); }
};

TEST_F(ValueStackTest, GrowsPastTheFirstStepKeepingContents) {
  EXPECT_EQ(valuestack.capacity, 32768);
  // A word takes 2 bytes, so 16384 of them fill the 32768 bytes exactly. Growth waits for the push
  // that no longer fits, which then adds another 32768.
  for (int32_t i = 0; i < 16384; ++i) pushword(i);
  EXPECT_EQ(valuestackdepth(), 32768);
  EXPECT_EQ(valuestack.capacity, 32768);
  pushword(-7);
  EXPECT_EQ(valuestack.capacity, 65536);
  EXPECT_EQ(valuestackdepth(), 32770);
  EXPECT_EQ(popword(), -7);
  for (int32_t i = 16383; i >= 0; --i) ASSERT_EQ(popword(), static_cast<int16_t>(i));
  EXPECT_EQ(valuestackdepth(), 0);
}

TEST_F(ValueStackTest, WordsAreSignExtendedLow16Bits) {
  struct Case { int32_t pushed, popped; };
  // The low 16 bits are kept and read as signed: 0x18000 leaves 0x8000, which is -32768, and 65535
  // leaves 0xFFFF, which is -1.
  const Case cases[] = {{-1, -1}, {0x12345, 0x2345}, {0x18000, -32768}, {32767, 32767}, {65535, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pushed);
    pushword(c.pushed);
    EXPECT_EQ(popword(), c.popped);
  }
}

TEST_F(ValueStackTest, LongsAndPeek) {
  pushlong(INT32_MIN);
  pushlong(123456789);
  // The offset counts longs back from the top, and peeking leaves the depth alone, so both values
  // can still be popped below.
  EXPECT_EQ(peeklong(-1), 123456789);
  EXPECT_EQ(peeklong(-2), INT32_MIN);
  EXPECT_EQ(peeklong(-3), 0);  // below the base
  EXPECT_EQ(peeklong(0), 0);   // at the top: nothing stored there
  EXPECT_EQ(poplong(), 123456789);
  EXPECT_EQ(poplong(), INT32_MIN);
}

TEST_F(ValueStackTest, UnderflowLogsOncePerPopAndGivesZero) {
  // The log may already hold text from earlier tests, so only what follows this offset is
  // compared.
  size_t before = read_log().size();
  EXPECT_EQ(popword(), 0);
  EXPECT_EQ(popword(), 0);
  pushword(5);
  EXPECT_EQ(poplong(), 0);  // only 2 bytes on the stack
  // The refused pop does not consume the word that was there.
  EXPECT_EQ(valuestackdepth(), 2);
  EXPECT_EQ(read_log().substr(before), "underflow\r\nunderflow\r\nunderflow\r\n");
}

TEST(ValueStackAbsent, ReleasedStackIsEmptyAndGrowsAgainOnPush) {
  releasevaluestack();
  EXPECT_EQ(valuestackdepth(), 0);
  EXPECT_EQ(popword(), 0);
  pushword(9);
  EXPECT_EQ(popword(), 9);
  releasevaluestack();
  EXPECT_EQ(valuestack.capacity, -1);
}

}  // namespace
