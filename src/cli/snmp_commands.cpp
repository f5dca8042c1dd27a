#include "cli/snmp_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/snmp_args.h"
#include "cli/text_escape.h"
#include "cli/value_format.h"
#include "cli/wide_answer.h"
#include "cli/wide_request.h"
#include "cli/worker_run.h"
#include "log/logf.h"
#include "mgmt/snmp/dg.h"
#include "mgmt/snmp/exit_codes.h"
#include "mgmt/snmp/fail.h"
#include "mgmt/snmp/io.h"
#include "mgmt/snmp/snmp.h"
#include "mgmt/snmp/snmp_codes.h"
#include "worker/exit_snmp.h"
#include "worker/thread_alloc.h"

namespace {

struct Snmp_Options {
    std::string agent;
    std::vector<std::string> args;  // names, or the bindings of a set
    std::string community = "public";
    std::string timeout = "1";  // seconds
    std::string retries = "5";
    std::string version = "1";
    std::string output;  // -O: only "n"
    std::string log_path;
    bool dump = false;
};

// The options, checked: what the engine gets is within what it takes.
struct Prepared {
    Agent_Address address;
    std::string where;  // "ADDRESS:PORT", for messages
    uint16_t timeout_ms = 1000;
    uint8_t retries = 5;
    bool numeric = false;
};

// Why a run failed, as the worker found it.
struct Failure {
    Error_Status status = NO_ERR;  // an error answer of the agent
    uint32_t index = 0;            // its error-index (1 = the first binding)
    std::string text;              // a check of vxctl's that failed
};

bool refuse(const std::string& text, int* exit_status) {
    std::fprintf(stderr, "vxctl: %s\n", text.c_str());
    *exit_status = VX_EXIT_USAGE;
    return false;
}

bool prepare(const Snmp_Options& o, Prepared* p, int* exit_status) {
    if (o.version != "1")
        return refuse("SNMP version " + EscapeText(o.version) + " is not supported: only version 1 (-v 1)",
                      exit_status);
    if (!o.output.empty() && o.output != "n")
        return refuse("-O " + EscapeText(o.output) + ": only -On (numeric names) is supported", exit_status);
    p->numeric = o.output == "n";
    if (o.community.size() > CLI_MAX_COMMUNITY)
        return refuse("a community has at most 32 characters (this one has " + std::to_string(o.community.size()) +
                          ")",
                      exit_status);
    // Whole text only: "nan", "inf" and "2s" are refused, not converted.
    char* end = nullptr;
    const double t = std::strtod(o.timeout.c_str(), &end);
    if (o.timeout.empty() || *end != '\0' || !std::isfinite(t) || t < 0.01 || t > 60.0)
        return refuse("-t " + EscapeText(o.timeout) + ": the time-out is 0.01 to 60 seconds", exit_status);
    p->timeout_ms = static_cast<uint16_t>(std::lround(t * 1000.0));
    const long r = std::strtol(o.retries.c_str(), &end, 10);
    if (o.retries.empty() || *end != '\0' || r < 0 || r > 100)
        return refuse("-r " + EscapeText(o.retries) + ": retries are 0 to 100", exit_status);
    p->retries = static_cast<uint8_t>(r);
    std::string error;
    if (!ParseAgent(o.agent, &p->address, &error)) return refuse(error, exit_status);
    // An agent at "1." is the built-in simulated hub everywhere else in
    // Veltrax: a request for it would go to a real host on the Internet
    // (1.1.1.1:161 received the community), so none is made.
    if (p->address.ip.rfind("1.", 0) == 0)
        return refuse(p->address.ip + " is the built-in simulated hub, which takes no SNMP requests: nothing was sent "
                                      "(vxctl agents add NAME --ip " + p->address.ip + " and vxctl balance NAME use it)",
                      exit_status);
    // The engine sends to VX_SNMP_PORT, else to the "snmp" service: a port
    // named with the agent takes that place for this run.
    if (p->address.port != 0) ::setenv("VX_SNMP_PORT", std::to_string(p->address.port).c_str(), 1);
    p->where = p->address.ip + ":" + std::to_string(snmp_port());
    return true;
}

bool check_size(const Snmp_Options& o, const std::vector<Oid>& names, const std::vector<Value_Struct>* values,
                int* exit_status) {
    const size_t octets = RequestOctets(o.community, names, values);
    if (octets > DG_MAX_OCTETS)
        return refuse("the request would take " + std::to_string(octets) +
                          " octets; one message holds at most 1024: ask for less",
                      exit_status);
    return true;
}

// Releases a message of the worker's arena on every way out.
struct MsgGuard {
    Snmp_Msg_Struct* msg;
    ~MsgGuard() { free_snmp_msg(msg); }
};

// One request: the checked response, from the worker's arena (the caller
// frees it). An error answer ends the worker (120) with its status and
// index noted in *failure; an armed noSuchName escape passes through.
Snmp_Msg_Struct* request(Snmp_State* ss, const std::string& community, Message_Type type,
                         const std::vector<Oid>& names, const std::vector<Value_Struct>* values, Failure* failure) {
    char tbuf[16];
    logf("vxctl %s", message_type_name(static_cast<uint32_t>(type), tbuf, sizeof tbuf));
    log_down();
    MsgGuard tx{new_snmp_msg(community.c_str(), type)};
    for (size_t i = 0; i < names.size(); ++i) {
        add_oid_to_snmp_msg(tx.msg, &names[i]);
        if (!values) continue;
        // A copy in the arena: the message owns what it points to.
        Value_Struct& v = tx.msg->pdu.p_nv_pair->value;
        v = (*values)[i];
        if (v.type == OCTET_STRING) {
            v.v.os.p_str = static_cast<uint8_t*>(thread_calloc(size_t{v.v.os.len} + 1, 1));
            if (v.v.os.len) std::memcpy(v.v.os.p_str, (*values)[i].v.os.p_str, v.v.os.len);
        } else if (v.type == OBJECT_ID) {
            v.v.p_oid = static_cast<Oid*>(thread_calloc(1, sizeof(Oid)));
            *v.v.p_oid = *(*values)[i].v.p_oid;
        }
    }
    MsgGuard rx{static_cast<Snmp_Msg_Struct*>(thread_calloc(1, sizeof(Snmp_Msg_Struct)))};
    if (!rx.msg) exit_snmp(SNMP_EXIT_NO_MEMORY);
    try {
        send_recv_and_check_snmp_msg(ss, tx.msg, rx.msg);
    } catch (const CWorkerExit&) {
        // Noted for the operator's message; the worker ends all the same.
        if (rx.msg->pdu.error_status != NO_ERR) {
            failure->status = rx.msg->pdu.error_status;
            failure->index = rx.msg->pdu.error_index;
        }
        throw;
    }
    log_up();
    Snmp_Msg_Struct* response = rx.msg;
    rx.msg = nullptr;
    return response;
}

std::vector<const NV_Pair_Struct*> bindings_of(const Snmp_Msg_Struct* rx) {
    std::vector<const NV_Pair_Struct*> out;
    for (const NV_Pair_Struct* p = rx->pdu.p_nv_pair; p; p = p->p_next_nv_pair) out.push_back(p);
    return out;
}

// -1, 0, 1 as a is before, equal to or after b in identifier order.
int oid_compare(const Oid* a, const Oid* b) {
    const uint8_t n = std::min(a->num_terms, b->num_terms);
    for (uint8_t i = 1; i <= n; ++i)
        if (a->term[i] != b->term[i]) return a->term[i] < b->term[i] ? -1 : 1;
    if (a->num_terms == b->num_terms) return 0;
    return a->num_terms < b->num_terms ? -1 : 1;
}

bool under(const Oid* root, const Oid* name) {
    return name->num_terms > root->num_terms && oid_common_terms_match(root, name) == 0;
}

bool same_value(const Value_Struct& sent, const Value_Struct& got) {
    if (sent.type != got.type) return false;
    switch (sent.type) {
    case INTEGER: return ReceivedInteger(&got) == static_cast<int32_t>(sent.v.integer);
    case OCTET_STRING:
        return sent.v.os.len == got.v.os.len &&
               (sent.v.os.len == 0 || std::memcmp(sent.v.os.p_str, got.v.os.p_str, sent.v.os.len) == 0);
    case OBJECT_ID: return got.v.p_oid && oid_same(sent.v.p_oid, got.v.p_oid);
    default: return sent.v.integer == got.v.integer;
    }
}

// The checks the request layer makes of the product's own requests: as
// many bindings as asked, each naming what was asked (a get-next: a name
// after the one asked), and a set's values echoed.
void check_answer(const Prepared& p, Message_Type type, const std::vector<Oid>& names,
                  const std::vector<Value_Struct>* values, const Snmp_Msg_Struct* rx, Failure* failure) {
    const auto got = bindings_of(rx);
    const char* layer = type == SET ? "parse_set_resp" : "parse_get_resp";
    if (got.size() < names.size()) {
        failure->text = p.where + " answered " + std::to_string(got.size()) + " binding" +
                        (got.size() == 1 ? "" : "s") + " for " + std::to_string(names.size()) + " asked";
        snmp_fail(SNMP_EXIT_RAN_OUT, "SNMP: %s: ran out of NV pairs.", layer);
    }
    if (got.size() > names.size()) {
        failure->text = p.where + " answered " + std::to_string(got.size()) + " bindings for " +
                        std::to_string(names.size()) + " asked";
        snmp_fail(SNMP_EXIT_LEFT_OVER, type == SET ? "SNMP: parse_set_resp: NV pairs left-over."
                                                   : "SNMP: snmp_op: NV pairs left-over.");
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const Oid* asked = &names[i];
        const Oid* name = &got[i]->oid;
        const bool ok = type == GET_NEXT ? oid_compare(name, asked) > 0 : oid_same(name, asked) != 0;
        if (!ok) {
            failure->text = p.where + " answered " + FormatName(name, p.numeric) + " for " +
                            FormatName(asked, p.numeric);
            snmp_fail(SNMP_EXIT_NAME_DIFF, type == SET ? "SNMP: parse_set_resp: rx name does not match requested name."
                                                       : "SNMP: parse_get_resp: rx name diff.");
        }
        if (type == SET && !same_value((*values)[i], got[i]->value)) {
            failure->text = "the set of " + FormatName(asked, p.numeric) + " was not confirmed: " + p.where +
                            " answered " + FormatValue(&got[i]->value, p.numeric) + " for " +
                            FormatValue(&(*values)[i], p.numeric);
            if ((*values)[i].type != got[i]->value.type)
                snmp_fail(SNMP_EXIT_BAD_TYPE, "SNMP: parse_set_resp: rx NVP for %%%c is wrong.",
                          (*values)[i].type == OCTET_STRING ? 'D' : 'N');
            if ((*values)[i].type == OCTET_STRING)
                snmp_fail(SNMP_EXIT_SET_OS, "SNMP: parse_set_resp: OS diff than one set.");
            snmp_fail(SNMP_EXIT_SET_INT, "SNMP: parse_set_resp: integer diff than one set.");
        }
    }
}

// snmpget's reasons for the error-status values.
const char* reason(uint32_t status) {
    switch (status) {
    case TOO_BIG: return "(tooBig) Response message would have been too large.";
    case NO_SUCH_NAME: return "(noSuchName) There is no such variable name in this MIB.";
    case BAD_VALUE: return "(badValue) The value given has the wrong type or length.";
    case READ_ONLY: return "(readOnly) The two parties used do not have access to use the specified SNMP PDU.";
    case GEN_ERROR: return "(genError) A general failure occured";
    default: return nullptr;
    }
}

// The request-id of the last request the run's log names ("SNMP get,
// req_id=7"); 0 when none.
uint32_t last_request_id(const std::vector<std::string>& log_lines) {
    uint32_t id = 0;
    for (const std::string& line : log_lines) {
        const size_t at = line.find(", req_id=");
        if (at != std::string::npos && line.find(" message, ") == std::string::npos)
            id = static_cast<uint32_t>(std::strtoul(line.c_str() + at + 9, nullptr, 10));
    }
    return id;
}

// When the engine's reader refused the answer to the last request for one
// of its own limits (a name of more than 40 terms, a term above 65535, an
// Opaque value), that answer read again by vxctl's reader: an agent may
// rightly send it.
bool read_wide(const Worker_Result& r, Wide_Answer* wide) {
    if (r.code != CODEC_EXIT_OID_TOO_LONG && r.code != CODEC_EXIT_OID_TERM && r.code != CODEC_EXIT_VALUE_TAG)
        return false;
    const std::vector<uint8_t> octets = LastReceivedOctets(r.log_lines);
    return ReadWideAnswer(octets.data(), octets.size(), wide) && wide->request_id == last_request_id(r.log_lines) &&
           wide->error_status == NO_ERR;
}

// The engine's receive refused the answer by its size ("ERROR: IO:
// recvfrom (90): rx datagram of N octets exceeds 1024.").
bool oversized(const Worker_Result& r) {
    return r.code == IO_EXIT_RECVFROM && r.error_line.find(" octets exceeds ") != std::string::npos;
}

// The last request asked again by vxctl itself, its answer read whole into
// *wide: an answer over the engine's 1024 octets. An error answer is noted
// in *failure instead. -1 when vxctl goes on as without it, else the exit
// status, said.
int ask_again(const Snmp_Options& o, const Prepared& p, const Worker_Result& r, Wide_Answer* wide,
              Failure* failure) {
    Wide_Ask ask;
    ask.ip = p.address.ip;
    ask.port = snmp_port();
    ask.request = LastSentOctets(r.log_lines);
    ask.request_id = last_request_id(r.log_lines);
    ask.timeout_ms = p.timeout_ms;
    ask.retries = p.retries;
    if (ask.request.empty()) return -1;
    std::string error;
    switch (AskWide(ask, wide, &error)) {
    case Wide_Ask_End::ANSWERED:
        if (wide->error_status == NO_ERR) return r.log_failed ? VX_EXIT_FILE : VX_EXIT_OK;
        failure->status = static_cast<Error_Status>(wide->error_status);
        failure->index = wide->error_index;
        *wide = Wide_Answer{};
        return -1;
    case Wide_Ask_End::NO_ANSWER:
        std::fprintf(stderr, "Timeout: No Response from %s.\n", p.where.c_str());
        return VX_EXIT_NO_ANSWER;
    case Wide_Ask_End::INTERRUPTED:
        // As a request the engine's run was waiting on: its summary first.
        if (!o.dump)
            for (const std::string& line : summary_lines(r.log_lines)) std::fprintf(stderr, "%s\n", line.c_str());
        std::fprintf(stderr, "vxctl: interrupted\n");
        return VX_EXIT_INTERRUPTED;
    case Wide_Ask_End::FAILED: break;
    }
    std::fprintf(stderr, "vxctl: %s answered in more than 1024 octets; asking again for it failed: %s\n",
                 p.where.c_str(), error.c_str());
    return VX_EXIT_ERROR;
}

// Runs `body` between snmp_open and snmp_close on a worker, then says how
// it ended; the exit status. With `wide`, an answer only vxctl's wider
// reader takes is handed back there (wide->read) for the caller to print,
// instead of being a failure; so is an answer over 1024 octets, asked again
// by vxctl (ask_again).
int run(const Snmp_Options& o, const Prepared& p, Message_Type type, const std::vector<Oid>& names,
        const std::function<void(Snmp_State*, COutputLines&, Failure*)>& body, Wide_Answer* wide = nullptr,
        Failure* failed = nullptr) {
    COutputLines out;
    Failure failure;
    Run_Options ro;
    ro.log_path = o.log_path;
    ro.dump = o.dump;
    const Worker_Result r = run_on_worker(ro, out, [&] {
        Snmp_State ss;
        snmp_open(&ss, p.address.ip.c_str(), p.timeout_ms, p.retries);
        try {
            body(&ss, out, &failure);
        } catch (const CWorkerExit&) {
            // Closed on every way out: the socket goes, the summary is written.
            snmp_close(&ss);
            throw;
        }
        snmp_close(&ss);
    });
    if (!r.failure.empty()) {
        std::fprintf(stderr, "vxctl: %s\n", r.failure.c_str());
        return VX_EXIT_FILE;
    }
    // The failed write was said when it happened; the values were printed.
    if (r.code == 0) return r.log_failed ? VX_EXIT_FILE : VX_EXIT_OK;
    if (wide && read_wide(r, wide)) return r.log_failed ? VX_EXIT_FILE : VX_EXIT_OK;
    if (wide && oversized(r))
        if (const int status = ask_again(o, p, r, wide, &failure); status >= 0) return status;
    if (r.code == SNMP_EXIT_ABORTED && r.interrupted) {
        if (!o.dump)
            for (const std::string& line : summary_lines(r.log_lines)) std::fprintf(stderr, "%s\n", line.c_str());
        std::fprintf(stderr, "vxctl: interrupted\n");
        return VX_EXIT_INTERRUPTED;
    }
    if (r.code == SNMP_EXIT_NO_RESPONSE) {
        std::fprintf(stderr, "Timeout: No Response from %s.\n", p.where.c_str());
        return VX_EXIT_NO_ANSWER;
    }
    if (failure.status != NO_ERR) {
        if (failed) *failed = failure;
        // As snmpget, snmpgetnext and snmpset print it.
        std::fprintf(stderr, "Error in packet%s\n", type == GET ? "" : ".");
        if (const char* text = reason(failure.status))
            std::fprintf(stderr, "Reason: %s\n", text);
        else
            std::fprintf(stderr, "Reason: (%u) an error-status SNMP version 1 does not define\n",
                         static_cast<unsigned>(failure.status));
        if (failure.index >= 1 && failure.index <= names.size())
            std::fprintf(stderr, "Failed object: %s\n", FormatName(&names[failure.index - 1], p.numeric).c_str());
        return VX_EXIT_ERROR;
    }
    if (!failure.text.empty()) {
        std::fprintf(stderr, "vxctl: %s\n", failure.text.c_str());
        return VX_EXIT_ERROR;
    }
    if (r.error_line.rfind("ERROR: IO: recvfrom (90)", 0) == 0) {
        std::fprintf(stderr, "vxctl: the answer from %s does not fit in 1024 octets: ask for less (%s)\n",
                     p.where.c_str(), r.error_line.c_str());
        return VX_EXIT_ERROR;
    }
    std::fprintf(stderr, "vxctl: %s: %s (code %u)\n", p.where.c_str(),
                 r.error_line.empty() ? "the request failed" : r.error_line.c_str(), static_cast<unsigned>(r.code));
    return VX_EXIT_ERROR;
}

bool parse_names(const std::vector<std::string>& texts, std::vector<Oid>* oids, int* exit_status) {
    for (const auto& t : texts) {
        Oid oid;
        std::string error;
        if (!ParseObjectName(t, &oid, &error)) return refuse(error, exit_status);
        oids->push_back(oid);
    }
    return true;
}

// An answer read by vxctl's wider reader, checked as check_answer checks
// the engine's: as many bindings as asked, each the name asked (a
// get-next: a name after it).
int print_wide(const Prepared& p, Message_Type type, const std::vector<Oid>& names, const Wide_Answer& wide) {
    if (wide.bindings.size() != names.size()) {
        std::fprintf(stderr, "vxctl: %s answered %zu bindings for %zu asked\n", p.where.c_str(),
                     wide.bindings.size(), names.size());
        return VX_EXIT_ERROR;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::vector<uint32_t> asked(names[i].term + 1, names[i].term + 1 + names[i].num_terms);
        const int order = CompareWideNames(wide.bindings[i].name, asked);
        if (type == GET_NEXT ? order <= 0 : order != 0) {
            std::fprintf(stderr, "vxctl: %s answered %s for %s\n", p.where.c_str(),
                         FormatWideName(wide.bindings[i].name, p.numeric).c_str(),
                         FormatName(&names[i], p.numeric).c_str());
            return VX_EXIT_ERROR;
        }
    }
    for (const Wide_Binding& b : wide.bindings) std::printf("%s\n", FormatWideBinding(b, p.numeric).c_str());
    return VX_EXIT_OK;
}

void do_request(const Snmp_Options& o, Message_Type type, int* exit_status) {
    Prepared p;
    std::vector<Oid> names;
    if (!prepare(o, &p, exit_status) || !parse_names(o.args, &names, exit_status) ||
        !check_size(o, names, nullptr, exit_status))
        return;
    // An error answer that names a failed object is said, and the request
    // asked again without that object, as snmpget and snmpgetnext do: one
    // bad name does not hide the values of the others. The status stays
    // that of the error answer.
    bool refused = false;
    for (;;) {
        Wide_Answer wide;
        Failure failed;
        int status = run(
            o, p, type, names,
            [&](Snmp_State* ss, COutputLines& out, Failure* failure) {
                MsgGuard rx{request(ss, o.community, type, names, nullptr, failure)};
                check_answer(p, type, names, nullptr, rx.msg, failure);
                for (const NV_Pair_Struct* nv : bindings_of(rx.msg))
                    out.Add(FormatBinding(&nv->oid, &nv->value, p.numeric));
            },
            &wide, &failed);
        if (wide.read) status = print_wide(p, type, names, wide);
        if (failed.status != NO_ERR && failed.index >= 1 && failed.index <= names.size() && names.size() > 1) {
            std::fprintf(stderr, "\n");  // snmpget's blank line before it asks again
            names.erase(names.begin() + (failed.index - 1));
            refused = true;
            continue;
        }
        *exit_status = refused && status == VX_EXIT_OK ? VX_EXIT_ERROR : status;
        return;
    }
}

// Why a name cannot be asked from: "a name of 52 terms", "the term 126382".
std::string over_limit(const std::vector<uint32_t>& name) {
    if (name.size() > OID_MAX_TERMS) return "a name of " + std::to_string(name.size()) + " terms";
    for (uint32_t t : name)
        if (t > 0xFFFF) return "the term " + std::to_string(t);
    return "a name the engine holds";
}

void do_walk(const Snmp_Options& o, int* exit_status) {
    Prepared p;
    std::vector<Oid> names;
    if (!prepare(o, &p, exit_status) || !parse_names(o.args, &names, exit_status) ||
        !check_size(o, names, nullptr, exit_status))
        return;
    const Oid root = names[0];
    const std::vector<uint32_t> root_terms(root.term + 1, root.term + 1 + root.num_terms);
    Oid current = root;
    // A row only vxctl's wider reader takes ends the engine's run: it is
    // printed here, and the walk goes on from it in a new run while the
    // engine can name it.
    for (bool first = true;; first = false) {
        Wide_Answer wide;
        *exit_status = run(
            o, p, GET_NEXT, names,
            [&](Snmp_State* ss, COutputLines& out, Failure* failure) {
                int rows = 0;
                for (bool more = true; more;) {
                    // A version 1 agent ends its view with noSuchName: the end of
                    // the walk, not a failure.
                    const bool answered = snmp_escape_no_such_name([&] {
                        const std::vector<Oid> asked{current};
                        MsgGuard rx{request(ss, o.community, GET_NEXT, asked, nullptr, failure)};
                        check_answer(p, GET_NEXT, asked, nullptr, rx.msg, failure);
                        const NV_Pair_Struct* nv = rx.msg->pdu.p_nv_pair;
                        if (!under(&root, &nv->oid)) {
                            more = false;
                            return;
                        }
                        out.Add(FormatBinding(&nv->oid, &nv->value, p.numeric));
                        current = nv->oid;
                        ++rows;
                    });
                    if (!answered) {
                        out.Add("End of MIB");
                        more = false;
                    }
                }
                if (rows > 0 || !first) return;
                // Nothing below the name: it may be an object itself, which
                // snmpwalk then shows.
                snmp_escape_no_such_name([&] {
                    const std::vector<Oid> asked{root};
                    MsgGuard rx{request(ss, o.community, GET, asked, nullptr, failure)};
                    check_answer(p, GET, asked, nullptr, rx.msg, failure);
                    const NV_Pair_Struct* nv = rx.msg->pdu.p_nv_pair;
                    out.Add(FormatBinding(&nv->oid, &nv->value, p.numeric));
                });
            },
            &wide);
        if (!wide.read) return;
        const std::vector<uint32_t> asked(current.term + 1, current.term + 1 + current.num_terms);
        if (first && wide.bindings.size() == 1 && CompareWideNames(wide.bindings[0].name, root_terms) == 0) {
            // The get of the name itself, when nothing was below it.
            std::printf("%s\n", FormatWideBinding(wide.bindings[0], p.numeric).c_str());
            return;
        }
        if (wide.bindings.size() != 1 || CompareWideNames(wide.bindings[0].name, asked) <= 0) {
            *exit_status = print_wide(p, GET_NEXT, {current}, wide);
            return;
        }
        const Wide_Binding& row = wide.bindings[0];
        if (row.name.size() <= root_terms.size() || !std::equal(root_terms.begin(), root_terms.end(), row.name.begin()))
            return;  // past the subtree: the walk's end
        std::printf("%s\n", FormatWideBinding(row, p.numeric).c_str());
        std::fflush(stdout);
        if (!NameFitsEngine(row.name, &current)) {
            std::fprintf(stderr,
                         "vxctl: the walk stops after %s, %s: vxctl asks from names of at most %d terms, "
                         "each 0 to 65535\n",
                         FormatWideName(row.name, true).c_str(), over_limit(row.name).c_str(),
                         static_cast<int>(OID_MAX_TERMS));
            *exit_status = VX_EXIT_ERROR;
            return;
        }
    }
}

void do_set(const Snmp_Options& o, int* exit_status) {
    Prepared p;
    std::vector<Set_Item> items;
    std::string error;
    if (!prepare(o, &p, exit_status)) return;
    if (!ParseSetItems(o.args, &items, &error)) {
        refuse(error, exit_status);
        return;
    }
    std::vector<Oid> names;
    std::vector<Value_Struct> values;
    for (Set_Item& item : items) {
        names.push_back(item.name);
        values.push_back(SetItemValue(item));
    }
    if (!check_size(o, names, &values, exit_status)) return;
    *exit_status = run(o, p, SET, names, [&](Snmp_State* ss, COutputLines& out, Failure* failure) {
        MsgGuard rx{request(ss, o.community, SET, names, &values, failure)};
        check_answer(p, SET, names, &values, rx.msg, failure);
        for (const NV_Pair_Struct* nv : bindings_of(rx.msg)) out.Add(FormatBinding(&nv->oid, &nv->value, p.numeric));
    });
}

CLI::App* add_command(CLI::App& app, const char* name, const char* what, const std::shared_ptr<Snmp_Options>& o,
                      const char* args_name, const char* args_what, bool one) {
    CLI::App* cmd = app.add_subcommand(name, what);
    cmd->add_option("AGENT", o->agent,
                    "ADDRESS, ADDRESS:PORT, udp:ADDRESS:PORT or a host name (port: VX_SNMP_PORT, else snmp/udp)")
        ->required();
    auto* args = cmd->add_option(args_name, o->args, args_what)->required();
    if (one) args->expected(1);
    cmd->add_option("-v", o->version, "SNMP version: 1 (the only one)")->type_name("VERSION");
    cmd->add_option("-c", o->community, "community (at most 32 characters)")
        ->type_name("COMMUNITY")
        ->capture_default_str();
    cmd->add_option("-t", o->timeout, "time-out of one try, seconds (0.01 to 60)")
        ->type_name("SECONDS")
        ->capture_default_str();
    cmd->add_option("-r", o->retries, "tries after the first (0 to 100)")->type_name("N")->capture_default_str();
    cmd->add_option("-O", o->output, "n: names as numeric identifiers (.1.3.6.1...)")->type_name("n");
    cmd->add_flag("-d", o->dump, "dump the messages: the run's log, with the closing summary, on stderr");
    cmd->add_option("--log", o->log_path, "keep the run's log in this file (- for standard output)")->type_name("FILE");
    return cmd;
}

}  // namespace

