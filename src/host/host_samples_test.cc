// The sample drop files the end-to-end tests feed, read as a visit reads
// them: each host's own layout gives the caller, node, line and host the
// sysop's guide says it gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "host/bbs_transfers.h"
#include "host/drop_formats.h"
#include "testing/temp_dir.h"

namespace kavro {
namespace {

// Each sample is copied into a fresh temporary directory under the name its host would use, read
// with ReadDropFile, and checked for the caller, the line, the host and the transfers that follow
// from it. The samples are found relative to this source file, so the source tree has to be there
// when the tests run, and a relative __FILE__ has to resolve from the working directory. Only
// copies are read or altered. The socket sample has a test of its own, because its descriptor
// number must first be replaced by one that is open in this process.
std::filesystem::path SampleDirectory() {
  return std::filesystem::path(__FILE__).parent_path() / "../../tests/e2e/drop_files";
}

TEST(HostSamples, EachReadsAsItsHostMeantIt) {
  struct Case {
    std::string sample;  // under the samples' directory
    std::string name;    // the name the host gives it
    // Without a value the host has to be recognised from the file. That works for Synchronet's
    // DOOR32.SYS and SFDOORS.DAT and for WWIV's door32.sys, while enigma/DOOR.SYS and
    // wwiv/chain.txt stay unknown. The choice can also change the caller's name: enigma/DOOR.SYS
    // gives John Doe when the host is unknown and Johnny when it is named.
    std::optional<Host> hostb;
    std::string user;
    uint16_t node;
    uint16_t minutes;
    int32_t rate;
    DropLine::Kind line;
    Host host;
    // Whether kAuto allows a transfer of any sort. The host alone does not settle it: the two
    // Synchronet DOOR.SYS samples share their settings and differ here.
    bool any_transfer;
  } cases[] = {
      {.sample = "synchronet/DOOR.SYS", .name = "DOOR.SYS", .hostb = Host::kSynchronet, .user = "Johnny",
       .node = 1, .minutes = 268, .rate = 38400, .line = DropLine::Kind::kPort, .host = Host::kSynchronet,
       .any_transfer = true},
      {.sample = "synchronet/DOOR.SYS.31", .name = "DOOR.SYS", .hostb = Host::kSynchronet, .user = "Johnny",
       .node = 1, .minutes = 268, .rate = 38400, .line = DropLine::Kind::kPort, .host = Host::kSynchronet,
       .any_transfer = false},
      {.sample = "synchronet/DOOR32.SYS", .name = "DOOR32.SYS", .hostb = std::nullopt, .user = "Johnny",
       .node = 1, .minutes = 269, .rate = 38400, .line = DropLine::Kind::kStdio, .host = Host::kSynchronet,
       .any_transfer = true},
      {.sample = "synchronet/DORINFO3.DEF", .name = "DORINFO3.DEF", .hostb = Host::kSynchronet,
       .user = "JOHN DOE", .node = 3, .minutes = 60, .rate = 38400, .line = DropLine::Kind::kPort,
       .host = Host::kSynchronet, .any_transfer = false},
      {.sample = "synchronet/CHAIN.TXT", .name = "CHAIN.TXT", .hostb = Host::kSynchronet, .user = "JOHNNY",
       .node = 1, .minutes = 60, .rate = 38400, .line = DropLine::Kind::kPort, .host = Host::kSynchronet,
       .any_transfer = true},
      {.sample = "synchronet/SFDOORS.DAT", .name = "SFDOORS.DAT", .hostb = std::nullopt, .user = "Johnny",
       .node = 1, .minutes = 240, .rate = 38400, .line = DropLine::Kind::kPort, .host = Host::kSynchronet,
       .any_transfer = true},
      {.sample = "enigma/DOOR32.SYS", .name = "DOOR32.SYS", .hostb = Host::kEnigma, .user = "Johnny",
       .node = 3, .minutes = 546, .rate = 115200, .line = DropLine::Kind::kStdio, .host = Host::kEnigma,
       .any_transfer = false},
      {.sample = "enigma/DOOR.SYS", .name = "DOOR.SYS", .hostb = std::nullopt, .user = "John Doe",
       .node = 3, .minutes = 256, .rate = 57600, .line = DropLine::Kind::kPort, .host = Host::kUnknown,
       .any_transfer = false},
      {.sample = "enigma/DOOR.SYS", .name = "DOOR.SYS", .hostb = Host::kEnigma, .user = "Johnny",
       .node = 3, .minutes = 256, .rate = 57600, .line = DropLine::Kind::kPort, .host = Host::kEnigma,
       .any_transfer = false},
      {.sample = "enigma/DORINFO3.DEF", .name = "DORINFO3.DEF", .hostb = Host::kEnigma, .user = "Johnny",
       .node = 3, .minutes = 546, .rate = 57600, .line = DropLine::Kind::kPort, .host = Host::kEnigma,
       .any_transfer = false},
      {.sample = "wwiv/door32.sys", .name = "door32.sys", .hostb = std::nullopt, .user = "JOHNNY",
       .node = 3, .minutes = 59, .rate = 38400, .line = DropLine::Kind::kStdio, .host = Host::kWwiv,
       .any_transfer = false},
      {.sample = "wwiv/chain.txt", .name = "chain.txt", .hostb = std::nullopt, .user = "JOHNNY",
       .node = 1, .minutes = 60, .rate = 0, .line = DropLine::Kind::kPort, .host = Host::kUnknown,
       .any_transfer = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    TempDir dir;
    // A format without a node line takes it from the digits ending the
    // directory's name or its parent's: two levels without digits, so that
    // the temporary directory's random name cannot give one.
    const std::string door = dir.File("bbs/door");
    std::filesystem::create_directories(door);
    // The name under which the copy is read can differ from the sample's: DOOR.SYS.31 has to
    // become DOOR.SYS.
    const std::string path = door + "/" + c.name;
    std::filesystem::copy_file(SampleDirectory() / c.sample, path);
    HostSettings settings;
    settings.HOSTB = c.hostb;
    CallerInfo info;
    DropFile drop;
    auto error = ReadDropFile(path, settings, 36000, info, drop);
    // A failed read ends the whole test, not just this case, so the cases after it are not run.
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(info.UserName, c.user);
    EXPECT_EQ(info.NodeNumber, c.node);
    EXPECT_EQ(info.TimeLimitMinutes, c.minutes);
    EXPECT_EQ(info.CallerBps, c.rate);
    EXPECT_EQ(DropLineOf(drop, DescriptorIsOpen).kind, c.line);
    EXPECT_EQ(drop.host, c.host);
    EXPECT_EQ(TransfersFor(drop, TransferChoice::kAuto).Any(), c.any_transfer);
  }
}

TEST(HostSamples, SynchronetsSocketModeHandsOverTheDescriptor) {
  TempDir dir;
  // The copy first gets a neutral name and becomes DOOR32.SYS only once its descriptor has been
  // replaced.
  std::filesystem::copy_file(SampleDirectory() / "synchronet/DOOR32.SYS.socket", dir.File("socket.tpl"));
  std::string file = dir.Read("socket.tpl");
  int fd = dup(2);  // any open descriptor above 2 stands for the caller's socket
  // dup returns the lowest free number, which could be 0 or 1 if the test were started with one of
  // those closed.
  ASSERT_GE(fd, 3);
  // The line feeds on both sides make the match a whole line, so a 16 inside another figure is not
  // hit. If the sample had no such line, replace would throw for a position out of range.
  file.replace(file.find("\n16\n"), 4, "\n" + std::to_string(fd) + "\n");  // line 2: the board's socket
  dir.Write("DOOR32.SYS", file);
  CallerInfo info;
  DropFile drop;
  ASSERT_FALSE(ReadDropFile(dir.File("DOOR32.SYS"), {}, 36000, info, drop));
  DropLine line = DropLineOf(drop, DescriptorIsOpen);
  // The descriptor must stay open until DropLineOf has returned, since DescriptorIsOpen is asked
  // about it there. Closing it before the checks keeps it from leaking when one of them fails.
  close(fd);
  EXPECT_EQ(line.kind, DropLine::Kind::kDescriptor);
  EXPECT_EQ(line.fd, fd);
  // The device is named after the number, so descriptor 3 reads FD:3.
  EXPECT_EQ(LineDevice(line), "FD:" + std::to_string(fd));
}

}  // namespace
}  // namespace kavro
