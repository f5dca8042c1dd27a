#include "mgmt/mod_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mgmt/snmp/oid.h"

namespace {

struct OidCase {
    const char* what;
    const char* oid;
    uint8_t type;
};

const OidCase kOidCases[] = {
    {"first row", "1.3.6.1.4.1.36.2.15.9.7.1", 1},
    {"port-switching 470CP", "1.3.6.1.4.1.36.2.15.9.16.1", 4},
    {"ZELrepeater 470FP", "1.3.6.1.4.1.36.2.15.9.12.1", 5},
    {"LAN switch 470MX", "1.3.6.1.4.1.36.2.15.3.7.1", 8},
    {"last row", "1.3.6.1.4.1.36.2.15.11.29.1", 18},
    {"row 1 without its final term", "1.3.6.1.4.1.36.2.15.9.7", 0},
    {"row 1 with one more term", "1.3.6.1.4.1.36.2.15.9.7.1.0", 0},
    {"last term 10 is not 1", "1.3.6.1.4.1.36.2.15.9.7.10", 0},
    {"a prefix of two rows' terms", "1.3.6.1.4.1.36.2.15.9.1", 0},
    {"sibling family branch", "1.3.6.1.4.1.36.2.15.10.7.1", 0},
    {"empty", "", 0},
};

TEST(ModuleTypeFromOid, TextMatchesWholeRowsOnly) {
    for (const OidCase& c : kOidCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(module_type_from_oid(c.oid), c.type);
    }
    EXPECT_EQ(module_type_from_oid(static_cast<const char*>(nullptr)), 0);
    // The text is compared exactly: no trimming, no tolerance for a trailing dot.
    EXPECT_EQ(module_type_from_oid("1.3.6.1.4.1.36.2.15.9.7.1."), 0);
    EXPECT_EQ(module_type_from_oid(" 1.3.6.1.4.1.36.2.15.9.7.1"), 0);
}

TEST(ModuleTypeFromOid, OidValueAgreesWithText) {
    for (const OidCase& c : kOidCases) {
        SCOPED_TRACE(c.what);
        Oid oid;
        oid_init_from_string(&oid, c.oid);
        EXPECT_EQ(module_type_from_oid(&oid), c.type);
        EXPECT_EQ(module_type_from_oid(&oid.term[1], oid.num_terms), c.type);
    }
    EXPECT_EQ(module_type_from_oid(static_cast<const Oid*>(nullptr)), 0);
    EXPECT_EQ(module_type_from_oid(static_cast<const uint16_t*>(nullptr), 3), 0);
}

TEST(ModuleTypeFromOid, TermsAboveAByteDoNotAlias) {
    // 263 = 256 + 7: a comparison that narrowed terms would take this for row 1.
    Oid oid;
    oid_init_from_string(&oid, "1.3.6.1.4.1.36.2.15.9.263.1");
    EXPECT_EQ(module_type_from_oid(&oid), 0);
    oid_init_from_string(&oid, "1.3.6.1.4.1.36.2.15.9.65535.1");
    EXPECT_EQ(module_type_from_oid(&oid), 0);
}

TEST(ModuleTypeFromOid, OidHeldInAReceivedRecordIsCutToItsCapacity) {
    // num_terms is a byte: one above 40 must not read past the term array.
    Oid oid;
    oid_init_from_string(&oid, "1.3.6.1.4.1.36.2.15.9.7.1");
    oid.num_terms = 255;
    EXPECT_EQ(module_type_from_oid(&oid), 0);
}

TEST(SupportedModules, EveryRowIsFoundByItsOwnOid) {
    // Also proves the identifiers unique: a duplicate would be found at the
    // earlier row.
    for (uint8_t t = 1; t < NUM_MODULE_TYPES; ++t) {
        SCOPED_TRACE(supported_modules[t].name);
        EXPECT_EQ(module_type_from_oid(supported_modules[t].oid), t);
        Oid oid;
        oid_init_from_string(&oid, supported_modules[t].oid);
        EXPECT_EQ(module_type_from_oid(&oid), t);
        EXPECT_TRUE(module_is_supported(t));
        EXPECT_STRNE(module_name(t), "");
        EXPECT_GE(module_num_ports(t), 1);
        EXPECT_LE(module_num_ports(t), 32);
    }
}

TEST(SupportedModules, FamiliesAndSegmentAbilities) {
    for (uint8_t t = 0; t < NUM_MODULE_TYPES; ++t) {
        SCOPED_TRACE(testing::Message() << "type " << int(t) << " " << module_name(t));
        const bool repeater = module_isa_repeater(t);
        const bool mux = module_isa_muxswitch(t);
        const bool lan_switch = module_isa_switch(t);
        EXPECT_LE(repeater + mux + lan_switch, 1);
        // Every repeater and port-switching type can use IMB segments, no LAN
        // switch can use either flavour, and only the 470TP/12 can use IMB2.
        EXPECT_EQ(module_can_do_imb6(t), repeater || mux);
        EXPECT_EQ(module_can_do_imb2(t), std::strcmp(module_name(t), "MUXswitch 470TP/12") == 0);
        // Internal LANs exist on port-switching modules only.
        EXPECT_EQ(module_num_intlans(t) > 0, mux);
        EXPECT_EQ(module_isa_QXSWITCH_470EX(t), std::strcmp(module_name(t), "QXswitch 470EX") == 0);
    }
}

TEST(SupportedModules, FpTypesArePortSwitchingBanks) {
    std::vector<uint8_t> fp;
    for (uint8_t t = 0; t < NUM_MODULE_TYPES; ++t)
        if (module_isa_FP(t)) fp.push_back(t);
    ASSERT_EQ(fp, (std::vector<uint8_t>{5, 6}));

    const uint8_t zel_fp = module_type_from_oid("1.3.6.1.4.1.36.2.15.9.12.1");
    EXPECT_STREQ(module_name(zel_fp), "ZELrepeater 470FP");
    EXPECT_FALSE(module_isa_repeater(zel_fp));  // a repeater by name only
    EXPECT_TRUE(module_isa_muxswitch(zel_fp));
    EXPECT_TRUE(module_isa_FP(zel_fp));
    EXPECT_EQ(module_num_ports(zel_fp), 6);
}

TEST(SupportedModules, UnknownTypeZeroIsEmpty) {
    EXPECT_FALSE(module_is_supported(0));
    EXPECT_STREQ(module_name(0), "");
    EXPECT_EQ(module_family(0), MOD_FAMILY_UNSUPPORTED);
    EXPECT_EQ(module_num_ports(0), 0);
}

TEST(SupportedModules, TypeFromAStoredRecordNeverIndexesPastTheTable) {
    // A stored record can hold any byte as its type; each acts as type 0.
    for (int t : {19, 20, 64, 128, 255}) {
        SCOPED_TRACE(t);
        const uint8_t type = uint8_t(t);
        EXPECT_FALSE(module_is_supported(type));
        EXPECT_STREQ(module_name(type), "");
        EXPECT_EQ(module_family(type), MOD_FAMILY_UNSUPPORTED);
        EXPECT_EQ(module_num_ports(type), 0);
        EXPECT_EQ(module_num_intlans(type), 0);
        EXPECT_FALSE(module_isa_switch(type) || module_isa_repeater(type) || module_isa_muxswitch(type));
        EXPECT_FALSE(module_isa_FP(type) || module_isa_QXSWITCH_470EX(type));
        EXPECT_FALSE(module_can_do_imb6(type) || module_can_do_imb2(type));
    }
}

}  // namespace
