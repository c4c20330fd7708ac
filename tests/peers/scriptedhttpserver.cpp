/*
 * Serves scripted HTTP replies on an ephemeral loopback port from a background thread. The
 * constructor listens and starts serve(), which polls a wake pipe, the listening socket and each
 * connection. handle() cuts one whole request from a connection's buffer, and replyFor() picks the
 * next queued Reply, or else the responder's. The answer goes out after its delay, and keep-alive
 * connections may carry pipelined requests. Other threads reach the loop only through the wake
 * pipe and the state kept under m_mutex, including m_listen, which stop() watches.
 */
#include "scriptedhttpserver.h"

#include <QtGlobal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Other codes get the generic phrase "Status", so the status line stays well formed.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Loops because send may write only part of the data. MSG_NOSIGNAL turns a write to a closed peer
// into an error instead of SIGPIPE. On error the remaining bytes are dropped silently.
void sendAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

// Per-socket state, used only by the serving thread.
struct ScriptedHttpServer::Connection
{
    int fd = -1;
    QByteArray in;
    bool waiting = false; // a delayed reply is due at `due`
    Clock::time_point due;
    // The answer chosen for the pending request; meaningful while waiting is true.
    Reply reply;
    bool closed = false;
    bool closeAfter = false; // the request asked for "Connection: close"
};

// Name matching ignores case and returns the first match, or an empty array when there is none.
QByteArray ScriptedHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

ScriptedHttpServer::ScriptedHttpServer()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname reads it back for url().
    addr.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listen, 16) != 0)
        qFatal("ScriptedHttpServer: cannot listen on 127.0.0.1");
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Other threads write a byte here to break poll(): 's' stops listening, and any byte wakes the
    // loop so it rechecks m_quit.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("ScriptedHttpServer: no pipe");
    m_thread = std::thread([this] { serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    m_quit = true;
    (void)!::write(m_wake[1], "q", 1);
    // Joined before the descriptors close, because serve() still polls them.
    m_thread.join();
    // m_listen is already -1 after stop() or a stopAfter reply.
    if (m_listen >= 0)
        ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

QString ScriptedHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port) + path;
}

void ScriptedHttpServer::enqueue(const Reply &reply)
{
    std::lock_guard lock(m_mutex);
    m_queue.push_back(reply);
}

void ScriptedHttpServer::setResponder(Responder responder)
{
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

QList<ScriptedHttpServer::Request> ScriptedHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int ScriptedHttpServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

void ScriptedHttpServer::setRecording(bool on)
{
    std::lock_guard lock(m_mutex);
    m_recording = on;
}

void ScriptedHttpServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    m_count = 0;
}

// Gives the thread about one second (500 rounds of 2 ms) to close the listener, then returns
// either way.
void ScriptedHttpServer::stop()
{
    (void)!::write(m_wake[1], "s", 1);
    // Wait until the thread has closed the listening socket.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(m_mutex);
            if (m_listen < 0)
                return;
        }
        ::usleep(2000);
    }
}

// Counts every request even while recording is off. The queue is served first; when it is empty,
// the responder is called. The responder is copied under the lock and called after the lock is
// released, so it may call requests() or enqueue() without deadlock. If there is no queued reply
// and no responder, a default Reply is sent.
ScriptedHttpServer::Reply ScriptedHttpServer::replyFor(const Request &request)
{
    Responder responder;
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
        if (m_recording)
            m_requests.append(request);
        if (!m_queue.empty()) {
            Reply r = m_queue.front();
            m_queue.pop_front();
            return r;
        }
        responder = m_responder;
    }
    return responder ? responder(request) : Reply{};
}

// Takes one complete request off the connection's buffer and answers it (or
// schedules the answer). Returns false when the buffer holds no whole request.
bool ScriptedHttpServer::handle(Connection &c)
{
    const qsizetype headEnd = c.in.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    Request request;
    // Splitting on '\n' and trimming also removes each '\r'.
    const QList<QByteArray> lines = c.in.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        // A missing or unparsable Content-Length means an empty body.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // For example, a head ending at offset 100 with Content-Length 20 needs 124 buffered bytes;
    // with fewer, parsing waits for the next recv.
    const qsizetype total = headEnd + 4 + length;
    if (c.in.size() < total)
        return false;
    request.body = c.in.mid(headEnd + 4, length);
    request.raw = c.in.left(total);
    // Only this request is removed, so a pipelined request behind it stays buffered.
    c.in.remove(0, total);

    c.closeAfter = request.header("Connection").toLower().contains("close");
    c.reply = replyFor(request);
    c.waiting = true;
    // A delay of 0 makes the reply due at once, so it is sent in the same pass.
    c.due = Clock::now() + std::chrono::milliseconds(c.reply.delayMs);
    return true;
}

