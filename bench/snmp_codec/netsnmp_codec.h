// The baseline of the codec benchmark: Debian's libsnmp encoding and decoding
// the same messages through its public API. Kept behind this small interface
// so that its headers never meet ours.
#pragma once
#include <cstddef>
#include <cstdint>

namespace netsnmp_codec {

// Sets the library up as for a manager (reverse encoding, no configuration
// files, no MIBs). False when it cannot be used.
bool start();

// A prepared PDU made by parsing the message's octets; null on failure.
void* make_pdu(const uint8_t* octets, size_t len);
void free_pdu(void* pdu);

// Encodes pdu into buf (a reused buffer of `size` octets, which the library
// may grow); returns where the message starts and its length through *len,
// or null on failure.
const uint8_t* encode(void* pdu, uint8_t** buf, size_t* size, size_t* len);

// Encodes as the library's send path does: a fresh 484-octet buffer, build,
// free. Returns false on failure.
bool encode_fresh(void* pdu);

// Decodes as the library's receive path does: new PDU, parse, free. Returns
// false on failure.
bool decode(const uint8_t* octets, size_t len);

}  // namespace netsnmp_codec
