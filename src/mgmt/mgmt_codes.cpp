/*
 * Maps the hub-caused exit codes 170 to 175 to one fixed operator sentence each; every other code,
 * the foreign-change codes 11 to 13 included, gives null, so callers fall back to their own texts.
 */
#include "mgmt/mgmt_codes.h"

const char* mgmt_code_text(uint32_t code) {
    switch (code) {
    case MGMT_EXIT_CONN_NOT_VALID:
        return "The hub did not validate a new backplane connection; the port may be disconnected - check the hub";
    case MGMT_EXIT_ASSIGN_NOT_VALID:
        return "A MUXswitch did not validate a new port assignment; the port may be disconnected - check the hub";
    case MGMT_EXIT_CONN_ROW_DIFF:
        return "A backplane connection of the hub is not as expected; it may have been changed by someone else";
    case MGMT_EXIT_ASSIGN_ROW_DIFF:
        return "A MUXswitch port assignment is not as expected; it may have been changed by someone else";
    case MGMT_EXIT_BAD_MOVE:
        return "A recommended move no longer fits the hub's configuration; retrieve the configuration again";
    case MGMT_EXIT_ROW_STATUS:
        return "A connection row of the hub has an unexpected status; it may have been changed by someone else";
    default:
        return nullptr;
    }
}
