// The simulator's options and the replies they make, without a socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "replies.h"
#include "schedule.h"
#include "sim_options.h"
#include "vantrel/protocol.h"

namespace {

// Parses `args` (without the program name); the error text, empty on success.
std::string parse(std::vector<std::string> args, SimOptions& options) {
  // parse_sim_options reads argc and argv as main gets them, so the program name goes first; the
  // insert comes before any pointer is taken, because growing args afterwards could move the
  // strings that argv points into.
  args.insert(args.begin(), "vantrel-device-sim");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  std::string error;
  const bool ok = parse_sim_options(static_cast<int>(argv.size()), argv.data(), options, error);
  // Every test here leans on this: the parser returns true exactly when it leaves error empty, and
  // a mismatch fails the calling test besides whatever that test checks.
  EXPECT_EQ(ok, error.empty()) << error;
  return error;
}

TEST(SimOptions, DefaultsAreOneDeviceAnsweringItsSender) {
  SimOptions options;
  EXPECT_EQ(parse({}, options), "");
  EXPECT_EQ(options.model, "VX-100");
  EXPECT_EQ(options.serial, "SIM0001");
  EXPECT_EQ(options.boot_state, true);
  EXPECT_EQ(options.count, 1);
  EXPECT_EQ(options.reply_to, ReplyTo::source);
  EXPECT_TRUE(options.marker);
  EXPECT_FALSE(options.payload);
  EXPECT_EQ(options.senders, 1);
  EXPECT_EQ(options.reply_bytes, 0u);
  EXPECT_EQ(options.spacing_ms, 0);
}

// Every option once, several at the edge of their range: count 1000000 and senders 1024 are the
// largest accepted, since one more is refused in the next test, and --at-once 16 passes only
// because --spacing-ms comes with it; help stays false as --help is not given.
TEST(SimOptions, TakesEveryOption) {
  SimOptions options;
  EXPECT_EQ(parse({"--model",
                   "M",
                   "--serial",
                   "S",
                   "--boot-state",
                   "none",
                   "--count",
                   "1000000",
                   "--reply-to",
                   "group",
                   "--delay-ms",
                   "0",
                   "--jitter-ms",
                   "250",
                   "--spacing-ms",
                   "40",
                   "--at-once",
                   "16",
                   "--senders",
                   "1024",
                   "--payload",
                   "",
                   "--no-marker",
                   "--announce-every",
                   "3600000",
                   "--exit-after-probes",
                   "3",
                   "--come-and-go",
                   "6",
                   "-v"},
                  options),
            "");
  EXPECT_EQ(options.model, "M");
  EXPECT_EQ(options.serial, "S");
  EXPECT_EQ(options.boot_state, std::nullopt);
  EXPECT_EQ(options.count, 1000000);
  EXPECT_EQ(options.reply_to, ReplyTo::group);
  EXPECT_EQ(options.delay_ms, 0);
  EXPECT_EQ(options.jitter_ms, 250);
  EXPECT_EQ(options.spacing_ms, 40);
  EXPECT_EQ(options.at_once, 16);
  EXPECT_EQ(options.senders, 1024);
  EXPECT_EQ(options.payload, "");
  EXPECT_FALSE(options.marker);
  EXPECT_EQ(options.announce_every_ms, 3600000);
  EXPECT_EQ(options.exit_after_probes, 3);
  EXPECT_EQ(options.come_and_go, 6);
  EXPECT_TRUE(options.verbose);
  EXPECT_FALSE(options.help);
}

TEST(SimOptions, RejectsWhatItCannotUse) {
  // One error text shared by three refusals: --come-back-new alone, and with --come-and-go but
  // beside --payload or --reply-bytes.
  const std::string kComeBackNewAlone =
      "--come-back-new goes with --come-and-go, and renews the built reply's serial number: not with "
      "--payload, --payload-file or --reply-bytes";
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--colour"}, "unknown option --colour"},
      {{"--model"}, "--model needs a value"},
      {{"--boot-state", "yes"}, "bad value for --boot-state: yes"},
      {{"--reply-to", "all"}, "bad value for --reply-to: all"},
      {{"--count", "0"}, "bad value for --count: 0"},
      {{"--count", "1000001"}, "bad value for --count: 1000001"},
      {{"--count", "12x"}, "bad value for --count: 12x"},
      {{"--count", "-3"}, "bad value for --count: -3"},
      {{"--delay-ms", "3600001"}, "bad value for --delay-ms: 3600001"},
      {{"--announce-every", "0"}, "bad value for --announce-every: 0"},
      {{"--exit-after-probes", "0"}, "bad value for --exit-after-probes: 0"},
      {{"--come-and-go", "0"}, "bad value for --come-and-go: 0"},
      {{"--come-back-new"}, kComeBackNewAlone},
      {{"--come-and-go", "2", "--come-back-new", "--payload", "{}"}, kComeBackNewAlone},
      {{"--come-and-go", "2", "--come-back-new", "--reply-bytes", "100"}, kComeBackNewAlone},
      {{"--payload-file", "/nonexistent/reply"}, "cannot read /nonexistent/reply: No such file or directory"},
      {{"--payload", std::string(65507, 'x')},
       "the payload has 65507 bytes; one datagram holds 65507, the marker included"},
      {{"--senders", "0"}, "bad value for --senders: 0"},
      {{"--senders", "1025"}, "bad value for --senders: 1025"},
      {{"--at-once", "0"}, "bad value for --at-once: 0"},
      {{"--at-once", "16"}, "--at-once goes with --spacing-ms"},
      {{"--spacing-ms", "3600001"}, "bad value for --spacing-ms: 3600001"},
      {{"--reply-bytes", "0"}, "bad value for --reply-bytes: 0"},
      {{"--reply-bytes", "65508"},
       "--reply-bytes 65508 is too large: one datagram holds 65507, the marker included"},
      // The marker and {"model":"VX-100","serial_number":"SIM0001","boot_state":true}: 63 bytes.
      {{"--reply-bytes", "62"}, "--reply-bytes 62 is too small: these replies take 63 bytes unpadded"},
      {{"--reply-bytes", "51", "--boot-state", "none", "--count", "100000"},
       "--reply-bytes 51 is too small: these replies take 52 bytes unpadded"},
      {{"--reply-bytes", "100", "--payload", "{}"},
       "--reply-bytes pads the model of the built reply; it does not go with --payload or --payload-file"},
  };
  // Each case must yield the whole error text, not a part of it; c.args[0] names the case when it
  // fails.
  for (const auto& c : cases) {
    SimOptions options;
    EXPECT_EQ(parse(c.args, options), c.error) << c.args[0];
  }
}

