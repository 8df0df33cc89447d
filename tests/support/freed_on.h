#pragma once

#include <QThread>

#include <atomic>

// A value that notes the thread its last owner freed it on: a test hands it
// to code that should free what it replaces away from the window thread.
class FreedOn
{
public:
    explicit FreedOn(std::atomic<Qt::HANDLE> &thread) : m_thread(thread) {}
    ~FreedOn() { m_thread.store(QThread::currentThreadId()); }
    FreedOn(const FreedOn &) = delete;
    FreedOn &operator=(const FreedOn &) = delete;

private:
    std::atomic<Qt::HANDLE> &m_thread;
};
