// hgserver: the data server of the network edition. Serves the data files of a directory, or of a
// data set on an etcd cluster that several replicas share, over the suite's protocol on TCP port
// 10000; puts a file's previous version back (--restore); moves a data set between a directory and
// etcd (--import, --export). See README.md, "The data server" and "The replicated data server",
// and hgserver(1).
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "accountstore/SafeRewrite.h"
#include "dataserver/DataSet.h"
#include "dataserver/DirectoryStore.h"
#include "dataserver/Server.h"
#include "dataserver/ServiceStatus.h"
#include "dataserver/etcd/EtcdStore.h"
#include "dataserver/etcd/Migration.h"
#include "platform/core/Ascii.h"
#include "platform/core/LinuxClock.h"
#include "platform/core/LinuxFiles.h"

namespace {

using hg::dataserver::AddressRange;
using hg::dataserver::ServedFile;

namespace etcd = hg::dataserver::etcd;

// Everything the command line sets. describe binds each option to a field by reference, so this
// must outlive the parse. An empty restore, importFrom or exportTo means that mode was not asked
// for.
struct Arguments {
    hg::dataserver::ServerOptions server;
    std::string dataDirectory;
    std::string store;  // etcd://...
    std::string restore;
    std::string importFrom;
    std::string exportTo;
    bool force = false;
    // Defaults are 5000 and 1000 ms, which addSeconds shows in the usage as 5 and 1 seconds.
    std::chrono::milliseconds etcdTimeout{5000};
    std::chrono::milliseconds etcdCheck{1000};
};

// A check whose wording is its message alone (the usage shows the value's name, not the check's).
CLI::Validator quiet(CLI::Validator check) {
    // CLI11 adds a validator's description to the usage; an empty one keeps the usage down to the
    // value's type name.
    return check.description("");
}

// Turns a predicate into a CLI11 check: an empty string accepts, and anything else is the error,
// e.g. "not an IP address: 1.2.3".
CLI::Validator valid(bool (*accepts)(const std::string&), std::string what) {
    return quiet(CLI::Validator(
        [accepts, what](const std::string& text) {
            return accepts(text) ? std::string() : what + ": " + text;
        },
        ""));
}

// Seconds on the command line, milliseconds inside.
void addSeconds(CLI::App& app, const std::string& name, std::chrono::milliseconds& target,
                const std::string& what) {
    // The default is printed from target before any parsing, e.g. 5000 ms prints "5" and 1500 ms
    // prints "1.5".
    char defaultText[32];
    std::snprintf(defaultText, sizeof defaultText, "%g",
                  static_cast<double>(target.count()) / 1000);
    app.add_option_function<double>(
           name,
           [&target](double seconds) {
               // Rounds to the nearest millisecond: 1.2345 s gives 1234.5 + 0.5, truncated to 1235
               // ms. The range check keeps the lowest value, 0.001 s, at 1 ms.
               target = std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
           },
           what + " (default " + defaultText + ")")
        ->type_name("SECONDS")
        ->check(quiet(CLI::Range(0.001, 86400.0)));
}

// Registers every option, binding each to a field of a, along with the relations between them:
// --store excludes --data, and --import and --export each need --store and exclude --data.
// --import together with --export passes here and is refused in main.
void describe(CLI::App& app, Arguments& a) {
    app.description(
        "hgserver serves the data files of DIR (groups.ini ... welcome.ini, repair.ini, "
        "locker.txt)\n"
        "to the locker and the console of the network edition on TCP port 10000.");
    app.footer(
        "SAVE and KILL are accepted only from the --admin-from ranges (default: loopback only).\n"
        "The protocol has no authentication and no encryption: run it on a trusted network only.\n"
        "hgserver --restore FILE --data DIR puts the previous version of FILE (FILE.old) back;\n"
        "stop the server first. With --store etcd://... several replicas serve one data set;\n"
        "--restore works there too, with the replicas running. See hgserver(1).");
    app.get_formatter()->column_width(26);
    app.set_version_flag("--version", std::string("hgserver ") + HG_VERSION);
    CLI::Option* data = app.add_option("--data", a.dataDirectory, "the directory of the data files")
                            ->type_name("DIR");
    CLI::Option* store =
        app.add_option("--store", a.store,
                       "the data set on an etcd cluster shared by several replicas: "
                       "etcd://HOST:PORT[,HOST:PORT...][/PREFIX]")
            ->type_name("ADDRESS")
            ->excludes(data)
            ->check(quiet(CLI::Validator(
                [](const std::string& text) {
                    // parseEtcdAddress supplies its own error text, which becomes the parse error;
                    // the later uses dereference its result without checking because this check
                    // has passed.
                    const auto parsed = etcd::parseEtcdAddress(text);
                    return parsed ? std::string() : parsed.error();
                },
                "")));
    app.add_option("--import", a.importFrom,
                   "store the data set of the directory DIR under --store's prefix and end")
        ->type_name("DIR")
        ->needs(store)
        ->excludes(data);
    app.add_option("--export", a.exportTo,
                   "write the data set under --store's prefix into the directory DIR and end")
        ->type_name("DIR")
        ->needs(store)
        ->excludes(data);
    app.add_flag("--force", a.force,
                 "--import replaces a data set already there; --export replaces data files");
    addSeconds(app, "--etcd-timeout", a.etcdTimeout, "the most one etcd request may take");
    addSeconds(app, "--etcd-check", a.etcdCheck,
               "how often a replica asks whether its etcd member still serves");
    // --restore declares no relation: main sends it to the etcd store when --store is given, and
    // to --data otherwise.
    app.add_option("--restore", a.restore,
                   "put the previous version of FILE back (the replaced one becomes FILE.old) "
                   "and end")
        ->type_name("FILE");
    app.add_option("--listen", a.server.listenAddress,
                   "the address to listen on (default 0.0.0.0; :: for IPv6 too)")
        ->type_name("ADDRESS")
        ->check(valid(
            [](const std::string& text) {
                return hg::dataserver::IpAddress::parse(text).has_value();
            },
            "not an IP address"));
    app.add_option("--port", a.server.port, "the TCP port (default 10000; the clients use 10000)")
        ->type_name("N")
        ->check(quiet(CLI::Range(1, 65535)));
    app.add_option_function<std::vector<std::string>>(
           "--admin-from",
           [&a](const std::vector<std::string>& ranges) {
               // CLI11 runs the check below on each value before this callback, so every parse
               // here has a value. Clearing first makes the list exactly the given ranges.
               a.server.administrators.clear();
               for (const std::string& range : ranges)
                   a.server.administrators.push_back(*AddressRange::parse(range));
           },
           "a range that may SAVE and KILL (repeatable; default loopback only)")
        ->type_name("CIDR")
        ->check(valid([](const std::string& text) { return AddressRange::parse(text).has_value(); },
                      "not an address or CIDR range"));
    app.add_option("--max-connections", a.server.maxConnections,
                   "connections served at once (default 4096)")
        ->type_name("N")
        ->check(quiet(CLI::PositiveNumber));
    app.add_option("--max-per-address", a.server.maxPerAddress,
                   "connections at once from one client address, an IPv6 /64 counting as one "
                   "(default 64)")
        ->type_name("N")
        ->check(quiet(CLI::PositiveNumber));
    addSeconds(app, "--request-timeout", a.server.requestTimeout,
               "from connect to the whole request");
    addSeconds(app, "--idle-timeout", a.server.idleTimeout,
               "no byte moved after the request: the connection is closed");
    addSeconds(app, "--transfer-timeout", a.server.transferTimeout,
               "from the request to the reply taken or the SAVE ended");
    app.add_option("--max-save", a.server.maxSaveBytes, "bytes of one SAVE (default 64 MiB)")
        ->type_name("BYTES")
        ->check(quiet(CLI::PositiveNumber));
    app.add_option("--max-save-total", a.server.maxSaveTotal,
                   "bytes of all unfinished SAVEs together (default 256 MiB)")
        ->type_name("BYTES")
        ->check(quiet(CLI::PositiveNumber));
    addSeconds(app, "--refusal-interval", a.server.refusalInterval,
               "refusals are logged once per client in it, then summed up");
}

// Every connection needs a descriptor: take all the system allows this process.
void raiseDescriptorLimit() {
    // Only the soft limit is raised to the hard one. If getrlimit fails or the two are already
    // equal nothing changes, and a setrlimit failure is reported but does not stop the server.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            std::perror("hgserver: setrlimit");
    }
}

