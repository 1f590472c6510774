// What the platform's error codes mean, read both ways: the lookups are shared, the numbers each
// platform's own, so the same cases run on Linux and under Wine.
#include <gtest/gtest.h>

#include <string>

#include "platform.h"

namespace {

using platform::ErrorKind;

// The kinds that have a platform code of their own; ErrorKind::other is left out because its code
// is 0, which the next test checks on its own.
constexpr ErrorKind kKindsWithCodes[] = {
    ErrorKind::would_block,    ErrorKind::interrupted,      ErrorKind::no_buffers,
    ErrorKind::address_in_use, ErrorKind::access_denied,    ErrorKind::out_of_resources,
    ErrorKind::no_ipv4,        ErrorKind::message_too_long, ErrorKind::bad_address,
};

// Round trip for each listed kind: the code must be nonzero and must read back as that kind, so
// the two lookups stay inverses on whichever platform builds this.
TEST(ErrorKinds, EachKindsCodeReadsBackAsThatKind) {
  for (const ErrorKind kind : kKindsWithCodes) {
    // The kind's number goes into any failure message, to tell which kind failed.
    SCOPED_TRACE(static_cast<int>(kind));
    const int code = platform::error_code(kind);
    EXPECT_NE(code, 0);
    EXPECT_EQ(platform::error_kind(code), kind);
  }
}

// ErrorKind::other and code 0 map to each other, and a code the lookup does not know, such as
// -12345, also falls to other.
TEST(ErrorKinds, OtherHasNoCodeAndCodesNotKnownAreOther) {
  EXPECT_EQ(platform::error_code(ErrorKind::other), 0);
  EXPECT_EQ(platform::error_kind(0), ErrorKind::other);
  EXPECT_EQ(platform::error_kind(-12345), ErrorKind::other);
}

// Codes that share a kind with the one error_code gives for it.
TEST(ErrorKinds, FurtherCodesOfAKindReadAsThatKind) {
  // Several codes can share one kind, but error_code returns only one of them, so these cases
  // check that the others also read back as that kind.
  struct Case {
    int code;
    ErrorKind kind;
  };
#ifdef _WIN32
  const Case cases[] = {{WSAEMFILE, ErrorKind::out_of_resources}};
#else
  const Case cases[] = {
      {EAGAIN, ErrorKind::would_block},
      {EPERM, ErrorKind::access_denied},
      {EMFILE, ErrorKind::out_of_resources},
      {ENFILE, ErrorKind::out_of_resources},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(platform::error_kind(c.code), c.kind);
  }
}

// The four kinds listed here only make the receive loop go on, while bad_address ends it, and so
// does 0, a code that names no known error.
TEST(ErrorKinds, PassingShortagesDoNotEndTheReceiveLoop) {
  for (const ErrorKind kind :
       {ErrorKind::would_block, ErrorKind::interrupted, ErrorKind::no_buffers, ErrorKind::message_too_long}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_FALSE(platform::receive_error_is_fatal(platform::error_code(kind)));
  }
  EXPECT_TRUE(platform::receive_error_is_fatal(platform::error_code(ErrorKind::bad_address)));
  EXPECT_TRUE(platform::receive_error_is_fatal(0));
}

// error_text(0) gives the fixed "unknown error", while a real code gives the system's own text on
// a single line that is neither empty nor that fallback.
TEST(ErrorText, ZeroIsUnknownAndAKnownCodeHasTheSystemsWordsOnOneLine) {
  EXPECT_EQ(platform::error_text(0), "unknown error");
  const std::string text = platform::error_text(platform::error_code(ErrorKind::address_in_use));
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text, "unknown error");
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

}  // namespace
