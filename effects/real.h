// Real: the one real-number type of the effects' code. The hardware build uses
// the coprocessor's double; the software-reals build (KAV_SOFT_REAL=1) uses the
// 6-byte software real of softreal.h. Effects are written once against Real and
// the helpers below, and compile in both builds.
#pragma once

#if KAV_SOFT_REAL
#include "effects/softreal.h"
using Real = SoftReal;
#else
using Real = double;
#endif
