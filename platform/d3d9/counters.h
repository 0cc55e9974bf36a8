// What the draw stream asked of GL, counted over the process, for the
// frame figures of benchmarks and scripted runs.
#pragma once

#include <platform_testing.h>

namespace d3d9 {

extern platform_testing::DrawCounters g_counters;

}  // namespace d3d9
