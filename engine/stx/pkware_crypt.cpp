// Traditional PKWARE encryption over the key schedule of minizip's crypt.h.
#include "stx/pkware_crypt.h"

#include "stx/pkware_keys.h"

#include <zlib.h>

namespace stx::zip {

namespace {

// crypt.h indexes the table as unsigned long, zlib hands out 32-bit entries: widen them once.
struct widened_crc_table {
    unsigned long entries[256];
    widened_crc_table() {
        const z_crc_t* table = get_crc_table();
        for (int i = 0; i < 256; ++i)
            entries[i] = table[i];
    }
};

const unsigned long* crc_table() {
    static const widened_crc_table table;
    return table.entries;
}

uint64_t next_filler(uint64_t& state) {
    // splitmix64: enough to vary the filler bytes; they carry no secret.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

pkware_cipher::pkware_cipher(const std::string& password) {
    qm_pkware_init_keys(keys_, crc_table(), password.c_str());
}

void pkware_cipher::decrypt(uint8_t* data, size_t length) {
    qm_pkware_decrypt(keys_, crc_table(), data, length);
}

void pkware_cipher::encrypt(uint8_t* data, size_t length) {
    qm_pkware_encrypt(keys_, crc_table(), data, length);
}

uint8_t encryption_check_byte(uint32_t flags, uint32_t crc, uint32_t dosDateTime) {
    const bool sizesAfterData = (flags & 0x8) != 0;
    return static_cast<uint8_t>(sizesAfterData ? (dosDateTime >> 8) & 0xff : crc >> 24);
}

bool accept_encryption_header(pkware_cipher& cipher, std::array<uint8_t, encryption_header_size> header,
                              uint8_t checkByte) {
    cipher.decrypt(header.data(), header.size());
    return header[encryption_header_size - 1] == checkByte;
}

std::array<uint8_t, encryption_header_size> make_encryption_header(pkware_cipher& cipher, uint32_t crc,
                                                                   uint64_t seed) {
    std::array<uint8_t, encryption_header_size> header{};
    uint64_t state = seed;
    for (uint32_t i = 0; i < encryption_header_size - 2; ++i)
        header[i] = static_cast<uint8_t>(next_filler(state));
    // Older readers check the last two bytes, newer ones only the last: both are the CRC's high word.
    header[encryption_header_size - 2] = static_cast<uint8_t>(crc >> 16);
    header[encryption_header_size - 1] = static_cast<uint8_t>(crc >> 24);
    cipher.encrypt(header.data(), header.size());
    return header;
}

} // namespace stx::zip
