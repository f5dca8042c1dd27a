// Packed copies give their record back byte for byte, whatever lies where:
// zeros at either end, runs just shorter and just longer than the shortest
// run counted, no zeros at all, nothing at all; and equal records, only
// they, pack alike.
#include "session/PackedRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/records.h"

namespace {

// Builds a zero-filled record of the given size with the listed offsets set. Each offset must be
// below size, because operator[] does not check it.
std::vector<uint8_t> bytes(size_t size, const std::vector<std::pair<size_t, uint8_t>>& set) {
    std::vector<uint8_t> b(size, 0);
    for (auto [at, value] : set) b[at] = value;
    return b;
}

TEST(PackedRecord, GivesTheRecordBackByteForByte) {
    std::vector<uint8_t> dense(300);
    // i % 251 + 1 runs from 1 to 251, so the record has no zero byte anywhere.
    for (size_t i = 0; i < dense.size(); ++i) dense[i] = static_cast<uint8_t>(i % 251 + 1);
    const struct {
        const char* name;
        std::vector<uint8_t> record;
    } cases[] = {
        {"empty", {}},
        {"one zero", {0}},
        {"one byte", {7}},
        {"all zeros", std::vector<uint8_t>(4096, 0)},
        {"no zero", dense},
        {"byte at the start", bytes(100, {{0, 1}})},
        {"byte at the end", bytes(100, {{99, 1}})},
        {"bytes at both ends", bytes(100, {{0, 1}, {99, 2}})},
        {"zero run of 7 inside", bytes(20, {{2, 1}, {10, 2}})},
        {"zero run of 8 inside", bytes(20, {{2, 1}, {11, 2}})},
        {"zero run of 9 inside", bytes(20, {{2, 1}, {12, 2}})},
        {"short zero run at the end", bytes(20, {{2, 1}, {17, 2}})},
        {"bytes of 0xFF", bytes(64, {{5, 0xFF}, {40, 0xFF}, {63, 0xFF}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CPackedRecord packed(c.record.data(), c.record.size());
        EXPECT_EQ(packed.Size(), c.record.size());
        // Filling with 0xAA first means any byte Unpack fails to write shows up as a mismatch.
        std::vector<uint8_t> back(c.record.size(), 0xAA);
        packed.Unpack(back.data());
        EXPECT_EQ(back, c.record);
    }
}

TEST(PackedRecord, AnAgentsRecordComesBackWholeAndSmall) {
    auto record = std::make_unique<Agent_Config>();
    std::snprintf(record->name, sizeof record->name, "%s", "hub-0001");
    std::snprintf(record->config.agent.ip_addr, sizeof record->config.agent.ip_addr, "%s", "127.1.0.1");
    record->config.agent.timeout = 3000;
    record->config.settings.polling_interval = 60;
    const CPackedRecord packed = CPackedRecord::Of(*record);
    // The record is mostly zeros, so its packed form must be under an eighth of the full size.
    EXPECT_LT(packed.PackedSize(), sizeof(Agent_Config) / 8);
    const std::unique_ptr<Agent_Config> back = packed.Unpack<Agent_Config>();
    ASSERT_NE(back, nullptr);
    // memcmp checks every byte of the struct, not just the fields that were set.
    EXPECT_EQ(std::memcmp(back.get(), record.get(), sizeof *record), 0);
    // A record of another size does not come out as this one.
    EXPECT_EQ(packed.Unpack<Session_Data>(), nullptr);
}

TEST(PackedRecord, OnlyEqualRecordsPackAlike) {
    const std::vector<uint8_t> a = bytes(64, {{3, 1}, {40, 2}});
    const struct {
        const char* name;
        std::vector<uint8_t> other;
        bool equal;
    } cases[] = {
        {"the same", a, true},
        {"a byte changed", bytes(64, {{3, 1}, {40, 3}}), false},
        {"a byte moved", bytes(64, {{3, 1}, {41, 2}}), false},
        {"a zero made a byte", bytes(64, {{3, 1}, {20, 1}, {40, 2}}), false},
        {"longer by a zero", bytes(65, {{3, 1}, {40, 2}}), false},
    };
    const CPackedRecord packed(a.data(), a.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Packed forms differ when a value, a position, a zero turned nonzero, or the length
        // differs; only identical bytes compare equal.
        EXPECT_EQ(packed == CPackedRecord(c.other.data(), c.other.size()), c.equal);
    }
}

}  // namespace