// The marker byte counts against the one datagram, so with it the largest accepted payload is one
// byte short of kMaxDatagram, and without it kMaxDatagram itself.
TEST(SimOptions, LargestPayloadFillsOneDatagram) {
  SimOptions with_marker;
  EXPECT_EQ(parse({"--payload", std::string(kMaxDatagram - 1, 'x')}, with_marker), "");
  SimOptions bare;
  EXPECT_EQ(parse({"--payload", std::string(kMaxDatagram, 'x'), "--no-marker"}, bare), "");
}

// Each size at its edge: the least a reply needs and the largest datagram are both usable.
TEST(SimOptions, ReplyBytesFromTheUnpaddedSizeToTheLargestDatagram) {
  // least is the unpadded size, traced from the default reply of 63 bytes, one marker plus 62 of
  // JSON: without the marker 62; without boot_state the JSON loses ,"boot_state":true, 18 bytes,
  // and a count of 100000 adds the seven-byte suffix -000001 to SIM0001, so 1 + 62 - 18 + 7 = 52;
  // the model Ü\" takes 4 bytes where VX-100 takes 6, so 61.
  const struct {
    std::vector<std::string> args;
    std::size_t least;
  } cases[] = {
      {{}, 63},
      {{"--no-marker"}, 62},
      {{"--boot-state", "none", "--count", "100000"}, 52},  // serials SIM0001-000001 and up
      {{"--model", "Ü\""}, 61},                             // as JSON, two bytes each
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Both ends must be accepted and kept as given, while unpadded_reply_bytes reports the same
    // least whatever padding is asked.
    for (const std::size_t bytes : {c.least, kMaxDatagram}) {
      SimOptions options;
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"--reply-bytes", std::to_string(bytes)});
      EXPECT_EQ(parse(args, options), "");
      EXPECT_EQ(options.reply_bytes, bytes);
      EXPECT_EQ(unpadded_reply_bytes(options), c.least);
    }
  }
}

// serial_of(base, count, index) numbers from index + 1, with no suffix for a single device and a
// width fixed by count alone: five digits up to 99999 devices, six at 100000, seven at 1000000, so
// every serial of one run has the same length.
TEST(SimReplies, SerialSuffixesHaveOneWidthPerCount) {
  EXPECT_EQ(serial_of("S", 1, 0), "S");
  EXPECT_EQ(serial_of("S", 2, 0), "S-00001");
  EXPECT_EQ(serial_of("S", 99999, 99998), "S-99999");
  EXPECT_EQ(serial_of("S", 100000, 0), "S-000001");
  EXPECT_EQ(serial_of("S", 1000000, 999999), "S-1000000");
}

