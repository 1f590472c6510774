// Fuzzes reply decoding: any bytes in, a device line or none out, never a crash or an exception. The
// decoder reads the parser's events; it must agree with a plain reading of the whole parsed document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "vantrel/protocol.h"

namespace {

// The reference: the whole document parsed strictly, then its members read with their types checked.
std::optional<protocol::DeviceInfo> decode_whole_document(const char* data, std::size_t size) {
  if (!protocol::is_reply(data, size)) return std::nullopt;
  const std::string_view text = protocol::reply_json_text(data, size);
  try {
    const nlohmann::json object = nlohmann::json::parse(text.begin(), text.end(), nullptr, true, false);
    if (!object.is_object()) return std::nullopt;
    protocol::DeviceInfo device;
    device.model = object.value("model", std::string());
    device.serial_number = object.value("serial_number", std::string());
    if (object.contains("boot_state")) device.boot_state = object.at("boot_state").get<bool>();
    if (device.model.empty() || device.serial_number.empty()) return std::nullopt;
    return device;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

bool same(const std::optional<protocol::DeviceInfo>& a, const std::optional<protocol::DeviceInfo>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a ||
         (a->model == b->model && a->serial_number == b->serial_number && a->boot_state == b->boot_state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const char*>(data);
  if (!same(protocol::decode_device(bytes, size), decode_whole_document(bytes, size))) std::abort();
  const auto line = protocol::decode_reply(bytes, size, "10.0.0.1");
  if (line) {
    // A line exists only for a reply with a model and a serial number.
    if (size < 2 || data[0] != 0x01) std::abort();
    if (line->rfind("10.0.0.1, Model: ", 0) != 0) std::abort();
    if (line->find(", Serial Number: ") == std::string::npos) std::abort();
  }
  return 0;
}
