// The discovery exchange on the wire and the device line a reply turns into.
//
// Probe: one datagram of one byte, 0x00, sent to the group. Reply: the byte 0x01, then a JSON object that
// ends at the first zero byte or at the datagram's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

inline constexpr const char* kGroupAddress = "224.0.0.120";
inline constexpr const char* kService = "5556";
inline constexpr unsigned short kPort = 5556;  // kService as a number
inline constexpr int kMulticastTtl = 8;
inline constexpr int kMulticastLoopback = 0;
inline constexpr char kProbe[1] = {0x00};
inline constexpr unsigned char kReplyMarker = 0x01;
inline constexpr int kMaxReplySize = 2048;  // marker included; also the receive buffer's size

// What a reply says about its device.
struct DeviceInfo {
  std::string model;
  std::string serial_number;
  std::optional<bool> boot_state;  // absent when the reply has no "boot_state" member
};

// True when the datagram starts with the reply marker.
bool is_reply(const char* data, std::size_t size);

// The reply's JSON text: from the byte after the marker up to the first zero byte or the end.
std::string_view reply_json_text(const char* data, std::size_t size);

// Decodes a reply. None for a datagram that is not a reply, JSON that does not parse strictly as one
// object, members of the wrong type, or an empty/missing model or serial number. Never throws.
std::optional<DeviceInfo> decode_device(const char* data, std::size_t size);

// The parts of a device line between its values; readers of saved lines take them from here.
inline constexpr std::string_view kModelLead = ", Model: ";
inline constexpr std::string_view kSerialLead = ", Serial Number: ";
inline constexpr std::string_view kBootLead = ", Boot State: ";
inline constexpr std::string_view kBootOn = " ON";
inline constexpr std::string_view kBootOff = " OFF";

// "<host>, Model: <m>, Serial Number: <s>[, Boot State:  ON|  OFF]" (two blanks before ON/OFF).
std::string device_line(std::string_view host, const DeviceInfo& device);

// A device line and where its parts lie in it: a device's host, model and serial number are held once, in
// its line, rather than in copies beside it.
class DeviceLine {
 public:
  DeviceLine() = default;
  // The line of `device` answering from `host`, as device_line writes it.
  DeviceLine(std::string_view host, const DeviceInfo& device);
  // A line given whole, whose parts are unknown: host, model and serial number empty, no boot state.
  explicit DeviceLine(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  std::string_view host() const { return std::string_view(text_).substr(0, host_size_); }
  std::string_view model() const;
  std::string_view serial_number() const;
  std::optional<bool> boot_state() const;

  // The text's own storage, in bytes: none while it fits inside the string.
  std::size_t heap_bytes() const;

 private:
  enum class Boot : std::uint8_t { absent, on, off };

  std::string text_;
  std::uint32_t host_size_ = 0;
  std::uint32_t model_size_ = 0;
  std::uint32_t serial_size_ = 0;
  Boot boot_ = Boot::absent;
  bool parts_ = false;  // false for a line given whole
};

// decode_device and device_line in one step.
std::optional<std::string> decode_reply(const char* data, std::size_t size, std::string_view host);

}  // namespace protocol
