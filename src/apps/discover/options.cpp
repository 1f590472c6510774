/*
 * Turns the argument list into one Options value or one error sentence. parse_options walks the
 * arguments once: set_flag takes bare flags, and value options, written as --name=value or --name
 * value, are looked up in a static table of setters that check the value, store it and return an
 * error sentence that stops the walk. Once the walk ends without error, conflicts checks
 * combinations no single option can see. A repeated value option overwrites, except --interface
 * and --via, which collect distinct values in first-seen order.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "platform.h"
#include "vantrel/far_link_words.h"

namespace discover {
namespace {

// Far beyond any sensible run, and small enough that the milliseconds never overflow.
constexpr double kLongestSeconds = 1e7;
// Probing a network more often than this helps nobody and floods it.
constexpr double kShortestInterval = 0.1;

// Only a whole, finite number passes: trailing text such as "2s", leading spaces, "inf" or "nan"
// all give nullopt.
std::optional<double> parse_number(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::chrono::milliseconds> parse_seconds(std::string_view text, double lowest) {
  const std::optional<double> seconds = parse_number(text);
  // The bounds are checked before converting, so the product stays within long long: the largest,
  // 1e7 seconds, is 1e10 milliseconds.
  if (!seconds || *seconds < lowest || *seconds > kLongestSeconds) return std::nullopt;
  // Rounded to the nearest millisecond: "0.5" gives 500, and "0.0004" with a lowest of 0 gives 0.
  return std::chrono::milliseconds(std::llround(*seconds * 1000.0));
}

std::optional<std::size_t> parse_count(std::string_view text) {
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  // Parsing into an unsigned type, a sign is not accepted, and a number past size_t's range sets
  // an error, so both give nullopt.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value == 0) return std::nullopt;
  return value;
}

bool is_ipv4_text(const std::string& text) {
  in_addr address{};
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// Each option that takes a value: stores it, or returns the error sentence.
using ValueSetter = std::function<std::string(Options&, std::string_view)>;

// Built on first use and kept for the process; keyed by long names only, so every short form is a
// flag.
const std::map<std::string_view, ValueSetter>& value_options() {
  static const std::map<std::string_view, ValueSetter> setters = {
      {"--timeout",
       [](Options& o, std::string_view v) -> std::string {
         const auto value = parse_seconds(v, 0.0);
         if (!value) return "bad --timeout " + quoted(v) + ": give seconds, 0 or more, e.g. 2 or 0.5";
         o.timeout = *value;
         o.timeout_given = true;
         return {};
       }},
      {"--interval",
       [](Options& o, std::string_view v) -> std::string {
         const auto value = parse_seconds(v, kShortestInterval);
         if (!value) return "bad --interval " + quoted(v) + ": give seconds, 0.1 or more, e.g. 5";
         o.interval = *value;
         return {};
       }},
      {"--interface",
       [](Options& o, std::string_view v) -> std::string {
         const std::string address(v);
         if (!is_ipv4_text(address)) {
           return "bad --interface " + quoted(v) + ": give the interface's IPv4 address, e.g. 192.168.1.20";
         }
         // A repeated address is kept once, in the order first given.
         if (std::find(o.interfaces.begin(), o.interfaces.end(), address) == o.interfaces.end()) {
           o.interfaces.push_back(address);
         }
         return {};
       }},
      {"--expect",
       [](Options& o, std::string_view v) -> std::string {
         const auto value = parse_count(v);
         if (!value) return "bad --expect " + quoted(v) + ": give a number of devices, 1 or more";
         o.expect = *value;
         return {};
       }},
      {"--via",
       [](Options& o, std::string_view v) -> std::string {
         const std::string host(v);
         // A non-empty answer is the reason the host is refused, and becomes part of the error
         // sentence.
         if (const std::string why = destination_refusal(host); !why.empty()) {
           return "bad --via: " + why + "; give a host as ssh takes it, e.g. gw1 or admin@10.2.0.1";
         }
         if (std::find(o.via.begin(), o.via.end(), host) == o.via.end()) o.via.push_back(host);
         return {};
       }},
      {"--inventory",
       [](Options& o, std::string_view v) -> std::string {
         // Both "--inventory=" and an empty following argument arrive here as an empty value.
         if (v.empty()) return "option '--inventory' needs a file name";
         o.inventory = std::string(v);
         return {};
       }},
  };
  return setters;
}

// True when `arg` is a flag; each assignment's value doubles as the return. A flag takes no
// "=value": "--json=1" falls through to the value table and is reported as unknown.
bool set_flag(Options& o, std::string_view arg) {
  if (arg == "-h" || arg == "--help") return o.help = true;
  if (arg == "--version") return o.version = true;
  if (arg == "--json") return o.json = true;
  if (arg == "--csv") return o.csv = true;
  if (arg == "--watch") return o.watch = true;
  if (arg == "-v" || arg == "--verbose") return o.verbose = true;
  if (arg == "--no-local") {
    o.local = false;
    return true;
  }
  if (arg == "--far-link") return o.far_link = true;
  return false;
}

// Options that do not go together, in words; empty when they do.
std::string conflicts(const Options& o, std::size_t count) {
  if (o.json && o.csv) return "--json and --csv cannot be used together";
  if (!o.local && o.via.empty()) return "--no-local needs at least one --via HOST";
  // The far end is started by another vantrel-discover with this option alone.
  if (o.far_link && count != 1) return "--far-link takes no other option";
  return {};
}

}  // namespace

ParseResult parse_options(const std::vector<std::string_view>& args) {
  ParseResult result;
  for (std::size_t i = 0; i < args.size() && result.error.empty(); ++i) {
    std::string_view arg = args[i];
    if (set_flag(result.options, arg)) continue;
    // "--name=value" and "--name value" alike.
    std::optional<std::string_view> value;
    // Only arguments beginning with "--" are split, at the first '=': "--timeout=0.5" gives
    // "--timeout" and "0.5", while "-v=1" stays whole and is reported as unknown.
    if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
    }
    const auto setter = value_options().find(arg);
    if (setter == value_options().end()) {
      // Quotes the argument as written, "=value" included; a word not beginning with '-' is called
      // an unexpected argument.
      result.error = (arg.starts_with("-") ? "unknown option " : "unexpected argument ") + quoted(args[i]);
    } else if (!value && i + 1 >= args.size()) {
      result.error = "option " + quoted(arg) + " needs a value";
    } else {
      // In the spaced form the next argument is consumed as the value whatever it looks like, so
      // it is never parsed as an option itself.
      result.error = setter->second(result.options, value ? *value : args[++i]);
    }
  }
  // Checked only when every argument parsed, so only the first error is ever reported.
  if (result.error.empty()) result.error = conflicts(result.options, args.size());
  return result;
}

}  // namespace discover
