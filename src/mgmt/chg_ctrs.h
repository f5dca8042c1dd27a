// Change detection: the chassis and every port-switching module count their
// configuration changes. The counters are recorded after a configuration
// retrieval and checked around every load reading and every move, so that a
// change made by someone else stops the operation (codes 11 to 13).
#pragma once
#include <cstdint>

#include "model/records.h"

// Buffer size for print_time_tix.
constexpr int TIME_TIX_TEXT_SIZE = 21;

// verify_no_changes 0 records the counters in the session; 1 compares them
// with the recorded (or expected) values and ends the worker with code 11
// (population), 12 (backplane connections) or 13 (a MUXswitch's
// assignments) on the first difference. With `restarted` given, counters
// that went back (they only ever grow, save when the hub's agent starts
// again from zero) are no change by someone else but a restart of the hub:
// they are recorded as the new base and *restarted is set.
void verify_no_connectivity_changes(Session_Data* p_sess, unsigned char verify_no_changes,
                                    bool* restarted = nullptr);
// pcomConTotalCfgChgs of the port-switching module in `slot`, read through
// its slot agent.
uint32_t get_pcom_con_config_changes(Session_Data* p_sess, unsigned char slot);
// TimeTicks (hundredths of a second) as "%04d %02d:%02d:%02d.%02d" (days,
// hours, minutes, seconds, hundredths) into `str`, which holds at least
// TIME_TIX_TEXT_SIZE characters.
void print_time_tix(char* str, uint32_t ticks);
