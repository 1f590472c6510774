/*
 * Builds the strings the bed tests compare: a device line put together field by field, text split
 * into lines, and arguments joined by single spaces.
 */
#include "test_text.h"

#include <sstream>

namespace testbed {

std::string device_line(const std::string& host, const std::string& model, const std::string& serial,
                        const std::string& boot) {
  std::string line = host + ", Model: " + model + ", Serial Number: " + serial;
  // Any other boot value, such as "none", adds no boot field.
  if (boot == "on") line += ", Boot State:  ON";
  if (boot == "off") line += ", Boot State:  OFF";
  return line;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string describe(const std::vector<std::string>& args) {
  std::string text;
  // No blank before the first argument, so an empty list gives "". Arguments are not quoted, so
  // one that holds a space reads as two.
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

}  // namespace testbed
