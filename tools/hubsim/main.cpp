// vx-hubsim: an SNMP version 1 hub chassis emulator on loopback addresses.

#include "scenario.h"
#include "server.h"
#include "sim.h"

#include <arpa/inet.h>
#include <getopt.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char* const usage_text =
    "usage: vx-hubsim --scenario FILE|NAME [options]\n"
    "\n"
    "An SNMP version 1 agent that answers like a populated hub chassis.\n"
    "\n"
    "  --scenario FILE|NAME  scenario file, or the name of a shipped one\n"
    "                        (full, small, two-thinwire, unknown-module)\n"
    "  --address A           chassis agent address, a loopback address (127.0.0.1)\n"
    "  --chassis N           serve N chassis of the scenario, chassis k at the base\n"
    "                        address + k - 1, module agents of their own in the\n"
    "                        next blocks (127.2.x.y, ...), each chassis with its\n"
    "                        own counters, faults and tables\n"
    "  --base-address A      the first chassis' address with --chassis (127.1.0.1)\n"
    "  --seed S              with --chassis: the chassis' traffic phases (1); the\n"
    "                        same seed gives the same counters\n"
    "  --port N              UDP port of every agent (VX_SNMP_PORT, else 161);\n"
    "                        0 lets the system pick, shown on the ready line\n"
    "  --community C         hub community (the scenario's, else \"public\")\n"
    "  --control-port N      text control socket on 127.0.0.1:N (0 = any free port)\n"
    "  --manual-clock        time stands still until the control command advance\n"
    "  --fault FAULT         inject a fault from the start, as the control command\n"
    "                        \"fault FAULT\" (repeatable), e.g. --fault timeout,\n"
    "                        --fault \"error genErr 3\", --fault \"delay-validation 5\"\n"
    "  --alt-address A       source of answers under the other-address fault (127.0.0.254)\n"
    "  --max-response N      answers longer than N octets become tooBig (1472)\n"
    "  --verbose             log every request and answer to standard error\n"
    "  --record FILE         append every request received to FILE, one a line:\n"
    "                        the agent's address and the octets in hex\n"
    "  --version             the version and build, as every Veltrax program prints them\n"
    "  --help                this text\n"
    "\n"
    "On start it prints \"ready port=P control=C\" on standard output (with\n"
    "--chassis followed by \"chassis=N from=A to=B\"). SIGINT or SIGTERM (or the\n"
    "control command shutdown) stops it; memory per chassis and CPU per request\n"
    "are then printed on standard error.\n"
    "\n"
    "usage: vx-hubsim control PORT [--chassis K|ADDRESS|all] COMMAND...\n"
    "  sends one control command to a running emulator and prints the answer\n"
    "  (vx-hubsim control 16100 help lists the commands); --chassis names the\n"
    "  one chassis it acts on, by number (1 to N) or by any of its addresses;\n"
    "  without it, it acts on every chassis.\n";

bool parse_loopback(const char* text, uint32_t& ip)
{
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1)
        return false;
    ip = ntohl(a.s_addr);
    return (ip >> 24) == 127;
}

bool parse_number(const char* text, unsigned long max, unsigned long& out)
{
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v > max || text[0] == '-')
        return false;
    out = v;
    return true;
}

// Where the shipped scenarios are: beside an installed program, the data
// directory found from the program's own place (so that an installation
// under any prefix finds its own); in the build tree, the source tree's.
std::vector<std::string> shipped_scenario_dirs()
{
    std::vector<std::string> dirs;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        dirs.push_back((exe.parent_path() / HUBSIM_INSTALLED_SCENARIOS).lexically_normal().string());
    dirs.push_back(HUBSIM_SCENARIO_DIR);
    return dirs;
}

// A bare name such as "full" means a shipped scenario.
std::string resolve_scenario(const std::string& arg)
{
    struct stat st {};
    if (arg.find('/') != std::string::npos || stat(arg.c_str(), &st) == 0)
        return arg;
    for (const std::string& dir : shipped_scenario_dirs()) {
        std::string shipped = dir + "/" + arg + ".json";
        if (stat(shipped.c_str(), &st) == 0)
            return shipped;
    }
    return arg;
}

