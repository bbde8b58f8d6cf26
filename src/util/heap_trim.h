#pragma once
// Gives the C library's free memory back to the system once a burst of large work is over. A
// long chat list converted and merged on workers, its snapshot text and decoded pictures leave
// their freed pages in the allocator's pools, where they count as the program's own until a
// trim returns them. Called by the window state after loads and refreshes of long lists.

#include <chrono>

namespace heap_trim {

/// Trims `delay` after the last of a run of calls, on a worker thread. UI thread only; does
/// nothing where the C library has no trim.
void soon(std::chrono::milliseconds delay = std::chrono::seconds(2));

}  // namespace heap_trim
