#pragma once

#include <QString>

#include <functional>

// What a piece of work did in a child process: whether it ended normally,
// and the text of the exception it threw, if any.
struct ChildOutcome
{
    bool exited = false; // ended by itself, not by a signal
    bool threw = false;
    QString message;
};

// How the child may write files.
enum class ChildWriteLimit {
    // Files may not grow past `limitBytes` (RLIMIT_FSIZE, SIGXFSZ ignored):
    // a write past it fails with EFBIG, as a write on a full disk fails with
    // ENOSPC, without root and without a small file system.
    FileSize,
    // Root's right to write anywhere is dropped (the child runs as "nobody"),
    // so a folder without write permission refuses it as it refuses an
    // operator. As another user the child changes nothing.
    NoRootOverride,
    // The child stays root in a mount namespace of its own: what it mounts
    // (a folder bound read-only over itself) only it sees, and it goes with
    // the child.
    PrivateMounts,
};

// Forks, runs `work` in the child under the limit and waits for it. The
// child must only write files: it shares nothing back but its outcome.
ChildOutcome runInChild(ChildWriteLimit limit, const std::function<void()> &work, qint64 limitBytes = 0);
