#pragma once
// Brightness ratio of the luma modes of the lattice tools.

// Value and Reference on a 0..100 scale; the signed distance of Value from
// Reference relative to the room a cubic allows on that side. 0 where that
// room vanishes (Reference 0 and 100).
float LumaModeCalcBrightness(float value, float reference);
