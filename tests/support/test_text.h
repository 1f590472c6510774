// Text the bed tests compare and report: device lines, lines of output, command lines.
#pragma once

#include <string>
#include <vector>

namespace testbed {

// The device line for `host` and a simulator's model, serial and --boot-state ("on", "off", "none").
std::string device_line(const std::string& host, const std::string& model, const std::string& serial,
                        const std::string& boot = "on");

// The text's lines, without their newlines.
std::vector<std::string> lines(const std::string& text);

// The program and its arguments, for messages.
std::string describe(const std::vector<std::string>& args);

}  // namespace testbed