// What the core decodes from a built reply is what the options said, whatever the text holds.
TEST(SimReplies, BuiltRepliesDecodeToTheirOptions) {
  // The model holds a quote, a backslash, a control byte, a tab, a slash and non-ASCII letters, so
  // the reply's escaping must round-trip through the core's decoder; with a count of 3 the
  // suffixes run S-00001 to S-00003.
  SimOptions options;
  options.model = "Cam \"Pro\" \\ \x01\t/ Ünï";
  options.serial = "S";
  options.count = 3;
  options.boot_state = false;
  const Replies replies(options);
  ASSERT_EQ(replies.size(), 3u);
  for (std::size_t i = 0; i < replies.size(); ++i) {
    const auto device = protocol::decode_device(replies[i].data(), replies[i].size());
    ASSERT_TRUE(device) << replies[i];
    EXPECT_EQ(device->model, options.model);
    EXPECT_EQ(device->serial_number, "S-0000" + std::to_string(i + 1));
    EXPECT_EQ(device->boot_state, false);
  }
  // With boot_state unset the built reply leaves it out, and the decoder reports it as absent
  // rather than false.
  options.boot_state.reset();
  const Replies without_boot(options);
  EXPECT_EQ(protocol::decode_device(without_boot[0].data(), without_boot[0].size())->boot_state,
            std::nullopt);
}

// On its first turn a device answers as built; on later ones its serial number carries the turn.
TEST(SimReplies, LaterTurnsAnswerAsNewDevices) {
  // on_turn(device, turn) gives the built reply on turn 0; from turn 1 the serial of the second
  // device, S-00002, gains the turn after a dot, while the model stays as built.
  SimOptions options;
  EXPECT_EQ(parse({"--serial", "S", "--count", "2", "--come-and-go", "3", "--come-back-new"}, options), "");
  EXPECT_TRUE(options.come_back_new);
  const Replies replies(options);
  EXPECT_EQ(replies.on_turn(1, 0), replies[1]);
  const struct {
    long turn;
    std::string serial;
  } cases[] = {{1, "S-00002.1"}, {12, "S-00002.12"}};
  for (const auto& c : cases) {
    const std::string reply = replies.on_turn(1, c.turn);
    const auto device = protocol::decode_device(reply.data(), reply.size());
    ASSERT_TRUE(device) << reply;
    EXPECT_EQ(device->serial_number, c.serial);
    EXPECT_EQ(device->model, options.model);
  }
}

// The payload holds a NUL, so it is built with an explicit length; each device's reply is that
// payload with one marker byte 0x01 ahead of it, or the bare payload when the marker is off.
TEST(SimReplies, PayloadIsSentAsItIsForEveryDevice) {
  SimOptions options;
  options.count = 4;
  options.payload = std::string("{\"x\0y", 5);
  EXPECT_EQ(Replies(options)[3], std::string("\x01{\"x\0y", 6));
  EXPECT_EQ(Replies(options).size(), 4u);
  options.marker = false;
  EXPECT_EQ(Replies(options)[0], std::string("{\"x\0y", 5));
}

