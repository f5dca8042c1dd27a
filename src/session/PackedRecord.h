// A copy of a record that is mostly zero bytes, kept in a fraction of its
// size: an agent's configuration is some 38 KB of which 1 to 2 KB are not
// zero, and a service that keeps a copy per agent for a thousand agents
// would spend 38 MB on zeros. Runs of zero bytes are counted, the rest is
// stored as it is; unpacking gives the record back byte for byte.
//
// Threads: a plain value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

class CPackedRecord {
public:
    CPackedRecord() = default;
    CPackedRecord(const void* data, size_t size);
    template <typename T>
    static CPackedRecord Of(const T& record) {
        static_assert(std::is_trivially_copyable_v<T>);
        return CPackedRecord(&record, sizeof record);
    }

    // Bytes of the record unpacked.
    size_t Size() const { return itsSize; }
    // Bytes kept.
    size_t PackedSize() const { return itsBytes.size(); }
    // Writes the record into `out`, which holds Size() bytes.
    void Unpack(void* out) const;
    template <typename T>
    std::unique_ptr<T> Unpack() const {
        static_assert(std::is_trivially_copyable_v<T>);
        if (itsSize != sizeof(T)) return nullptr;
        auto out = std::make_unique<T>();
        Unpack(out.get());
        return out;
    }

    // Equal records pack alike: comparing packed copies compares records.
    bool operator==(const CPackedRecord& other) const = default;

private:
    size_t itsSize = 0;
    // Pieces of [zero run][literal length] (two uint32_t) and the literal's
    // bytes.
    std::vector<uint8_t> itsBytes;
};
