// The far run's lines read back, the words of a link's end, and far devices judged by their own link.
#include <gtest/gtest.h>

#include "sightings.h"
#include "vantrel/device_table.h"
#include "vantrel/far_line.h"
#include "vantrel/far_link_words.h"
#include "vantrel/list_format.h"

namespace {

// Interface index 2, "eth1", with one /24 subnet, standing for what a far host reports.
HostInterfaces far_interfaces() {
  HostInterfaces interfaces;
  interfaces.add({2, "eth1", "10.2.0.1", {{0x0A020001, 24}}});
  return interfaces;
}

// What the far run writes, read back whole: a round, its interfaces, its answers, its end.
TEST(FarLine, WhatTheFarRunWritesReadsBack) {
  // The reply text starts with a control byte, to show that it comes back byte for byte in
  // answer.text.
  Sighting heard = testbed::sighting("10.2.0.5", "S1");
  heard.text = std::string("\x01") + R"({"model":"VX","serial_number":"S1","boot_state":true})";
  heard.line = protocol::DeviceLine("10.2.0.5", {"VX", "S1", true});
  heard.interface_index = 2;
  // The order matters: a hello, then round 1, the interfaces, one answer, and the end of round 1.
  const std::string written = far_line::hello() + far_line::round(1) +
                              far_line::interface(far_interfaces().all()[0]) + far_line::answer(heard) +
                              far_line::round_end(1);
  // Fed a byte at a time, as a slow link may hand it over.
  FarReader reader(7);
  FarRead read;
  // Lines are cut into single bytes across feed calls, so the reader must carry a partial line
  // over from one call to the next.
  for (const char c : written) reader.feed(std::string_view(&c, 1), read);
  EXPECT_TRUE(read.hello);
  EXPECT_EQ(read.rounds, 1u);
  EXPECT_EQ(read.round_ends, 1u);
  // If this fails, the message shows the refused line.
  EXPECT_EQ(read.refused, 0u) << read.first_refused;
  // ASSERT here, since the lines that follow dereference interfaces and index all().
  ASSERT_TRUE(read.interfaces);
  ASSERT_EQ(read.interfaces->all().size(), 1u);
  EXPECT_EQ(read.interfaces->all()[0].label, "eth1");
  EXPECT_TRUE(read.interfaces->reaches(0x0A020005));
  ASSERT_EQ(read.answers.size(), 1u);
  const Sighting& answer = read.answers[0];
  // The answer's line is rebuilt in the plain device-line form from the JSON that came back.
  EXPECT_EQ(answer.line.text(), "10.2.0.5, Model: VX, Serial Number: S1, Boot State:  ON");
  EXPECT_EQ(answer.address, 0x0A020005u);
  EXPECT_EQ(answer.interface_index, 2u);
  // The reader's link number, 7, is stamped on every answer it reads.
  EXPECT_EQ(answer.link, 7u);
  EXPECT_EQ(answer.text, heard.text);
}

// Lines a far side may send that are no answer of a device: refused, never listed, the first kept to say.
TEST(FarLine, LinesThatAreNotOursAreRefused) {
  // A sender must be a bare IPv4 address, so a name or a trailing space is refused. The reply must
  // be an object with a serial_number, no larger than a datagram. The interface index must fit in
  // 32 bits, and an interface needs subnets of /32 or less.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not JSON", "hello"},
      {"an array", "[1,2]"},
      {"an empty object", "{}"},
      {"an unknown member", R"({"shutdown":1})"},
      {"a number beyond a double", R"({"round":1e400})"},
      {"a negative round", R"({"round":-1})"},
      {"a sender that is a name", R"({"from":"gw","reply":"{\"model\":\"M\",\"serial_number\":\"S\"}"})"},
      {"a sender with more", R"({"from":"10.0.0.1 ","reply":"{\"model\":\"M\",\"serial_number\":\"S\"}"})"},
      {"a reply with no serial", R"({"from":"10.0.0.1","reply":"{\"model\":\"M\"}"})"},
      {"a reply that is not an object", R"({"from":"10.0.0.1","reply":"[]"})"},
      {"a reply longer than a datagram", R"({"from":"10.0.0.1","reply":")" + std::string(3000, 'x') + "\"}"},
      {"an interface index past 32 bits",
       R"({"from":"10.0.0.1","interface":4294967296,"reply":"{\"model\":\"M\",\"serial_number\":\"S\"}"})"},
      {"an interface without subnets", R"({"interface":{"index":1,"name":"e","address":"10.0.0.1"}})"},
      {"a subnet past /32",
       R"({"interface":{"index":1,"name":"e","address":"10.0.0.1","subnets":["10.0.0.0/33"]}})"},
      {"a line past the longest", std::string(far_line::kMaxLineBytes + 1, '{')},
  };
  for (const auto& [name, line] : cases) {
    SCOPED_TRACE(name);
    FarReader reader(1);
    FarRead read;
    // A valid round line follows each bad line, to show the reader picks up again after a refusal.
    reader.feed(line + "\n" + far_line::round(2), read);
    EXPECT_EQ(read.refused, 1u);
    EXPECT_TRUE(read.answers.empty());
    // Only the first 200 bytes of a refused line are kept.
    EXPECT_EQ(read.first_refused, line.substr(0, 200));
    EXPECT_EQ(read.rounds, 1u) << "the line after it is read";
  }
}

