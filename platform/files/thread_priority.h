#pragma once
// The priority of a worker thread relative to the window's. Free of Qt, so that the Win32 half
// compiles on its own.
//
// A worker that writes a large file shares CPUs with the window's thread. At normal priority it
// may take the window's CPU when it wakes and keep it for a whole scheduler slice while the
// window waits to paint; lowered, it still gets any idle CPU at once, but the window's thread
// wins every wake-up on a CPU they share.

namespace platform {

/// Lowers the calling thread below normal priority for the rest of its life: ten steps of nice
/// above its own on Linux (the nice value is per thread there), below normal on Windows.
/// Only the first call on a thread changes anything. False when the system refused.
///
/// There is no way back: on Linux an unprivileged thread may not raise its priority again (the
/// default limit of nice is none), so a lowered thread must not return to a pool of ordinary work.
bool lowerCurrentThreadPriority();

/// How far the calling thread runs below normal, as the system reports it: its nice value on
/// Linux (0 normal, up to 19), the negated thread priority on Windows (0 normal, 1 below normal).
int currentThreadLowering();

}  // namespace platform
