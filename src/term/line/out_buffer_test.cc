// The gather buffer writes once per flush or per full buffer, and its
// stages turn the door's bytes into what the caller's terminal expects.
#include "term/line/out_buffer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "term/line/telnet.h"

namespace kavro {
namespace {

using namespace std::string_literals;

// A sink in memory that keeps every block as its own entry, so a test can count the writes and see
// where they were cut. With accept false it plays a lost line, but still records the refused
// block.
struct Recorder {
  std::vector<std::string> writes;
  bool accept = true;
  OutBuffer::Sink Sink() {
    // The lambda holds a pointer to this Recorder, which must therefore stay in place for as long
    // as the OutBuffer uses it. The block is copied because the view points into storage that the
    // buffer reuses.
    return [this](std::string_view bytes) {
      writes.emplace_back(bytes);
      return accept;
    };
  }
};

TEST(OutBufferTest, FragmentsLeaveInOneWriteAtTheFlush) {
  Recorder sink;
  OutBuffer out(sink.Sink());
  out.Append("\x1b[2J\x1b[H");
  out.Append("\x1b[1;33m");
  out.Append("Main menu");
  out.Append("\n\r");
  EXPECT_TRUE(sink.writes.empty());
  // 7 bytes for clear and home, 7 for the colour, 9 for the text and 2 for the line end.
  EXPECT_EQ(out.pending(), 25u);
  EXPECT_TRUE(out.Flush());
  ASSERT_EQ(sink.writes.size(), 1u);
  EXPECT_EQ(sink.writes[0], "\x1b[2J\x1b[H\x1b[1;33mMain menu\n\r");
  EXPECT_EQ(out.pending(), 0u);
  EXPECT_TRUE(out.Flush());  // nothing gathered: no write at all
  EXPECT_EQ(sink.writes.size(), 1u);
  EXPECT_EQ(out.writes(), 1u);
  EXPECT_EQ(out.bytes_written(), 25u);
}

TEST(OutBufferTest, AFullBufferIsWrittenWithTheTextThatFilledIt) {
  const struct {
    const char* name;
    std::vector<std::string> appends;
    std::vector<std::string> writes;  // before the final flush
    std::string pending;
  } cases[] = {
      {.name = "one long text leaves whole", .appends = {"abcdefghijklmnopqrst"},
       .writes = {"abcdefghijklmnopqrst"}, .pending = ""},
      {.name = "small texts across the boundary", .appends = {"abcde", "fghij", "kl"},
       .writes = {"abcdefghij"}, .pending = "kl"},
      {.name = "exactly full", .appends = {"abcdefgh"}, .writes = {"abcdefgh"}, .pending = ""},
      {.name = "a CR at the end waits for its LF", .appends = {"abcdefg\r", "\nxyz"},
       .writes = {"abcdefg"}, .pending = "\r\nxyz"},
      {.name = "a long text ending in CR", .appends = {"ab", "cdefghijk\r"},
       .writes = {"abcdefghijk"}, .pending = "\r"},
      {.name = "a long text into an empty buffer, ending in CR", .appends = {"abcdefghij\r", "\nx"},
       .writes = {"abcdefghij"}, .pending = "\r\nx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder sink;
    // With room for 8, "abcde" waits, "fghij" brings the total to 10 and all 10 leave at once, and
    // "kl" waits again. A text of 8 or more that meets an empty buffer takes Append's direct path;
    // "ab" followed by a long text goes through the gathering path. Both must hold back a final
    // CR.
    OutBuffer out(sink.Sink(), 8);
    for (const std::string& a : c.appends) out.Append(a);
    EXPECT_EQ(sink.writes, c.writes);
    EXPECT_EQ(out.pending(), c.pending.size());
    // A flush also lets out a CR that was held back, so after it the joined writes must equal the
    // appended texts, with nothing lost, doubled or reordered.
    out.Flush();
    std::string all;
    for (const std::string& w : sink.writes) all += w;
    std::string sent;
    for (const std::string& a : c.appends) sent += a;
    EXPECT_EQ(all, sent);
  }
}

TEST(OutBufferTest, StagesTurnTheDoorsBytesIntoWireBytes) {
  TelnetCodec silent(false);
  TelnetCodec telnet(true);
  Utf8Stage utf8;
  TelnetStage escape_silent(silent);
  TelnetStage escape(telnet);
  // The bytes cover what the stages treat differently: an escape sequence, box-drawing characters,
  // 0xFF, a CR with its LF, and a CR followed by another character, which telnet sends as CR NUL.
  const std::string door = "\x1b[0;36m\xC9\xCD\xBB\xFF\r\n\rok"s;
  // The s suffix on the wire strings keeps the NUL and what follows it; a plain literal would end
  // there.
  const struct {
    const char* name;
    std::vector<OutputStage*> stages;
    std::string wire;
  } cases[] = {
      {.name = "no stage", .stages = {}, .wire = door},
      {.name = "UTF-8", .stages = {&utf8},
       .wire = "\x1b[0;36m╔═╗\u00A0\r\n\rok"},
      {.name = "telnet", .stages = {&escape},
       .wire = "\x1b[0;36m\xC9\xCD\xBB\xFF\xFF\r\n\r\0ok"s},
      {.name = "telnet not spoken by the client", .stages = {&escape_silent}, .wire = door},
      {.name = "UTF-8 then telnet: no 0xFF is left to double", .stages = {&utf8, &escape},
       .wire = "\x1b[0;36m╔═╗\u00A0\r\n\r\0ok"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder sink;
    OutBuffer out(sink.Sink());
    // Stages run in the order they are added. The buffer doesn't own them, so they are declared
    // outside the loop and outlive it. Adding one to an empty buffer writes nothing, which keeps
    // the write count at one.
    for (OutputStage* stage : c.stages) out.AddStage(stage);
    // The cut falls between two of the box-drawing characters, yet the stages see one joined block
    // at the flush.
    out.Append(door.substr(0, 9));
    out.Append(door.substr(9));
    out.Flush();
    ASSERT_EQ(sink.writes.size(), 1u);
    EXPECT_EQ(sink.writes[0], c.wire);
    // The counter takes the size after the stages, so translated text counts for more than the
    // door sent.
    EXPECT_EQ(out.bytes_written(), c.wire.size());
  }
}

TEST(OutBufferTest, BytesGatheredBeforeAStageChangeLeaveAsTheyWere) {
  Recorder sink;
  Utf8Stage utf8;
  OutBuffer out(sink.Sink());
  out.Append("\r\xC3\xA7\x1b[6n");  // already UTF-8: must not be translated again
  // Adding the stage flushes first, so the probe bytes leave before the translation exists.
  out.AddStage(&utf8);
  out.Append("\xCD");
  out.Flush();
  out.ClearStages();
  out.Append("\xCD");
  out.Flush();
  EXPECT_EQ(sink.writes, (std::vector<std::string>{"\r\xC3\xA7\x1b[6n", "═", "\xCD"}));
}

TEST(OutBufferTest, ARefusedWriteIsReportedAndDropped) {
  Recorder sink;
  sink.accept = false;
  OutBuffer out(sink.Sink());
  out.Append("lost");
  EXPECT_FALSE(out.Flush());
  EXPECT_EQ(out.pending(), 0u);
  sink.accept = true;
  out.Append("next");
  EXPECT_TRUE(out.Flush());
  // The refused block isn't kept for a retry; otherwise this write would be "lostnext".
  EXPECT_EQ(sink.writes.back(), "next");
}

}  // namespace
}  // namespace kavro
