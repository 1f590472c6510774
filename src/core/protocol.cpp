#include "vantrel/protocol.h"

#include <cstring>
#include <nlohmann/json.hpp>

namespace protocol {

bool is_reply(const char* data, std::size_t size) {
  return size > 0 && static_cast<unsigned char>(data[0]) == kReplyMarker;
}

std::string_view reply_json_text(const char* data, std::size_t size) {
  if (size <= 1) return {};
  const char* text = data + 1;
  const std::size_t available = size - 1;
  const void* zero = std::memchr(text, 0, available);
  const std::size_t length =
      zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : available;
  return {text, length};
}

namespace {

// The last value of one top-level member; later duplicates replace earlier ones.
struct Member {
  enum class Kind { absent, text, flag, other } kind = Kind::absent;
  std::string text;
  bool flag = false;
};

// Takes the three members a reply's object may carry straight from the parser's events: a reply is
// decoded without building the whole document, at a fraction of its allocations. Values nested deeper
// are only checked for being well-formed; a top-level value that is not an object stops the parse.
class ReplyMembers {
 public:
  using json = nlohmann::json;

  bool null() { return value(Member::Kind::other); }
  bool boolean(bool flag) {
    if (Member* member = member_now(Member::Kind::flag)) member->flag = flag;
    return depth_ > 0;
  }
  bool number_integer(json::number_integer_t) { return value(Member::Kind::other); }
  bool number_unsigned(json::number_unsigned_t) { return value(Member::Kind::other); }
  bool number_float(json::number_float_t, const json::string_t&) { return value(Member::Kind::other); }
  bool string(json::string_t& text) {
    if (Member* member = member_now(Member::Kind::text)) member->text = std::move(text);
    return depth_ > 0;
  }
  bool binary(json::binary_t&) { return false; }  // JSON text has no binary values
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& name) {
    if (depth_ == 1) current_ = member_named(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

  Member model;
  Member serial;
  Member boot;

 private:
  Member* member_named(const json::string_t& name) {
    if (name == "model") return &model;
    if (name == "serial_number") return &serial;
    if (name == "boot_state") return &boot;
    return nullptr;
  }
  // The top-level member this value belongs to, now of `kind`; null for any other value.
  Member* member_now(Member::Kind kind) {
    if (depth_ != 1 || current_ == nullptr) return nullptr;
    current_->kind = kind;
    return current_;
  }
  // False (stop) for a document that is a bare value rather than an object.
  bool value(Member::Kind kind) {
    member_now(kind);
    return depth_ > 0;
  }
  bool open(bool object) {
    if (depth_ == 0 && !object) return false;
    member_now(Member::Kind::other);
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  Member* current_ = nullptr;  // the top-level member whose value comes next
};

}  // namespace

std::optional<DeviceInfo> decode_device(const char* data, std::size_t size) {
  if (!is_reply(data, size)) return std::nullopt;
  const std::string_view text = reply_json_text(data, size);
  ReplyMembers members;
  // Strict: exactly one JSON value, no comments; duplicate keys keep the last occurrence.
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &members, nlohmann::json::input_format_t::json,
                                 true, false)) {
    return std::nullopt;  // a device's malformed reply is its problem, not ours: no line
  }
  const auto is_text = [](const Member& member) {
    return member.kind == Member::Kind::text && !member.text.empty();
  };
  if (!is_text(members.model) || !is_text(members.serial)) return std::nullopt;
  DeviceInfo device{std::move(members.model.text), std::move(members.serial.text), std::nullopt};
  switch (members.boot.kind) {
    case Member::Kind::absent:
      break;
    case Member::Kind::flag:
      device.boot_state = members.boot.flag;
      break;
    default:
      return std::nullopt;
  }
  return device;
}

std::string device_line(std::string_view host, const DeviceInfo& device) {
  std::string line;
  // Exactly the line's size: a listed line keeps this storage for as long as it is listed.
  line.reserve(host.size() + kModelLead.size() + device.model.size() + kSerialLead.size() +
               device.serial_number.size() +
               (device.boot_state ? kBootLead.size() + (*device.boot_state ? kBootOn : kBootOff).size() : 0));
  line.append(host).append(kModelLead).append(device.model);
  line.append(kSerialLead).append(device.serial_number);
  if (device.boot_state.has_value()) line.append(kBootLead).append(*device.boot_state ? kBootOn : kBootOff);
  return line;
}

DeviceLine::DeviceLine(std::string_view host, const DeviceInfo& device)
    : text_(device_line(host, device)),
      host_size_(static_cast<std::uint32_t>(host.size())),
      model_size_(static_cast<std::uint32_t>(device.model.size())),
      serial_size_(static_cast<std::uint32_t>(device.serial_number.size())),
      boot_(!device.boot_state ? Boot::absent : (*device.boot_state ? Boot::on : Boot::off)),
      parts_(true) {}

std::string_view DeviceLine::model() const {
  if (!parts_) return {};
  return std::string_view(text_).substr(host_size_ + kModelLead.size(), model_size_);
}

std::string_view DeviceLine::serial_number() const {
  if (!parts_) return {};
  return std::string_view(text_).substr(host_size_ + kModelLead.size() + model_size_ + kSerialLead.size(),
                                        serial_size_);
}

std::optional<bool> DeviceLine::boot_state() const {
  if (boot_ == Boot::absent) return std::nullopt;
  return boot_ == Boot::on;
}

std::size_t DeviceLine::heap_bytes() const {
  // Short strings live inside the string object (15 bytes in libstdc++, 22 in libc++): only longer
  // ones take storage of their own, with their terminating zero.
  const std::string empty;
  return text_.capacity() > empty.capacity() ? text_.capacity() + 1 : 0;
}

std::optional<std::string> decode_reply(const char* data, std::size_t size, std::string_view host) {
  const std::optional<DeviceInfo> device = decode_device(data, size);
  if (!device) return std::nullopt;
  return device_line(host, *device);
}

}  // namespace protocol
