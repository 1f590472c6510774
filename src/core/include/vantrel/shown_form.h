// A device line as a person is shown it: in both windows' lists, in Copy, in a saved .txt and in
// vantrel-discover's text output. A device's texts come from the network and may hold anything; shown, a
// device stays one line that reads in its own order, so that none can pose as another or hide a part of
// itself.
//
// Written \xHH per byte:
//   - C0 controls (0x00..0x1F) and DEL (0x7F): line feed, carriage return, ESC and the rest;
//   - the C1 controls U+0080..U+009F (0xC2 0x80..0x9F), NEL among them;
//   - the bidirectional controls, which reorder what follows them or hide it in plain sight:
//     U+202A..U+202E (embeddings and overrides), U+2066..U+2069 (isolates), and the marks U+200E, U+200F
//     and U+061C, which move neutral characters such as an address's digits and dots;
//   - U+2028 and U+2029, the line and paragraph separators, which text views break lines at.
// A backslash is written \\, so that the four characters \x0A never read as a line feed.
// Everything else stays as it is, bytes that are not UTF-8 included (a view shows them as U+FFFD).
#pragma once

#include <string>
#include <string_view>

// Whether `line` is shown byte for byte: true for almost every device.
bool shown_as_is(std::string_view line);

// `line` as shown.
std::string shown_form(std::string_view line);

// The inverse of shown_form, for lines read back from a saved list: "\\" to a backslash and "\xHH" to
// its byte; anything else as it is.
std::string unshown_form(std::string_view shown);