// The served file named on the command line: "pfile.ini", "PFILE.INI" or "PFILE".
const ServedFile* fileNamed(std::string_view name) {
    // Matches the path without its first character, or the save name when there is one, ignoring
    // case. The first match in servedFiles order wins, and null means no such file, which both
    // restores turn into exit code 2.
    for (const ServedFile& file : hg::dataserver::servedFiles()) {
        if (hg::ascii::equalIgnoringCase(name, file.path.substr(1)) ||
            (!file.saveName.empty() && hg::ascii::equalIgnoringCase(name, file.saveName))) {
            return &file;
        }
    }
    return nullptr;
}

// Run by root, --restore works as the owner of the data directory, so that the files it writes
// stay the server's.
bool becomeOwnerOf(const struct stat& directory) {
    // Nothing changes when the process is not root, or when root owns the directory.
    if (::geteuid() != 0 || directory.st_uid == 0)
        return true;
    // Supplementary groups and the group are dropped before the user, because once setuid leaves
    // root the process can no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(directory.st_gid) != 0 ||
        ::setuid(directory.st_uid) != 0) {
        std::fprintf(stderr, "hgserver: cannot become the owner of the data directory: %s\n",
                     std::strerror(errno));
        return false;
    }
    return true;
}

// Exit codes are 2 for a name that is no served file, 1 for any failure and 0 when the file was
// put back. Ownership is taken before the store touches the directory, so every file written gets
// the directory owner's ids.
int restore(const Arguments& a, const struct stat& directory) {
    const ServedFile* file = fileNamed(a.restore);
    if (file == nullptr) {
        std::fprintf(stderr, "hgserver: --restore: %s is none of the server's files\n",
                     a.restore.c_str());
        return 2;
    }
    if (!becomeOwnerOf(directory))
        return 1;
    hg::LinuxFiles files(a.dataDirectory);
    hg::dataserver::DirectoryStore store(files);
    // claim fails while another process holds the directory, which is why the message asks for the
    // server to be stopped.
    if (hg::Status claimed = store.claim(); !claimed) {
        std::fprintf(stderr, "hgserver: %s; stop it before --restore\n",
                     claimed.error().message.c_str());
        return 1;
    }
    if (hg::Status restored = store.restorePrevious(*file); !restored) {
        std::fprintf(stderr, "hgserver: %s\n", restored.error().message.c_str());
        return 1;
    }
    const std::string path = files.resolve(file->path);
    std::printf("hgserver: %s holds its previous version again; the version it replaced is %s\n",
                path.c_str(), files.resolve(hg::previousPathOf(file->path)).c_str());
    return 0;
}

