#include "cli/snmp_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/worker_run.h"
#include "mgmt/snmp/fail.h"
#include "mgmt/snmp/name.h"
#include "mgmt/snmp/snmp.h"
#include "mgmt/snmp/snmp_codes.h"

namespace {

struct Snmp_Options {
    std::string address;
    std::vector<std::string> names;
    std::string community = "public";
    double timeout_s = 1.0;
    int retries = 5;
    bool verbose = false;
};

// NAME: a name of the table ("sysUpTime", "zel.hub.chas.seg"), a dotted
// identifier, or either followed by index terms ("ifInOctets.3").
bool parse_name(const std::string& text, Oid* oid) {
    if (name_try_to_oid(text.c_str(), oid)) return true;
    for (size_t dot = text.rfind('.'); dot != std::string::npos && dot > 0; dot = text.rfind('.', dot - 1)) {
        std::string suffix = text.substr(dot + 1);
        if (suffix.empty() || suffix.find_first_not_of("0123456789.") != std::string::npos) continue;
        Oid terms;
        if (!name_try_to_oid(text.substr(0, dot).c_str(), oid) || !oid_parse(&terms, suffix.c_str())) continue;
        if (oid_num_terms(oid) + oid_num_terms(&terms) > OID_MAX_TERMS) return false;
        for (uint8_t i = 1; i <= oid_num_terms(&terms); ++i) oid_append_term(oid, oid_get_term(&terms, i));
        return true;
    }
    return false;
}

// -1, 0, 1 as a is before, equal to or after b in identifier order.
int oid_compare(const Oid* a, const Oid* b) {
    uint8_t n = std::min(oid_num_terms(a), oid_num_terms(b));
    for (uint8_t i = 1; i <= n; ++i) {
        uint16_t x = oid_get_term(a, i), y = oid_get_term(b, i);
        if (x != y) return x < y ? -1 : 1;
    }
    if (oid_num_terms(a) == oid_num_terms(b)) return 0;
    return oid_num_terms(a) < oid_num_terms(b) ? -1 : 1;
}

bool under(const Oid* root, const Oid* name) {
    return oid_num_terms(name) > oid_num_terms(root) && oid_common_terms_match(root, name) == 0;
}

void print_result(const Snmp_Options& o, const Worker_Result& r, const std::vector<std::string>& out,
                  int* exit_status) {
    if (o.verbose)
        for (const auto& line : r.log_lines) std::fprintf(stderr, "%s\n", line.c_str());
    for (const auto& line : out) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (r.code != 0) {
        std::fprintf(stderr, "vxctl: worker ended with code %lu: %s\n", static_cast<unsigned long>(r.code),
                     worker_exit_text(r.code, o.address).c_str());
        if (!r.error_line.empty()) std::fprintf(stderr, "vxctl: %s\n", r.error_line.c_str());
        *exit_status = 2;
    }
}

// Runs `body` between snmp_open and snmp_close on a worker.
void run(const Snmp_Options& o, int* exit_status,
         const std::function<void(Snmp_State*, std::vector<std::string>&)>& body) {
    double ms = o.timeout_s * 1000.0;
    uint16_t timeout = static_cast<uint16_t>(ms < 10 ? 10 : ms > 60000 ? 60000 : ms);
    uint8_t retries = static_cast<uint8_t>(o.retries < 0 ? 0 : o.retries > 100 ? 100 : o.retries);
    std::vector<std::string> out;
    Worker_Result r = run_on_worker([&] {
        Snmp_State ss;
        snmp_open(&ss, o.address.c_str(), timeout, retries);
        body(&ss, out);
        snmp_close(&ss);
    });
    print_result(o, r, out, exit_status);
}

void print_bindings(const Snmp_Msg_Struct* rx, std::vector<std::string>& out) {
    for (const NV_Pair_Struct* p = rx->pdu.p_nv_pair; p; p = p->p_next_nv_pair)
        out.push_back(format_binding(&p->oid, &p->value));
}

bool parse_names(const std::vector<std::string>& texts, std::vector<Oid>* oids) {
    for (const auto& t : texts) {
        Oid oid;
        if (!parse_name(t, &oid)) {
            std::fprintf(stderr, "vxctl: not a MIB name or object identifier: %s\n", t.c_str());
            return false;
        }
        oids->push_back(oid);
    }
    return true;
}

CLI::App* add_command(CLI::App& app, const char* name, const char* what, std::shared_ptr<Snmp_Options> o,
                      bool many) {
    CLI::App* cmd = app.add_subcommand(name, what);
    cmd->add_option("ADDRESS", o->address, "the agent's IPv4 address (port: VX_SNMP_PORT, else snmp/udp)")
        ->required();
    if (many)
        cmd->add_option("NAME", o->names, "MIB names or object identifiers, with index terms")->required();
    else
        cmd->add_option("NAME", o->names, "MIB name or object identifier")->required()->expected(1);
    cmd->add_option("-c,--community", o->community, "community")->capture_default_str();
    cmd->add_option("-t,--timeout", o->timeout_s, "time-out of one try, in seconds")->capture_default_str();
    cmd->add_option("-r,--retries", o->retries, "tries after the first")->capture_default_str();
    cmd->add_flag("-v,--verbose", o->verbose, "write the log with its message dumps to stderr");
    return cmd;
}

void do_request(const Snmp_Options& o, Message_Type type, int* exit_status) {
    std::vector<Oid> oids;
    if (!parse_names(o.names, &oids)) {
        *exit_status = 1;
        return;
    }
    run(o, exit_status, [&](Snmp_State* ss, std::vector<std::string>& out) {
        Snmp_Msg_Struct* rx = snmp_request(type == GET ? "get" : "next", ss, o.community.c_str(), type, oids.data(),
                                           nullptr, static_cast<int>(oids.size()));
        print_bindings(rx, out);
        free_snmp_msg(rx);
    });
}

void do_walk(const Snmp_Options& o, int* exit_status) {
    std::vector<Oid> oids;
    if (!parse_names(o.names, &oids)) {
        *exit_status = 1;
        return;
    }
    const Oid root = oids[0];
    run(o, exit_status, [&](Snmp_State* ss, std::vector<std::string>& out) {
        Oid current = root;
        for (bool more = true; more;) {
            // A version 1 agent ends its view with noSuchName: the end of
            // the walk, not a failure.
            bool answered = snmp_escape_no_such_name([&] {
                Snmp_Msg_Struct* rx = snmp_request("walk", ss, o.community.c_str(), GET_NEXT, &current, nullptr, 1);
                const NV_Pair_Struct* p = rx->pdu.p_nv_pair;
                if (!p) snmp_fail(SNMP_EXIT_RAN_OUT, "SNMP: walk: ran out of NV pairs.");
                if (!under(&root, &p->oid)) {
                    more = false;
                } else {
                    if (oid_compare(&p->oid, &current) <= 0)
                        snmp_fail(SNMP_EXIT_WALK_STUCK, "SNMP: walk: agent's get-next did not advance.");
                    out.push_back(format_binding(&p->oid, &p->value));
                    current = p->oid;
                }
                free_snmp_msg(rx);
            });
            if (!answered) more = false;
        }
    });
}

void do_set(const Snmp_Options& o, int* exit_status) {
    std::vector<Oid> oids;
    std::vector<Value_Struct> values;
    std::vector<std::string> texts;
    texts.reserve(o.names.size());
    for (const auto& item : o.names) {
        // NAME=TYPE:VALUE; TYPE i or N (INTEGER), s or D (OCTET STRING).
        size_t eq = item.find('=');
        size_t colon = eq == std::string::npos ? std::string::npos : item.find(':', eq);
        std::string type = colon == std::string::npos ? "" : item.substr(eq + 1, colon - eq - 1);
        Oid oid;
        if (colon == std::string::npos || !parse_name(item.substr(0, eq), &oid)) {
            std::fprintf(stderr, "vxctl: expected NAME=TYPE:VALUE, got %s\n", item.c_str());
            *exit_status = 1;
            return;
        }
        std::string value = item.substr(colon + 1);
        Value_Struct v{};
        if (type == "i" || type == "N") {
            char* end = nullptr;
            long long n = std::strtoll(value.c_str(), &end, 0);
            if (value.empty() || *end || n < -2147483648LL || n > 4294967295LL) {
                std::fprintf(stderr, "vxctl: not an integer: %s\n", value.c_str());
                *exit_status = 1;
                return;
            }
            v.type = INTEGER;
            v.v.integer = static_cast<uint32_t>(n);
        } else if (type == "s" || type == "D") {
            if (value.size() > 255) {
                std::fprintf(stderr, "vxctl: text longer than 255 octets\n");
                *exit_status = 1;
                return;
            }
            texts.push_back(value);
            v.type = OCTET_STRING;
            v.v.os.len = static_cast<uint16_t>(texts.back().size());
            v.v.os.p_str = reinterpret_cast<uint8_t*>(texts.back().data());
        } else {
            std::fprintf(stderr, "vxctl: unknown type %s (i or s)\n", type.c_str());
            *exit_status = 1;
            return;
        }
        oids.push_back(oid);
        values.push_back(v);
    }
    run(o, exit_status, [&](Snmp_State* ss, std::vector<std::string>& out) {
        Snmp_Msg_Struct* rx = snmp_request("set", ss, o.community.c_str(), SET, oids.data(), values.data(),
                                           static_cast<int>(oids.size()));
        print_bindings(rx, out);
        free_snmp_msg(rx);
    });
}

}  // namespace

