// Traditional PKWARE encryption of ZIP entries: the cipher and its 12-byte entry header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace stx::zip {

// Bytes of the encryption header in front of every encrypted entry's data.
constexpr uint32_t encryption_header_size = 12;

// The stream cipher under one password; decrypting and encrypting advance the same key state, so one
// object serves one direction of one entry.
class pkware_cipher {
public:
    // The password is taken up to its first zero byte, as the format does.
    explicit pkware_cipher(const std::string& password);

    void decrypt(uint8_t* data, size_t length);
    void encrypt(uint8_t* data, size_t length);

private:
    unsigned long keys_[3];
};

// The byte that the last header byte must decrypt to: the high byte of the CRC, or of the DOS time
// when the entry's sizes follow its data (flag bit 3), as Info-ZIP writes it.
uint8_t encryption_check_byte(uint32_t flags, uint32_t crc, uint32_t dosDateTime);

// Decrypts the header with the cipher (leaving it ready for the data) and compares its last byte
// with checkByte. A wrong password fails this check with a chance of 255 in 256.
bool accept_encryption_header(pkware_cipher& cipher, std::array<uint8_t, encryption_header_size> header,
                              uint8_t checkByte);

// An encrypted header for an entry with this CRC, its filler bytes derived from seed, so that the same
// archive written twice is the same bytes. The cipher is left ready to encrypt the data.
std::array<uint8_t, encryption_header_size> make_encryption_header(pkware_cipher& cipher, uint32_t crc,
                                                                   uint64_t seed);

} // namespace stx::zip