int usage_error(const std::string& msg)
{
    std::fprintf(stderr, "vx-hubsim: %s\n(try vx-hubsim --help)\n", msg.c_str());
    return 2;
}

// One command to the control socket of a running emulator.
int send_control(int argc, char** argv)
{
    unsigned long port = 0;
    if (argc < 4 || !parse_number(argv[2], 65535, port) || port == 0)
        return usage_error("control needs a port and a command");
    std::string line;
    int first = 3;
    if (argc >= 6 && std::string(argv[3]) == "--chassis") {
        line = std::string("chassis ") + argv[4] + " ";
        first = 5;
    }
    for (int i = first; i < argc; ++i)
        line += std::string(i > first ? " " : "") + argv[i];
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000001);
    a.sin_port = htons(static_cast<uint16_t>(port));
    timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    ssize_t n = -1;
    if (sendto(fd, line.data(), line.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) >= 0)
        n = recv(fd, buf, sizeof buf, 0);
    close(fd);
    if (n < 0) {
        std::fprintf(stderr, "vx-hubsim: no answer from the control socket on 127.0.0.1:%lu\n", port);
        return 1;
    }
    std::fwrite(buf, 1, static_cast<size_t>(n), stdout);
    return std::string(buf, static_cast<size_t>(n)).rfind("ok", 0) == 0 ? 0 : 1;
}

