// Enumerations of the hub model and of the chassis MIB. Every one is stored
// in files as a signed 32-bit integer, so each has int32_t as its base.
#pragma once
#include <cstdint>

enum State : int32_t {
    UNDEF = 0,
    LB_OK = 1,
    LB_SWITCH = 2,
    LB_BAD = 3,
    NON_EXISTANT = 4,
    UNSUPPORTED = 5,
    EXCLUDED = 6,
    NO_IP = 7,
};

enum Module_Family : int32_t {
    MOD_FAMILY_UNSUPPORTED = 0,
    MOD_FAMILY_REPEATER = 1,
    MOD_FAMILY_MUXSWITCH = 2,
    MOD_FAMILY_ZELSWITCH = 3,
    MOD_FAMILY_QXSWITCH = 4,
};

enum Entry_Status : int32_t {
    ENTRY_STATUS_VALID = 1,
    ENTRY_STATUS_CREATE_REQ = 2,
    ENTRY_STATUS_UNDER_CRE = 3,
    ENTRY_STATUS_INVALID = 4,
};

enum Port_Seg_Type : int32_t {
    PORT_SEG_TYPE_FDDI = 1,
    PORT_SEG_TYPE_ETHERNET = 2,
    PORT_SEG_TYPE_TR_8025 = 3,
    PORT_SEG_TYPE_ATM = 4,
    PORT_SEG_TYPE_ASYNC = 5,
    PORT_SEG_TYPE_QXBUS = 6,
};

enum Seg_St_Flavor : int32_t {
    SEG_ST_FLAVOR_DEFAULT = 1,
    SEG_ST_FLAVOR_THINWIRE = 2,
    SEG_ST_FLAVOR_IMB = 3,
    SEG_ST_FLAVOR_IMB2 = 4,
};

enum Slot_Oper_Status : int32_t {
    SLOT_OPER_STATUS_UP = 1,
    SLOT_OPER_STATUS_DISABLED = 2,
    SLOT_OPER_STATUS_INSUF_POWER = 3,
    SLOT_OPER_STATUS_FATAL_ERROR = 4,
    SLOT_OPER_STATUS_NON_FATAL_ERROR = 5,
};

enum Port_Oper_Status : int32_t {
    PORT_OPER_STATUS_BROKEN = 1,
    PORT_OPER_STATUS_UNCONFIGURED = 2,
    PORT_OPER_STATUS_CONFIGURED = 3,
    PORT_OPER_STATUS_TESTING = 4,
    PORT_OPER_STATUS_CONNECTED = 5,
};

enum If_Type : int32_t {
    IF_TYPE_OTHER = 1,
    IF_TYPE_ETHERNET = 6,
    IF_TYPE_FDDI = 15,
};

enum If_Oper_Status : int32_t {
    IF_OPER_STAT_UP = 1,
    IF_OPER_STAT_DOWN = 2,
    IF_OPER_STAT_TESTING = 3,
};

enum Entity_Access_Rights : int32_t {
    ENTITY_ACCESS_READ_ONLY = 1,
    ENTITY_ACCESS_READ_WRITE = 2,
    ENTITY_ACCESS_TRAP = 3,
    ENTITY_ACCESS_OTHER = 4,
};

enum Entity_Net_If : int32_t {
    ENTITY_NET_IF_NONE = 0,
    ENTITY_NET_IF_OBM = 1,
    ENTITY_NET_IF_IBM = 2,
    ENTITY_NET_IF_PORT = 3,
};

// SNMP protocol enumerations; they live here because every layer shares the
// display tables below.
enum Message_Type : int32_t {
    GET = 0,
    GET_NEXT = 1,
    RESPONSE = 2,
    SET = 3,
};

enum Error_Status : int32_t {
    NO_ERR = 0,
    TOO_BIG = 1,
    NO_SUCH_NAME = 2,
    BAD_VALUE = 3,
    READ_ONLY = 4,
    GEN_ERROR = 5,
    NO_MORE = 6,
};
