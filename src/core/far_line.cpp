/*
 * Encodes and decodes the newline-separated JSON lines of a far link: the far_line functions each
 * write one compact object ending in "\n" (hello, round, interface, answer, round_end), and
 * FarReader turns received bytes back into a FarRead. feed() splits bytes into lines, keeping an
 * unfinished line in partial_ between calls and refusing any line longer than
 * far_line::kMaxLineBytes; line() trims a carriage return and read() sorts each line by its key.
 * An answer is rebuilt into a datagram and decoded as a device's reply would be. current_ holds
 * the interfaces of the round so far, across feeds, and is emptied by each "round" line.
 */
#include "vantrel/far_line.h"

#include <nlohmann/json.hpp>

#include "vantrel/ipv4_text.h"
#include "vantrel/protocol.h"

namespace {

using Json = nlohmann::ordered_json;

std::string dumped(const Json& object) {
  // No indentation keeps each object on one line, and the replace handler puts a substitute for
  // invalid UTF-8 in a name or reply rather than throwing.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string prefix_text(const platform::Ipv4Prefix& prefix) {
  return ipv4_text(prefix.address) + "/" + std::to_string(prefix.length);
}

std::optional<platform::Ipv4Prefix> parse_prefix(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos || slash + 1 == text.size() || text.size() - slash > 3) return std::nullopt;
  const std::optional<std::uint32_t> address = parse_ipv4(std::string_view(text).substr(0, slash));
  unsigned length = 0;
  for (std::size_t i = slash + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    length = length * 10 + static_cast<unsigned>(text[i] - '0');
  }
  // The address is parsed before the digits are checked, but both must hold; two-digit lengths
  // from 33 to 99 end here.
  if (!address || length > 32) return std::nullopt;
  return platform::Ipv4Prefix{*address, length};
}

// A count the far side wrote: an unsigned JSON integer; none otherwise.
std::optional<std::uint64_t> count(const Json& value) {
  // A negative or fractional number is no count; a JSON integer written without a sign is read as
  // unsigned.
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

std::optional<HostInterface> interface_of(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto index = value.find("index");
  const auto name = value.find("name");
  const auto address = value.find("address");
  const auto subnets = value.find("subnets");
  // All four keys are required; other keys are ignored.
  if (index == value.end() || name == value.end() || address == value.end() || subnets == value.end())
    return std::nullopt;
  const std::optional<std::uint64_t> number = count(*index);
  // The index must fit in 32 bits before it is narrowed to unsigned.
  if (!number || *number > 0xFFFFFFFFu || !name->is_string() || !address->is_string() || !subnets->is_array())
    return std::nullopt;
  HostInterface interface;
  interface.index = static_cast<unsigned>(*number);
  interface.label = name->get<std::string>();
  interface.address = address->get<std::string>();
  // The address must read as IPv4, but its text is what is kept.
  if (!parse_ipv4(interface.address)) return std::nullopt;
  for (const Json& subnet : *subnets) {
    // One bad subnet discards the whole interface.
    if (!subnet.is_string()) return std::nullopt;
    const std::optional<platform::Ipv4Prefix> prefix = parse_prefix(subnet.get<std::string>());
    if (!prefix) return std::nullopt;
    interface.subnets.push_back(*prefix);
  }
  return interface;
}

// An answer as the far host heard it, decoded here as a datagram would be: the far side cannot make a
// line that a device could not have sent.
std::optional<Sighting> answer_of(const Json& object, std::uint16_t link) {
  const auto from = object.find("from");
  const auto reply = object.find("reply");
  const auto interface = object.find("interface");
  // "from" and "reply" must be strings; "interface" may be absent, giving index 0.
  if (from == object.end() || reply == object.end() || !from->is_string() || !reply->is_string())
    return std::nullopt;
  const std::optional<std::uint32_t> address = parse_ipv4(from->get_ref<const std::string&>());
  if (!address) return std::nullopt;
  unsigned index = 0;
  if (interface != object.end()) {
    const std::optional<std::uint64_t> number = count(*interface);
    if (!number || *number > 0xFFFFFFFFu) return std::nullopt;
    index = static_cast<unsigned>(*number);
  }
  // answer() drops this marker byte when writing, so it is put back to rebuild the datagram; the
  // size limit counts the marker.
  std::string datagram(1, static_cast<char>(protocol::kReplyMarker));
  datagram += reply->get_ref<const std::string&>();
  if (datagram.size() > static_cast<std::size_t>(protocol::kMaxReplySize)) return std::nullopt;
  const std::optional<protocol::DeviceInfo> device =
      protocol::decode_device(datagram.data(), datagram.size());
  if (!device) return std::nullopt;
  Sighting sighting;
  sighting.line = protocol::DeviceLine(ipv4_text(*address), *device);
  // The kept text stops at the first NUL byte; with none, find gives npos and the whole datagram
  // is kept.
  sighting.text = datagram.substr(0, datagram.find('\0'));
  sighting.address = *address;
  sighting.interface_index = index;
  sighting.link = link;
  return sighting;
}

}  // namespace

