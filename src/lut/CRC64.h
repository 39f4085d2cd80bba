#pragma once
// 64-bit cyclic redundancy check (reflected ECMA-182 polynomial, the table of
// CRC-64/XZ) without final inversion. The LUT readers compare it before and
// after loading to tell whether the planes changed.

#include <cstdint>

// Advances Crc over Count bytes; a null Data sets Crc to 0.
void Crc64Update(const void* Data, int32_t Count, uint64_t& Crc);
// Crc64Update from all ones over Count bytes; 0 for null Data.
uint64_t Crc64Of(const void* Data, int32_t Count);
