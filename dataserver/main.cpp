// hgserver: the data server of the network edition. Serves the data files of a directory over the
// suite's protocol on TCP port 10000; see README.md, "The data server".
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dataserver/DataSet.h"
#include "dataserver/Server.h"
#include "platform/core/LinuxClock.h"
#include "platform/core/LinuxFiles.h"

namespace {

constexpr const char* kUsage =
    "usage: hgserver --data DIR [--listen ADDRESS] [--port N] [--admin-from CIDR]...\n"
    "                [--idle-timeout SECONDS] [--save-quiet SECONDS] [--max-save BYTES]\n"
    "                [--max-connections N]\n"
    "Serves the data files of DIR (groups.ini ... welcome.ini, repair.ini, locker.txt) on\n"
    "ADDRESS (default 0.0.0.0) port N (default 10000). SAVE and KILL are accepted only from the\n"
    "--admin-from ranges (default: loopback only). The protocol has no authentication and no\n"
    "encryption: run it on a trusted network only.\n";

int usageError(const std::string& message) {
    std::fprintf(stderr, "hgserver: %s\n%s", message.c_str(), kUsage);
    return 2;
}

template <class T>
bool parseNumber(std::string_view text, T& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

bool parseSeconds(std::string_view text, std::chrono::milliseconds& out) {
    char* end = nullptr;
    const std::string copy(text);
    const double seconds = std::strtod(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size() || !(seconds > 0) || seconds > 86400)
        return false;
    out = std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
    return out.count() > 0;
}

// Every connection needs a descriptor: take all the system allows this process.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            std::perror("hgserver: setrlimit");
    }
}

}  // namespace

int main(int argc, char** argv) {
    using hg::dataserver::AddressRange;
    hg::dataserver::ServerOptions options;
    std::string dataDirectory;
    bool adminGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc)
            return usageError(std::string(option) + ": unknown option or missing value");
        const std::string_view value = argv[++i];
        if (option == "--data") {
            dataDirectory = value;
        } else if (option == "--listen") {
            options.listenAddress = value;
        } else if (option == "--port") {
            if (!parseNumber(value, options.port) || options.port == 0)
                return usageError("--port: not a port number: " + std::string(value));
        } else if (option == "--admin-from") {
            const std::optional<AddressRange> range = AddressRange::parse(value);
            if (!range)
                return usageError("--admin-from: not an address or CIDR range: " +
                                  std::string(value));
            if (!adminGiven)
                options.administrators.clear();
            adminGiven = true;
            options.administrators.push_back(*range);
        } else if (option == "--idle-timeout") {
            if (!parseSeconds(value, options.idleTimeout))
                return usageError("--idle-timeout: not a number of seconds: " + std::string(value));
        } else if (option == "--save-quiet") {
            if (!parseSeconds(value, options.saveQuiet))
                return usageError("--save-quiet: not a number of seconds: " + std::string(value));
        } else if (option == "--max-save") {
            if (!parseNumber(value, options.maxSaveBytes) || options.maxSaveBytes == 0)
                return usageError("--max-save: not a number of bytes: " + std::string(value));
        } else if (option == "--max-connections") {
            if (!parseNumber(value, options.maxConnections) || options.maxConnections == 0)
                return usageError("--max-connections: not a number: " + std::string(value));
        } else {
            return usageError("unknown option " + std::string(option));
        }
    }
    if (dataDirectory.empty())
        return usageError("--data DIR is required");
    struct stat st {};
    if (::stat(dataDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "hgserver: %s is not a directory\n", dataDirectory.c_str());
        return 1;
    }
    if (!adminGiven)
        options.administrators = hg::dataserver::loopbackOnly();

    // The stop signals are taken from a descriptor by the event loop; a client that goes away
    // mid-reply is an error of that send, not a signal.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    if (::sigprocmask(SIG_BLOCK, &stop, nullptr) != 0) {
        std::perror("hgserver: sigprocmask");
        return 1;
    }
    ::signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();

    hg::LinuxFiles files(dataDirectory);
    hg::LinuxClock clock;
    hg::dataserver::DataSet data(files, clock);
    for (const std::string& problem : data.load())
        std::fprintf(stderr, "hgserver: %s; served as missing\n", problem.c_str());
    for (const auto& file : hg::dataserver::servedFiles()) {
        if (!data.reply(file) && !file.saveName.empty()) {
            const std::string_view name = file.path.substr(1);
            std::fprintf(stderr, "hgserver: no %.*s in %s; GET %.*s closes without data\n",
                         static_cast<int>(name.size()), name.data(), dataDirectory.c_str(),
                         static_cast<int>(file.getName.size()), file.getName.data());
        }
    }

    hg::dataserver::Server server(data, options, stderr);
    if (hg::Status listening = server.listen(); !listening) {
        std::fprintf(stderr, "hgserver: %s\n", listening.error().message.c_str());
        return 1;
    }
    std::fprintf(stderr, "hgserver: serving %s on %s port %u\n", dataDirectory.c_str(),
                 options.listenAddress.c_str(), static_cast<unsigned>(options.port));
    std::fflush(stderr);
    if (hg::Status ran = server.run({SIGTERM, SIGINT}); !ran) {
        std::fprintf(stderr, "hgserver: %s\n", ran.error().message.c_str());
        return 1;
    }
    return 0;
}
