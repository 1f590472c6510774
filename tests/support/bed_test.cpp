/*
 * Implements BedTest's set-up, namespace entry, tear-down and the ways vantrel-discover is run in
 * the tool namespace. set_up_bed chains the skip check, build and enter, and checks stopped()
 * after each step. This is needed because a GTEST_SKIP or ASSERT failure only returns from the
 * helper it is in. tear_down_bed leaves the namespace, then ends the simulators, then removes the
 * bed.
 */
#include "bed_test.h"

#include <cstdlib>

namespace testbed {

using namespace std::chrono_literals;

void BedTest::SetUp() {
  if (const std::string why = unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
}

bool BedTest::set_up_bed(int segments, const std::string& enter_role, const std::string& options) {
  // Called explicitly because overrides of SetUp call set_up_bed instead of this; a skip here only
  // returns from SetUp.
  BedTest::SetUp();
  if (stopped()) return false;
  build(segments, options);
  if (stopped()) return false;
  if (!enter_role.empty()) enter(enter_role);
  return !stopped();
}

void BedTest::build(int segments, const std::string& options) {
  bed_ = std::make_unique<NetBed>(segments, options);
  ASSERT_TRUE(bed_->ok()) << "netbed.sh up failed";
}

void BedTest::enter(const std::string& role) {
  // The old guard goes first: going back to where it came from after the new one entered would leave
  // this thread in the machine's own namespace.
  inside_.reset();
  inside_ = std::make_unique<InsideNamespace>(bed_->ns(role));
  ASSERT_TRUE(inside_->ok()) << "cannot enter namespace " << role;
}

void BedTest::tear_down_bed() {
  leave();
  stop_sims();
  bed_.reset();
}

std::unique_ptr<ChildProcess> BedTest::start_discover(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {bin("vantrel-discover")};
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<ChildProcess>(bed_->in("tool", argv));
}

std::unique_ptr<ChildProcess> BedTest::start_discover_writing_to(const std::string& path,
                                                                 const std::vector<std::string>& args) const {
  // The shell opens the path and becomes the tool: the child's pid is the tool's, for signals.
  std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" >\"$VANTREL_TEST_OUT\"",
                                   bin("vantrel-discover")};
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<ChildProcess>(bed_->in("tool", argv),
                                        std::vector<std::string>{"VANTREL_TEST_OUT=" + path});
}

void BedTest::run_in(const std::string& role, const std::string& command) const {
  // The command is wrapped in single quotes, so it must not contain a single quote itself.
  const std::string line = "ip netns exec " + bed_->ns(role) + " sh -c '" + command + "'";
  EXPECT_EQ(std::system(line.c_str()), 0) << line;
}

std::vector<std::string> BedTest::add_host_beyond_reach(const std::string& name) {
  // eth1 is removed first so that the tool namespace reaches segment 1 only through the new host.
  run_in("tool", "ip link del eth1");
  const std::vector<std::string> addresses = add_namespace(name, "0,1");
  EXPECT_EQ(addresses.size(), 2u) << "cannot add host " << name;
  return addresses.size() == 2 ? addresses : std::vector<std::string>{};
}

ToolRun BedTest::discover(const std::vector<std::string>& args) const {
  const auto began = std::chrono::steady_clock::now();
  const std::unique_ptr<ChildProcess> tool = start_discover(args);
  ToolRun run;
  // `took` covers start-up as well as the run, up to the 30 s wait.
  run.code = tool->wait(30s);
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  run.out = tool->out();
  run.err = tool->err();
  return run;
}

}  // namespace testbed
