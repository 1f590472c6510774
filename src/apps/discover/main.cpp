// vantrel-discover: headless discovery for scripts, terminals and CI.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "discovery_run.h"
#include "far_run.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "report.h"
#include "usage.h"
#include "vantrel/diagnostics.h"
#include "vantrel/stop_signal.h"
#include "vantrel/plan_read.h"

int main(int argc, char** argv) {
  using namespace discover;
  const ParseResult parsed = parse_options(std::vector<std::string_view>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    report(parsed.error + " (see vantrel-discover --help)");
    return kCannotRun;
  }
  const Options& options = parsed.options;
  if (options.help || options.version) {
    std::fputs(options.help ? usage_text() : version_text(), stdout);
    return 0;
  }
  if (options.far_link) {
    platform::report_broken_pipe_as_error();
    diag::set_streams(nullptr, nullptr);  // standard output carries the far lines alone
    return run_far_link();
  }
  // The plan is read before any socket opens: a file that cannot be read stops the run at once.
  std::optional<Plan> plan;
  if (!options.inventory.empty()) {
    PlanRead read = read_plan_file(options.inventory);
    if (read.error) {
      report(options.inventory + ": " + read.error->text());
      return kCannotRun;
    }
    for (const PlanNote& note : read.plan.notes()) report(options.inventory + ": " + note.text);
    plan = std::move(read.plan);
  }
  platform::report_broken_pipe_as_error();
  // Standard output carries data only: the core's lines go to standard error, and only when asked for.
  std::FILE* diagnostics = options.verbose ? stderr : nullptr;
  diag::set_streams(diagnostics, diagnostics);
  const Format format = options.json ? Format::json : (options.csv ? Format::csv : Format::text);
  const Plan* planned = plan ? &*plan : nullptr;
  Printer printer(stdout, format, is_terminal(stdout), stop_signal::requested, planned, !options.via.empty());
  const RunEnd end = run_discovery(options, printer, planned);
  if (end.output_stalled) {
    // The writing thread may be blocked in a write for good: neither joining it nor exit()'s flush of
    // standard output would return.
    std::fflush(stderr);
    std::_Exit(end.code);
  }
  return end.code;
}
