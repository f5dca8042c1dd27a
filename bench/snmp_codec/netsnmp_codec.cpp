/*
 * Wraps libsnmp for the codec benchmark behind plain pointers and sizes. start fills the one
 * session that every later parse and build uses, so it must run first. make_pdu parses reference
 * octets into a PDU, which encode rebuilds into a caller's reused buffer and encode_fresh into its
 * own buffer. decode parses and frees a PDU on each call.
 */
#include "netsnmp_codec.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace netsnmp_codec {

namespace {

// Version 1 and community "public", set by start; shared by all calls.
netsnmp_session session;

}  // namespace

bool start() {
    ::setenv("MIBS", "", 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    init_snmp("vx_bench");
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_REVERSE_ENCODE, 1);
    snmp_sess_init(&session);
    session.version = SNMP_VERSION_1;
    static char community[] = "public";
    session.community = reinterpret_cast<u_char*>(community);
    session.community_len = std::strlen(community);
    return true;
}

void* make_pdu(const uint8_t* octets, size_t len) {
    auto* pdu = static_cast<netsnmp_pdu*>(std::calloc(1, sizeof(netsnmp_pdu)));
    // snmp_parse takes a non-const pointer, so it is given a copy rather than the caller's octets.
    std::vector<u_char> copy(octets, octets + len);
    if (snmp_parse(nullptr, &session, pdu, copy.data(), copy.size()) != 0) {
        snmp_free_pdu(pdu);
        return nullptr;
    }
    return pdu;
}

void free_pdu(void* pdu) { snmp_free_pdu(static_cast<netsnmp_pdu*>(pdu)); }

const uint8_t* encode(void* pdu, uint8_t** buf, size_t* size, size_t* len) {
    size_t offset = 0;
    // offset comes back as the message length, for example 41 for the get-request.
    if (snmp_build(buf, size, &offset, &session, static_cast<netsnmp_pdu*>(pdu)) != 0)
        return nullptr;
    *len = offset;
    // Reverse encoding ends the message at the end of the buffer.
    return *buf + *size - offset;
}

bool encode_fresh(void* pdu) {
    size_t size = 484;
    auto* buf = static_cast<u_char*>(std::malloc(size));
    size_t offset = 0;
    int rc = snmp_build(&buf, &size, &offset, &session, static_cast<netsnmp_pdu*>(pdu));
    std::free(buf);
    return rc == 0;
}

bool decode(const uint8_t* octets, size_t len) {
    auto* pdu = static_cast<netsnmp_pdu*>(std::calloc(1, sizeof(netsnmp_pdu)));
    int rc = snmp_parse(nullptr, &session, pdu, const_cast<u_char*>(octets), len);
    snmp_free_pdu(pdu);
    return rc == 0;
}

}  // namespace netsnmp_codec
