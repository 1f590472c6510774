// ssh.exe for the Windows window's tests only (never packaged): Wine cannot run the system's ssh, so
// this one answers as `vantrel-discover --far-link` on a host would. The destination (the word after
// "--") decides: "refused" ends as ssh does when the host refuses the key; any other host hears one
// device on its eth1, at once and again on each "probe" line until its standard input ends.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void say_round(unsigned round) {
  std::printf("{\"round\":%u}\n", round);
  std::printf(
      "{\"interface\":{\"index\":2,\"name\":\"eth1\",\"address\":\"10.77.1.10\",\"subnets\":[\"10.77.1.10/"
      "24\"]}}\n");
  std::printf(
      "{\"from\":\"10.77.1.11\",\"interface\":2,\"reply\":\"{\\\"model\\\":\\\"VX\\\",\\\"serial_"
      "number\\\":\\\"F1\\\"}\"}\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string host;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      host = argv[i + 1];
      break;
    }
  }
  if (host == "refused") {
    std::fputs("Permission denied (publickey).\n", stderr);
    return 255;
  }
  // The far lines end in LF alone, as on the far host.
  _setmode(_fileno(stdout), _O_BINARY);
  std::printf("{\"vantrel_far\":1}\n");
  unsigned round = 1;
  say_round(round);
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    if (std::strncmp(line, "probe", 5) == 0) say_round(++round);
  }
  return 0;
}
