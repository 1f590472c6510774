// The status line's text as a pure function of the window's status, and the failure words it shares
// with vantrel-discover.
#include "window_status.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "today_at.h"
#include "vantrel/failure_words.h"

namespace {

Failure on_interface(Step step, int code, const char* label, const char* address) {
  Failure failure = failure_of(step, code);
  failure.interface_label = label;
  failure.interface_address = address;
  return failure;
}

// A finished probe walk with the given counts and failures, stamped 14:02:11 today through
// today_at, so every expected item can say "at 14:02:11".
ProbeWalk walk(std::size_t interfaces, std::size_t probed, std::vector<Failure> failures = {}) {
  ProbeWalk done;
  done.interfaces = interfaces;
  done.probed = probed;
  done.failures = std::move(failures);
  done.at = today_at(14, 2, 11);
  return done;
}

// Each case pairs a step and code with the sentence failure_words builds: "cannot", what the step
// does, the system's text with its code, then a hint for some steps only. The codes come from
// std::to_string, so the expectations follow the platform's own errno values.
TEST(FailureWords, SayTheStepAndWhy) {
  struct Case {
    const char* what;
    Failure failure;
    std::string words;
  };
  // Same step and code as the plain EACCES case but with port_held set: the verb turns from open
  // to bind, and the firewall hint gives way to one saying the port is held and not shared.
  Failure exclusive = failure_of(Step::bind, EACCES);
  exclusive.port_held = true;
  // Label and address are both 10.77.9.1. With interface_chosen set, the expected words name it
  // once, and the hint asks whether it belongs to an interface that is up rather than giving the
  // multicast-setup hint of the eth1 case.
  Failure chosen = on_interface(Step::join, ENODEV, "10.77.9.1", "10.77.9.1");
  chosen.interface_chosen = true;
  // The last case has code 0, which gives "unknown error" with no error number.
  const Case cases[] = {
      {"port held", failure_of(Step::bind, EADDRINUSE),
       "cannot bind UDP port 5556 (Address already in use, error " + std::to_string(EADDRINUSE) +
           "): another program holds the port without address reuse"},
      {"access refused, nobody on the port", failure_of(Step::bind, EACCES),
       "cannot open UDP port 5556 (Permission denied, error " + std::to_string(EACCES) +
           "): check the firewall or sandbox policy for this program"},
      {"access refused, the port held for itself", exclusive,
       "cannot bind UDP port 5556 (Permission denied, error " + std::to_string(EACCES) +
           "): another program holds the port and does not share it"},
      {"no descriptors", failure_of(Step::socket, EMFILE),
       "cannot open a UDP socket (Too many open files, error " + std::to_string(EMFILE) +
           "): the system is short of descriptors or memory"},
      {"reuse", failure_of(Step::address_reuse, ENOPROTOOPT),
       "cannot let other programs share UDP port 5556 (Protocol not available, error " +
           std::to_string(ENOPROTOOPT) + ")"},
      {"non-blocking", failure_of(Step::non_blocking, EBADF),
       "cannot make the discovery socket non-blocking (Bad file descriptor, error " + std::to_string(EBADF) +
           ")"},
      {"ttl", failure_of(Step::ttl, EINVAL),
       "cannot set the multicast TTL of the discovery socket (Invalid argument, error " +
           std::to_string(EINVAL) + ")"},
      {"loopback", failure_of(Step::loopback, EINVAL),
       "cannot turn multicast loopback off on the discovery socket (Invalid argument, error " +
           std::to_string(EINVAL) + ")"},
      {"group", failure_of(Step::group_address, EAI_NONAME),
       "cannot resolve the group address 224.0.0.120 (" + platform::error_text(EAI_NONAME) + ", error " +
           std::to_string(EAI_NONAME) + ")"},
      {"a join on a named interface", on_interface(Step::join, ENOBUFS, "eth1", "10.0.0.1"),
       "cannot join group 224.0.0.120 on interface eth1 (10.0.0.1) (No buffer space available, error " +
           std::to_string(ENOBUFS) + "): check the interface's multicast setup"},
      {"a join on an address the user chose", chosen,
       "cannot join group 224.0.0.120 on interface 10.77.9.1 (No such device, error " +
           std::to_string(ENODEV) +
           "): check that the address belongs to an interface of this machine that is up"},
      {"a probe", on_interface(Step::probe, ENETUNREACH, "Ethernet 2", "192.168.1.5"),
       "cannot send the probe through interface Ethernet 2 (192.168.1.5) (Network is unreachable, error " +
           std::to_string(ENETUNREACH) + ")"},
      {"no code", failure_of(Step::list_interfaces, 0), "cannot list the network interfaces (unknown error)"},
  };
  // All cases share one EXPECT_EQ, so SCOPED_TRACE names the failing one by its what.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failure_words(c.failure), c.words);
  }
}

