// The floating-point units as the calculator's arithmetic expects them.
#pragma once

// x87, where there is one: 64-bit significand, round to nearest, every
// exception masked. SSE: round to nearest, every exception masked.
void SetFloatingPointControl();
