/*
 * Runs Windows builds under Wine through wine-run.sh inside a bed namespace, keeping every started
 * process in wine_runs_ so TearDown can stop any still running. start_exe builds the command line,
 * and the other helpers build on it: run_exe and run_exe_through wait up to kWineStart plus 30 s
 * and collect the exit code and both streams, while start_exe_sim waits for the simulator's ready
 * line.
 */
#include "wine_bed.h"

#include <csignal>
#include <filesystem>

namespace winetest {

using namespace std::chrono_literals;

std::string windows_exe(const std::string& program) {
  return std::string(VANTREL_WINDOWS_BIN_DIR) + "/" + program + ".exe";
}

namespace {

const std::string kWineRun = std::string(VANTREL_SOURCE_DIR) + "/tests/windows/wine-run.sh";

}  // namespace

void WineBed::SetUp() {
  BedTest::SetUp();
  if (IsSkipped()) return;
  // Checked after the base SetUp so a bed that is already skipped reports its own reason first.
  if (!std::filesystem::exists("/usr/lib/wine/wine64")) GTEST_SKIP() << "Wine (wine64) is not installed";
}

void WineBed::TearDown() {
  for (const auto& run : wine_runs_) {
    if (!run->running()) continue;
    run->signal(SIGTERM);
    // Each wait is bounded by 30 s, so a run that ignores SIGTERM delays teardown but cannot hang
    // it.
    run->wait(30s);
  }
  wine_runs_.clear();
}

testbed::ChildProcess& WineBed::start_exe(const std::string& role, const std::string& program,
                                          const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kWineRun, "--here", windows_exe(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  // Stored through unique_ptr, so the references handed out stay valid as the vector grows.
  wine_runs_.push_back(std::make_unique<testbed::ChildProcess>(bed_->in(role, argv)));
  return *wine_runs_.back();
}

Outcome WineBed::run_exe(const std::string& role, const std::string& program,
                         const std::vector<std::string>& args) {
  testbed::ChildProcess& run = start_exe(role, program, args);
  Outcome outcome;
  outcome.code = run.wait(kWineStart + 30s);
  outcome.out = run.out();
  outcome.err = run.err();
  return outcome;
}

Outcome WineBed::run_exe_through(const std::string& role, const std::string& program,
                                 const std::vector<std::string>& args, const std::string& shell_tail) {
  // bash sets $0 to kWineRun and "$@" to the rest, and PIPESTATUS[0] keeps the program's code.
  // With "| true", the pipeline would end 0, but the program's 141 is returned.
  std::vector<std::string> argv = {"bash", "-c", "\"$0\" \"$@\" " + shell_tail + "; exit ${PIPESTATUS[0]}",
                                   kWineRun, "--here", windows_exe(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  wine_runs_.push_back(std::make_unique<testbed::ChildProcess>(bed_->in(role, argv)));
  testbed::ChildProcess& run = *wine_runs_.back();
  Outcome outcome;
  outcome.code = run.wait(kWineStart + 30s);
  outcome.out = run.out();
  outcome.err = run.err();
  return outcome;
}

testbed::ChildProcess& WineBed::start_exe_sim(const std::string& name, const std::vector<std::string>& args) {
  testbed::ChildProcess& sim = start_exe(name, "vantrel-device-sim", args);
  // A failed wait records a test failure but still returns the process, so TearDown stops it.
  EXPECT_TRUE(sim.wait_for("vantrel-device-sim: ready,", kWineStart, true))
      << "vantrel-device-sim.exe " << testbed::describe(args) << " in " << name
      << " did not get ready; its stderr:\n"
      << sim.err();
  return sim;
}

}  // namespace winetest
