#include "dataserver/ServiceStatus.h"

#include <systemd/sd-daemon.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace hg::dataserver {
namespace {

void notify(const std::string& state) {
    // 0: no service manager listens; a failure to tell it changes nothing in how we serve.
    if (const int sent = sd_notify(0, state.c_str()); sent < 0)
        std::fprintf(stderr, "hgserver: telling the service manager failed: %s\n",
                     std::strerror(-sent));
}

// A status is one line.
std::string oneLine(std::string_view status) {
    std::string line(status.substr(0, status.find_first_of("\r\n")));
    return line;
}

}  // namespace

void tellReady(std::string_view status) {
    notify("READY=1\nSTATUS=" + oneLine(status));
}

void tellStatus(std::string_view status) {
    notify("STATUS=" + oneLine(status));
}

}  // namespace hg::dataserver
