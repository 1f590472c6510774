// From one received datagram to what the lists are given.
#include <gtest/gtest.h>

#include <string>

#include "diag_capture.h"
#include "vantrel/receiver.h"

namespace {

using namespace std::string_literals;

// A fixed IPv4 sender; its address text is expected as the line's host.
sockaddr_in sender() {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(40000);
  inet_pton(AF_INET, "10.77.0.10", &sa.sin_addr);
  return sa;
}

TEST(Sighting, CarriesHostLineByteCountAndTextUpToZeroByte) {
  // The s suffix keeps the zero byte and the "pad" after it, so the test can tell the whole
  // datagram from its text.
  const std::string datagram = "\x01{\"model\":\"M\",\"serial_number\":\"S\",\"boot_state\":false}\x00pad"s;
  const sockaddr_in from = sender();
  const auto sighting = sighting_from_datagram(datagram.data(), datagram.size(),
                                               reinterpret_cast<const sockaddr*>(&from), sizeof from);
  ASSERT_TRUE(sighting.has_value());
  EXPECT_EQ(sighting->line.host(), "10.77.0.10");
  EXPECT_EQ(sighting->line.text(), "10.77.0.10, Model: M, Serial Number: S, Boot State:  OFF");
  // bytes counts the whole datagram, zero byte and padding included, while text below stops at the
  // first zero byte.
  EXPECT_EQ(sighting->bytes, static_cast<int>(datagram.size()));
  EXPECT_EQ(sighting->text, datagram.substr(0, datagram.find('\0')));
  EXPECT_EQ(sighting->line.boot_state(), false);
}

TEST(Sighting, UnformattableSenderGivesEmptyHostNeverStaleText) {
  DiagCapture capture;
  const std::string datagram = "\x01{\"model\":\"M\",\"serial_number\":\"S\"}"s;
  const sockaddr_in from = sender();
  const auto sighting = sighting_from_datagram(
      datagram.data(), datagram.size(), reinterpret_cast<const sockaddr*>(&from), 2);  // too short to format
  ASSERT_TRUE(sighting.has_value());
  EXPECT_EQ(sighting->line.text(), ", Model: M, Serial Number: S");
  EXPECT_EQ(sighting->line.host(), "");
  EXPECT_EQ(sighting->line.model(), "M");
  EXPECT_NE(capture.err().find("getnameinfo failed"), std::string::npos);
}

TEST(Sighting, NotAReplyOrNoLineGivesNothing) {
  const sockaddr_in from = sender();
  // A probe, an empty datagram, a bare marker and a reply without a serial number must each give
  // no sighting.
  for (const std::string& datagram : {"\x00"s, ""s, "\x01"s, "\x01{\"model\":\"M\"}"s}) {
    EXPECT_FALSE(sighting_from_datagram(datagram.data(), datagram.size(),
                                        reinterpret_cast<const sockaddr*>(&from), sizeof from))
        << datagram;
  }
}

}  // namespace
