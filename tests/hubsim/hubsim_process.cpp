/*
 * Runs the emulator as a forked child, either to its end (run_hubsim gathers combined output and
 * exit status) or as a server. In server mode, start reads the first stdout line to learn the SNMP
 * and control ports, so start must precede port(), control() and snmp(), and set_error_file must
 * precede start. stop signals the child, polls for its exit and falls back to SIGKILL. The
 * destructor calls stop as well. control sends one datagram through udp_exchange. snmp shells out
 * to a net-snmp tool through run_command, whose text parse_snmp_lines and snmp_number turn into
 * values.
 */
#include "hubsim_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

#include "support/net_snmp_state.h"

namespace hubsim_test {
namespace {

// Child side of fork: never returns.
[[noreturn]] void exec_hubsim(const std::vector<std::string>& args, int out_fd, int err_fd)
{
    // Has the kernel SIGKILL the child when its parent dies, so a crashed test leaves no emulator
    // holding ports.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The pipes carry O_CLOEXEC, so their original descriptors close at execv, but the dup2 copies
    // at 1 and 2 lack the flag and stay open.
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    std::vector<char*> argv;
    static std::string exe = HUBSIM_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached only if execv failed; _exit skips the atexit handlers and stdio buffers duplicated
    // by fork.
    _exit(127);
}

// Gives the exit code, or 128 plus the signal (SIGTERM 15 gives 143, SIGKILL 9 gives 137), else
// -1.
int decode_status(int st)
{
    if (WIFEXITED(st))
        return WEXITSTATUS(st);
    if (WIFSIGNALED(st))
        return 128 + WTERMSIG(st);
    return -1;
}

// Waits for the child up to `ms`; -1 if it is still running.
int wait_for(int pid, int ms)
{
    // Checks every 10 ms without blocking, so 5000 ms is up to 501 checks. waitpid gives 0 while
    // the child runs and below 0 on error, and both end in -1.
    for (int waited = 0; waited <= ms; waited += 10) {
        int st = 0;
        int r = waitpid(pid, &st, WNOHANG);
        if (r == pid)
            return decode_status(st);
        if (r < 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

} // namespace

std::string scenario_path(const std::string& name)
{
    return std::string(HUBSIM_SCENARIO_DIR) + "/" + name + ".json";
}

Exit_Result run_hubsim(const std::vector<std::string>& args)
{
    Exit_Result r;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return r;
    int pid = fork();
    if (pid == 0)
        exec_hubsim(args, fds[1], fds[1]);
    // read returns 0 only once every write end is closed, so the parent must drop its own copy.
    close(fds[1]);
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        r.output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = decode_status(st);
    return r;
}

Hubsim_Process::~Hubsim_Process()
{
    stop(SIGKILL);
}

bool Hubsim_Process::start(const std::vector<std::string>& args, bool manual_clock)
{
    // Port 0 lets the emulator pick free ports, which it reports on the ready line.
    std::vector<std::string> all = {"--port", "0", "--control-port", "0"};
    if (manual_clock)
        all.push_back("--manual-clock");
    all.insert(all.end(), args.begin(), args.end());
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    int null_fd = its_error_file.empty() ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                                         : open(its_error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    its_pid = fork();
    if (its_pid == 0)
        exec_hubsim(all, fds[1], null_fd);
    // Without this close, a child that died before the ready line would leave read blocked instead
    // of returning 0.
    close(fds[1]);
    close(null_fd);
    std::string line;
    pollfd p{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reads one octet at a time up to the newline, polling in 100 ms steps so the 10-second
    // deadline is still checked.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (poll(&p, 1, 100) <= 0)
            continue;
        char ch = 0;
        if (read(fds[0], &ch, 1) != 1)
            break;
        line += ch;
    }
    close(fds[0]);
    unsigned port = 0, control = 0;
    // Both numbers must parse and the SNMP port must be nonzero, as in "ready port=40123
    // control=40124"; otherwise the child is killed and reaped.
    if (std::sscanf(line.c_str(), "ready port=%u control=%u", &port, &control) != 2 || port == 0) {
        its_error = "no ready line, got \"" + line + "\"";
        stop(SIGKILL);
        return false;
    }
    its_port = static_cast<uint16_t>(port);
    its_control = static_cast<uint16_t>(control);
    return true;
}

int Hubsim_Process::stop(int sig)
{
    if (its_pid <= 0)
        return -1;
    kill(its_pid, sig);
    int status = wait_for(its_pid, 5000);
    if (status < 0) {
        kill(its_pid, SIGKILL);
        int st = 0;
        waitpid(its_pid, &st, 0);
        status = decode_status(st);
    }
    // Cleared so a second stop, or the destructor, returns at once.
    its_pid = -1;
    return status;
}

std::string Hubsim_Process::control(const std::string& command) const
{
    std::vector<uint8_t> bytes(command.begin(), command.end());
    // Generous: a sanitizer build on a loaded machine may answer late.
    auto a = udp_exchange(0x7F000001, its_control, bytes, 5000);
    return a ? std::string(a->bytes.begin(), a->bytes.end()) : "<no answer>";
}

std::string Hubsim_Process::snmp(const std::string& tool, const std::string& community, const std::string& args,
                                 const std::string& host) const
{
    std::ostringstream cmd;
    // -On prints numeric OIDs with a leading dot, the form parse_snmp_lines keeps; -t 0.5 -r 0
    // means one half-second try.
    cmd << tool << " -v1 -On -Ir -t 0.5 -r 0 -c '" << community << "' " << host << ":" << its_port << " " << args
        << " 2>&1";
    return run_command(cmd.str());
}

std::string run_command(const std::string& cmd)
{
    std::string out;
    // No MIB files (numeric identifiers need none), and net-snmp's state
    // and configuration of this test's own.
    std::string full = NetSnmpEnv() + cmd;
    FILE* f = popen(full.c_str(), "r");
    if (!f)
        return out;
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    // The tool's exit status is dropped, so failures show only in the returned text.
    pclose(f);
    return out;
}

std::map<std::string, std::string> parse_snmp_lines(const std::string& out)
{
    std::map<std::string, std::string> m;
    std::istringstream in(out);
    std::string line;
    // ".1.3.6.1.2.1.1.3.0 = Timeticks: (100) 0:00:01.00" maps "1.3.6.1.2.1.1.3.0" to "Timeticks:
    // (100) 0:00:01.00". Lines lacking a leading dot or " = " are skipped, and a repeated OID
    // keeps its last value.
    while (std::getline(in, line)) {
        size_t eq = line.find(" = ");
        if (eq == std::string::npos || line.empty() || line[0] != '.')
            continue;
        m[line.substr(1, eq - 1)] = line.substr(eq + 3);
    }
    return m;
}

std::optional<uint64_t> snmp_number(const std::string& typed_value)
{
    // "Counter32: 5", "INTEGER: 5", "Timeticks: (100) 0:00:01.00"
    size_t colon = typed_value.find(": ");
    if (colon == std::string::npos)
        return std::nullopt;
    // For "Timeticks: (100) 0:00:01.00" the "(" is dropped and stoull stops at the first
    // non-digit, giving 100; "INTEGER: -5" gives nullopt.
    std::string v = typed_value.substr(colon + 2);
    if (!v.empty() && v[0] == '(')
        v = v.substr(1);
    if (v.empty() || v[0] < '0' || v[0] > '9')
        return std::nullopt;
    return std::stoull(v);
}

std::optional<Udp_Answer> udp_exchange(uint32_t ip, uint16_t port, const std::vector<uint8_t>& request,
                                       int timeout_ms)
{
    // A fresh socket per call: the kernel picks its local port at sendto, and no stale answer can
    // be read.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    std::optional<Udp_Answer> answer;
    if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) >= 0) {
        pollfd p{fd, POLLIN, 0};
        // Waits once; the first datagram is the answer, whoever sent it, with from_ip in host byte
        // order.
        if (poll(&p, 1, timeout_ms) == 1) {
            uint8_t buf[65536];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n >= 0)
                answer = Udp_Answer{std::vector<uint8_t>(buf, buf + n), ntohl(from.sin_addr.s_addr)};
        }
    }
    close(fd);
    return answer;
}

} // namespace hubsim_test
