/*
 * Holds display text for each enumeration value, indexed by the value. Two lookups check a value
 * against a table's count before indexing it: display_lookup falls back to entry 0, and
 * display_or_number writes the number into the caller's buffer.
 */
#include "model/display.h"

#include <cstdio>

const char* const lb_state[8] = {"0?", "ok", "swtch", "bad", "nonx", "unsup", "excl", "noip"};
const char* const entry_status[5] = {"0?", "v", "cr", "uc", "iv"};
const char* const port_seg_type[7] = {"0?", "fddi", "ethr", "8025", "atm", "asyn", "qxbus"};
const char* const seg_st_flavor[5] = {"?(0)", "default(1)", "thinwire(2)", "imb(3)", "imb2(4)"};
const char* const slot_oper_status[6] = {"0?",          "up",          "disabled",
                                         "insuf power", "fatal error", "non fatal err"};
const char* const port_oper_status[6] = {"0?", "brkn", "u-cfg", "cfg", "test", "conn"};
// Only entries 1, 6, 15 and 28 carry names. Every other index shows its own number as text, so the
// table covers 0..99.
const char* const if_type[100] = {
    "0?",   "othr", "2",  "3",  "4",  "5",  "ethr", "7",  "8",  "9",  "10", "11", "12", "13",
    "14",   "fddi", "16", "17", "18", "19", "20",   "21", "22", "23", "24", "25", "26", "27",
    "slip", "29",   "30", "31", "32", "33", "34",   "35", "36", "37", "38", "39", "40", "41",
    "42",   "43",   "44", "45", "46", "47", "48",   "49", "50", "51", "52", "53", "54", "55",
    "56",   "57",   "58", "59", "60", "61", "62",   "63", "64", "65", "66", "67", "68", "69",
    "70",   "71",   "72", "73", "74", "75", "76",   "77", "78", "79", "80", "81", "82", "83",
    "84",   "85",   "86", "87", "88", "89", "90",   "91", "92", "93", "94", "95", "96", "97",
    "98",   "99"};
const char* const if_oper_status[4] = {"0?", "up", "down", "test"};
const char* const entity_access_rights[5] = {"?(0)", "read(1)", "r/w(2)", "trap(3)", "oth(4)"};
const char* const entity_netif[4] = {"none(0)", "obm(1)", "ibm(2)", "port(3)"};
const char* const message_type_tbl[4] = {"get", "get-next", "response", "set"};
const char* const error_status_tbl[6] = {"noError(0)", "tooBig(1)",   "noSuchName(2)",
                                         "badValue(3)", "readOnly(4)", "genErr(5)"};

// 52 dashes plus the terminating NUL; the assert below fails if the literal and the array size
// stop matching.
const char LINE[53] = "----------------------------------------------------";
static_assert(sizeof(LINE) == 53);

const char* display_lookup(const char* const* table, size_t count, int64_t value) {
    // Negative values are rejected before the unsigned cast; with count 8 (lb_state), both 8 and
    // -1 give table[0].
    if (value < 0 || static_cast<uint64_t>(value) >= count) return table[0];
    return table[value];
}

const char* display_or_number(const char* const* table, size_t count, int64_t value, char* buf,
                              size_t buf_len) {
    if (value >= 0 && static_cast<uint64_t>(value) < count) return table[value];
    // For example, value 9 against a 6-entry table writes "?(9)". snprintf truncates to buf_len,
    // and the returned pointer is valid only while buf lives.
    std::snprintf(buf, buf_len, "?(%lld)", static_cast<long long>(value));
    return buf;
}
