/*
 * Turns the command line into SimOptions in two steps: each option is checked and stored alone as
 * it is read, then fit_together refuses combinations that cannot work together or would not fit
 * one datagram. Names are known from two lists, flags and options with a value, and any other
 * word, a positional argument included, is refused. Numbers must be the whole text and lie in a
 * range set per option. A repeated option overwrites the earlier value, and only the first error
 * found is reported.
 */
#include "sim_options.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "replies.h"

namespace {

// One hour in milliseconds, the bound of every wait option.
constexpr long kLongestWaitMs = 3600000;

// from_chars skips no spaces and takes no plus sign, and `last == end` refuses trailing text, e.g.
// "12ms" stops at 'm'; empty text has no digits and fails.
bool to_number(const char* text, long low, long high, long& out) {
  const char* end = text + std::strlen(text);
  const auto [last, error] = std::from_chars(text, end, out);
  return error == std::errc() && last == end && out >= low && out <= high;
}

// Binary mode keeps the bytes as they are; reaching the end sets eof and fail, which is why only
// bad() counts as an error.
bool read_file(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool is_flag(const std::string& name) {
  return name == "-v" || name == "-h" || name == "--help" || name == "--no-marker" ||
         name == "--come-back-new";
}

// A linear search over the 16 valued names, run up to three times per argument.
bool takes_value(const std::string& name) {
  static const char* const kValued[] = {
      "--model",        "--serial",         "--boot-state",        "--count",
      "--reply-to",     "--delay-ms",       "--jitter-ms",         "--at-once",
      "--spacing-ms",   "--senders",        "--reply-bytes",       "--payload",
      "--payload-file", "--announce-every", "--exit-after-probes", "--come-and-go"};
  return std::find(std::begin(kValued), std::end(kValued), name) != std::end(kValued);
}

bool set_boot_state(const std::string& state, SimOptions& options) {
  if (state == "on") {
    options.boot_state = true;
  } else if (state == "off") {
    options.boot_state = false;
  } else if (state == "none") {
    // Resetting leaves boot_state out of each built reply's JSON.
    options.boot_state.reset();
  } else {
    return false;
  }
  return true;
}

bool set_reply_to(const std::string& target, SimOptions& options) {
  if (target != "source" && target != "group") return false;
  options.reply_to = target == "group" ? ReplyTo::group : ReplyTo::source;
  return true;
}

// One option with its value (null for a flag). False with `error` set.
bool apply(const std::string& name, const char* value, SimOptions& options, std::string& error) {
  // On a parse failure from_chars leaves `number` at 0, and whatever is stored then does not
  // matter, since a false result ends parsing.
  long number = 0;
  bool good = true;
  if (name == "--model") {
    // `value` is never null here: parse_sim_options passes the next argument for every name in the
    // valued list.
    options.model = value;
  } else if (name == "--serial") {
    options.serial = value;
  } else if (name == "--boot-state") {
    good = set_boot_state(value, options);
  } else if (name == "--reply-to") {
    good = set_reply_to(value, options);
  } else if (name == "--payload") {
    options.payload = value;
  } else if (name == "--payload-file") {
    std::string bytes;
    if (!read_file(value, bytes)) {
      // errno still holds the failed open or read's reason, since nothing between that call and
      // this one sets it.
      error = std::string("cannot read ") + value + ": " + std::strerror(errno);
      return false;
    }
    options.payload = std::move(bytes);
  } else if (name == "--come-back-new") {
    options.come_back_new = true;
  } else if (name == "--no-marker") {
    options.marker = false;
  } else if (name == "-v") {
    options.verbose = true;
  } else if (name == "-h" || name == "--help") {
    options.help = true;
  } else if (name == "--count") {
    good = to_number(value, 1, 1000000, number);
    options.count = number;
  } else if (name == "--exit-after-probes") {
    good = to_number(value, 1, 1000000000, number);
    options.exit_after_probes = number;
  } else if (name == "--come-and-go") {
    good = to_number(value, 1, 1000000000, number);
    options.come_and_go = number;
  } else if (name == "--at-once") {
    good = to_number(value, 1, 1000000, number);
    options.at_once = number;
  } else if (name == "--senders") {
    good = to_number(value, 1, kMostSenders, number);
    options.senders = static_cast<int>(number);
  } else if (name == "--reply-bytes") {
    // Any size parses here, so that one too large is refused with the largest there is.
    good = to_number(value, 1, std::numeric_limits<long>::max(), number);
    // The cast is exact because the number is at least 1.
    options.reply_bytes = static_cast<std::size_t>(number);
  } else {
    // The waits: an hour at most keeps every sum of them far inside an int.
    good = to_number(value, name == "--announce-every" ? 1 : 0, kLongestWaitMs, number);
    const int ms = static_cast<int>(number);
    if (name == "--delay-ms") options.delay_ms = ms;
    if (name == "--jitter-ms") options.jitter_ms = ms;
    if (name == "--spacing-ms") options.spacing_ms = ms;
    if (name == "--announce-every") options.announce_every_ms = ms;
  }
  // Only valued options can fail, so `value` is non-null whenever this runs.
  if (!good) error = "bad value for " + name + ": " + value;
  return good;
}

// Options that are good alone but not together. False with `error` set.
bool fit_together(const SimOptions& options, std::string& error) {
  // Only a payload is checked here; the size of built replies is checked through --reply-bytes
  // below.
  const std::size_t body = options.payload ? options.payload->size() : 0;
  // The one-byte marker counts against the datagram size, so a payload may be one byte longer with
  // --no-marker.
  if (body + (options.marker ? 1 : 0) > kMaxDatagram) {
    error = "the payload has " + std::to_string(body) + " bytes; one datagram holds " +
            std::to_string(kMaxDatagram) + ", the marker included";
    return false;
  }
  // Without spacing every reply leaves at once whatever --at-once says, so any value other than 1
  // is refused.
  if (options.at_once != 1 && options.spacing_ms == 0) {
    error = "--at-once goes with --spacing-ms";
    return false;
  }
  // A come_and_go of 0 means devices never go, so there is no return to renew; renewal rebuilds
  // the JSON, which a payload or padding would not match.
  if (options.come_back_new && (options.come_and_go == 0 || options.payload || options.reply_bytes > 0)) {
    error =
        "--come-back-new goes with --come-and-go, and renews the built reply's serial number: not with "
        "--payload, --payload-file or --reply-bytes";
    return false;
  }
  // A reply_bytes of 0 asks for no padding and needs no further checks.
  if (options.reply_bytes == 0) return true;
  const std::string asked = "--reply-bytes " + std::to_string(options.reply_bytes);
  if (options.payload) {
    error =
        "--reply-bytes pads the model of the built reply; it does not go with --payload or --payload-file";
  } else if (options.reply_bytes > kMaxDatagram) {
    error =
        asked + " is too large: one datagram holds " + std::to_string(kMaxDatagram) + ", the marker included";
  } else if (const std::size_t least = unpadded_reply_bytes(options); options.reply_bytes < least) {
    error = asked + " is too small: these replies take " + std::to_string(least) + " bytes unpadded";
  }
  // Each failing branch sets `error`; it arrives empty, so an empty one means every check passed.
  return error.empty();
}

}  // namespace

// The text has to stay in step with the names in is_flag and takes_value and with the ranges in
// apply.
const char* sim_usage() {
  return "usage: vantrel-device-sim [options]\n"
         "Answers the discovery probe (one byte 0x00 to 224.0.0.120:5556) as one or many devices:\n"
         "the byte 0x01, then {\"model\": ..., \"serial_number\": ..., \"boot_state\": ...}.\n"
         "Every other datagram is ignored.\n"
         "\n"
         "  --model TEXT             model (default VX-100)\n"
         "  --serial TEXT            serial number (default SIM0001); with --count, suffixed\n"
         "                           -00001, -00002, ... (one width for all)\n"
         "  --boot-state on|off|none boot state (default on); none leaves it out\n"
         "  --count N                answer as N devices (1-1000000), all replies as fast as the\n"
         "                           socket takes them; none is dropped: a full queue is waited for\n"
         "  --reply-to source|group  answer to the probe's sender (default), or to 224.0.0.120:5556\n"
         "                           through the interface the probe came in on\n"
         "  --delay-ms MS            wait MS before answering\n"
         "  --jitter-ms MS           spread each answer's replies at random over MS (with\n"
         "                           --spacing-ms, each reply is late by up to MS, at random)\n"
         "  --spacing-ms MS          send an answer's replies MS apart instead of all at once\n"
         "  --at-once N              with --spacing-ms, the first N replies leave together, each\n"
         "                           later one MS after the one before (default 1)\n"
         "  --senders K              send from K sockets (1-1024): reply i from socket i mod K;\n"
         "                           the first is the one bound to 5556, the others get ports\n"
         "                           from the system, as K devices would (default 1)\n"
         "  --reply-bytes N          pad the model so that every reply is N bytes, the marker\n"
         "                           included (at most 65507; not with --payload)\n"
         "  --payload TEXT           send TEXT after the marker instead of the JSON\n"
         "                           (the same bytes N times with --count)\n"
         "  --payload-file FILE      the same, any bytes from FILE (at most 65506;\n"
         "                           65507 with --no-marker)\n"
         "  --no-marker              leave out the marker byte 0x01\n"
         "  --announce-every MS      also send the replies unprompted every MS, to the group through\n"
         "                           every interface (with --reply-to source too: there is no sender)\n"
         "  --exit-after-probes N    exit 0 after answering N probes\n"
         "  --come-and-go N          with --count, each device answers N probes, then misses N, and\n"
         "                           so on: the odd-numbered devices first, the even ones N probes\n"
         "                           later, so that half of them come and half go every N probes\n"
         "                           (announcements still carry every device)\n"
         "  --come-back-new          with --come-and-go, a device that comes back answers as a new\n"
         "                           one: serial number S-00001.1 on its second turn, .2 on its\n"
         "                           third, ...\n"
         "  -v                       print \"probe from A.B.C.D:port on <ifaddr>\" for each probe\n"
         "  -h, --help               this text\n"
         "\n"
         "Once bound and joined it prints \"vantrel-device-sim: ready, N device(s) on K interface(s)\"\n"
         "on standard error. Exit: 0 on SIGINT/SIGTERM or after --exit-after-probes; 2 when the\n"
         "options are wrong or it cannot bind or join.\n"
         "\n"
         "examples:\n"
         "  vantrel-device-sim --model \"VX-220 Camera\" --serial CAM-0042 --boot-state off\n"
         "  vantrel-device-sim --serial LAB7 --count 500 --jitter-ms 200 --reply-to group\n"
         "  vantrel-device-sim --payload '{\"model\":' --exit-after-probes 1 -v\n"
         "  vantrel-device-sim --serial BEACON1 --announce-every 1000\n"
         "  vantrel-device-sim --count 216 --at-once 16 --spacing-ms 40 --senders 216\n"
         "  vantrel-device-sim --count 20000 --reply-bytes 2048 --senders 256\n"
         "  vantrel-device-sim --count 5000 --come-and-go 6 --senders 256\n";
}

bool parse_sim_options(int argc, char** argv, SimOptions& options, std::string& error) {
  // Starts at 1 to skip the program's own name.
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (!is_flag(name) && !takes_value(name)) {
      error = "unknown option " + name;
      return false;
    }
    // A valued option as the last word has nothing to take.
    if (takes_value(name) && i + 1 >= argc) {
      error = name + " needs a value";
      return false;
    }
    // The value is consumed by `++i` whatever it looks like, so "--model --count" sets the model
    // to "--count".
    if (!apply(name, takes_value(name) ? argv[++i] : nullptr, options, error)) return false;
  }
  // Combinations are checked only once all options are read, so the order they are given in does
  // not matter.
  return fit_together(options, error);
}
