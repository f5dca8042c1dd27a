// A real SNMP agent for the interoperability tests: Debian's snmpd, started
// on 127.0.0.1 on a free port with a private configuration and state
// directory, and killed when the object goes (the child also dies with the
// test process, whatever way that ends).
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "mgmt/snmp/snmp_test_support.h"

namespace snmptest {

class SnmpdAgent {
public:
    static constexpr const char* kBinary = "/usr/sbin/snmpd";

    static bool Available() { return ::access(kBinary, X_OK) == 0; }

    // Starts the agent; Port() is 0 when it could not be started.
    SnmpdAgent() {
        char tmpl[] = "/tmp/vx_snmpd_XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        itsDir = tmpl;
        {
            // Only the communities: an agentAddress line here as well as on
            // the command line makes the agent fail to bind, and a sysContact
            // line would make sysContact read-only.
            std::ofstream conf(itsDir + "/snmpd.conf");
            conf << "rocommunity public 127.0.0.1\n"
                 << "rwcommunity private 127.0.0.1\n";
        }
        for (int attempt = 0; attempt < 5 && itsPort == 0; ++attempt) {
            uint16_t port = FreePort();
            if (port != 0 && Start(port)) itsPort = port;
        }
    }
    ~SnmpdAgent() {
        Stop();
        if (!itsDir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(itsDir, ec);
        }
    }
    SnmpdAgent(const SnmpdAgent&) = delete;
    SnmpdAgent& operator=(const SnmpdAgent&) = delete;

    uint16_t Port() const { return itsPort; }
    pid_t Pid() const { return itsPid; }

private:
    static uint16_t FreePort() {
        uint16_t port = 0;
        int fd = bound_udp_socket("127.0.0.1", 0, &port);
        if (fd < 0) return 0;
        ::close(fd);
        return port;
    }

    bool Start(uint16_t port) {
        std::string conf = itsDir + "/snmpd.conf";
        std::string endpoint = "udp:127.0.0.1:" + std::to_string(port);
        // State, configuration and home of its own: nothing of the
        // machine's /var/lib/snmp or /etc/snmp is read or made.
        std::string state = "SNMP_PERSISTENT_DIR=" + itsDir;
        std::string confPath = "SNMPCONFPATH=" + itsDir;
        std::string home = "HOME=" + itsDir;
        ::mkdir((itsDir + "/cert_indexes").c_str(), 0700);
        std::string log = itsDir + "/snmpd.log";
        // Everything the child needs is made before the fork: between fork
        // and exec only async-signal-safe calls are allowed.
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) return false;
        pid_t parent = ::getpid();
        pid_t pid = ::fork();
        if (pid < 0) {
            ::close(out);
            return false;
        }
        if (pid == 0) {
            // Dies with the test process, even when that one is killed.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            char* argv[] = {const_cast<char*>(kBinary), const_cast<char*>("-f"), const_cast<char*>("-Lo"),
                            const_cast<char*>("-C"), const_cast<char*>("-c"), const_cast<char*>(conf.c_str()),
                            const_cast<char*>(endpoint.c_str()), nullptr};
            char* envp[] = {const_cast<char*>(state.c_str()), const_cast<char*>(confPath.c_str()),
                            const_cast<char*>(home.c_str()), const_cast<char*>("MIBS="), nullptr};
            ::execve(kBinary, argv, envp);
            ::_exit(127);
        }
        ::close(out);
        itsPid = pid;
        if (WaitReady(port)) return true;
        Stop();
        return false;
    }

    // Ready once it answers a get of sysUpTime.0.
    bool WaitReady(uint16_t port) {
        Pdu req;
        req.community = "public";
        req.type = 0xA0;
        req.request_id = 77;
        req.bindings.push_back(vb_of("1.3.6.1.2.1.1.3.0", 0x05, {}));
        Bytes bytes = encode(req);
        int fd = bound_udp_socket("127.0.0.1", 0, nullptr);
        if (fd < 0) return false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = inet_addr("127.0.0.1");
        bool ready = false;
        for (int i = 0; i < 100 && !ready; ++i) {
            int status = 0;
            if (::waitpid(itsPid, &status, WNOHANG) == itsPid) {
                itsPid = -1;  // it ended: the port was taken, most likely
                break;
            }
            ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                uint8_t buf[1500];
                ready = ::recv(fd, buf, sizeof buf, 0) > 0;
            }
        }
        ::close(fd);
        return ready;
    }

    void Stop() {
        if (itsPid <= 0) return;
        ::kill(itsPid, SIGKILL);
        int status = 0;
        ::waitpid(itsPid, &status, 0);
        itsPid = -1;
    }

    std::string itsDir;
    uint16_t itsPort = 0;
    pid_t itsPid = -1;
};

}  // namespace snmptest
