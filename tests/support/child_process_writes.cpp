/*
 * Runs a callback in a forked child under a chosen restriction and tells the parent through a pipe
 * how it went. The child sends one byte and a text: 'L' when the restriction could not be set up,
 * 'E' for an exception, 'O' for a normal end. The parent reads to the end of the pipe before it
 * reaps the child, then turns the bytes and the exit status into the outcome.
 */
#include "child_process_writes.h"

#include <QByteArray>

#include <csignal>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <exception>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Loops because a write may take just part of the bytes. Ends with _exit, so the exit handlers and
// unflushed buffers copied from the parent do not run or get written a second time.
[[noreturn]] void finishChild(int pipeFd, char kind, const char *text)
{
    QByteArray out(1, kind);
    out += text;
    const char *p = out.constData();
    qsizetype left = out.size();
    while (left > 0) {
        const ssize_t n = ::write(pipeFd, p, static_cast<size_t>(left));
        if (n <= 0)
            break;
        p += n;
        left -= n;
    }
    ::_exit(0);
}

} // namespace

ChildOutcome runInChild(ChildWriteLimit limit, const std::function<void()> &work, qint64 limitBytes)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (limit == ChildWriteLimit::FileSize) {
            // By default this signal kills the process; ignored, the write past the limit returns
            // an error that the work can report.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit size{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
            if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
                finishChild(fds[1], 'L', "setrlimit failed");
        } else if (limit == ChildWriteLimit::NoRootOverride && ::geteuid() == 0
                   // Root's supplementary groups go first: a shell's group 0
                   // kept would let "nobody" write where only root's group may.
                   && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            // The user id is dropped last, since without root the groups could no longer be
            // changed. When the tests do not run as root, nothing is dropped and the work keeps
            // its user's rights.
            finishChild(fds[1], 'L', "cannot drop root");
        } else if (limit == ChildWriteLimit::PrivateMounts
                   && (::unshare(CLONE_NEWNS) != 0
                       || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)) {
            finishChild(fds[1], 'L', "cannot have mounts of its own");
        }
        try {
            work();
        } catch (const std::exception &error) {
            finishChild(fds[1], 'E', error.what());
        } catch (...) {
            finishChild(fds[1], 'E', "unknown exception");
        }
        finishChild(fds[1], 'O', "");
    }
    ::close(fds[1]);
    QByteArray got;
    char buffer[4096];
    // Reading ends when the last write end is closed, which is why the parent closed its own
    // first. Waiting for the child before this could hang on a message larger than the pipe holds.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0)
            break;
        got.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildOutcome outcome;
    // A child that a signal killed, that sent nothing or that failed to set its limit does not
    // count as exited; in the last case the message still gives the reason.
    outcome.exited = WIFEXITED(status) && !got.isEmpty() && got.front() != 'L';
    outcome.threw = got.startsWith('E');
    outcome.message = QString::fromUtf8(got.mid(1));
    return outcome;
}
