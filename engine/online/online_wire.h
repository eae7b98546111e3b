// The field forms of the online messages: little-endian integers and counted texts. Every read
// checks the bytes left first and throws past_end_exception, so a count from the wire never sizes an
// allocation larger than the message that carried it.
#pragma once

#include "stx/memfile.h"

#include <cstdint>
#include <string>

namespace online_wire {

uint8_t ReadU8(stx::memfile::reader& in);
uint16_t ReadU16(stx::memfile::reader& in);
uint32_t ReadU32(stx::memfile::reader& in);
uint64_t ReadU64(stx::memfile::reader& in);
// The bytes after the reader's position that a count still may claim.
uint32_t BytesLeft(stx::memfile::reader& in);
// Throws past_end_exception when `count` entries of at least `leastEntryBytes` each cannot fit in
// the bytes left: a list that claims more than its message holds is refused before it is read.
void CheckCount(stx::memfile::reader& in, uint32_t count, uint32_t leastEntryBytes);
// `count` bytes as text; throws when fewer are left.
std::string ReadBytes(stx::memfile::reader& in, uint64_t count);
std::string ReadStr8(stx::memfile::reader& in);
std::string ReadStr16(stx::memfile::reader& in);
std::string ReadStr32(stx::memfile::reader& in);
// The count in 7-bit groups (bit 0 of each byte: another follows), at most 5 count bytes.
uint32_t ReadVarCount(stx::memfile::reader& in);
std::string ReadStrV(stx::memfile::reader& in);
// Every byte up to the end.
std::string ReadRest(stx::memfile::reader& in);

// A new message holding its id.
stx::memfile::writer StartMessage(uint8_t id);
void WriteU8(stx::memfile::writer& out, uint8_t value);
void WriteU16(stx::memfile::writer& out, uint16_t value);
void WriteU32(stx::memfile::writer& out, uint32_t value);
void WriteU64(stx::memfile::writer& out, uint64_t value);
void WriteBytes(stx::memfile::writer& out, const std::string& bytes);
void WriteStr8(stx::memfile::writer& out, const std::string& text); // at most 255 bytes are written
void WriteVarCount(stx::memfile::writer& out, uint32_t count);

} // namespace online_wire