// Padding fills the model, whatever else the reply holds, so that every reply is exactly the size asked
// and still decodes, to the model with the padding after it.
TEST(SimReplies, PaddedRepliesHaveTheAskedSizeAndDecode) {
  // Sizes run from the unpadded 63 to the protocol's largest reply, across escaped, multibyte,
  // cut-off UTF-8 and marker-less models, with counts that add serial suffixes.
  const struct {
    const char* label;
    std::string model;
    long count;
    std::optional<bool> boot_state;
    bool marker;
    std::size_t bytes;
  } cases[] = {
      {"unpadded size", "VX-100", 1, true, true, 63},
      {"one byte more", "VX-100", 1, true, true, 64},
      {"the protocol's largest", "VX-BIG", 3, std::nullopt, true, protocol::kMaxReplySize},
      {"escaped and multibyte model", "Cam \"Pro\" \\ \x01 Ünï", 2, false, true, 300},
      {"cut-off UTF-8 at the model's end", "VX\xc3", 1, true, true, 200},
      {"no marker", "VX-100", 2, true, false, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SimOptions options;
    options.model = c.model;
    options.serial = "S";
    options.count = c.count;
    options.boot_state = c.boot_state;
    options.marker = c.marker;
    options.reply_bytes = c.bytes;
    const Replies replies(options);
    ASSERT_EQ(replies.size(), static_cast<std::size_t>(c.count));
    for (std::size_t i = 0; i < replies.size(); ++i) {
      EXPECT_EQ(replies[i].size(), c.bytes);
      // A marker-less reply is given the marker before decoding, so decode_device sees the same
      // form in every case.
      const std::string reply = c.marker ? replies[i] : "\x01" + replies[i];
      const auto device = protocol::decode_device(reply.data(), reply.size());
      ASSERT_TRUE(device) << reply;
      EXPECT_EQ(device->serial_number, serial_of("S", c.count, static_cast<long>(i)));
      EXPECT_EQ(device->boot_state, c.boot_state);
      // The padding is a run of '.' after the model as set; none of the cases' models holds a '.',
      // so the first one found marks where padding starts, and every byte from there must be a
      // '.'. With no '.' at all, kept is the size and the check compares empty strings.
      const std::size_t kept = device->model.find_first_of('.') == std::string::npos
                                   ? device->model.size()
                                   : device->model.find_first_of('.');
      EXPECT_EQ(device->model.substr(kept), std::string(device->model.size() - kept, '.'));
    }
  }
}

// Exact moments without jitter; with it, each moment within the jitter after its paced one, in order.
TEST(SimSchedule, DeparturesFollowTheSpacingAndTheJitter) {
  using us = std::chrono::microseconds;
  // departures(count, options) sends the first at_once replies at 0 and the rest one per
  // spacing_ms after them: at_once 3, spacing 40 and 5 replies give 0, 0, 0, 40, 80. The defaults,
  // at_once 1 and spacing 0, put every reply at 0, and a count of 0 gives no moments.
  const struct {
    const char* label;
    long at_once;
    int spacing_ms;
    std::size_t count;
    std::vector<long> ms;
  } cases[] = {
      {"all at once by default", 1, 0, 3, {0, 0, 0}},
      {"one by one", 1, 40, 4, {0, 40, 80, 120}},
      {"a burst, then a trickle", 3, 40, 5, {0, 0, 0, 40, 80}},
      {"more at once than replies", 10, 40, 3, {0, 0, 0}},
      {"nothing to send", 1, 40, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SimOptions options;
    options.at_once = c.at_once;
    options.spacing_ms = c.spacing_ms;
    std::vector<us> expected;
    for (const long ms : c.ms) expected.push_back(std::chrono::milliseconds(ms));
    EXPECT_EQ(departures(c.count, options), expected);

    // With a jitter of 30 ms the moments come back sorted, so the i-th can be held against the
    // i-th paced one: never before it, and never more than 30 ms after.
    options.jitter_ms = 30;
    const std::vector<us> jittered = departures(c.count, options);
    ASSERT_EQ(jittered.size(), c.count);
    EXPECT_TRUE(std::is_sorted(jittered.begin(), jittered.end()));
    // Sorted, the i-th moment lies between the i-th paced one and the same plus the jitter.
    for (std::size_t i = 0; i < c.count; ++i) {
      EXPECT_GE(jittered[i], expected[i]);
      EXPECT_LE(jittered[i], expected[i] + std::chrono::milliseconds(30));
    }
  }
}

// Without --come-and-go every device answers every probe; with it, each device answers its N probes and
// misses the next N, and the two halves take turns, so that every probe is answered by half of them.
// A device's turn counts its returns, whichever half it is in.
TEST(SimSchedule, ComeAndGoAnswersHalfOfTheDevicesInTurns) {
  // The table fits device i answering probe p when p / N + i is even, and the turn being p / (2N):
  // with N = 3, probe 4 gives 4 / 3 = 1, so devices 1 and 3 answer, in turn 4 / 6 = 0, and probe 6
  // starts turn 1 with devices 0 and 2. With N = 0 every device answers and the turn stays 0.
  const struct {
    const char* label;
    long come_and_go;
    std::size_t devices;
    std::vector<std::string> answered;  // by probe from 0: 'x' where device i answers
    std::vector<long> turns;            // by probe
  } cases[] = {
      {"every device, every probe", 0, 3, {"xxx", "xxx", "xxx"}, {0, 0, 0}},
      {"turns of one probe", 1, 3, {"x.x", ".x.", "x.x", ".x."}, {0, 0, 1, 1}},
      {"turns of three probes",
       3,
       4,
       {"x.x.", "x.x.", "x.x.", ".x.x", ".x.x", ".x.x", "x.x."},
       {0, 0, 0, 0, 0, 0, 1}},
      {"one device", 2, 1, {"x", "x", ".", ".", "x"}, {0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SimOptions options;
    options.come_and_go = c.come_and_go;
    for (std::size_t probe = 0; probe < c.answered.size(); ++probe) {
      std::string answered;
      for (std::size_t i = 0; i < c.devices; ++i)
        answered += answers_probe(options, i, static_cast<long>(probe)) ? 'x' : '.';
      EXPECT_EQ(answered, c.answered[probe]) << "probe " << probe;
      EXPECT_EQ(turn_of(options, static_cast<long>(probe)), c.turns[probe]) << "probe " << probe;
    }
  }
}

}  // namespace
