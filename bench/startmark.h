// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The moment a benchmarked program counts as started, written where the launcher
// can read it: CLOCK_MONOTONIC in nanoseconds, the clock the launcher forks on.
//
//   VIREO_BENCH_MARK=<file>   where the moment goes (nothing is written without it)

#include <cstdio>
#include <cstdlib>
#include <ctime>

inline void writeStartMark()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char *path = std::getenv("VIREO_BENCH_MARK");
    if (!path || !*path)
        return;
    if (FILE *file = std::fopen(path, "w")) {
        std::fprintf(file, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fclose(file);
    }
}
