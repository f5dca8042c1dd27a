/*
 * Parses one text line from the control channel and applies it to the simulator. control_command
 * reads an optional "chassis" selector as a range [first, last) of sim.chassis, and answers help,
 * shutdown and advance itself. Every other command runs once per chassis in that range, each time
 * on a fresh stream over the remaining words, and the results fold into one reply. Each reply
 * begins "ok" or "error:", and that prefix is how successes are counted. A Fault_Count's left
 * field is set to -1 when no count is given, to a positive count, or to 0 when cleared.
 */
#include "sim.h"

#include <cstdio>
#include <sstream>

namespace hubsim {
namespace {

// Returned whole; it starts with "ok", like every successful reply.
const char* const help_text =
    "ok commands (\"chassis K|ADDRESS|all COMMAND\" acts on one chassis; without it, on every one):\n"
    "  status | time | help | shutdown\n"
    "  advance TICKS                     (manual clock: hundredths of a second)\n"
    "  fault timeout [N]                 (N = only the next N requests)\n"
    "  fault error tooBig|noSuchName|genErr [N]\n"
    "  fault other-address [N]\n"
    "  fault malformed [length|tag|pdu] [N]\n"
    "  fault truncated [N]\n"
    "  fault stuck-next [N]\n"
    "  fault delay-validation K          (0 = off)\n"
    "  clear [all|timeout|error|other-address|malformed|truncated|stuck-next|delay-validation]\n"
    "  bump population|conn [BY]  |  bump pcom SLOT [BY]\n"
    "  move-bp CHASSIS-PORT SEGMENT\n"
    "  move-mux SLOT PORT INT-LAN\n"
    "  restart [traffic]\n";

// Reads an unsigned number word; false on anything else.
bool read_number(std::istringstream& in, uint64_t& v)
{
    std::string w;
    // Nineteen digits always fit in uint64_t; a sign or any non-digit, e.g. "-1" or "5x", fails.
    if (!(in >> w) || w.empty() || w.size() > 19)
        return false;
    v = 0;
    for (char ch : w) {
        if (ch < '0' || ch > '9')
            return false;
        v = v * 10 + uint64_t(ch - '0');
    }
    return true;
}

// An optional trailing count: absent means every request.
bool read_count(std::istringstream& in, Fault_Count& c)
{
    std::string rest;
    // With no word left, left = -1 applies the fault to every request.
    if (!(in >> rest)) {
        c.left = -1;
        return true;
    }
    std::istringstream again(rest);
    uint64_t n = 0;
    // The count must be 1 to 1000000000; 0 is refused, so turning a fault off goes through clear.
    // Words after the count are ignored.
    if (!read_number(again, n) || n == 0 || n > 1000000000)
        return false;
    c.left = static_cast<int64_t>(n);
    return true;
}

std::string status_text(const Sim& sim, const Chassis& c)
{
    std::ostringstream s;
    uint64_t now = sim.clock.now();
    const Hub& hub = c.hub;
    s << "ok ";
    // In fleet mode, each line is prefixed with the chassis number and address.
    if (sim.fleet)
        s << "chassis " << c.number << " of " << sim.chassis.size() << " at " << ip_text(hub.hub_ip) << ", ";
    s << "scenario " << hub.name << ", clock " << (sim.clock.manual() ? "manual" : "real") << ", sysUpTime "
      << hub_uptime(hub, now) << "\n";
    s << "  requests " << c.requests << ", dropped " << c.dropped << "\n";
    s << "  chasPopulationChgs " << hub.population_changes << ", chasConnChanges " << hub.conn_changes
      << ", chasPortLastChange " << hub.port_last_change << "\n";
    for (const auto& [ix, slot] : hub.slots)
        if (slot.int_lans)
            s << "  slot " << ix << " pcomConTotalCfgChgs " << slot.cfg_changes << "\n";
    s << "  faults" << faults_text(c.faults) << ", delay-validation " << hub.delay_validation << "\n";
    for (const Agent_Entry& a : c.agents)
        s << "  agent " << ip_text(a.ip) << " community \"" << a.community << "\": " << a.label << "\n";
    return s.str();
}

// A fleet in a few lines: the answer must fit one datagram whatever the
// number of chassis.
std::string fleet_status_text(const Sim& sim)
{
    std::ostringstream s;
    // Uses front() and back(), so the chassis list must not be empty.
    const Chassis& first = sim.chassis.front();
    const Chassis& last = sim.chassis.back();
    s << "ok " << sim.chassis.size() << " chassis of scenario " << first.hub.name << ", clock "
      << (sim.clock.manual() ? "manual" : "real") << "\n";
    s << "  requests " << sim.requests << ", dropped " << sim.dropped << "\n";
    for (size_t i = 0; i < first.agents.size(); ++i)
        if (i == 0 || first.agents[i].ip != first.agents[0].ip)
            s << "  " << first.agents[i].label << " agents " << ip_text(first.agents[i].ip) << " to "
              << ip_text(last.agents[i].ip) << "\n";
    size_t faulty = 0;
    std::string some;
    for (const Chassis& c : sim.chassis) {
        // A chassis counts as faulty when any fault is set or delay-validation is on; e.g. faults
        // on 3 and 7 give "2 (3 7)", and only the first ten numbers are listed.
        if (faults_text(c.faults) == " none" && c.hub.delay_validation == 0)
            continue;
        if (++faulty <= 10)
            some += " " + std::to_string(c.number);
    }
    s << "  chassis with faults: " << faulty << (faulty ? " (" + some.substr(1) + (faulty > 10 ? " ...)" : ")") : "")
      << "\n";
    return s.str();
}

std::string set_fault(Chassis& c, std::istringstream& in)
{
    std::string name;
    in >> name;
    Faults& f = c.faults;
    if (name == "timeout")
        return read_count(in, f.timeout) ? "ok" : "error: bad count";
    if (name == "other-address")
        return read_count(in, f.other_address) ? "ok" : "error: bad count";
    if (name == "truncated")
        return read_count(in, f.truncated) ? "ok" : "error: bad count";
    if (name == "stuck-next")
        return read_count(in, f.stuck_next) ? "ok" : "error: bad count";
    // The status word comes before the optional count; error_status is set only after the count
    // parses, so a bad count keeps the earlier status.
    if (name == "error") {
        std::string st;
        in >> st;
        uint32_t status = 0;
        if (st == "tooBig")
            status = ERR_TOO_BIG;
        else if (st == "noSuchName")
            status = ERR_NO_SUCH_NAME;
        else if (st == "genErr")
            status = ERR_GEN_ERR;
        else
            return "error: fault error needs tooBig, noSuchName or genErr";
        if (!read_count(in, f.error))
            return "error: bad count";
        f.error_status = status;
        return "ok";
    }
    if (name == "malformed") {
        // The kind is optional and comes before the count.
        std::streampos pos = in.tellg();
        std::string kind;
        Malformed_Kind k = Malformed_Kind::length;
        if (in >> kind) {
            if (kind == "length")
                k = Malformed_Kind::length;
            else if (kind == "tag")
                k = Malformed_Kind::tag;
            else if (kind == "pdu")
                k = Malformed_Kind::pdu;
            else {
                in.clear();
                in.seekg(pos);
            }
        } else {
            // After a failed read the state is cleared too, so read_count sees no word and sets
            // -1.
            in.clear();
            in.seekg(pos);
        }
        if (!read_count(in, f.malformed))
            return "error: bad count";
        f.malformed_kind = k;
        return "ok";
    }
    if (name == "delay-validation") {
        uint64_t k = 0;
        // A required number up to 1000000 stored on the hub, not a Fault_Count; 0 turns it off.
        if (!read_number(in, k) || k > 1000000)
            return "error: fault delay-validation needs a number of reads";
        c.hub.delay_validation = static_cast<uint32_t>(k);
        return "ok";
    }
    return "error: unknown fault \"" + name + "\" (try help)";
}

std::string clear_fault(Chassis& c, std::istringstream& in)
{
    // The stream leaves "all" in place when no word follows, so a bare clear resets everything.
    std::string name = "all";
    in >> name;
    Faults& f = c.faults;
    bool all = name == "all";
    bool known = all;
    auto hit = [&](const char* n, Fault_Count& count) {
        if (all || name == n) {
            // left = 0 turns the fault off; known records that the name matched something.
            count.left = 0;
            known = true;
        }
    };
    hit("timeout", f.timeout);
    hit("error", f.error);
    hit("other-address", f.other_address);
    hit("malformed", f.malformed);
    hit("truncated", f.truncated);
    hit("stuck-next", f.stuck_next);
    if (all || name == "delay-validation") {
        c.hub.delay_validation = 0;
        known = true;
    }
    return known ? "ok" : "error: unknown fault \"" + name + "\"";
}

std::string bump(Hub& hub, std::istringstream& in)
{
    std::string what;
    in >> what;
    uint64_t slot = 0, by = 1;
    // Only pcom reads a slot, and it reads it before the amount, e.g. "bump pcom 3 2" adds 2 to
    // slot 3.
    if (what == "pcom" && !read_number(in, slot))
        return "error: bump pcom needs a slot";
    std::string rest;
    // The amount is parsed before the target is checked, so "bump foo x" reports a bad amount.
    if (in >> rest) {
        std::istringstream again(rest);
        if (!read_number(again, by) || by > 0xFFFFFFFFu)
            return "error: bad amount";
    }
    uint32_t n = static_cast<uint32_t>(by);
    if (what == "population") {
        hub.population_changes += n;
        return "ok chasPopulationChgs " + std::to_string(hub.population_changes);
    }
    if (what == "conn") {
        hub.conn_changes += n;
        return "ok chasConnChanges " + std::to_string(hub.conn_changes);
    }
    if (what == "pcom") {
        auto it = hub.slots.find(static_cast<uint32_t>(slot));
        // The slot must exist and hold internal LANs.
        if (it == hub.slots.end() || it->second.int_lans == 0)
            return "error: slot " + std::to_string(slot) + " holds no port-switching module";
        it->second.cfg_changes += n;
        return "ok pcomConTotalCfgChgs " + std::to_string(it->second.cfg_changes);
    }
    return "error: bump needs population, conn or pcom";
}

// One command that acts on chassis `c`.
std::string chassis_command(Sim& sim, Chassis& c, const std::string& cmd, std::istringstream& in)
{
    // Read once so every step of the command uses the same time.
    uint64_t now = sim.clock.now();
    Hub& hub = c.hub;
    if (cmd == "status")
        return status_text(sim, c);
    if (cmd == "time")
        return "ok sysUpTime " + std::to_string(hub_uptime(hub, now));
    if (cmd == "fault")
        return set_fault(c, in);
    if (cmd == "clear")
        return clear_fault(c, in);
    if (cmd == "bump")
        return bump(hub, in);

    // Traffic up to now still flows on the old connections.
    hub_advance(hub, now);
    if (cmd == "move-bp") {
        uint64_t port = 0, seg = 0;
        // Range-checked here; foreign_move_bp's own message comes back after "error: ".
        if (!read_number(in, port) || !read_number(in, seg) || port > 255 || seg > 32)
            return "error: move-bp needs a chassis port and a segment";
        std::string err = foreign_move_bp(hub, uint32_t(port), uint32_t(seg), now);
        return err.empty() ? "ok chasConnChanges " + std::to_string(hub.conn_changes) : "error: " + err;
    }
    if (cmd == "move-mux") {
        uint64_t slot = 0, port = 0, ilan = 0;
        if (!read_number(in, slot) || !read_number(in, port) || !read_number(in, ilan) || slot > 8 || port > 32 ||
            ilan > 12)
            return "error: move-mux needs a slot, a port and an internal LAN";
        std::string err = foreign_move_mux(hub, uint32_t(slot), uint32_t(port), uint32_t(ilan));
        return err.empty() ? "ok" : "error: " + err;
    }
    if (cmd == "restart") {
        std::string what;
        in >> what;
        // An absent word or "traffic" is accepted, and the flag tells hub_restart which one was
        // given.
        if (!what.empty() && what != "traffic")
            return "error: restart takes nothing or \"traffic\"";
        hub_restart(hub, now, what == "traffic");
        return "ok";
    }
    return "error: unknown command \"" + cmd + "\" (try help)";
}

// "chassis K|ADDRESS|all": the chassis a command acts on, as positions in
// sim.chassis [first, last). Empty text when it names one, else the error.
std::string read_selector(Sim& sim, std::istringstream& in, size_t& first, size_t& last)
{
    std::string which;
    if (!(in >> which))
        return "error: chassis needs a number 1 to " + std::to_string(sim.chassis.size()) + ", an address or all";
    // "all" leaves first and last as the caller set them, which is the whole fleet.
    if (which == "all")
        return {};
    if (which.find('.') != std::string::npos) {
        uint32_t ip = 0;
        unsigned a = 0, b = 0, c = 0, d = 0;
        char tail = 0;
        if (std::sscanf(which.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a < 256 && b < 256 &&
            c < 256 && d < 256)
            ip = a << 24 | b << 16 | c << 8 | d;
        // An address of 0 is never looked up and reports no chassis.
        const Chassis* ch = ip ? sim.chassis_at(ip) : nullptr;
        if (!ch)
            return "error: no chassis answers at " + which;
        // The position comes from the pointer's offset into the chassis vector.
        first = static_cast<size_t>(ch - sim.chassis.data());
        last = first + 1;
        return {};
    }
    std::istringstream again(which);
    uint64_t k = 0;
    if (!read_number(again, k) || k < 1 || k > sim.chassis.size())
        return "error: no chassis " + which + " (1 to " + std::to_string(sim.chassis.size()) + ")";
    // Chassis numbers start at 1; positions start at 0.
    first = static_cast<size_t>(k - 1);
    last = first + 1;
    return {};
}

} // namespace

std::string control_command(Sim& sim, const std::string& line)
{
    std::istringstream in(line);
    std::string cmd;
    if (!(in >> cmd))
        return "error: empty command (try help)";
    // The default range is every chassis.
    size_t first = 0, last = sim.chassis.size();
    bool selected = false;
    if (cmd == "chassis") {
        std::string err = read_selector(sim, in, first, last);
        if (!err.empty())
            return err;
        selected = true;
        if (!(in >> cmd))
            return "error: chassis needs a command after it (try help)";
    }
    if (cmd == "help" || cmd == "shutdown" || cmd == "advance") {
        // help, shutdown and advance refuse a selector.
        if (selected)
            return "error: " + cmd + " acts on the whole emulator, not on one chassis";
        if (cmd == "help")
            return help_text;
        if (cmd == "shutdown") {
            sim.shutdown = true;
            return "ok";
        }
        uint64_t ticks = 0;
        // Advancing needs the manual clock. The limit is one year of ticks, 100 * 86400 * 365;
        // every hub is then brought up to the new time, and the uptime of the first chassis is the
        // reply.
        if (!sim.clock.manual())
            return "error: advance needs --manual-clock";
        if (!read_number(in, ticks) || ticks > 100ull * 86400 * 365)
            return "error: advance needs a number of ticks (hundredths of a second)";
        sim.clock.advance(ticks);
        for (Chassis& c : sim.chassis)
            hub_advance(c.hub, sim.clock.now());
        return "ok sysUpTime " + std::to_string(hub_uptime(sim.chassis.front().hub, sim.clock.now()));
    }
    // Without a chassis named, a fleet answers status and time in short.
    if (!selected && last - first > 1) {
        if (cmd == "status")
            return fleet_status_text(sim);
        if (cmd == "time")
            last = first + 1;
    }
    // At end of stream tellg reports failure, hence the eof test. Each chassis gets its own stream
    // over rest, so arguments parse the same for every one.
    const std::string rest = in.eof() ? std::string() : line.substr(static_cast<size_t>(in.tellg()));
    std::string answer, error;
    size_t done = 0;
    for (size_t k = first; k < last; ++k) {
        std::istringstream args(rest);
        Chassis& c = sim.chassis[k];
        answer = chassis_command(sim, c, cmd, args);
        // Success is counted by the "ok" prefix.
        if (answer.rfind("ok", 0) == 0)
            ++done;
        else if (error.empty())
            error = last - first > 1 ? "error: chassis " + std::to_string(c.number) + " (" + ip_text(c.hub.hub_ip) +
                                           "): " + answer.substr(answer.find(':') + 2)
                                     : answer;
    }
    // A single chassis returns its own reply unchanged.
    if (last - first == 1)
        return answer;
    // For several chassis the per-chassis replies are dropped, so "chassis all status" gives only
    // "ok N chassis".
    const std::string count = std::to_string(last - first) + " chassis";
    if (!error.empty())
        return error + " (done on " + std::to_string(done) + " of " + count + ")";
    return "ok " + count;
}

} // namespace hubsim
