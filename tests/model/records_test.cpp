/*
 * Checks the stored record types and the display tables. Each record type must survive a write to
 * a file and a read back byte for byte, padding included. A few Agent_Config and Session_Data
 * fields must sit at fixed byte offsets, stored little-endian. The display tests check that
 * lookups outside a table give its entry zero or a "?(n)" text, and that if_type holds plain
 * numbers outside its named entries.
 */
#include "model/records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "model/display.h"

namespace {

// Fills a record with a byte pattern so padding and reserved areas hold
// something a lost byte would show.
template <typename T>
T patterned(uint32_t seed) {
    // Every byte, padding included, gets a deterministic value from the seed, so a byte lost on
    // the way through the file shows up in the memcmp.
    T rec;
    std::mt19937 gen(seed);
    auto* bytes = reinterpret_cast<unsigned char*>(&rec);
    for (size_t i = 0; i < sizeof rec; ++i) bytes[i] = static_cast<unsigned char>(gen());
    return rec;
}

template <typename T>
void expect_file_round_trip(uint32_t seed) {
    SCOPED_TRACE(typeid(T).name());
    const T out = patterned<T>(seed);
    // A file name per seed keeps each type's file apart from the others.
    const auto path = std::filesystem::temp_directory_path() /
                      ("vx_records_" + std::to_string(seed) + ".bin");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(&out, sizeof out, 1, f), 1u);
    std::fclose(f);
    // The file size must equal sizeof(T), since fwrite writes the whole object image.
    ASSERT_EQ(std::filesystem::file_size(path), sizeof(T));

    T in;
    // `in` is zeroed first, so a short read cannot match the pattern by chance.
    std::memset(&in, 0, sizeof in);
    f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(&in, sizeof in, 1, f), 1u);
    std::fclose(f);
    std::filesystem::remove(path);
    EXPECT_EQ(std::memcmp(&out, &in, sizeof in), 0);
}

TEST(Records, FileRoundTripKeepsEveryByte) {
    expect_file_round_trip<Agent>(1);
    expect_file_round_trip<Metrics>(2);
    expect_file_round_trip<Settings>(3);
    expect_file_round_trip<Hub_Port>(4);
    expect_file_round_trip<Hub_Module>(5);
    expect_file_round_trip<Hub_Segment>(6);
    expect_file_round_trip<Session_Data>(7);
    expect_file_round_trip<Agent_Config>(8);
    expect_file_round_trip<Load_Data>(9);
}

TEST(Records, FieldsLandAtTheirFileOffsets) {
    // A value written through the field must appear little-endian at the
    // stored offset of the enclosing file image.
    Agent_Config cfg{};
    // 0x11223344 stored little-endian puts 0x44 at the field's first byte and 0x11 three bytes
    // further on.
    cfg.config.chas_conn_changes = 0x11223344;
    cfg.config.module[8].port[32].prv_load = 1.0f;
    cfg.config.seg[32].prv_out_NUcast = 0xA1B2C3D4;
    const auto* b = reinterpret_cast<const unsigned char*>(&cfg);
    EXPECT_EQ(b[44 + 38700], 0x44);
    EXPECT_EQ(b[44 + 38703], 0x11);
    // These terms add up to 31476, and 1.0f is 0x3F800000 in IEEE 754 single precision.
    const size_t prv_load = 44 + 1372 + 8 * 3344 + 12 + 32 * 100 + 96;
    uint32_t bits;
    std::memcpy(&bits, b + prv_load, 4);
    EXPECT_EQ(bits, 0x3F800000u);
    // 44 + 31468 + 2304 + 68 = 33884 is where the low byte 0xD4 of 0xA1B2C3D4 must stand.
    EXPECT_EQ(b[44 + 31468 + 32 * 72 + 68], 0xD4);
}

TEST(Records, SegmentMaskBits) {
    // Segment n maps to bit n-1, so 1 gives bit 0 and 32 gives bit 31.
    EXPECT_EQ(seg_bit(1), 1u);
    EXPECT_EQ(seg_bit(32), 0x80000000u);
}

TEST(Records, AbortRequestIsTheStoredByte) {
    Session_Data sd{};
    set_abort_req(&sd, true);
    EXPECT_TRUE(abort_requested(&sd));
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&sd)[33846], 1);
}

struct LookupCase {
    const char* name;
    const char* const* table;
    size_t count;
    int64_t value;
    const char* expected;
};

TEST(Display, SafeLookupShowsEntryZeroOutsideTheTable) {
    // Values past the end, negative values and INT64_MAX all give the table's entry zero, such as
    // "0?" or "?(0)".
    const LookupCase cases[] = {
        {"state in range", lb_state, 8, 7, "noip"},
        {"state past end", lb_state, 8, 8, "0?"},
        {"state negative", lb_state, 8, -1, "0?"},
        {"flavor unknown", seg_st_flavor, 5, 9, "?(0)"},
        {"if_type ethernet", if_type, 100, 6, "ethr"},
        {"if_type fddi", if_type, 100, 15, "fddi"},
        {"if_type slip", if_type, 100, 28, "slip"},
        {"if_type number", if_type, 100, 99, "99"},
        {"if_type past end", if_type, 100, 100, "0?"},
        {"rights", entity_access_rights, 5, 2, "r/w(2)"},
        {"slot status", slot_oper_status, 6, 5, "non fatal err"},
        {"huge", port_oper_status, 6, INT64_MAX, "0?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(display_lookup(c.table, c.count, c.value), c.expected);
    }
}

TEST(Display, TablesWithoutUnknownEntryShowTheNumber) {
    char buf[24];
    // In range, the table entry is returned; out of range, the number is written into buf as
    // "?(n)".
    EXPECT_STREQ(display_or_number(error_status_tbl, 6, 2, buf, sizeof buf), "noSuchName(2)");
    EXPECT_STREQ(display_or_number(error_status_tbl, 6, 6, buf, sizeof buf), "?(6)");
    EXPECT_STREQ(display_or_number(entity_netif, 4, -3, buf, sizeof buf), "?(-3)");
}

TEST(Display, IfTypeNumbersItsEntries) {
    // Apart from the named entries 6, 15 and 28, each if_type entry from 2 to 99 is its own index
    // in decimal.
    for (int i = 2; i < 100; ++i) {
        if (i == 6 || i == 15 || i == 28) continue;
        EXPECT_EQ(std::to_string(i), if_type[i]);
    }
    EXPECT_EQ(std::strlen(LINE), 52u);
}

}  // namespace