// Derives the etcd timings: the connect timeout is the request timeout capped at 1 s, and the
// commit bound is twice the request timeout but at least 10 s. With the default 5 s: connect 1 s,
// bound 10 s; with 8 s: connect 1 s, bound 16 s.
etcd::EtcdStoreOptions etcdOptions(const Arguments& a) {
    etcd::EtcdStoreOptions options;
    options.client.requestTimeout = a.etcdTimeout;
    options.client.connectTimeout = std::min(a.etcdTimeout, std::chrono::milliseconds(1000));
    options.checkInterval = a.etcdCheck;
    options.commitBound = std::max(2 * a.etcdTimeout, std::chrono::milliseconds(10000));
    return options;
}

// The stop signals are taken from a descriptor by the event loop; a client that goes away
// mid-reply is an error of that send, not a signal.
bool blockStopSignals(sigset_t& stop) {
    // The signals are blocked, not handled, so a stop signal that arrives before the event loop
    // runs stays pending instead of ending the process.
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    if (::sigprocmask(SIG_BLOCK, &stop, nullptr) != 0) {
        std::perror("hgserver: sigprocmask");
        return false;
    }
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

// Listens and serves the data set until a stop signal. `what` names it in the log.
int serveData(Arguments& a, hg::dataserver::DataSet& data, const std::string& what,
              hg::dataserver::Replication* replication) {
    // Raised before listening so that the connections the server accepts can get descriptors up to
    // the hard limit.
    raiseDescriptorLimit();
    hg::dataserver::Server server(data, a.server, stderr, replication);
    if (hg::Status listening = server.listen(); !listening) {
        std::fprintf(stderr, "hgserver: %s\n", listening.error().message.c_str());
        return 1;
    }
    const std::string serving = "serving " + what + " on " + a.server.listenAddress + " port " +
                                std::to_string(a.server.port);
    std::fprintf(stderr, "hgserver: %s\n", serving.c_str());
    std::fflush(stderr);
    // The same text goes to the log and to tellReady, and only after listen has succeeded.
    hg::dataserver::tellReady(serving);
    // run is given the same two signals that blockStopSignals blocked; its success becomes exit
    // code 0.
    if (hg::Status ran = server.run({SIGTERM, SIGINT}); !ran) {
        std::fprintf(stderr, "hgserver: %s\n", ran.error().message.c_str());
        return 1;
    }
    return 0;
}

int serve(Arguments& a) {
    // Without --admin-from, the administrator ranges default to loopbackOnly().
    if (a.server.administrators.empty())
        a.server.administrators = hg::dataserver::loopbackOnly();
    sigset_t stop;
    // Blocked before the claim and the load, so a stop during either is held for the event loop.
    if (!blockStopSignals(stop))
        return 1;

    hg::LinuxFiles files(a.dataDirectory);
    hg::dataserver::DirectoryStore store(files);
    if (hg::Status claimed = store.claim(); !claimed) {
        std::fprintf(stderr, "hgserver: %s\n", claimed.error().message.c_str());
        return 1;
    }
    hg::LinuxClock clock;
    hg::dataserver::DataSet data(store, clock);
    // Every problem is logged, then any one of them refuses the whole start.
    const std::vector<std::string> problems = data.load();
    for (const std::string& problem : problems)
        std::fprintf(stderr, "hgserver: %s\n", problem.c_str());
    if (!problems.empty()) {
        std::fprintf(stderr,
                     "hgserver: not serving: a file that cannot be read would be served as "
                     "empty; mend or remove it\n");
        return 1;
    }
    // Only files with a save name are warned about when absent; the server still starts and
    // answers their GET as empty.
    for (const ServedFile& file : hg::dataserver::servedFiles()) {
        if (!data.holds(file) && !file.saveName.empty()) {
            const std::string_view name = file.path.substr(1);
            std::fprintf(stderr, "hgserver: no %.*s in %s; GET %.*s is answered as an empty file\n",
                         static_cast<int>(name.size()), name.data(), a.dataDirectory.c_str(),
                         static_cast<int>(file.getName.size()), file.getName.data());
        }
    }
    // Passing no replication means the directory store serves alone, and the log names the
    // directory.
    return serveData(a, data, a.dataDirectory, nullptr);
}

// Reads the whole data set, waiting while etcd cannot give it; false when a stop signal came
// first. A replica answers nobody before it holds a whole copy.
bool connectWhole(etcd::EtcdStore& store, const std::string& address, const sigset_t& stop) {
    // Retries until a whole copy is read or a stop signal comes. Each attempt updates the status,
    // but only attempts 0, 30, 60 and so on are logged. sigtimedwait on the blocked stop set is
    // both the one-second pause and the way out.
    for (int attempt = 0;; ++attempt) {
        const etcd::Result<std::int64_t> connected = store.connect();
        if (connected) {
            std::fprintf(stderr, "hgserver: read the data set of %s at revision %lld\n",
                         address.c_str(), static_cast<long long>(*connected));
            return true;
        }
        const std::string waiting = "waiting for etcd: " + connected.error().message;
        if (attempt % 30 == 0)
            std::fprintf(stderr, "hgserver: %s\n", waiting.c_str());
        hg::dataserver::tellStatus(waiting);
        const timespec second{1, 0};
        if (const int signal = ::sigtimedwait(&stop, nullptr, &second); signal > 0) {
            std::fprintf(stderr, "hgserver: ending on %s\n", strsignal(signal));
            return false;
        }
    }
}

// The order is: signals blocked, the whole data set read from etcd, DataSet loaded from the store,
// then start and serve. A stop while waiting for etcd ends with exit code 0, as a normal stop
// does.
int serveReplica(Arguments& a) {
    if (a.server.administrators.empty())
        a.server.administrators = hg::dataserver::loopbackOnly();
    sigset_t stop;
    if (!blockStopSignals(stop))
        return 1;
    // The address already passed the --store check, so its parse result is dereferenced here.
    etcd::EtcdStore store(*etcd::parseEtcdAddress(a.store), etcdOptions(a));
    if (!connectWhole(store, a.store, stop))
        return 0;
    hg::LinuxClock clock;
    hg::dataserver::DataSet data(store, clock);
    data.load();
    store.start();
    return serveData(a, data, a.store, &store);
}

// Unlike serving, a single failed connect ends the run with 1 instead of waiting. The store is
// started before the restore, and no directory ownership is involved.
int restoreReplicated(const Arguments& a) {
    const ServedFile* file = fileNamed(a.restore);
    if (file == nullptr) {
        std::fprintf(stderr, "hgserver: --restore: %s is none of the server's files\n",
                     a.restore.c_str());
        return 2;
    }
    etcd::EtcdStore store(*etcd::parseEtcdAddress(a.store), etcdOptions(a));
    if (const etcd::Result<std::int64_t> connected = store.connect(); !connected) {
        std::fprintf(stderr, "hgserver: %s\n", connected.error().message.c_str());
        return 1;
    }
    store.start();
    if (hg::Status restored = store.restorePrevious(*file); !restored) {
        std::fprintf(stderr, "hgserver: %s\n", restored.error().message.c_str());
        return 1;
    }
    std::printf(
        "hgserver: %.*s holds its previous version again in %s; the version it replaced "
        "is the previous one now\n",
        static_cast<int>(file->getName.size()), file->getName.data(), a.store.c_str());
    return 0;
}

// --import and --export: the directory is claimed, so no server serves it meanwhile.
int migrate(const Arguments& a) {
    // main refuses --import together with --export, so a non-empty importFrom always means
    // importing.
    const bool importing = !a.importFrom.empty();
    const std::string& dir = importing ? a.importFrom : a.exportTo;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "hgserver: %s is not a directory\n", dir.c_str());
        return 1;
    }
    hg::LinuxFiles files(dir);
    hg::dataserver::DirectoryStore directory(files);
    if (hg::Status claimed = directory.claim(); !claimed) {
        std::fprintf(stderr, "hgserver: %s; stop it first\n", claimed.error().message.c_str());
        return 1;
    }
    const etcd::EtcdAddress address = *etcd::parseEtcdAddress(a.store);
    // Only the client part of the etcd options is used: import and export talk to etcd through a
    // Client and a Layout, not through an EtcdStore.
    etcd::Client client(address.endpoints, etcdOptions(a).client);
    const etcd::Layout layout(address.prefix);
    const hg::Expected<std::string> done =
        importing ? etcd::importDirectory(client, layout, files, directory, a.force)
                  : etcd::exportDirectory(client, layout, files, directory, a.force);
    if (!done) {
        std::fprintf(stderr, "hgserver: %s\n", done.error().message.c_str());
        return 1;
    }
    std::printf("hgserver: %s\n", done->c_str());
    return 0;
}

}  // namespace

