#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// One answer of the test server to a request on a path.
struct ScriptedAnswer
{
    int status = 200;
    QByteArray reason = "OK";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;              // wait this long before answering
    bool closeWithoutAnswer = false; // read the request, then hang up
    bool keepAlive = false;          // after this answer, serve the next request on the same connection

    static ScriptedAnswer ok(QByteArray body = {}) { return {200, "OK", std::move(body), {}, 0, false, false}; }
    static ScriptedAnswer withStatus(int code, QByteArray reason)
    {
        return {code, std::move(reason), {}, {}, 0, false, false};
    }
    static ScriptedAnswer redirect(int code, const QString &location)
    {
        return {code, "Found", {}, {{"Location", location.toUtf8()}}, 0, false, false};
    }
};

// A request as the test server received it. Header names are lower case.
struct RecordedRequest
{
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};

// A plain HTTP/1.1 server on 127.0.0.1 with an ephemeral port, each
// connection served on a thread of its own and closed after one answer
// (unless the answer keeps it alive).
// Each path answers with its scripted sequence, the last answer repeating;
// an unscripted path answers 404.
class HttpTestServer
{
public:
    // On an ephemeral port, or on `port` (a server started again where an
    // earlier one listened).
    explicit HttpTestServer(quint16 port = 0);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    void script(const QByteArray &path, QList<ScriptedAnswer> answers);

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QByteArray &path) const;

    // A port on 127.0.0.1 that was bound and closed again: connecting is refused.
    static quint16 refusedPort();

private:
    void acceptLoop();
    void serve(int fd);
    bool readRequest(int fd, QByteArray &pending, RecordedRequest &request);
    ScriptedAnswer answerFor(const QByteArray &path);
    bool waitOrStop(int ms);

    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic_bool m_stop{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_stopWake;
    std::map<QByteArray, QList<ScriptedAnswer>> m_scripts;
    std::map<QByteArray, int> m_served;
    QList<RecordedRequest> m_requests;
    std::vector<std::thread> m_connections;
    std::thread m_acceptThread;
};