// A far side that writes without a line end holds one line's worth, however much it sends.
TEST(FarLine, OutputWithoutLineEndsHoldsOneLineAtMost) {
  // 100 chunks of 64 KiB with no newline count as a single refused line. After the next newline,
  // the reader reads normally again.
  FarReader reader(1);
  FarRead read;
  const std::string chunk(64 * 1024, 'x');
  for (int i = 0; i < 100; ++i) reader.feed(chunk, read);
  EXPECT_EQ(read.refused, 1u);
  reader.feed("\n" + far_line::hello(), read);
  EXPECT_TRUE(read.hello);
}

// What each way ssh ends says, from OpenSSH's own messages.
TEST(LinkEnd, EachFailureNamesTheHostAndWhatToDo) {
  // status is the ssh exit code: 255 for ssh's own failures, 127 for a command not found, and
  // otherwise the far program's own status. connected tells whether the link was up before it
  // ended.
  struct Case {
    const char* name;
    int status;
    std::string errors;
    bool connected;
    std::string says;
    bool retry;
  };
  const std::vector<Case> cases = {
      {"unknown host key", 255,
       "No ED25519 host key is known for 10.77.0.10 and you have requested strict checking.\r\nHost key "
       "verification failed.\r\n",
       false, "gw: its host key is not known here: connect once with \"ssh gw\" to check and accept it",
       false},
      {"changed host key", 255,
       "@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @\r\nHost key verification failed.\r\n",
       false, "gw: its host key has changed since it was accepted here", false},
      {"refused key", 255, "root@10.77.0.10: Permission denied (publickey).\r\n", false,
       "gw: the login was refused", false},
      {"no such name", 255, "ssh: Could not resolve hostname gw: Name or service not known\r\n", false,
       "gw: cannot find the host by that name (ssh: Could not resolve hostname gw: Name or service not "
       "known)",
       true},
      {"no answer", 255, "ssh: connect to host 10.77.0.99 port 22: Connection timed out\r\n", false,
       "gw: cannot reach the host (ssh: connect to host 10.77.0.99 port 22: Connection timed out)", true},
      {"not installed", 127, "bash: line 1: vantrel-discover: command not found\n", false,
       "gw: vantrel-discover is not installed there", false},
      {"too old", 2, "vantrel-discover: unknown option '--far-link' (see vantrel-discover --help)\n", false,
       "gw: its vantrel-discover is too old", false},
      {"dropped", 255, "Connection to 10.77.0.10 closed by remote host.\r\n", true,
       "gw: the connection was lost (Connection to 10.77.0.10 closed by remote host.)", true},
      {"far run failed", 2, "vantrel-discover: cannot bind\n", true,
       "gw: discovery there failed with status 2 (vantrel-discover: cannot bind)", true},
      {"a control byte in what ssh says", 255, "bad\x1b[2Jthing\n", false,
       "gw: cannot reach the host (bad\\x1B[2Jthing)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LinkEnd end = link_end("gw", c.status, c.errors, c.connected);
    // Only the opening of the words is compared, so more text may follow. A control byte from ssh
    // comes out escaped as \x1B.
    EXPECT_EQ(end.words.substr(0, c.says.size()), c.says) << end.words;
    EXPECT_EQ(end.retry, c.retry);
  }
  // A missing ssh program is not retried, and the words name the program in quotes.
  EXPECT_FALSE(no_ssh_program("gw", "ssh").retry);
  EXPECT_NE(no_ssh_program("gw", "ssh").words.find("gw: cannot run \"ssh\""), std::string::npos);
}

// Accepted forms include user@host and a bracketed IPv6 address with a zone. Refused: empty text,
// a leading dash, which could read as an ssh option, and any space, tab, semicolon, newline or DEL
// byte.
TEST(LinkEnd, DestinationsThatCouldBeMoreThanAHostAreRefused) {
  for (const char* fine : {"gw", "admin@10.2.0.1", "gw.site.example", "[fe80::1%eth0]"}) {
    EXPECT_EQ(destination_refusal(fine), "") << fine;
  }
  for (const char* refused : {"", "-oProxyCommand=sh", "gw evil", "gw;reboot\n", "gw\tx", "a\x7f"}) {
    EXPECT_NE(destination_refusal(refused), "") << refused;
  }
}

// Far devices are judged by their own link: outside the far host's subnets, and no conflict with a device
// at the same private address on another link.
TEST(FarRows, JudgedByTheirOwnLink) {
  DeviceTable table;
  HostInterfaces local;
  local.add({1, "eth0", "10.1.0.1", {{0x0A010001, 24}}});
  table.set_interfaces(local);
  table.set_link_interfaces(1, "gw", far_interfaces());
  Sighting near = testbed::sighting("10.2.0.5", "LOCAL");
  near.interface_index = 1;
  Sighting far = testbed::sighting("10.2.0.5", "FAR");
  far.interface_index = 2;
  far.link = 1;
  Sighting stray = testbed::sighting("10.1.0.9", "STRAY");
  stray.link = 1;
  table.add(std::move(near));
  table.add(std::move(far));
  table.add(std::move(stray));
  EXPECT_EQ(table[0].problems(), problem::outside_subnets);  // not ours: 10.2.0.5 is beyond our subnets
  EXPECT_EQ(table[1].problems(), 0u) << "the far host reaches it, and its address is its link's own";
  EXPECT_EQ(table[2].problems(), problem::outside_subnets);
  EXPECT_EQ(table[1].via(), "gw");
  EXPECT_EQ(table[1].interface_label(), "eth1");
  EXPECT_EQ(table[2].via(), "gw") << "an unknown far interface still names the host";
  EXPECT_EQ(table[0].via(), "");

  // Saved or printed with the via column: the host, or nothing for this computer's own link.
  const std::unique_ptr<ListFormat> csv = list_format(ExportFormat::csv, Framing::stream, nullptr, true);
  EXPECT_EQ(csv->header(), "address,model,serial_number,boot_state,interface,problems,via\r\n");
  EXPECT_TRUE(csv->device(table[1]).ends_with(",,gw\r\n")) << csv->device(table[1]);
  EXPECT_TRUE(csv->device(table[0]).ends_with(",outside_subnets,\r\n")) << csv->device(table[0]);
  const std::unique_ptr<ListFormat> json = list_format(ExportFormat::json, Framing::stream, nullptr, true);
  EXPECT_TRUE(json->device(table[1]).ends_with(",\"via\":\"gw\"}\n")) << json->device(table[1]);
  EXPECT_TRUE(json->device(table[0]).ends_with(",\"via\":null}\n")) << json->device(table[0]);
}

}  // namespace
