// Display tables of the enumerations, as the table dumps and views show them.
// The raw tables are indexed by value; every caller that holds a value read
// from a hub or a file goes through the safe lookups, which show the table's
// entry 0 ("0?" or "?(0)") for any value the table does not hold.
#pragma once
#include <cstddef>
#include <cstdint>

extern const char* const lb_state[8];
extern const char* const entry_status[5];
extern const char* const port_seg_type[7];
extern const char* const seg_st_flavor[5];
extern const char* const slot_oper_status[6];
extern const char* const port_oper_status[6];
extern const char* const if_type[100];
extern const char* const if_oper_status[4];
extern const char* const entity_access_rights[5];
extern const char* const entity_netif[4];
extern const char* const message_type_tbl[4];
extern const char* const error_status_tbl[6];

// 52 dashes, printed with a precision equal to a column's width under dump headers.
extern const char LINE[53];

// Entry `value` of `table`, or entry 0 when value is outside 0..count-1.
const char* display_lookup(const char* const* table, size_t count, int64_t value);

template <size_t N>
inline const char* display(const char* const (&table)[N], int64_t value) {
    return display_lookup(table, N, value);
}

// Tables whose entry 0 is a real value ("none(0)", "get", "noError(0)") have
// no entry that means "unknown"; these show "?(n)" style text for values
// outside the table, written into the caller's buffer.
const char* display_or_number(const char* const* table, size_t count, int64_t value,
                              char* buf, size_t buf_len);
