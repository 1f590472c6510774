/*
 * Supplies the fixed texts the command line prints for help and for the version. Each function
 * returns a pointer to a string literal, which lives for the whole run, so callers keep the
 * pointer as long as they like and never free it. Both texts end in a newline, so they can be
 * written out as they are.
 */
#include "usage.h"

namespace discover {

// Adjacent literals join into one string at compile time, so the help costs no work at run time.
// Each piece ends in "\n", so every source line below prints as one line of output.
const char* usage_text() {
  // Descriptions start 22 columns in: two spaces, the option, then padding. Continuation lines are
  // indented by 22 spaces. A new option must keep that column, or its text will not line up with
  // the others. The exit statuses listed here are the program's promise to scripts, so changing
  // one means changing this text as well.
  return "Usage: vantrel-discover [OPTION]...\n"
         "Find Vantrel devices on the local networks: join multicast group 224.0.0.120 (UDP port 5556)\n"
         "on every IPv4 interface, probe through each, and print every device that answers, one line\n"
         "per device, as it answers.\n"
         "\n"
         "  --timeout SECONDS   listen this long after the probe (default 2; fractions allowed);\n"
         "                      with --watch, end the run after this long\n"
         "  --json              print one JSON object per line: address, model, serial_number,\n"
         "                      boot_state (true, false or null), interface ({name, address} of the\n"
         "                      local interface it answered on, or null) and problems (a list of\n"
         "                      outside_subnets, address_conflict, serial_at_several_addresses)\n"
         "  --csv               print CSV (RFC 4180): a header, then one record per device with the\n"
         "                      same fields\n"
         "  --watch             keep probing and print devices as they appear; with --json, also\n"
         "                      print {..., \"gone\": true} for a device that missed two probes\n"
         "  --interval SECONDS  with --watch, probe this often (default 5, at least 0.1)\n"
         "  --interface ADDR    join and probe only through the interface with this IPv4 address;\n"
         "                      repeat for more interfaces\n"
         "  --expect N          stop as soon as N devices have answered\n"
         "  --inventory FILE    check the devices against the plan in FILE: a list saved as .csv,\n"
         "                      .json or .txt, a CSV with a serial_number column (and address,\n"
         "                      label), or one serial number per line; --json and --csv add\n"
         "                      inventory (expected, moved, unexpected), label and planned_address,\n"
         "                      and print each planned device that did not answer (missing) when\n"
         "                      the run ends; a summary goes to standard error; with --watch, the\n"
         "                      run ends once every planned device has answered\n"
         "  --via [USER@]HOST   also list the devices HOST hears: run vantrel-discover there through\n"
         "                      ssh (a Linux host with this package and a key login); repeatable;\n"
         "                      --json gains via (the host, or null) and --csv a via column\n"
         "  --no-local          with --via, probe only through the hosts\n"
         "  -v, --verbose       print the socket steps and a log line per new device on stderr\n"
         "  -h, --help          print this help and exit\n"
         "      --version       print the version and exit\n"
         "\n"
         "Standard output carries device lines (or JSON objects) only; messages go to standard error.\n"
         "\n"
         "Exit status:\n"
         "  0  at least one device answered\n"
         "  1  no device answered\n"
         "  2  discovery could not start or go on (bad option, no IPv4 interface, port in use, ...),\n"
         "     or a host named with --via could not be probed at all\n"
         "With --inventory:\n"
         "  0  every planned device answered, where planned, and no device outside the plan\n"
         "  1  otherwise\n"
         "  2  as above, or FILE cannot be read (the message names its line)\n"
         "SIGINT and SIGTERM end a run as its timeout does, with the same status.\n"
         "VANTREL_SSH, when set, replaces the ssh command (its words split at blanks).\n";
}

// The name, a space, the version and a newline, joined into one literal. For example, a version of
// "1.2" yields the name followed by " 1.2\n".
const char* version_text() {
  // VANTREL_VERSION must expand to a string literal for this concatenation to compile. A bare
  // number or an undefined macro is rejected at compile time.
  return "vantrel-discover " VANTREL_VERSION "\n";
}

}  // namespace discover
