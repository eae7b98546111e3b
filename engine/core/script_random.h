// The script random functions Random, Random32 and RollDice, drawn from the engine's one Mersenne
// Twister so that every peer of an online game draws the same values in the same order.
#pragma once

#include <cstdint>
#include <random>

class LuaState;

// A uniform integer from 0 to n - 1 for n from 1 to 2^32 (the full range takes one output as it is).
// An output is kept when output / n < (2^32 - 1) / n, or when (2^32 - 1) mod n is n - 1; otherwise
// the generator is drawn again.
uint32_t ScriptRandomBelow(std::mt19937& generator, uint64_t n);

// Random(n): 0 to n - 1; n below 1 raises "Random limit last than 1".
int LuaRandom(LuaState* state);
// Random32(): 0 to 31.
int LuaRandom32(LuaState* state);
// RollDice(dice, sides): the sum of dice rolls of 1 to sides; sides is taken as an unsigned 32-bit
// number, 0 standing for 2^32; 0 dice or fewer give 0 without drawing.
int LuaRollDice(LuaState* state);
