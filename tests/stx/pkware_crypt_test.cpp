// Traditional PKWARE encryption: the cipher round trip, the header check byte and password checks.
#include "stx/pkware_crypt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PkwareCrypt, EncryptingThenDecryptingUnderOnePasswordRestoresTheBytes) {
    std::vector<uint8_t> plain(5000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 31 + 7);
    std::vector<uint8_t> bytes = plain;
    stx::zip::pkware_cipher encrypting("secret");
    encrypting.encrypt(bytes.data(), bytes.size());
    EXPECT_NE(bytes, plain);
    stx::zip::pkware_cipher decrypting("secret");
    // The key state carries over from call to call, so pieces of any size decrypt alike.
    decrypting.decrypt(bytes.data(), 1);
    decrypting.decrypt(bytes.data() + 1, bytes.size() - 1);
    EXPECT_EQ(bytes, plain);
}

TEST(PkwareCrypt, TheCheckByteComesFromTheCrcOrTheTime) {
    struct Row {
        uint32_t flags;
        uint32_t crc;
        uint32_t dosDateTime;
        uint8_t expected;
    };
    const Row cases[] = {
        {0x1, 0xA1B2C3D4, 0x5A21BC40, 0xA1},
        {0x9, 0xA1B2C3D4, 0x5A21BC40, 0xBC}, // sizes after the data: the high byte of the time
        {0x8, 0x00000000, 0x0000FF00, 0xFF},
        {0x0, 0xFFFFFFFF, 0x00000000, 0xFF},
    };
    for (const Row& row : cases)
        EXPECT_EQ(stx::zip::encryption_check_byte(row.flags, row.crc, row.dosDateTime), row.expected)
            << "flags " << row.flags;
}

TEST(PkwareCrypt, TheHeaderAcceptsItsPasswordAndRarelyAnother) {
    const uint32_t crc = 0x7F123456;
    stx::zip::pkware_cipher writer("right");
    const auto header = stx::zip::make_encryption_header(writer, crc, 42);

    stx::zip::pkware_cipher right("right");
    EXPECT_TRUE(stx::zip::accept_encryption_header(right, header, 0x7F));
    // After the header both sides hold the same keys.
    uint8_t byte = 0x55;
    writer.encrypt(&byte, 1);
    right.decrypt(&byte, 1);
    EXPECT_EQ(byte, 0x55);

    // One check byte lets about one wrong password in 256 through.
    int accepted = 0;
    for (int i = 0; i < 2560; ++i) {
        stx::zip::pkware_cipher wrong("wrong" + std::to_string(i));
        accepted += stx::zip::accept_encryption_header(wrong, header, 0x7F) ? 1 : 0;
    }
    EXPECT_LT(accepted, 30);
}

TEST(PkwareCrypt, HeadersDependOnlyOnTheirInputs) {
    const auto header = [](uint32_t crc, uint64_t seed) {
        stx::zip::pkware_cipher cipher("p");
        return stx::zip::make_encryption_header(cipher, crc, seed);
    };
    EXPECT_EQ(header(1, 9), header(1, 9));
    EXPECT_NE(header(1, 10), header(1, 9));
}

} // namespace
