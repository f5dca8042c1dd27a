/*
 * Tests translation between symbolic names and object identifiers through mib_lookup_tbl. The
 * table is checked for unique names and OIDs, its row count and its end rows, and for each row
 * printing back as its own name. name_to_oid is checked on table names and dotted text, and
 * name_try_to_oid must refuse bad input instead of exiting. Printing must choose the most specific
 * row, append the remaining terms, and cut the text at the buffer. An unknown name passed to
 * name_to_oid must end the process with a logged line.
 */
#include "mgmt/snmp/name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "mgmt/snmp/codec_fixture.h"

namespace {

using codec_test::CodecLog;

std::string dotted(const Oid& oid) {
    char out[OID_PRINT_SIZE];
    oid_print_s(&oid, out);
    return out;
}

std::string printed(const char* dotted_text) {
    Oid oid;
    oid_init_from_string(&oid, dotted_text);
    char out[NAME_PRINT_SIZE];
    name_print_from_oid(&oid, out);
    return out;
}

TEST(NameTable, RowsAreUniqueAndInOrder) {
    std::set<std::string> names, oids;
    size_t rows = 0;
    // The table ends with a row whose name is null. Counting up to that row must equal
    // MIB_LOOKUP_ROWS.
    for (const Mib_Lookup* r = mib_lookup_tbl; r->name != nullptr; ++r, ++rows) {
        EXPECT_TRUE(names.insert(r->name).second) << r->name;
        // A duplicate OID would make one of its two rows print as the other, which breaks the
        // round-trip test below.
        EXPECT_TRUE(oids.insert(r->oid).second) << r->oid;
    }
    EXPECT_EQ(rows, MIB_LOOKUP_ROWS);
    EXPECT_STREQ(mib_lookup_tbl[0].name, "chasNumSlots");
    EXPECT_STREQ(mib_lookup_tbl[MIB_LOOKUP_ROWS - 1].name, "zel.hub.chas.entTbl");
}

TEST(NameTable, EveryRowPrintsAsItsOwnName) {
    for (const Mib_Lookup* r = mib_lookup_tbl; r->name != nullptr; ++r) {
        SCOPED_TRACE(r->name);
        Oid oid;
        name_to_oid(r->name, &oid);
        char out[NAME_PRINT_SIZE];
        name_print_from_oid(&oid, out);
        EXPECT_STREQ(out, r->name);
    }
}

TEST(NameToOid, NamesAndDottedText) {
    struct Case {
        const char* name;
        const char* oid;
    } cases[] = {
        {"chasSlotIndex", "1.3.6.1.4.1.36.2.18.11.1.1.1.1.6.1.1"},
        {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.5.0"},
        {"0.0.1.10.3.1.1", "0.0.1.10.3.1.1"},
        {"zel.hub", "1.3.6.1.4.1.36.2.18.11"},
        {"ifInOctets", "1.3.6.1.2.1.2.2.1.10"},
        {"chasLigoStFlavor", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.4.1.5"},
        {"icomLigoLblString", "0.0.1.15.6.1.2"},
        {"rptrTotalErrors", "1.3.6.1.2.1.22.2.3.1.1.15.1"},
        {"icom", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Oid oid;
        // Dotted text passes through unchanged. A short name such as "icom" can map to a one-term
        // identifier.
        name_to_oid(c.name, &oid);
        EXPECT_EQ(dotted(oid), c.oid);
        // Terms above num_terms keep the fill value, as after oid_init.
        if (oid.num_terms < OID_MAX_TERMS) {
            EXPECT_EQ(oid.term[oid.num_terms + 1], OID_FILL_TERM);
        }
    }
}

TEST(NameToOid, OutsideNamesAreRefusedNotFatal) {
    Oid oid;
    EXPECT_TRUE(name_try_to_oid("sysUpTime", &oid));
    EXPECT_EQ(dotted(oid), "1.3.6.1.2.1.1.3");
    EXPECT_TRUE(name_try_to_oid("1.3.6.1.2.1.1.3.0", &oid));
    EXPECT_EQ(oid_num_terms(&oid), 9);
    // Refused inputs include a table name with an instance, an unknown name, empty text, a
    // non-numeric term and a term above 16 bits.
    for (const char* bad : {"sysUpTime.0", "nosuch", "", "1.3.x", "1.3.70000"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(name_try_to_oid(bad, &oid));
    }
}

TEST(NamePrint, MostSpecificRowThenTheRest) {
    struct Case {
        const char* oid;
        const char* printed;
    } cases[] = {
        {"1.3.6.1.2.1.2.2.1.10.7", "ifInOctets.7"},
        {"1.3.6.1.4.1.36.2.18.11.1.1.1.4.1.1.9.2", "zel.hub.chas.seg.9.2"},
        {"1.3.6.1.2.1.1.3.0", "sysUpTime.0"},
        {"1.3.6.1.4.1.99", "pp.4.1.99"},
        {"1.3.6.1.2.1.99.1", "pp.mgmt.mib2.99.1"},
        {"1.3.6.1.4.1.36.2.15.9.7.1", "zel.module.9.7.1"},
        {"0.0.1.10.3.1.2.5", "icomBpIfPortId.5"},
        {"0.7", "icom.7"},
        {"2.5", "2.5"},
        {"1.3.6", "1.3.6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oid);
        EXPECT_EQ(printed(c.oid), c.printed);
    }
}

// A received name may print longer than any buffer: the text is cut.
TEST(NamePrint, LongNamesAreCutToTheBuffer) {
    Oid under_pp;
    oid_init_from_string(&under_pp, "1.3.6.1");
    while (oid_num_terms(&under_pp) < OID_MAX_TERMS)
        oid_append_term(&under_pp, 65535);
    Oid no_row;
    oid_init(&no_row);
    for (int i = 0; i < OID_MAX_TERMS; ++i)
        oid_append_term(&no_row, 65535);

    for (const Oid* oid : {&under_pp, &no_row}) {
        char out[NAME_PRINT_SIZE + 8];
        std::memset(out, 'X', sizeof out);
        name_print_from_oid(oid, out);
        // The output is cut to NAME_PRINT_SIZE - 1 characters plus a terminator, and the 'X' just
        // past the buffer stays untouched.
        EXPECT_EQ(std::strlen(out), NAME_PRINT_SIZE - 1);
        EXPECT_EQ(out[NAME_PRINT_SIZE], 'X');

        char small[10];
        // With an explicit size of 10, nine characters are kept.
        name_print_from_oid(oid, small, sizeof small);
        EXPECT_EQ(std::strlen(small), 9u);
    }
    char out[NAME_PRINT_SIZE];
    name_print_from_oid(&under_pp, out);
    // Even when cut, the text still begins with the row name.
    EXPECT_EQ(std::string(out, 9), "pp.65535.");
}

TEST(NameDeathTest, UnknownNameEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "fast");
    CodecLog log;
    // Instances are appended by the caller, never written into the name.
    EXPECT_EXIT(
        {
            Oid oid;
            name_to_oid("chasSlotIndex.3", &oid);
        },
        ::testing::ExitedWithCode(1), "");
    // The log lines are read after the child exits. The last one must name the refused text in
    // full.
    auto lines = log.take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "0 ERROR: NAME: name_to_oid: no translation: chasSlotIndex.3.");
}

}  // namespace
