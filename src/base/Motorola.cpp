#include "base/Motorola.h"

#include <utility>

uint32_t Swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24); }

uint32_t Swap16(uint32_t v) { return (v & 0xFFFF0000u) | ((v >> 8) & 0xFFu) | ((v & 0xFFu) << 8); }

uint32_t Swap16b(uint32_t v) { return Swap16(v); }

void SwapWord(uint16_t& a, uint16_t& b) { std::swap(a, b); }

void SwapInt(int32_t& a, int32_t& b) { std::swap(a, b); }
