/* The traditional PKWARE key schedule, taken from minizip's crypt.h (a C header, so compiled as C). */
#include "stx/pkware_keys.h"

#include <minizip/crypt.h>

void qm_pkware_init_keys(unsigned long* keys, const unsigned long* table, const char* password) {
    init_keys(password, keys, table);
}

void qm_pkware_decrypt(unsigned long* keys, const unsigned long* table, unsigned char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        int c = data[i];
        zdecode(keys, table, c);
        data[i] = (unsigned char)c;
    }
}

void qm_pkware_encrypt(unsigned long* keys, const unsigned long* table, unsigned char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        int t;
        data[i] = (unsigned char)zencode(keys, table, data[i], t);
    }
}
