// The platform layer: every difference between Winsock and POSIX sockets, the system's interfaces, files
// and the process's surroundings lives behind these headers, so the rest of the code base compiles
// unchanged on both. Each concern has a header of its own and one source per platform; this one brings
// them all in, for callers that use several.
#pragma once

#include "adapters.h"
#include "errors.h"
#include "files.h"
#include "firewall.h"
#include "port_users.h"
#include "receive.h"
#include "sockets.h"
#include "system.h"
