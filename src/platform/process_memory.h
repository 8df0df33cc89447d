#pragma once

// The station runs for weeks and starts and ends many short-lived threads
// (TCP sessions, post-actions, writers). The C library gives every thread
// that allocates concurrently an arena of its own and keeps what is freed in
// it; these two keep the resident size flat.

// Bounds the number of allocator arenas the process may make. Call first in
// main(), before any thread starts: the bound is fixed when the second arena
// is made.
void limitAllocatorArenas();

// Hands the free memory of every arena back to the system. Safe from any
// thread; it takes each arena's lock in turn, so call it when a run ends,
// not on the reading road.
void releaseFreeMemory();
