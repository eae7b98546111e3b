// Guard bytes behind system copies of textures and buffers: written at allocation, checked before
// every upload and at destruction.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t RasterGuardByte = 0xED;
constexpr size_t RasterGuardBytes = 4;

void RasterWriteGuard(uint8_t* guard);
// A damaged guard means a caller wrote past what it locked: the memory around it can no longer be
// trusted, so this logs "Raster Error damaged guard bytes behind <what>" and ends the process.
void RasterCheckGuard(const uint8_t* guard, const char* what);
