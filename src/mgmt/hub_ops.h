// The four hub operations over SNMP, each run on a worker thread. Every
// failure ends the worker through exit_snmp with its code; nothing is
// returned. The caller has opened the hub agent's SNMP state
// (snmp_open on agent.snmp_state) and closes it afterwards.
#pragma once
#include "model/records.h"

// Reads the chassis configuration into the session.
void get_hub_data(Session_Data* p_sess);
// One traffic sample; calc 0 only records the first counter readings.
void get_load_data(Session_Data* p_sess, Load_Data* p_load, unsigned char calc);
// Carries out the moves named by the sample's new_seg fields.
void perform_moves(Session_Data* p_sess, Load_Data* p_load);