namespace far_line {

std::string hello() {
  // read() takes this line only when its value is an unsigned integer, and keeps no value from it.
  return dumped(Json{{"vantrel_far", kVersion}});
}

std::string round(std::uint64_t number) {
  return dumped(Json{{"round", number}});
}

std::string interface(const HostInterface& interface) {
  Json subnets = Json::array();
  // Each subnet is written as "address/length", the form parse_prefix reads back.
  for (const platform::Ipv4Prefix& prefix : interface.subnets) subnets.push_back(prefix_text(prefix));
  Json described;
  described["index"] = interface.index;
  described["name"] = interface.label;
  described["address"] = interface.address;
  described["subnets"] = std::move(subnets);
  return dumped(Json{{"interface", std::move(described)}});
}

std::string answer(const Sighting& sighting) {
  Json object;
  object["from"] = sighting.line.host();
  object["interface"] = sighting.interface_index;
  // Drops the marker byte that answer_of puts back; an empty text gives an empty reply.
  object["reply"] = sighting.text.empty() ? std::string() : sighting.text.substr(1);
  return dumped(object);
}

std::string round_end(std::uint64_t number) {
  return dumped(Json{{"round_end", number}});
}

}  // namespace far_line

void FarReader::feed(std::string_view bytes, FarRead& out) {
  while (!bytes.empty()) {
    // With no newline in the read, end is npos and piece runs to the end of bytes.
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!overlong_) {
      // The overlong line is refused once, then overlong_ skips the rest of it, across reads,
      // until its newline.
      if (partial_.size() + piece.size() > far_line::kMaxLineBytes) {
        refuse(partial_ + std::string(piece.substr(0, 200)), out);
        partial_.clear();
        overlong_ = true;
      } else if (end != std::string_view::npos && partial_.empty()) {
        line(piece, out);  // the usual case: a whole line in one read, no copy
      } else {
        partial_ += piece;
        if (end != std::string_view::npos) {
          line(partial_, out);
          partial_.clear();
        }
      }
    }
    // Without a newline the piece is kept in partial_ (or skipped) until a later read ends the
    // line.
    if (end == std::string_view::npos) return;
    // A newline ends any overlong line, so the next one is read as usual.
    overlong_ = false;
    bytes.remove_prefix(end + 1);
  }
}

void FarReader::line(std::string_view text, FarRead& out) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // Blank lines are ignored, not refused.
  if (text.empty()) return;
  if (!read(text, out)) refuse(text, out);
}

// True when the line is one of ours and taken.
bool FarReader::read(std::string_view text, FarRead& out) {
  Json object;
  try {
    // With exceptions off, malformed text gives a discarded value, which is not an object and is
    // refused below.
    object = Json::parse(text, nullptr, false);
  } catch (const Json::exception&) {
    return false;
  }
  if (!object.is_object() || object.empty()) return false;
  // Any object holding "from" is taken as an answer, whatever else it holds.
  if (const auto found = object.find("from"); found != object.end()) {
    std::optional<Sighting> sighting = answer_of(object, link_);
    if (!sighting) return false;
    out.answers.push_back(std::move(*sighting));
    return true;
  }
  // Every other kind of line has exactly one key.
  if (object.size() != 1) return false;
  const std::string& key = object.begin().key();
  const Json& value = object.begin().value();
  if (key == "interface") {
    std::optional<HostInterface> interface = interface_of(value);
    if (!interface) return false;
    current_.add(std::move(*interface));
    // Hands over the whole set of this round so far, not only the new interface.
    out.interfaces = current_;
    return true;
  }
  // hello, round and round_end need an unsigned integer value, e.g. {"round":3}; {"round":-1} is
  // refused.
  if (!count(value)) return false;
  if (key == "vantrel_far") {
    out.hello = true;
  } else if (key == "round") {
    ++out.rounds;
    // A new round starts with no interfaces and reports that empty set.
    current_ = {};
    out.interfaces = current_;
  } else if (key == "round_end") {
    ++out.round_ends;
  } else {
    return false;
  }
  return true;
}

void FarReader::refuse(std::string_view text, FarRead& out) {
  // Every refusal is counted, but only the first in this FarRead keeps its text, cut to 200 bytes.
  if (out.refused++ == 0 && out.first_refused.empty()) out.first_refused = std::string(text.substr(0, 200));
}
