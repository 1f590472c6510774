// Why a far link ended, in words that name the host and say what to do, read from how the system's ssh
// ended: its exit status and what it wrote on standard error (OpenSSH's own messages).
#pragma once

#include <string>
#include <string_view>

struct LinkEnd {
  std::string words;   // "gw1: ...", said on the status line and standard error
  bool retry = false;  // a later try may work by itself (the network, the far run); a watch tries again
};

// How the ssh of `host` ended: `status` (255: ssh's own failure; 127: no such command there), `errors`
// (its standard error, or its end), and whether the far run had said its mode's version (`connected`).
LinkEnd link_end(std::string_view host, int status, std::string_view errors, bool connected);

// There is no ssh program to run (`command` as the user's setting names it).
LinkEnd no_ssh_program(std::string_view host, std::string_view command);

// Why `host` cannot be a destination: it could pass for an option of ssh (a leading '-'), or holds a blank
// or a control byte, which the far shell would split or act on. Empty when it is fine.
std::string destination_refusal(std::string_view host);