// Exit codes are 0 for help, version and success, 2 for command line errors and 1 for runtime
// failures.
int main(int argc, char** argv) {
    Arguments arguments;
    CLI::App app("", "hgserver");
    describe(app, arguments);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "hgserver: " << e.what() << "\n" << app.help();
        return 2;
    }
    // With --store, --import or --export take precedence over --restore; otherwise --restore
    // chooses restoreReplicated instead of serving.
    if (!arguments.store.empty()) {
        // The declared option relations do not exclude these two from each other, so the check is
        // made here.
        if (!arguments.importFrom.empty() && !arguments.exportTo.empty()) {
            std::fprintf(stderr, "hgserver: --import and --export are one at a time\n");
            return 2;
        }
        if (!arguments.importFrom.empty() || !arguments.exportTo.empty())
            return migrate(arguments);
        return arguments.restore.empty() ? serveReplica(arguments) : restoreReplicated(arguments);
    }
    if (arguments.dataDirectory.empty()) {
        std::cerr << "hgserver: --data is required (or --store etcd://...)\n" << app.help();
        return 2;
    }
    // The directory's stat is kept for restore, which may take on its owner and group.
    struct stat directory {};
    if (::stat(arguments.dataDirectory.c_str(), &directory) != 0 || !S_ISDIR(directory.st_mode)) {
        std::fprintf(stderr, "hgserver: %s is not a directory\n", arguments.dataDirectory.c_str());
        return 1;
    }
    return arguments.restore.empty() ? serve(arguments) : restore(arguments, directory);
}
