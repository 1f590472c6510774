// A plan from JSON: an array of objects as a save writes it, or JSON lines as vantrel-discover --json
// prints them. Errors name the line where the object starts.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "plan_formats.h"

namespace plan_formats {
namespace {

using Json = nlohmann::json;

std::size_t line_at(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

// Why a text is not JSON, and the byte (counted from 1) where the parser gave up.
struct Unparsed {
  std::size_t byte = 0;
  std::string what;
};

// The library's own document builder, told to report instead of throw. Json::parse would throw
// out_of_range, not parse_error, for a number beyond a double's range; every failure comes here instead.
class Document : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  explicit Document(Json& value) : json_sax_dom_parser(value, false) {}

  template <class Exception>
  bool parse_error(std::size_t byte, const std::string& /*token*/, const Exception& error) {
    failure = Unparsed{byte, error.what()};
    return false;
  }

  std::optional<Unparsed> failure;
};

// `text` parsed strictly as one JSON value into `value`, or why not.
std::optional<Unparsed> parse(std::string_view text, Json& value) {
  Document document(value);
  if (Json::sax_parse(text.begin(), text.end(), &document)) return std::nullopt;
  return document.failure.value_or(Unparsed{0, "not valid JSON"});
}

// A failure's words and its line: the library's words without its "[json.exception...]" lead.
PlanError parse_error(std::string_view text, std::size_t base_line, const Unparsed& failure) {
  const std::size_t byte = failure.byte == 0 ? 0 : failure.byte - 1;
  std::string what = failure.what;
  if (const std::size_t at = what.find("syntax error"); at != std::string::npos) {
    what = what.substr(at);
  } else if (const std::size_t lead = what.find("] ");
             what.rfind("[json.exception", 0) == 0 && lead != std::string::npos) {
    what = what.substr(lead + 2);
  }
  return {base_line + line_at(text, byte) - 1, "not valid JSON: " + what};
}

// The lines where the elements of the top-level array in `text` start, in order.
std::vector<std::size_t> element_lines(std::string_view text) {
  std::vector<std::size_t> lines;
  std::size_t line = 1;
  int depth = 0;
  bool in_string = false;
  bool expecting = false;  // the next value at depth 1 starts an element
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') ++line;
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (depth == 1 && expecting && c != ']') {
      lines.push_back(line);
      expecting = false;
    }
    if (c == '"') in_string = true;
    if (c == '[' || c == '{') {
      if (++depth == 1) expecting = true;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 1) {
      expecting = true;
    }
  }
  return lines;
}

// A member that must be a string, or null/absent for none; false for any other type.
bool string_member(const Json& object, const char* name, std::string& value) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return true;
  if (!found->is_string()) return false;
  value = found->get<std::string>();
  return true;
}

std::optional<PlanError> add_object(const Json& object, std::size_t line, Plan& plan) {
  if (!object.is_object()) return PlanError{line, "not a JSON object"};
  std::string inventory;
  string_member(object, "inventory", inventory);
  if (inventory == "unexpected") return std::nullopt;  // not in the plan it was saved with
  // vantrel-discover --watch says so of a device it listed before: the device is planned already.
  if (const auto gone = object.find("gone"); gone != object.end() && *gone == true) return std::nullopt;
  std::string serial;
  std::string label;
  std::string address;
  if (!string_member(object, "serial_number", serial))
    return PlanError{line, "the serial_number is not a string"};
  if (!string_member(object, "label", label) || (label.empty() && !string_member(object, "name", label)))
    return PlanError{line, "the label is not a string"};
  // planned_address when the list was saved with a plan (null: planned at no address); address else, and
  // for a missing device, whose address is the planned one.
  const char* where = object.contains("planned_address") ? "planned_address" : "address";
  if (!string_member(object, where, address))
    return PlanError{line, std::string("the ") + where + " is not a string"};
  PlannedDevice device;
  if (auto error = planned_device(line, serial, label, address, device)) return error;
  plan.add(std::move(device));
  return std::nullopt;
}

std::optional<PlanError> read_array(std::string_view text, Plan& plan) {
  Json array;
  if (const auto failure = parse(text, array)) return parse_error(text, 1, *failure);
  if (!array.is_array()) return PlanError{1, "not a JSON array of objects"};
  const std::vector<std::size_t> lines = element_lines(text);
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (auto error = add_object(array[i], i < lines.size() ? lines[i] : 1, plan)) return error;
  }
  return std::nullopt;
}

std::optional<PlanError> read_lines(std::string_view text, Plan& plan) {
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    Json object;
    if (const auto failure = parse(line, object)) return parse_error(line, number, *failure);
    if (auto error = add_object(object, number, plan)) return error;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PlanError> read_json(std::string_view text, Plan& plan) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return text[first] == '[' ? read_array(text, plan) : read_lines(text, plan);
}

}  // namespace plan_formats
