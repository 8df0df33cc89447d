#pragma once

// Worker threads that the end of the program leaves running: a worker told
// to stop that is still inside a call it cannot leave at once (a server that
// accepted and never answers). Its owner counts it when it lets it go, and
// the thread uncounts itself when it ends; such a thread touches nothing of
// its former owner. While any is counted, the program's end skips the
// destruction of process-wide objects (it ends the process at once), so
// the left thread never meets a freed one.
void leftThreadStarted();
void leftThreadEnded();
int leftThreadsRunning();
