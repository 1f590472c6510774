// The window model's far hosts without a network: hosts added and removed, their links' news and
// answers handed to the model as the session would hand them over. The links themselves run a command
// that ends at once (VANTREL_SSH), whose news is never taken here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "diag_capture.h"
#include "sightings.h"
#include "window_model.h"

namespace {

using testbed::sighting;

// Link 1 is "gw", link 2 "nas" once both are added, in that order.
constexpr std::uint16_t kGw = 1;
constexpr std::uint16_t kNas = 2;

// One interface, index 2, with the given label, address and subnet value at prefix length 24.
HostInterfaces far_interfaces(const char* label, const char* address, std::uint32_t subnet) {
  HostInterfaces interfaces;
  interfaces.add({2, label, address, {{subnet, 24}}});
  return interfaces;
}

// News of a connected link for the given link number and host; tests set the other fields
// themselves.
LinkNews link_news(std::uint16_t link, const std::string& host) {
  LinkNews news;
  news.link = link;
  news.host = host;
  news.connected = true;
  return news;
}

// A testbed sighting marked as arriving through the given link on interface index 2, the index
// far_interfaces gives, so arrival words can name that interface.
Sighting far_sighting(const std::string& address, const std::string& serial, std::uint16_t link) {
  Sighting heard = sighting(address, serial);
  heard.link = link;
  heard.interface_index = 2;
  return heard;
}

// A command that starts no link: the tests hand the links' news over themselves.
void use_no_ssh() {
#ifdef _WIN32
  _putenv_s("VANTREL_SSH", "false");
#else
  // Overwrite flag 1 replaces any VANTREL_SSH already set, so the links always get a command that
  // ends at once.
  setenv("VANTREL_SSH", "false", 1);
#endif
}

class Hosts : public testing::Test {
 protected:
  // use_no_ssh must come before add_host so that the links started for gw and nas run the command
  // that ends at once.
  Hosts() {
    use_no_ssh();
    EXPECT_TRUE(model_.add_host("gw").refusal.empty());
    EXPECT_TRUE(model_.add_host("nas").refusal.empty());
  }

  // Both hosts up with an interface each, two local devices, three via gw and one via nas.
  void list_mixed() {
    // Two local and four far devices (three via gw, one via nas), interleaved so row order does
    // not follow hosts.
    SessionNews news;
    LinkNews gw = link_news(kGw, "gw");
    gw.interfaces = far_interfaces("eth1", "10.77.1.10", 0x0A4D0100);
    LinkNews nas = link_news(kNas, "nas");
    nas.interfaces = far_interfaces("br0", "10.88.0.2", 0x0A580000);
    news.links = {gw, nas};
    news.replies = {sighting("10.0.0.1", "L1"),
                    far_sighting("10.77.1.11", "F1", kGw),
                    far_sighting("10.77.1.12", "F2", kGw),
                    sighting("10.0.0.2", "L2"),
                    far_sighting("10.77.1.13", "F3", kGw),
                    far_sighting("10.88.0.9", "N1", kNas)};
    model_.apply(std::move(news));
  }

  // Returns the list size when the serial is absent; callers that use that row would index past
  // the list.
  std::size_t row_of(const std::string& serial) const {
    for (std::size_t row = 0; row < model_.list().size(); ++row) {
      if (model_.list()[row].serial_number() == serial) return row;
    }
    return model_.list().size();
  }

  std::string line() const { return model_.status_text().line; }

