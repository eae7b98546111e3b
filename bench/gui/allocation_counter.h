// Counts calls of the global operator new of the program that links allocation_counter.cpp.
#pragma once

#include <cstdint>

uint64_t AllocationCount();
