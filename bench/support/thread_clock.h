#pragma once
// Seconds of processor time the calling thread has used. The machine that runs the benchmarks is
// often shared: wall-clock time then counts the waits of a starved thread, which differ between
// the two halves of one iteration and make their ratio noise. Windows falls back to the steady
// clock.

#include <chrono>
#include <ctime>

inline double threadSeconds() {
#ifdef _WIN32
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
#endif
}
