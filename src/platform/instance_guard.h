#pragma once

#include <QString>

#include <chrono>

// The machine-wide guard that lets one station run at a time: an exclusive
// lock on a lock file in the system's lock folder ("/run/lock", else "/tmp"),
// whatever temporary folder a station's environment names. The kernel
// releases the lock when the holding process ends, however it ends. Tests that
// start stations side by side give each its own folder with
// VEMRALOK_LOCK_DIR.
class InstanceGuard
{
public:
    enum class Outcome {
        FirstInstance,   // this process holds the lock now
        AlreadyRunning,  // another process holds it
    };

    // The folder of the lock file: the machine's lock folder.
    static QString lockFolder();
    // The lock file named after "Global\VemraLok.SingleInstance", in the
    // machine's lock folder.
    static QString defaultLockPath();

    explicit InstanceGuard(QString lockPath = defaultLockPath());
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard &) = delete;
    InstanceGuard &operator=(const InstanceGuard &) = delete;

    // Tries to take the lock, again and again until `patience` has passed
    // (a process started for a restart waits for the old one to end).
    // Throws std::system_error when the lock file cannot be opened at all,
    // or when its name holds a symbolic link or anything but a regular file;
    // its text names the file and what was found at its name (a link, a
    // file of another user).
    Outcome acquire(std::chrono::milliseconds patience = std::chrono::milliseconds::zero());

    // Lets a process started now take the lock (before a restart).
    void release();

private:
    QString m_lockPath;
    int m_fd = -1;
    bool m_holdsLock = false;
};

// The guard of the program entry, held for the life of the process.
// True when another instance runs. A count above 1 allows any number of
// instances and takes no lock.
bool IsPreviousInstanceRunning(int AllowedCount,
                               std::chrono::milliseconds patience = std::chrono::milliseconds::zero());

// Releases the process's guard so that a new instance can start.
void ReleaseInstanceGuard();
