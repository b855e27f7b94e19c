// HgServerProcess: the real hgserver, started by a test on a loopback address of its own and ended
// with SIGTERM. Its stderr goes to a file the test can read. Also used by the benchmarks, so it
// reports a start that fails on stderr and aborts rather than through the test framework.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/core/Loopback.h"
#include "platform/fake/core/TempDirectory.h"

namespace hg::fake {

class HgServerProcess {
public:
    // Starts `program` serving dataDirectory; `extra` are further options. Retries on another
    // address while the one drawn is taken.
    HgServerProcess(std::string program, std::string dataDirectory,
                    std::vector<std::string> extra = {})
        : program_(std::move(program)) {
        for (int attempt = 0; attempt < 20 && pid_ < 0; ++attempt) {
            address_ = randomLoopbackAddress();
            std::vector<std::string> args{"--data", dataDirectory, "--listen", address_};
            args.insert(args.end(), extra.begin(), extra.end());
            start(args);
        }
        if (pid_ < 0) {
            std::fprintf(stderr, "hgserver did not start: %s\n", log().c_str());
            std::abort();
        }
    }
    // A replica of the data set at `store.address` (etcd://...), instead of a directory.
    struct Store {
        std::string address;
    };
    HgServerProcess(std::string program, const Store& store, std::vector<std::string> extra = {})
        : program_(std::move(program)) {
        for (int attempt = 0; attempt < 20 && pid_ < 0; ++attempt) {
            address_ = randomLoopbackAddress();
            std::vector<std::string> args{"--store", store.address, "--listen", address_};
            args.insert(args.end(), extra.begin(), extra.end());
            start(args);
        }
        if (pid_ < 0) {
            std::fprintf(stderr, "hgserver did not start: %s\n", log().c_str());
            std::abort();
        }
    }
    HgServerProcess(const HgServerProcess&) = delete;
    HgServerProcess& operator=(const HgServerProcess&) = delete;
    ~HgServerProcess() { stop(); }

    const std::string& address() const { return address_; }
    pid_t pid() const { return pid_; }
    std::string log() const {
        return scratch_.exists("hgserver.log") ? scratch_.readFile("hgserver.log") : "";
    }
    // True while it runs.
    bool running() {
        if (pid_ < 0)
            return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
        }
        return pid_ >= 0;
    }
    // SIGTERM and wait: its exit status (-1 when killed by a signal).
    int stop() { return end(SIGTERM); }
    // The signal and wait: its exit status (-1 when killed by the signal).
    int end(int signal) {
        if (running()) {
            ::kill(pid_, signal);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
        }
        return exitStatus_;
    }

private:
    void start(const std::vector<std::string>& args) {
        const std::string logPath = scratch_ / "hgserver.log";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int err = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || ::dup2(err, 2) < 0)
                ::_exit(126);
            std::vector<char*> argv{const_cast<char*>(program_.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program_.c_str(), argv.data());
            ::_exit(127);
        }
        if (pid < 0)
            return;
        pid_ = pid;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < giveUp) {
            if (log().find("hgserver: serving") != std::string::npos)
                return;
            if (!running())
                return;  // the address was taken (or the program failed): the caller retries
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stop();
    }

    std::string program_;
    TempDirectory scratch_;
    std::string address_;
    pid_t pid_ = -1;
    int exitStatus_ = -1;
};

}  // namespace hg::fake
