// Lists F(i), F(i + 1), ... F(i + N - 1) for tables that constexpr functions
// fill while compiling: a C array is initialised only from a braced list.
#pragma once

#define KESTRUM_REPEAT_4(F, i) F(i), F(i + 1), F(i + 2), F(i + 3)
#define KESTRUM_REPEAT_16(F, i)                                                     \
    KESTRUM_REPEAT_4(F, i), KESTRUM_REPEAT_4(F, i + 4), KESTRUM_REPEAT_4(F, i + 8), \
        KESTRUM_REPEAT_4(F, i + 12)
#define KESTRUM_REPEAT_64(F, i)                                                          \
    KESTRUM_REPEAT_16(F, i), KESTRUM_REPEAT_16(F, i + 16), KESTRUM_REPEAT_16(F, i + 32), \
        KESTRUM_REPEAT_16(F, i + 48)
#define KESTRUM_REPEAT_256(F, i)                                                          \
    KESTRUM_REPEAT_64(F, i), KESTRUM_REPEAT_64(F, i + 64), KESTRUM_REPEAT_64(F, i + 128), \
        KESTRUM_REPEAT_64(F, i + 192)
#define KESTRUM_REPEAT_1024(F, i)                                                             \
    KESTRUM_REPEAT_256(F, i), KESTRUM_REPEAT_256(F, i + 256), KESTRUM_REPEAT_256(F, i + 512), \
        KESTRUM_REPEAT_256(F, i + 768)
