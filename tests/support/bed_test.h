// The fixture for tests on a namespace bed: builds the bed, moves the test's thread into one of its
// namespaces, starts simulated devices (vantrel-device-sim) in device namespaces and runs vantrel-discover
// in the tool namespace. Skips the test, with the reason, where beds cannot be built.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "netbed.h"

namespace testbed {

// How a run of vantrel-discover ended.
struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
  std::chrono::milliseconds took{0};
};

class BedTest : public testing::Test {
 protected:
  void SetUp() override;

  // The set-up of most bed fixtures in one call: skips where beds cannot be built, builds the bed with
  // `segments` (`options` as for NetBed) and enters namespace `enter_role` when one is given. True when
  // the test may go on; otherwise it is skipped or has failed.
  bool set_up_bed(int segments, const std::string& enter_role = "", const std::string& options = "");

  // Builds the bed (a fatal failure when it cannot). `options` as for NetBed.
  void build(int segments, const std::string& options = "");

  // For SetUp overrides: true when the test must not go on (skipped, or the bed failed).
  bool stopped() const { return IsSkipped() || HasFatalFailure(); }

  // Moves this thread into the bed's namespace `role` until leave() (a fatal failure when it cannot).
  void enter(const std::string& role);
  void leave() { inside_.reset(); }

  // Leaves the namespace, ends the simulators and removes the bed, in that order.
  void tear_down_bed();

  // A device namespace on `segments` ("0" or "0,1"); its addresses in segment order (empty on failure).
  std::vector<std::string> add_namespace(const std::string& name, const std::string& segments);

  // Takes link 1 from the tool namespace and adds namespace `name` on links 0 and 1: a host through which
  // alone the devices of link 1 can be reached (an SSH host, tests/support/ssh_host.h). Its addresses on
  // links 0 and 1 (a test failure when it cannot be made).
  std::vector<std::string> add_host_beyond_reach(const std::string& name);

  // Starts a simulator in device namespace `name` and waits for its ready line (a test failure if none).
  ChildProcess& start_sim(const std::string& name, const std::vector<std::string>& args);

  // add_namespace and start_sim in one: a device with a namespace of its own. Its addresses in segment
  // order; empty (after a test failure) when the namespace or its simulator could not start.
  std::vector<std::string> add_device(const std::string& name, const std::string& segments,
                                      const std::vector<std::string>& args);

  // The simulator started last in device namespace `name`.
  ChildProcess& sim(const std::string& name) { return *sim_by_name_.at(name); }

  // Ends every simulator (before a table's next row builds its own).
  void stop_sims();

  // Gives device namespace `name` the address `cidr` ("192.168.1.50/24") in place of the bed's own, as a
  // device left at another site's address; before its simulator starts (a test failure if it cannot).
  void readdress(const std::string& name, const std::string& cidr);

  // The tool namespace's default route leaves by `interface` (so that the route back to a stray device
  // names another interface than the one it answers on), with reverse-path filtering off, as on a
  // multi-homed desktop.
  void route_tool_by_default_through(const std::string& interface);

  // The devices a technician must deal with, on segment 0 of a two-segment bed (eth0, 10.77.0.1/24) whose
  // tool namespace routes by default through eth1: "stray" left at 192.168.1.50, "twin-a" and "twin-b"
  // both at 10.77.0.50, "good" at the bed's own address. Each has model VX, its name in capitals as its
  // serial number, no boot state, and answers to the group, so that it is heard whatever its address.
  // The good device's address; empty (after a test failure) when the bed could not be made.
  std::string add_problem_devices();

  // vantrel-discover with `args`, inside the tool namespace: started, or run to its end (30 s at most).
  std::unique_ptr<ChildProcess> start_discover(const std::vector<std::string>& args) const;
  // The same with its standard output opened on `path` (a FIFO, /dev/full) instead of a file of its own.
  std::unique_ptr<ChildProcess> start_discover_writing_to(const std::string& path,
                                                          const std::vector<std::string>& args) const;
  // Runs `command` (a shell command line) in namespace `role`; a test failure when it fails.
  void run_in(const std::string& role, const std::string& command) const;
  ToolRun discover(const std::vector<std::string>& args) const;

  std::unique_ptr<NetBed> bed_;
  std::unique_ptr<InsideNamespace> inside_;
  std::vector<std::unique_ptr<ChildProcess>> sims_;  // ended before the guard and the bed go

 private:
  std::map<std::string, ChildProcess*> sim_by_name_;  // into sims_
};

// True when simulator `sim` has said that it is ready.
bool sim_ready(const ChildProcess& sim);

}  // namespace testbed
