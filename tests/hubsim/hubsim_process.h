// Runs vx-hubsim as a child process on free loopback ports, and the
// net-snmp command-line tools against it. The child is always ended: by
// the destructor, and by the kernel if the test process dies first.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hubsim_test {

struct Exit_Result {
    int status = -1;     // exit status, or 128 + signal
    std::string output;  // standard output and standard error together
};

// Runs vx-hubsim with `args` to its end (for --help, bad scenarios).
Exit_Result run_hubsim(const std::vector<std::string>& args);

class Hubsim_Process {
public:
    Hubsim_Process() = default;
    Hubsim_Process(const Hubsim_Process&) = delete;
    Hubsim_Process& operator=(const Hubsim_Process&) = delete;
    ~Hubsim_Process();

    // Starts with --port 0 --control-port 0 --manual-clock (without it when
    // manual_clock is false) plus `args` and waits for the ready line. False
    // (with the reason in error()) if it did not come up.
    bool start(const std::vector<std::string>& args, bool manual_clock = true);
    // Standard error of the next start goes to `path` (default: nowhere).
    void set_error_file(const std::string& path) { its_error_file = path; }
    // SIGTERM (or `sig`), then the exit status; SIGKILL after five seconds.
    int stop(int sig = 15);

    uint16_t port() const { return its_port; }
    uint16_t control_port() const { return its_control; }
    const std::string& error() const { return its_error; }

    std::string control(const std::string& command) const;

    // Runs a net-snmp tool: "<tool> -v1 -On -Ir -t 0.5 -r 0 -c <community>
    // <host>:<port> <args>" and returns what it printed (stdout and stderr).
    std::string snmp(const std::string& tool, const std::string& community, const std::string& args,
                     const std::string& host = "127.0.0.1") const;

private:
    int its_pid = -1;
    uint16_t its_port = 0;
    uint16_t its_control = 0;
    std::string its_error;
    std::string its_error_file;
};

std::string run_command(const std::string& cmd);

// "OID = TYPE: value" lines of net-snmp output: numeric OID without its
// leading dot -> "TYPE: value".
std::map<std::string, std::string> parse_snmp_lines(const std::string& out);

// Just the number of an INTEGER, Counter32, Gauge32 or Timeticks line.
std::optional<uint64_t> snmp_number(const std::string& typed_value);

// One datagram to 127.x.x.x and the answer with its source address.
struct Udp_Answer {
    std::vector<uint8_t> bytes;
    uint32_t from_ip = 0;
};
std::optional<Udp_Answer> udp_exchange(uint32_t ip, uint16_t port, const std::vector<uint8_t>& request,
                                       int timeout_ms = 1000);

std::string scenario_path(const std::string& name);

} // namespace hubsim_test
