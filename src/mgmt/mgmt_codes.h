// Worker exit codes of the hub operations. The engine's codes live in
// snmp/snmp_codes.h and snmp/exit_codes.h; 11 to 13 (foreign changes) are
// shared with the owners' own texts. The codes here are caused by what a hub
// answered, not by our code: each ends the operation through exit_snmp after
// exactly one log line (quoted beside it), so the operator's other sessions
// go on.
#pragma once
#include <cstdint>

enum Mgmt_Exit_Code : uint32_t {
    MGMT_EXIT_POPULATION = 11,     // "ERROR: slot population change"
    MGMT_EXIT_CONNECTIVITY = 12,   // "ERROR: unexplained backplane connection change"
    // Also for an internal LAN found on another segment than recorded:
    // "ERROR: get_chas_conn_tbl: slot %d int lan connenction changed!"
    MGMT_EXIT_MUX_ASSIGNMENT = 13, // "ERROR: unexplained MUXswitch assignment change"

    // A new row that never read back valid.
    MGMT_EXIT_CONN_NOT_VALID = 170,    // "ERROR: do_moves: new ConnTbl entry would not validate."
    MGMT_EXIT_ASSIGN_NOT_VALID = 171,  // "ERROR: do_moves: new pcomConAssignTbl entry would not validate."
    // A row read back during a move that is not the row just checked or written.
    MGMT_EXIT_CONN_ROW_DIFF = 172,
    // "ERROR: do_moves: ConnTbl entry %d reads ix=%d seg=%d port=%d next=%d, expected ix=%d seg=%d port=%d next=255."
    MGMT_EXIT_ASSIGN_ROW_DIFF = 173,
    // "ERROR: do_moves: pcomConAssignTbl entry %d reads ix=%d grp=%d ilan=%d, expected ix=%d grp=%d ilan=%d."
    // A move that the session's configuration cannot carry out (no such
    // segment, port or internal LAN any more).
    MGMT_EXIT_BAD_MOVE = 174,
    // "ERROR: do_moves: move %d.%02d seg=%d --> seg=%d is not possible (%s)."
    // A row read back during a move that is still valid where it had to be,
    // or not valid where it had to be.
    MGMT_EXIT_ROW_STATUS = 175,
    // "ERROR: do_moves: %s entry %d reads es=%s, expected es=%s."
};

// The operator's text for one of the codes 170 and up above; null for every
// other code (the owner's own texts and the generic internal-error text
// apply to those).
const char* mgmt_code_text(uint32_t code);
