// The catalogue of module types the system can manage. A module type is its
// row number in supported_modules (Hub_Module::mod_type); row 0 stands for
// every type the system does not know.
//
// Type indexes often come from stored records (the agents file, data files),
// which can hold any byte: every operation below accepts any value and treats
// one outside the table as the unknown type 0, so no lookup can read past the
// table. The table is constant, so all operations are safe on any thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "model/enums.h"

struct Oid;

// Bits of Module_Info::can_do_mask: the backplane segment flavours a module
// can be connected to.
constexpr uint8_t MOD_CAN_DO_IMB6 = 0x01;
constexpr uint8_t MOD_CAN_DO_IMB2 = 0x02;

struct Module_Info {
    const char* name;
    const char* oid;  // dotted text, as the chassis reports chasSlotModuleType
    Module_Family mod_family;
    uint8_t num_ports;
    uint8_t num_intlans;
    uint8_t can_do_mask;
};

constexpr int NUM_MODULE_TYPES = 19;  // rows, the unknown row 0 included
extern const Module_Info supported_modules[NUM_MODULE_TYPES];

// The first row 1..18 whose OID text equals `oid` exactly (case and length
// included); 0 when none does or `oid` is null. `oid` must be terminated.
uint8_t module_type_from_oid(const char* oid);
// The same for an identifier held as terms (terms[0] is the first term):
// the row whose OID has exactly these terms; 0 when none has, or when
// `terms` is null.
uint8_t module_type_from_oid(const uint16_t* terms, size_t count);
// The same for an engine Oid (terms 1..num_terms); a num_terms above the
// array's capacity is cut to it. Null gives 0.
uint8_t module_type_from_oid(const Oid* oid);

bool module_is_supported(uint8_t type);
const char* module_name(uint8_t type);  // "" for unknown types
Module_Family module_family(uint8_t type);  // MOD_FAMILY_UNSUPPORTED for unknown types
// Counts of an unknown type are 0, so a loop over them does nothing.
uint8_t module_num_ports(uint8_t type);
// 0 for every type outside the port-switching family.
uint8_t module_num_intlans(uint8_t type);

bool module_isa_switch(uint8_t type);  // ZELswitch or QXswitch family
bool module_isa_repeater(uint8_t type);
bool module_isa_muxswitch(uint8_t type);
// The two types whose ports are banks of two repeater ports.
bool module_isa_FP(uint8_t type);
bool module_isa_QXSWITCH_470EX(uint8_t type);
bool module_can_do_imb6(uint8_t type);
bool module_can_do_imb2(uint8_t type);