// Each case lists the tooltip items in order: the device count, the flagged problems, the probe,
// then the problems in full. In the status, failure words start with a capital and end with a full
// stop, and counts get thousands separators and a singular at one.
TEST(StatusText, CountProbeAndProblemsMostSeriousFirst) {
  struct Case {
    const char* what;
    WindowStatus status;
    std::vector<std::string> items;  // the tooltip's lines; the line is them joined by " · "
  };
  // Only a start failure and no walk, so there is no probe item; the bind failure follows
  // "Discovery could not start: ".
  WindowStatus failed;
  failed.start_failure = failure_of(Step::bind, EADDRINUSE);
  // A walk over no interface adds the hint to press Refresh once an IPv4 interface is up.
  WindowStatus no_interface;
  no_interface.last_walk = walk(0, 0);
  WindowStatus one;
  one.devices = 1;
  one.last_walk = walk(2, 2);
  // 12345 devices shows as 12,345.
  WindowStatus many;
  many.devices = 12345;
  many.last_walk = walk(1, 1);
  // Two interfaces but one probed: the item says "Probed 1 interface", so the probed count is the
  // one shown. The join failure, the port warning word for word and the silence hint follow in
  // that order.
  WindowStatus troubled;
  troubled.last_walk = walk(2, 1, {on_interface(Step::join, ENOBUFS, "eth1", "10.0.0.1")});
  troubled.silent = true;
  troubled.port_warning =
      "Another program is using UDP port 5556; devices' answers may reach it instead of "
      "this window.";
  // Silent with ufw enabled: the silence hint ends with the ufw command instead of the general
  // firewall clause, with no full stop after it.
  WindowStatus behind_ufw;
  behind_ufw.last_walk = walk(1, 1);
  behind_ufw.silent = true;
  behind_ufw.firewall.emplace().ufw_enabled = true;
  // Copies behind_ufw, then replaces its findings with default ones so that only public_network is
  // set. This swaps the ufw clause for the advice to make the network Private.
  WindowStatus on_public = behind_ufw;
  on_public.firewall = FirewallFindings();
  on_public.firewall->public_network = true;
  // received holds 3 oversized replies, a middle count of 0 that the text leaves out, and 1,500
  // system drops; behind is the 2 replies lost to the 256 MiB budget. With these buffer sizes the
  // system-drop part carries the net.core.rmem_max hint.
  WindowStatus lossy;
  lossy.devices = 2;
  lossy.last_walk = walk(1, 1);
  lossy.receive_buffer = 425984;
  lossy.largest_receive_buffer = 212992;
  lossy.losses.received = {3, 0, 1500};
  lossy.losses.behind = 2;
  // Same largest_receive_buffer but an 8 MiB buffer: the one system drop gives the size as
  // 8,388,608 bytes, with no rmem_max hint.
  WindowStatus roomy = lossy;
  roomy.receive_buffer = 8 * 1024 * 1024;
  roomy.losses = {};
  roomy.losses.received.system_dropped = 1;
  // 2,000 devices, of which a find shows 12 and 2 are flagged, gives "12 of 2,000 devices" and "2
  // problems".
  WindowStatus found = many;
  found.devices = 2000;
  found.shown = 12;
  found.flagged = 2;
  WindowStatus one_flagged = one;
  one_flagged.flagged = 1;
  // A receive failure comes before the losses, with the hint to press Refresh.
  WindowStatus stopped = lossy;
  stopped.stop_failure = failure_of(Step::receive, ENOTSOCK);
  // dropped_lines holds standard output, then standard error: 1,234 and 1, each its own item after
  // the budget losses.
  WindowStatus unread = lossy;
  unread.losses = {};
  unread.losses.behind = 2;
  unread.dropped_lines = {1234, 1};
  // Only standard output is dropped, so no standard error item appears for its zero count.
  WindowStatus unread_out = one;
  unread_out.dropped_lines.out = 1;
  const Case cases[] = {
      {"before anything", WindowStatus(), {"No devices yet"}},
      {"a find open, problems flagged",
       found,
       {"12 of 2,000 devices", "2 problems", "Probed 1 interface at 14:02:11"}},
      {"one problem", one_flagged, {"1 device", "1 problem", "Probed 2 interfaces at 14:02:11"}},
      {"discovery could not start",
       failed,
       {"No devices yet",
        "Discovery could not start: Cannot bind UDP port 5556 (Address already in use, error " +
            std::to_string(EADDRINUSE) + "): another program holds the port without address reuse."}},
      {"no interface",
       no_interface,
       {"No devices yet", "Probed 0 interfaces at 14:02:11",
        "No network interface with an IPv4 address is up. Once one is, press Refresh."}},
      {"one device", one, {"1 device", "Probed 2 interfaces at 14:02:11"}},
      {"thousands", many, {"12,345 devices", "Probed 1 interface at 14:02:11"}},
      {"join failed, port shared, silent",
       troubled,
       {"No devices yet", "Probed 1 interface at 14:02:11",
        "Cannot join group 224.0.0.120 on interface eth1 (10.0.0.1) (No buffer space available, error " +
            std::to_string(ENOBUFS) +
            "): check the "
            "interface's multicast setup.",
        troubled.port_warning,
        "No device has answered. Check that the devices are powered and on this network, and that the "
        "firewall lets UDP port 5556 in."}},
      {"silent behind ufw: no full stop after its command",
       behind_ufw,
       {"No devices yet", "Probed 1 interface at 14:02:11",
        "No device has answered. Check that the devices are powered and on this network; ufw is enabled: if "
        "UDP port 5556 is not yet allowed, run sudo ufw allow vantrel-discovery"}},
      {"silent on a Public network",
       on_public,
       {"No devices yet", "Probed 1 interface at 14:02:11",
        "No device has answered. Check that the devices are powered and on this network; Windows counts this "
        "network as Public, where the rule for UDP port 5556 does not apply: set the network to Private "
        "(Settings > Network & internet > the network's properties)."}},
      {"losses with a small buffer",
       lossy,
       {"2 devices", "Probed 1 interface at 14:02:11",
        "Replies lost: 3 longer than 2,048 bytes (not replies of this protocol); 1,500 dropped by the system "
        "with the receive queue full (receive buffer 425,984 bytes; raise net.core.rmem_max for a larger "
        "one); 2 with the memory budget of 256 MiB used up."}},
      {"receiving stopped, before the losses",
       stopped,
       {"2 devices", "Probed 1 interface at 14:02:11",
        "Discovery stopped: Receiving on UDP port 5556 failed (Socket operation on non-socket, error " +
            std::to_string(ENOTSOCK) + "): press Refresh to start discovery again.",
        "Replies lost: 3 longer than 2,048 bytes (not replies of this protocol); 1,500 dropped by the system "
        "with the receive queue full (receive buffer 425,984 bytes; raise net.core.rmem_max for a larger "
        "one); 2 with the memory budget of 256 MiB used up."}},
      {"a drop with a large buffer",
       roomy,
       {"2 devices", "Probed 1 interface at 14:02:11",
        "Replies lost: 1 dropped by the system with the receive queue full (receive buffer 8,388,608 "
        "bytes)."}},
      {"lines that nobody read, after lost replies",
       unread,
       {"2 devices", "Probed 1 interface at 14:02:11",
        "Replies lost: 2 with the memory budget of 256 MiB used up.",
        "1,234 lines of standard output dropped: nobody reads it.",
        "1 line of standard error dropped: nobody reads it."}},
      {"one line of standard output",
       unread_out,
       {"1 device", "Probed 2 interfaces at 14:02:11",
        "1 line of standard output dropped: nobody reads it."}},
  };
  // One list builds both expectations: the line joins the items with the separator escape, and the
  // details join them with newlines.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string line;
    std::string details;
    for (const std::string& item : c.items) {
      line += (line.empty() ? "" : "  \xC2\xB7  ") + item;
      details += (details.empty() ? "" : "\n") + item;
    }
    const StatusText text = status_text(c.status);
    EXPECT_EQ(text.line, line);
    EXPECT_EQ(text.details, details);
  }
}

