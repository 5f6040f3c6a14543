// The allocator policy the viewer runs under.
#include "viewer_platform.h"

#include <malloc.h>

namespace {
// Free memory at the top of the heap that the allocator keeps before it
// hands any back to the kernel.
constexpr int kTrimThreshold = 64 << 20;
}  // namespace

// The GL library allocates and frees some hundreds of KiB of work memory in
// every frame. With glibc's default threshold (128 KiB) the freed top of the
// heap goes back to the kernel at the end of the frame, and the next frame
// faults the same pages in again, freshly zeroed: near a thousand page
// faults and some MiB of zeroing a frame, a third of a frame's time. With a
// higher threshold the pages stay in the heap for the next frame; the heap
// then keeps up to that much unused memory.
void keepFreedMemory() { mallopt(M_TRIM_THRESHOLD, kTrimThreshold); }
