#pragma once
// Byte swaps for big-endian ("Motorola order") file data.

#include <cstdint>

// The four bytes in reverse order.
uint32_t Swap32(uint32_t v);
// The two low bytes exchanged; the upper 16 bits stay.
uint32_t Swap16(uint32_t v);
// Same as Swap16 (both names are in use).
uint32_t Swap16b(uint32_t v);
void SwapWord(uint16_t& a, uint16_t& b);
void SwapInt(int32_t& a, int32_t& b);