  // Members are initialised in declaration order: the capture is in place before session_ and
  // model_ exist, and session_ exists before model_ is built on it.
  DiagCapture capture_;
  DiscoverySession session_;
  WindowModel model_{session_};
};

TEST_F(Hosts, AHostSshWouldMisreadOrOneAddedAlreadyIsRefusedAndNotAdded) {
  struct Case {
    const char* typed;
    const char* said;
  };
  // The refused forms: empty or blank, a leading dash, a blank or control inside the name, and a
  // duplicate once the blanks around it are trimmed. None of them may be added.
  for (const Case& c : std::vector<Case>{{"", "Not added: an empty host name."},
                                         {"   ", "Not added: an empty host name."},
                                         {"-oProxyCommand=x", "would pass for an option of ssh"},
                                         {"gw nas", "holds a blank or a control character"},
                                         {"gw\x1B", "holds a blank or a control character"},
                                         {"gw", "gw is in the list already."},
                                         {" nas ", "nas is in the list already."}}) {
    const HostAdded added = model_.add_host(c.typed);
    EXPECT_NE(added.refusal.find(c.said), std::string::npos) << c.typed << ": " << added.refusal;
  }
  EXPECT_EQ(model_.hosts(), (std::vector<std::string>{"gw", "nas"}));
  // Tabs and blanks around a name are trimmed, so " gw2\t" is added and stored as "gw2".
  EXPECT_TRUE(model_.add_host(" gw2\t").refusal.empty());  // blanks around a name are the field's
  EXPECT_EQ(model_.hosts(), (std::vector<std::string>{"gw", "nas", "gw2"}));
}

TEST_F(Hosts, TheStatusLineCountsTheDevicesOfEachHostUntilRefresh) {
  list_mixed();
  // Keeps only the counts part of the status line, which ends where two blanks and a separator
  // sequence begin.
  EXPECT_EQ(line().substr(0, line().find("  \xC2\xB7")), "6 devices (3 via gw, 1 via nas)");
  // A host removed keeps its devices listed, and counted, until Refresh.
  model_.remove_host("nas");
  EXPECT_EQ(model_.hosts(), std::vector<std::string>{"gw"});
  // nas is removed, yet its device is still counted: 6 + 1 new gw device = 7 devices, 4 via gw and
  // 1 via nas.
  model_.apply(testbed::news_of({far_sighting("10.77.1.14", "F4", kGw)}));
  EXPECT_EQ(line().substr(0, line().find("  \xC2\xB7")), "7 devices (4 via gw, 1 via nas)");
  model_.refresh();
  EXPECT_EQ(line().substr(0, line().find("  \xC2\xB7")), "No devices yet");
  // After Refresh only new sightings count, and nas, now gone, is no longer mentioned.
  model_.apply(testbed::news_of({far_sighting("10.77.1.11", "F1", kGw), sighting("10.0.0.1", "L1")}));
  EXPECT_EQ(line().substr(0, line().find("  \xC2\xB7")), "2 devices (1 via gw)");
}

TEST_F(Hosts, AFarRowSaysItsHostBesideItsLineNotInIt) {
  list_mixed();
  const std::size_t far_row = row_of("F2");
  EXPECT_EQ(model_.via_words(far_row), "via gw");
  EXPECT_EQ(model_.arrival_words(far_row), "Answered on eth1 (10.77.1.10) of gw");
  // The host appears beside the row, not in its text, so the row text is the bare line. Local rows
  // have no via or arrival words.
  EXPECT_EQ(model_.row_text(far_row), model_.list()[far_row].line());  // Copy takes the line alone
  EXPECT_EQ(model_.via_words(row_of("N1")), "via nas");
  const std::size_t local = row_of("L1");
  EXPECT_EQ(model_.via_words(local), "");
  EXPECT_EQ(model_.arrival_words(local), "");
}

TEST_F(Hosts, TheFindMatchesTheHostAsDrawnAfterTheLine) {
  list_mixed();
  struct Case {
    const char* needle;
    std::vector<std::string> serials;
  };
  // The find is case-insensitive and also matches the drawn "via host" words: "VIA N" finds N1,
  // and "via " finds every far row. No row is via gw2, so that search finds nothing.
  for (const Case& c : std::vector<Case>{{"gw", {"F1", "F2", "F3"}},
                                         {"VIA N", {"N1"}},
                                         {"via ", {"F1", "F2", "F3", "N1"}},
                                         {"L2", {"L2"}},
                                         {"via gw2", {}}}) {
    model_.set_find(c.needle);
    std::vector<std::string> found;
    for (const std::size_t row : model_.shown_rows()) found.emplace_back(model_.list()[row].serial_number());
    EXPECT_EQ(found, c.serials) << c.needle;
    // shown_count must agree with the number of rows shown.
    EXPECT_EQ(model_.shown_count(), c.serials.size()) << c.needle;
  }
}

TEST_F(Hosts, ALinkDownIsSaidNamingItsHostWhileItIsTriedAgain) {
  list_mixed();
  model_.refresh();
  SessionNews news;
  LinkNews down = link_news(kGw, "gw");
  down.connected = false;
  // The true flag marks a drop that will be retried; with retry_in 4 s, the line says "trying
  // again in 4 s."
  down.down = LinkEnd{"gw: the connection was lost", true};
  down.retry_in = std::chrono::seconds(4);
  LinkNews said = link_news(kNas, "nas");
  said.said = {"nas: cannot probe through wlan0"};
  news.links = {down, said};
  EXPECT_TRUE(model_.apply(std::move(news)).status);
  EXPECT_NE(line().find("gw: the connection was lost; trying again in 4 s."), std::string::npos) << line();
  EXPECT_NE(line().find("nas: cannot probe through wlan0."), std::string::npos) << line();
  // The list is empty after the refresh above, so the empty-list note must carry the drop too.
  const std::string note = model_.status_text().empty_list;
  EXPECT_NE(note.find("gw: the connection was lost; trying again in 4 s."), std::string::npos) << note;
  // The error stream gets the same words with no closing period.
  EXPECT_NE(capture_.err().find("gw: the connection was lost; trying again in 4 s\n"), std::string::npos);

  // The other host's devices go on being listed.
  model_.apply(testbed::news_of({far_sighting("10.88.0.9", "N1", kNas)}));
  // A single device uses the singular "device".
  EXPECT_EQ(line().substr(0, line().find("  \xC2\xB7")), "1 device (1 via nas)");

  // Up again: the drop is no longer said. Refresh forgets what a far run said; removing a host, all of it.
  SessionNews up;
  up.links = {link_news(kGw, "gw")};
  // Connected news for gw clears its drop, while what nas said stays until Refresh.
  model_.apply(std::move(up));
  EXPECT_EQ(line().find("gw:"), std::string::npos) << line();
  EXPECT_NE(line().find("nas: cannot probe"), std::string::npos) << line();
  model_.refresh();
  EXPECT_EQ(line().find("nas:"), std::string::npos) << line();

  SessionNews given_up;
  given_up.links = {link_news(kNas, "nas")};
  // A false flag marks a drop given up on, so no "trying again" words may appear.
  given_up.links[0].down = LinkEnd{"nas: the host refused the key", false};
  model_.apply(std::move(given_up));
  EXPECT_NE(line().find("nas: the host refused the key."), std::string::npos) << line();
  EXPECT_EQ(line().find("trying again"), std::string::npos) << line();
  // Removing the host clears everything it said.
  model_.remove_host("nas");
  EXPECT_EQ(line().find("nas:"), std::string::npos) << line();
  // News a removed host's link still had on its way is dropped.
  SessionNews late;
  late.links = {link_news(kNas, "nas")};
  late.links[0].said = {"nas: late"};
  // News still arriving from a removed host's link is dropped.
  model_.apply(std::move(late));
  EXPECT_EQ(line().find("nas:"), std::string::npos) << line();
}

TEST_F(Hosts, SavesCarryTheHostOnceOneWasAddedAndTextSavesTheBareLines) {
  list_mixed();
  const std::vector<std::size_t> rows = model_.shown_rows();
  const std::string csv = model_.export_rows(rows, ExportFormat::csv);
  // Once any host has been added, CSV rows end with a via column: its header, then the host name
  // for far rows. In JSON, local rows carry "via":null.
  EXPECT_NE(csv.find(",via\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",gw\r\n"), std::string::npos) << csv;
  const std::string json = model_.export_rows(rows, ExportFormat::json);
  EXPECT_NE(json.find("\"via\":\"nas\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"via\":null"), std::string::npos) << json;
  std::string lines;
  for (const std::size_t row : rows) lines += model_.list()[row].line() + "\n";
  // The text format is the bare lines, each followed by "\n", with no host.
  EXPECT_EQ(model_.export_rows(rows, ExportFormat::text), lines);
  // With every host removed the column stays: the list may still hold their devices.
  model_.remove_host("gw");
  model_.remove_host("nas");
  // The via column stays even with every host removed.
  EXPECT_NE(model_.export_rows(rows, ExportFormat::csv).find(",via\r\n"), std::string::npos);
}

// With no host ever added, neither format has a via column, and the status line gives the count
// alone.
TEST(HostsNeverAdded, SavesKeepTheirColumnsAndTheStatusLineItsCount) {
  DiagCapture capture;
  DiscoverySession session;
  WindowModel model(session);
  model.apply(testbed::news_of({sighting("10.0.0.1", "L1")}));
  EXPECT_FALSE(model.any_host_added());
  EXPECT_EQ(model.export_rows(model.shown_rows(), ExportFormat::csv).find("via"), std::string::npos);
  EXPECT_EQ(model.export_rows(model.shown_rows(), ExportFormat::json).find("via"), std::string::npos);
  EXPECT_EQ(model.status_text().line.substr(0, 8), "1 device");
  EXPECT_EQ(model.status_text().line.find("via"), std::string::npos);
}

}  // namespace
