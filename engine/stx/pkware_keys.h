// The traditional PKWARE key schedule as C functions, so that C++ code need not include minizip's crypt.h.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// keys holds the three 32-bit keys in unsigned longs; table is zlib's CRC table widened to unsigned long.
void qm_pkware_init_keys(unsigned long* keys, const unsigned long* table, const char* password);
void qm_pkware_decrypt(unsigned long* keys, const unsigned long* table, unsigned char* data, size_t length);
void qm_pkware_encrypt(unsigned long* keys, const unsigned long* table, unsigned char* data, size_t length);

#ifdef __cplusplus
}
#endif
