#include "mgmt/entity.h"

#include <cstdio>
#include <cstring>

#include "log/logf.h"
#include "mgmt/snmp/name.h"
#include "mgmt/snmp/oid.h"
#include "mgmt/snmp/snmp.h"
#include "mgmt/util.h"
#include "model/display.h"

namespace {

struct Chas_Entity_Tbl_Entry {
    uint16_t slot;
    uint16_t index;
    uint32_t ip_addr;  // first octet in the top byte
    char comm_str[257];
    uint32_t comm_str_len;
    Entity_Access_Rights comm_rights;
    uint16_t access_chars;
};

constexpr unsigned kCommOctets = 256;

bool ac_chars_cr_read(uint16_t ac) { return ac & 0x01; }
bool ac_chars_cr_write(uint16_t ac) { return ac & 0x02; }
bool ac_chars_cr_trap(uint16_t ac) { return ac & 0x04; }
bool ac_chars_cr_other(uint16_t ac) { return ac & 0x08; }
int get_ac_chars_net_if(uint16_t ac) { return ac >> 4 & 0x03; }

// The six columns, each with the slot as one more term: the entry index is
// then the instance of a request.
struct Entity_Names {
    char slot[OID_PRINT_SIZE];
    char index[OID_PRINT_SIZE];
    char ip[OID_PRINT_SIZE];
    char comm[OID_PRINT_SIZE];
    char rights[OID_PRINT_SIZE];
    char access[OID_PRINT_SIZE];
};

void column_name(const char* name, unsigned char slot, char* out) {
    Oid oid;
    name_to_oid(name, &oid);
    oid_append_term(&oid, slot);
    oid_print_s(&oid, out);
}

void make_names(unsigned char slot, Entity_Names* n) {
    column_name("chasEntSlotNumber", slot, n->slot);
    column_name("chasEntIndex", slot, n->index);
    column_name("chasEntIpAddress", slot, n->ip);
    column_name("chasEntCommunity", slot, n->comm);
    column_name("chasEntCommAccess", slot, n->rights);
    column_name("chasEntAccessChar", slot, n->access);
}

constexpr const char* kFormat = "@R %2N %2N %I %S %eN %2N";

// Presets every field, so that a get-next that leaves the column (and stores
// nothing) shows as slot 0, index 0.
void clear_row(Chas_Entity_Tbl_Entry* r) { std::memset(r, 0, sizeof *r); }

// The community ends exactly at its received length: a shorter community
// read after a longer one keeps nothing of the longer one.
void terminate_comm(Chas_Entity_Tbl_Entry* r) {
    uint32_t len = r->comm_str_len <= kCommOctets ? r->comm_str_len : kCommOctets;
    r->comm_str[len] = '\0';
}

void log_row(const Chas_Entity_Tbl_Entry& r) {
    char ip[IP_ADDR_TEXT_SIZE];
    char chars[64];
    const uint16_t ac = r.access_chars;
    std::snprintf(chars, sizeof chars, "%s [%s|%s|%s|%s]", entity_netif[get_ac_chars_net_if(ac)],
                  ac_chars_cr_other(ac) ? "oth" : "...", ac_chars_cr_trap(ac) ? "trp" : "...",
                  ac_chars_cr_write(ac) ? "wr" : "..", ac_chars_cr_read(ac) ? "rd" : "..");
    logf("%4d  %2d  %15.15s  %15.15s  %7.7s  %25.25s \n", r.slot, r.index, print_ip_addr(r.ip_addr, ip), r.comm_str,
         display(entity_access_rights, r.comm_rights), chars);
}

// A module's own agent: another address than the hub's, read-write rights
// and write access. Its community must also be one the engine can send
// (at most 32 octets, no zero octet inside), and its address a real one.
bool qualifies(const Chas_Entity_Tbl_Entry& r, uint32_t hub_ip) {
    if (r.ip_addr == hub_ip || !ac_chars_cr_write(r.access_chars) || r.comm_rights != ENTITY_ACCESS_READ_WRITE)
        return false;
    if (r.ip_addr == 0) {
        logf("chasEntity %d.%d: address 0.0.0.0, not usable.", r.slot, r.index);
        return false;
    }
    if (r.comm_str_len > MAX_COMMUNITY || std::strlen(r.comm_str) != r.comm_str_len) {
        logf("chasEntity %d.%d: community of %u octets, not usable.", r.slot, r.index,
             static_cast<unsigned>(r.comm_str_len));
        return false;
    }
    return true;
}

void read_row(const char* call, Session_Data* p_sess, const Entity_Names& n, uint16_t index,
              Chas_Entity_Tbl_Entry* r) {
    Agent& hub = p_sess->agent;
    clear_row(r);
    auto request = std::strcmp(call, "get") == 0 ? snmp_get : snmp_get_next;
    request("chasEntity", &hub.snmp_state, hub.comm_str, kFormat, unsigned{index}, n.slot, &r->slot, n.index,
            &r->index, n.ip, &r->ip_addr, n.comm, r->comm_str, kCommOctets, &r->comm_str_len, n.rights,
            &r->comm_rights, n.access, &r->access_chars);
    terminate_comm(r);
}

}  // namespace

bool get_slot_ip_comm(Session_Data* p_sess, unsigned char slot, char* ip_addr, char* comm_str) {
    Entity_Names names;
    make_names(slot, &names);
    const uint32_t hub_ip = current_ip_addr(p_sess);

    logf("\n");
    logf("chasEntity (entries 2 and up): \n");
    logf("%4s  %2s  %15s  %15s  %7s  %25s \n", "slot", "ix", "ip_addr", "community", "rights", "ac_characteristics");
    logf("%.4s  %.2s  %.15s  %.15s  %.7s  %.25s \n", LINE, LINE, LINE, LINE, LINE, LINE);

    Chas_Entity_Tbl_Entry row;
    bool found = false;
    // Entry 1 is tried first; an agent without it answers noSuchName, and
    // the search goes on with the walk instead of ending the retrieval.
    bool read = snmp_escape_no_such_name([&] { read_row("get", p_sess, names, 1, &row); });
    if (read && qualifies(row, hub_ip)) {
        log_row(row);
        found = true;
    }
    uint16_t current = 1;
    while (!found) {
        read_row("get-next", p_sess, names, current, &row);
        // A row of another slot, or one that does not lie after the current
        // one (the column ended, or an agent that walks backwards), ends the
        // search: the index grows at every step, so the walk ends.
        if (row.slot != slot || row.index <= current) {
            if (row.slot != 0) log_row(row);
            p_sess->module[slot].state = NO_IP;
            logf("No agent found for slot #%d.", slot);
            return false;
        }
        log_row(row);
        if (qualifies(row, hub_ip)) {
            found = true;
            break;
        }
        current = row.index;
    }

    print_ip_addr(row.ip_addr, ip_addr);
    std::snprintf(comm_str, MAX_COMMUNITY + 1, "%.32s", row.comm_str);
    logf("\n");
    logf("For slot #%d use: IP=%s, COMM=%s \n", slot, ip_addr, comm_str);
    return true;
}

bool get_one_slot_agent(Session_Data* p_sess, unsigned char slot, char* ip_addr, char* comm_str) {
    return get_slot_ip_comm(p_sess, slot, ip_addr, comm_str);
}
