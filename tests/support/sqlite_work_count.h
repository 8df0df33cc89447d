#pragma once

#include "db/database.h"

#include <sqlite3.h>

// The loop steps of the statements run on a connection while it is counted:
// every row a statement visits costs at least one.
class StepCount
{
public:
    explicit StepCount(Database &db) : m_db(db)
    {
        sqlite3_progress_handler(
            m_db.handle(), 1, [](void *steps) -> int { return ++*static_cast<qint64 *>(steps), 0; }, &m_steps);
    }
    ~StepCount() { sqlite3_progress_handler(m_db.handle(), 0, nullptr, nullptr); }
    StepCount(const StepCount &) = delete;
    StepCount &operator=(const StepCount &) = delete;

    qint64 steps() const { return m_steps; }

private:
    Database &m_db;
    qint64 m_steps = 0;
};

// The transactions committed on a connection while it is counted (each
// statement outside a transaction commits on its own).
class CommitCount
{
public:
    explicit CommitCount(Database &db) : m_db(db)
    {
        sqlite3_commit_hook(m_db.handle(), [](void *commits) -> int { return ++*static_cast<int *>(commits), 0; },
                            &m_commits);
    }
    ~CommitCount() { sqlite3_commit_hook(m_db.handle(), nullptr, nullptr); }
    CommitCount(const CommitCount &) = delete;
    CommitCount &operator=(const CommitCount &) = delete;

    int commits() const { return m_commits; }

private:
    Database &m_db;
    int m_commits = 0;
};

// The rows inserted, updated or deleted on a connection since the count began.
class ChangeCount
{
public:
    explicit ChangeCount(Database &db) : m_db(db), m_before(sqlite3_total_changes(db.handle())) {}

    qint64 changes() const { return sqlite3_total_changes(m_db.handle()) - m_before; }

private:
    Database &m_db;
    qint64 m_before;
};