// Outside the option enumeration below, which grows at its end.
constexpr int O_VERSION = 2000;

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "control")
        return send_control(argc, argv);

    enum { O_SCENARIO = 1000, O_ADDRESS, O_PORT, O_COMMUNITY, O_CONTROL, O_MANUAL, O_FAULT, O_ALT, O_MAX,
           O_VERBOSE, O_RECORD, O_CHASSIS, O_BASE, O_SEED, O_HELP };
    static const option long_opts[] = {
        {"scenario", required_argument, nullptr, O_SCENARIO},
        {"version", no_argument, nullptr, O_VERSION},
        {"address", required_argument, nullptr, O_ADDRESS},
        {"port", required_argument, nullptr, O_PORT},
        {"community", required_argument, nullptr, O_COMMUNITY},
        {"control-port", required_argument, nullptr, O_CONTROL},
        {"manual-clock", no_argument, nullptr, O_MANUAL},
        {"fault", required_argument, nullptr, O_FAULT},
        {"alt-address", required_argument, nullptr, O_ALT},
        {"max-response", required_argument, nullptr, O_MAX},
        {"verbose", no_argument, nullptr, O_VERBOSE},
        {"record", required_argument, nullptr, O_RECORD},
        {"chassis", required_argument, nullptr, O_CHASSIS},
        {"base-address", required_argument, nullptr, O_BASE},
        {"seed", required_argument, nullptr, O_SEED},
        {"help", no_argument, nullptr, O_HELP},
        {nullptr, 0, nullptr, 0},
    };

    hubsim::Server_Options opt;
    std::string scenario, community;
    std::vector<std::string> faults;
    bool manual = false, address_given = false, fleet_given = false;
    hubsim::Fleet_Plan plan;
    unsigned long max_response = 1472;
    const char* env_port = std::getenv("VX_SNMP_PORT");
    if (env_port && *env_port) {
        unsigned long p = 0;
        if (!parse_number(env_port, 65535, p))
            return usage_error(std::string("VX_SNMP_PORT is not a port number: ") + env_port);
        opt.port = static_cast<uint16_t>(p);
    }

    int c = 0;
    opterr = 0;
    while ((c = getopt_long(argc, argv, "", long_opts, nullptr)) != -1) {
        unsigned long n = 0;
        switch (c) {
        case O_SCENARIO: scenario = optarg; break;
        case O_ADDRESS:
            if (!parse_loopback(optarg, opt.address))
                return usage_error(std::string("--address must be a loopback address (127.x.x.x): ") + optarg);
            address_given = true;
            break;
        case O_BASE:
            if (!parse_loopback(optarg, plan.base))
                return usage_error(std::string("--base-address must be a loopback address (127.x.x.x): ") + optarg);
            fleet_given = true;
            break;
        case O_CHASSIS:
            if (!parse_number(optarg, 65536, n) || n == 0)
                return usage_error(std::string("--chassis must be 1 to 65536: ") + optarg);
            plan.count = static_cast<uint32_t>(n);
            fleet_given = true;
            break;
        case O_SEED:
            if (!parse_number(optarg, 0xFFFFFFFFul, n))
                return usage_error(std::string("--seed must be a whole number below 2^32: ") + optarg);
            plan.seed = n;
            fleet_given = true;
            break;
        case O_ALT:
            if (!parse_loopback(optarg, opt.alt_address))
                return usage_error(std::string("--alt-address must be a loopback address: ") + optarg);
            break;
        case O_PORT:
            if (!parse_number(optarg, 65535, n))
                return usage_error(std::string("--port is not a port number: ") + optarg);
            opt.port = static_cast<uint16_t>(n);
            break;
        case O_CONTROL:
            if (!parse_number(optarg, 65535, n))
                return usage_error(std::string("--control-port is not a port number: ") + optarg);
            opt.control_port = static_cast<int>(n);
            break;
        case O_MAX:
            if (!parse_number(optarg, 65507, n) || n < 100)
                return usage_error(std::string("--max-response must be 100 to 65507: ") + optarg);
            max_response = n;
            break;
        case O_COMMUNITY: community = optarg; break;
        case O_MANUAL: manual = true; break;
        case O_FAULT: faults.push_back(optarg); break;
        case O_VERBOSE: opt.verbose = true; break;
        case O_RECORD: opt.record = optarg; break;
        case O_HELP: std::fputs(usage_text, stdout); return 0;
        case O_VERSION: std::puts("vx-hubsim " VX_VERSION_LINE); return 0;
        default:
            return usage_error(std::string("unknown or incomplete option ") + argv[optind - 1]);
        }
    }
    if (optind < argc)
        return usage_error(std::string("unexpected argument ") + argv[optind]);
    if (scenario.empty())
        return usage_error("no --scenario given");
    if (community.size() > 256)
        return usage_error("--community is longer than 256 characters");
    if (fleet_given && address_given)
        return usage_error("--address is for a single chassis: a fleet starts at --base-address");

    hubsim::Hub hub;
    try {
        const std::string path = resolve_scenario(scenario);
        if (opt.verbose)
            std::fprintf(stderr, "vx-hubsim: scenario %s\n", path.c_str());
        hub = hubsim::load_scenario(path);
    } catch (const hubsim::Scenario_Error& e) {
        std::fprintf(stderr, "vx-hubsim: bad scenario: %s\n", e.what());
        return 2;
    }
    if (!community.empty())
        hub.community = community;

    if (fleet_given) {
        std::string err = hubsim::fleet_plan_error(hub, plan);
        if (!err.empty())
            return usage_error(err);
    }

    opt.resident_before = hubsim::resident_bytes();
    hubsim::Sim sim = fleet_given ? hubsim::Sim(hub, manual, plan) : hubsim::Sim(std::move(hub), manual, opt.address);
    if (sim.chassis_at(opt.alt_address))
        return usage_error("--alt-address " + hubsim::ip_text(opt.alt_address) + " is an agent's own address");
    sim.max_response = max_response;
    for (const std::string& f : faults) {
        std::string answer = hubsim::control_command(sim, "fault " + f);
        if (answer.rfind("ok", 0) != 0)
            return usage_error("--fault " + f + ": " + answer);
    }
    hubsim::install_stop_handlers();
    return hubsim::run_server(sim, opt);
}
