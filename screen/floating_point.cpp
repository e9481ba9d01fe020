#include "floating_point.h"

#if defined(__EMSCRIPTEN__)

// WebAssembly rounds every operation to nearest and raises no traps, and
// neither can be changed: there is no control word to set.
void SetFloatingPointControl() {}

#elif defined(__i386__) || defined(__x86_64__)

#include <xmmintrin.h>

#if defined(_WIN32)
#include <fenv.h>
#else
#include <fpu_control.h>
#endif

void SetFloatingPointControl() {
#if defined(_WIN32)
    // MinGW-w64's extended environment is the x87 unit as fninit leaves it,
    // the word wanted; its fesetenv leaves MXCSR as it was, so SSE is set
    // apart as on Linux.
    fesetenv(FE_PC64_ENV);
#else
    fpu_control_t control = _FPU_EXTENDED | _FPU_RC_NEAREST | _FPU_MASK_IM | _FPU_MASK_DM |
                            _FPU_MASK_ZM | _FPU_MASK_OM | _FPU_MASK_UM | _FPU_MASK_PM;
    _FPU_SETCW(control);
#endif
    _mm_setcsr(_MM_MASK_MASK | _MM_ROUND_NEAREST);
}

#else

// Elsewhere the start-up state is already round to nearest with every
// exception masked, and there is no precision to choose.
void SetFloatingPointControl() {}

#endif