// The empty list's area: the status line's problems in full, one paragraph each, in the line's order;
// nothing while there is nothing to explain or while devices are listed, shown or not.
TEST(StatusText, TheEmptyListSaysWhyWhileNoDeviceIsListed) {
  struct Case {
    const char* what;
    WindowStatus status;
    std::vector<std::string> paragraphs;
  };
  WindowStatus waiting;  // probed, the first answers not yet due
  waiting.last_walk = walk(1, 1);
  WindowStatus failed;
  failed.start_failure = failure_of(Step::bind, EADDRINUSE);
  WindowStatus no_interface;
  no_interface.last_walk = walk(0, 0);
  WindowStatus troubled;
  troubled.last_walk = walk(2, 1, {on_interface(Step::join, ENOBUFS, "eth1", "10.0.0.1")});
  troubled.port_warning = "Another program is using UDP port 5556.";
  troubled.silent = true;
  // A stop failure plus one oversized reply gives two paragraphs, the stop first; the loss
  // paragraph then shows the oversized count alone.
  WindowStatus stopped;
  stopped.last_walk = walk(1, 1);
  stopped.stop_failure = failure_of(Step::receive, ENOTSOCK);
  stopped.losses.received.oversized = 1;
  // Same problems as stopped but with one device listed, so the empty list stays silent;
  // none_found shows that it stays silent with 2 devices even when none are shown.
  WindowStatus listed = stopped;
  listed.devices = 1;
  WindowStatus none_found = listed;
  none_found.devices = 2;
  none_found.shown = 0;
  const Case cases[] = {
      {"before anything", WindowStatus(), {}},
      {"waiting for the first answers", waiting, {}},
      {"discovery could not start",
       failed,
       {"Discovery could not start: Cannot bind UDP port 5556 (Address already in use, error " +
        std::to_string(EADDRINUSE) + "): another program holds the port without address reuse."}},
      {"no interface",
       no_interface,
       {"No network interface with an IPv4 address is up. Once one is, press Refresh."}},
      {"a failed join, the port shared, nobody answered",
       troubled,
       {"Cannot join group 224.0.0.120 on interface eth1 (10.0.0.1) (No buffer space available, error " +
            std::to_string(ENOBUFS) + "): check the interface's multicast setup.",
        troubled.port_warning,
        "No device has answered. Check that the devices are powered and on this network, and that the "
        "firewall lets UDP port 5556 in."}},
      {"receiving stopped, a reply lost",
       stopped,
       {"Discovery stopped: Receiving on UDP port 5556 failed (Socket operation on non-socket, error " +
            std::to_string(ENOTSOCK) + "): press Refresh to start discovery again.",
        "Replies lost: 1 longer than 2,048 bytes (not replies of this protocol)."}},
      {"a device listed", listed, {}},
      {"a find that shows none of the devices", none_found, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string wanted;
    // Paragraphs are joined by a blank line; a case with no paragraphs expects an empty string.
    for (const std::string& paragraph : c.paragraphs) {
      wanted += (wanted.empty() ? "" : "\n\n") + paragraph;
    }
    const StatusText text = status_text(c.status);
    EXPECT_EQ(text.empty_list, wanted);
    // The same words as the tooltip's last items: one source for both.
    for (const std::string& paragraph : c.paragraphs) {
      // Each paragraph must follow a newline in the details, so it is a tooltip item after the
      // first, never the count line.
      EXPECT_NE(text.details.find("\n" + paragraph), std::string::npos) << paragraph;
    }
  }
}

}  // namespace
