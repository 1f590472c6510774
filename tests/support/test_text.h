// Text the bed tests compare and report: device lines, lines of output, command lines.
#pragma once

#include <string>
#include <vector>

namespace testbed {

// The device line for `host` and a simulator's model, serial and --boot-state ("on", "off", "none").
std::string device_line(const std::string& host, const std::string& model, const std::string& serial,
                        const std::string& boot = "on");

// A model holding a line feed and, after it, a device line of its own, and the same as a line shows it:
// a device that sends it must stay one line wherever its line is shown.
inline const std::string kForgedModel = "X\n10.77.0.99, Model: FAKE, Serial Number: F00";
inline const std::string kForgedModelShown = "X\\x0A10.77.0.99, Model: FAKE, Serial Number: F00";

// The text's lines, without their newlines.
std::vector<std::string> lines(const std::string& text);

// The program and its arguments, for messages.
std::string describe(const std::vector<std::string>& args);

}  // namespace testbed