void add_snmp_commands(CLI::App& app, int* exit_status) {
    auto get = std::make_shared<Snmp_Options>();
    add_command(app, "get", "get the named objects", get, "NAME", "MIB names or object identifiers, with index terms",
                false)
        ->callback([get, exit_status] { do_request(*get, GET, exit_status); });
    auto next = std::make_shared<Snmp_Options>();
    add_command(app, "next", "get the objects after the named ones", next, "NAME",
                "MIB names or object identifiers, with index terms", false)
        ->callback([next, exit_status] { do_request(*next, GET_NEXT, exit_status); });
    auto walk = std::make_shared<Snmp_Options>();
    add_command(app, "walk", "walk a subtree (a group, a table, a column) by get-next requests", walk, "NAME",
                "a group or table (system, ifTable), a column or an object identifier", true)
        ->callback([walk, exit_status] { do_walk(*walk, exit_status); });
    auto set = std::make_shared<Snmp_Options>();
    add_command(app, "set", "set objects", set, "BINDING",
                "NAME=TYPE:VALUE or NAME TYPE VALUE; TYPE i (INTEGER), u (Gauge32), t (TimeTicks), a (IpAddress), "
                "o (OID), s (text), x (hex octets), d (decimal octets)",
                false)
        ->callback([set, exit_status] { do_set(*set, exit_status); });
}