std::string format_binding(const Oid* name, const Value_Struct* value) {
    char n[NAME_PRINT_SIZE];
    name_print_from_oid(name, n, sizeof n);
    char text[300];
    const uint32_t x = value->v.integer;
    switch (value->type) {
    case INTEGER: std::snprintf(text, sizeof text, "INTEGER: %u", x); break;
    case COUNTER: std::snprintf(text, sizeof text, "Counter: %u", x); break;
    case GUAGE: std::snprintf(text, sizeof text, "Gauge: %u", x); break;
    case TIME_TIX: {
        char t[64];
        print_value_s(value, t, sizeof t);  // "TIME [dddd hh:mm:ss.cc]"
        std::snprintf(text, sizeof text, "TimeTicks: %u %s", x, t + 5);
        break;
    }
    case IP_ADDRESS:
        std::snprintf(text, sizeof text, "IpAddress: %u.%u.%u.%u", x >> 24, (x >> 16) & 255, (x >> 8) & 255, x & 255);
        break;
    case OCTET_STRING: {
        char s[257];
        print_octet_string_s(&value->v.os, s, sizeof s);
        std::snprintf(text, sizeof text, "STRING: %s", s);
        break;
    }
    case OBJECT_ID: {
        char o[NAME_PRINT_SIZE] = "";
        if (value->v.p_oid) name_print_from_oid(value->v.p_oid, o, sizeof o);
        std::snprintf(text, sizeof text, "OID: %s", o);
        break;
    }
    case NULL_TYPE: std::snprintf(text, sizeof text, "NULL:"); break;
    default: std::snprintf(text, sizeof text, "type %d:", static_cast<int>(value->type)); break;
    }
    return std::string(n) + " = " + text;
}

void add_snmp_commands(CLI::App& app, int* exit_status) {
    auto get = std::make_shared<Snmp_Options>();
    add_command(app, "get", "get the named objects", get, true)->callback([get, exit_status] {
        do_request(*get, GET, exit_status);
    });
    auto next = std::make_shared<Snmp_Options>();
    add_command(app, "next", "get the objects after the named ones", next, true)->callback([next, exit_status] {
        do_request(*next, GET_NEXT, exit_status);
    });
    auto walk = std::make_shared<Snmp_Options>();
    add_command(app, "walk", "walk a table or subtree by get-next requests", walk, false)
        ->callback([walk, exit_status] { do_walk(*walk, exit_status); });
    auto set = std::make_shared<Snmp_Options>();
    CLI::App* cmd = add_command(app, "set", "set objects: NAME=TYPE:VALUE, TYPE i (integer) or s (text)", set, true);
    cmd->callback([set, exit_status] { do_set(*set, exit_status); });
}