void ScriptedHttpServer::serve()
{
    std::vector<Connection> connections;
    bool listening = true;
    for (;;) {
        if (m_quit)
            break;
        std::vector<pollfd> fds;
        // fds[0] is always the wake pipe, and fds[1] is the listener only while listening, so
        // connection entries start at firstConnection.
        fds.push_back({m_wake[0], POLLIN, 0});
        if (listening)
            fds.push_back({m_listen, POLLIN, 0});
        const size_t firstConnection = fds.size();
        int timeout = -1;
        const auto now = Clock::now();
        for (const Connection &c : connections) {
            // A waiting connection is polled for no events, so later input stays unread until the
            // current reply goes out, which keeps replies in request order.
            fds.push_back({c.fd, short(c.waiting ? 0 : POLLIN), 0});
            if (c.waiting) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(c.due - now).count();
                const int t = int(std::max<long long>(0, ms));
                // The timeout is the nearest due time, clamped at 0. It stays -1 (block) when
                // nothing is waiting.
                timeout = timeout < 0 ? t : std::min(timeout, t);
            }
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            char buf[16];
            const ssize_t n = ::read(m_wake[0], buf, sizeof buf);
            // Stopping also marks every open connection closed. The listener is closed under the
            // lock because stop() reads m_listen.
            if (n > 0 && QByteArray(buf, int(n)).contains('s') && listening) {
                listening = false;
                for (Connection &c : connections)
                    c.closed = true;
                std::lock_guard lock(m_mutex);
                ::close(m_listen);
                m_listen = -1;
            }
            // Other events from this round are skipped; poll reports them again next round.
            continue;
        }
        if (listening && (fds[1].revents & POLLIN)) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                connections.push_back({fd, {}, false, {}, {}, false, false});
        }
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection &c = connections[i];
            // A connection accepted in this round has no poll entry yet, so it gets an empty
            // pollfd and is not read until the next round.
            const pollfd &p = fds.size() > firstConnection + i ? fds[firstConnection + i] : pollfd{};
            if (!c.waiting && p.fd == c.fd && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[65536];
                const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                // recv returning 0 means the peer closed the connection.
                if (n <= 0)
                    c.closed = true;
                else
                    c.in.append(buf, qsizetype(n));
            }
            if (!c.waiting && !c.closed)
                handle(c);
            if (c.waiting && !c.closed && Clock::now() >= c.due) {
                c.waiting = false;
                const Reply &r = c.reply;
                // The connection closes without a byte being sent.
                if (r.dropConnection) {
                    c.closed = true;
                } else if (!r.rawResponse.isEmpty()) {
                    sendAll(c.fd, r.rawResponse);
                    c.closed = true;
                } else {
                    // For example, status 404 with body "x" starts "HTTP/1.1 404 Not
                    // Found\r\nContent-Type: ...\r\nContent-Length: 1", followed by any extra
                    // headers.
                    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) +
                                     "\r\nContent-Type: " + r.contentType +
                                     "\r\nContent-Length: " + QByteArray::number(r.body.size());
                    for (const auto &h : r.headers)
                        out += "\r\n" + h.first + ": " + h.second;
                    // With closeUnannounced, no Connection header is sent, yet the connection
                    // still closes afterwards.
                    if (!r.closeUnannounced)
                        out += c.closeAfter ? "\r\nConnection: close" : "\r\nConnection: keep-alive";
                    out += "\r\n\r\n" + r.body;
                    sendAll(c.fd, out);
                    if (r.stopAfter && listening) {
                        // Later connections are refused from here on.
                        listening = false;
                        std::lock_guard lock(m_mutex);
                        ::close(m_listen);
                        m_listen = -1;
                    }
                    if (c.closeAfter || r.closeUnannounced)
                        c.closed = true;
                    else
                        handle(c); // a request that came right behind this one
                }
            }
        }
        // Closed connections are released here, after every connection has had its turn this
        // round.
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->closed) {
                ::close(it->fd);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Reached only when m_quit is set; remaining sockets are closed before the thread ends.
    for (Connection &c : connections)
        ::close(c.fd);
}
