// The 32-bit name hash that keys the template and actioner registries.
#pragma once

#include <cstdint>
#include <string_view>

uint32_t HashName(std::string_view name);
