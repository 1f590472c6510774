/*
 * Builds device namespaces in the test's bed and starts a vantrel-device-sim in each one. Every
 * simulator is owned by sims_, and sim_by_name_ keeps a pointer to it under the namespace name.
 * add_device chains add_namespace, which asks the bed for a namespace and its addresses, with
 * start_sim, which waits up to 10 s for the ready line on the simulator's standard error.
 * add_problem_devices uses the same steps, then readdresses devices so that one sits off the
 * tool's subnets and two share one address.
 */
#include "bed_test.h"
#include "test_text.h"

namespace testbed {

using namespace std::chrono_literals;

namespace {

// The prefix the simulator writes on standard error once it is ready; start_sim waits for it and
// sim_ready searches for it.
const std::string kReady = "vantrel-device-sim: ready,";

}  // namespace

std::vector<std::string> BedTest::add_namespace(const std::string& name, const std::string& segments) {
  std::vector<std::string> addresses = bed_->add_device(name, segments);
  EXPECT_FALSE(addresses.empty()) << "netbed.sh device " << name << " " << segments << " failed";
  return addresses;
}

ChildProcess& BedTest::start_sim(const std::string& name, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {bin("vantrel-device-sim")};
  argv.insert(argv.end(), args.begin(), args.end());
  // Each ChildProcess sits behind a unique_ptr, so the returned reference and the pointer kept in
  // sim_by_name_ stay valid as the vector grows.
  sims_.push_back(std::make_unique<ChildProcess>(bed_->in(name, argv)));
  ChildProcess& sim = *sims_.back();
  // A second simulator under the same name replaces the map entry, while the first keeps running
  // until stop_sims.
  sim_by_name_[name] = &sim;
  EXPECT_TRUE(sim.wait_for(kReady, 10s, true))
      << describe(argv) << " in " << name << " did not get ready; its stderr:\n"
      << sim.err();
  return sim;
}

std::vector<std::string> BedTest::add_device(const std::string& name, const std::string& segments,
                                             const std::vector<std::string>& args) {
  const std::vector<std::string> addresses = add_namespace(name, segments);
  if (addresses.empty()) return {};
  const ChildProcess& started = start_sim(name, args);
  // Standard error is read again here, so a simulator that timed out in start_sim yields an empty
  // vector even though its namespace exists.
  return sim_ready(started) ? addresses : std::vector<std::string>{};
}

bool sim_ready(const ChildProcess& sim) {
  return sim.err().find(kReady) != std::string::npos;
}

void BedTest::stop_sims() {
  // The map holds raw pointers into sims_, so it is emptied before the children they point at are
  // destroyed.
  sim_by_name_.clear();
  sims_.clear();
}

void BedTest::readdress(const std::string& name, const std::string& cidr) {
  const std::string ip = "ip -n " + bed_->ns(name) + " ";
  EXPECT_EQ(run_shell(ip + "addr flush dev eth0 && " + ip + "addr add " + cidr + " dev eth0"), 0)
      << "cannot give " << name << " the address " << cidr;
}

void BedTest::route_tool_by_default_through(const std::string& interface) {
  const std::string ns = bed_->ns("tool");
  EXPECT_EQ(run_shell("ip -n " + ns + " route add default dev " + interface + " && ip netns exec " + ns +
                      " sh -c 'for f in /proc/sys/net/ipv4/conf/*/rp_filter; do "
                      "echo 0 > $f; done'"),
            0)
      << "cannot route the tool namespace through " << interface;
}

std::string BedTest::add_problem_devices() {
  route_tool_by_default_through("eth1");
  const struct {
    const char* name;
    const char* cidr;
    const char* serial;
  } devices[] = {{"stray", "192.168.1.50/24", "STRAY"},
                 {"twin-a", "10.77.0.50/24", "TWIN-A"},
                 {"twin-b", "10.77.0.50/24", "TWIN-B"},
                 {"good", nullptr, "GOOD"}};
  std::string good;
  for (const auto& d : devices) {
    const std::vector<std::string> addresses = add_namespace(d.name, "0");
    // A namespace that cannot be built ends the setup with an empty result, and the devices
    // already started stay in place.
    if (addresses.empty()) return {};
    if (d.cidr != nullptr) readdress(d.name, d.cidr);
    // Only "good" keeps the address the bed gave it, the first one listed for segment 0, which is
    // what the function returns.
    if (d.cidr == nullptr) good = addresses[0];
    start_sim(d.name, {"--model", "VX", "--serial", d.serial, "--boot-state", "none", "--reply-to", "group"});
  }
  return good;
}

}  // namespace testbed
