#pragma once

#include "delivery/postactions/post_action_log.h"
#include "util/log_lines.h"

#include <QString>
#include <QStringList>

#include <mutex>

// Collects the post-action log as "tag|msg" lines from any thread; installed
// as the sink for the life of the object, with the log level set to detail.
class PostActionLogRecorder
{
public:
    explicit PostActionLogRecorder(int level = 2)
        : m_previousLevel(LogLevel.exchange(level))
    {
        SetPostActionLogSink([this](const QString &tag, const QString &msg) {
            std::lock_guard lock(m_mutex);
            m_lines.append(tag + u'|' + msg);
        });
    }
    ~PostActionLogRecorder()
    {
        SetPostActionLogSink(nullptr);
        SetPostActionLogSink([](const QString &, const QString &) {}); // not shut down for the next test
        LogLevel.store(m_previousLevel);
    }
    PostActionLogRecorder(const PostActionLogRecorder &) = delete;
    PostActionLogRecorder &operator=(const PostActionLogRecorder &) = delete;

    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    QStringList linesTagged(const QString &tag) const
    {
        QStringList result;
        for (const QString &line : lines()) {
            if (line.startsWith(tag + u'|'))
                result.append(line.mid(tag.size() + 1));
        }
        return result;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
    int m_previousLevel;
};
