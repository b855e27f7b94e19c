// ServiceStatus: what hgserver tells its service manager (systemd's notify protocol, through
// libsystemd): that it is ready to serve, and the one-line status that `systemctl status` shows.
// Without a service manager that listens (NOTIFY_SOCKET unset) nothing is sent.
#pragma once

#include <string_view>

namespace hg::dataserver {

// Ready to serve, with a first status line.
void tellReady(std::string_view status);
// The status line from now on.
void tellStatus(std::string_view status);

}  // namespace hg::dataserver
