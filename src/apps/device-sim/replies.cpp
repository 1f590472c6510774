#include "replies.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

std::string json_of(const SimOptions& options, const std::string& model, long index, long turn = 0) {
  std::string serial = serial_of(options.serial, options.count, index);
  if (turn > 0) serial += "." + std::to_string(turn);
  nlohmann::json object = {{"model", model}, {"serial_number", serial}};
  if (options.boot_state) object["boot_state"] = *options.boot_state;
  // Invalid UTF-8 in a name is dropped here; --payload sends any bytes at all.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore);
}

std::string marker_of(const SimOptions& options) {
  return options.marker ? std::string(1, '\x01') : std::string();
}

// Each character of padding adds one byte to the JSON text: '.' needs no escape, and being ASCII it never
// joins a cut-off UTF-8 sequence before it, which the dump drops.
constexpr char kPadding = '.';

std::string reply_of(const SimOptions& options, long index) {
  const std::string plain = marker_of(options) + json_of(options, options.model, index);
  if (options.reply_bytes <= plain.size()) return plain;
  return marker_of(options) +
         json_of(options, options.model + std::string(options.reply_bytes - plain.size(), kPadding), index);
}

}  // namespace

std::string serial_of(const std::string& serial, long count, long index) {
  if (count == 1) return serial;
  const std::string number = std::to_string(index + 1);
  const std::size_t width = std::max<std::size_t>(5, std::to_string(count).size());
  return serial + "-" + std::string(width - number.size(), '0') + number;
}

std::size_t unpadded_reply_bytes(const SimOptions& options) {
  // Every serial number of one count has the same width, so every reply has the same length.
  return marker_of(options).size() + json_of(options, options.model, options.count - 1).size();
}

Replies::Replies(const SimOptions& options)
    : options_(options), count_(static_cast<std::size_t>(options.count)) {
  if (options.payload) {
    datagrams_.push_back(marker_of(options) + *options.payload);
    return;
  }
  datagrams_.reserve(count_);
  for (long i = 0; i < options.count; ++i) datagrams_.push_back(reply_of(options, i));
}

std::string Replies::on_turn(std::size_t i, long turn) const {
  if (turn == 0) return (*this)[i];
  return marker_of(options_) + json_of(options_, options_.model, static_cast<long>(i), turn);
}
