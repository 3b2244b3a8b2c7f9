// Bad input and abuse over the loopback: each malformed request gets a 4xx and a line in the log,
// never a crash; connections past the limit are refused while a take on the virtual card keeps
// every frame; a bounded loop of malformed request lines, headers and ranges finds nothing.
#include "WebFixture.h"
#include "audio/devices/VirtualBackend.h"
#include "tests/audio/devices/SignalMeasure.h"
#include "web/AccessToken.h"
#include <QDir>
#include <atomic>
#include <random>
#include <thread>

using namespace tamblor;
using namespace tamblor::web;

TEST_F(WebTest, EachMalformedRequestGetsA4xxAndALineInTheLog)
{
    const QByteArray auth = bearer(viewerToken);
    struct Case {
        QByteArray path;
        QList<QByteArray> headers;
        int status;
        QString logged;
    };
    const Case cases[] = {
        {"/library/0/download", {auth}, 400, "400 a slot that is not 1..900"},
        {"/library/1e2/audio", {auth}, 400, "/library/1e2/audio: 400 a slot that is not 1..900"},
        {"/library/../../etc/passwd", {auth}, 400, "400 a path that is not a clean absolute path"},
        {"/library/%2e%2e/1/download", {auth}, 400, "/library/../1/download: 400 a path"},
        {"//etc/passwd", {auth}, 400, "//etc/passwd: 400 a path"},
        {"/library/1/download/..%2f..%2f", {auth}, 400, "400 a path"},
        {"/library\\1\\download", {auth}, 400, "400 a path"},
        {"/events/x1", {auth}, 400, "/events/x1: 400 an event id that is not a number"},
        {"/etc/passwd", {auth}, 404, "/etc/passwd: 404 no such page"},
        {"/library/1/download", {auth, "Range: bytes=5-1"}, 400, "400 a malformed range"},
        {"/now.json", {"Authorization: Bearer 0123456789"}, 401, "401 a token of 10 characters, not 64"},
        {"/now.json", {"Authorization: Basic YWxhZGRpbjpvcGVuc2VzYW1l"}, 401, "not a bearer token"},
        {"/now.json", {"Authorization: Bearer " + AccessToken::make()}, 401, "a token that is unknown, revoked or expired"},
    };
    for (const Case& c : cases) {
        const WebReply r = get(c.path, c.headers);
        EXPECT_EQ(r.status, c.status) << c.path.toStdString();
        EXPECT_TRUE(logged(c.logged)) << c.path.toStdString() << ": " << c.logged.toStdString() << "\n"
                                      << service->log().lines().join('\n').toStdString();
    }

    // Headers past 16 KiB: refused by the server library, and logged.
    WebReply r = get("/now.json", {auth, "X-Filler: " + QByteArray(20 * 1024, 'x')});
    EXPECT_TRUE(r.status >= 400 && r.status < 500) << r.status;
    EXPECT_TRUE(logged("431")) << service->log().lines().join('\n').toStdString();
    // A body past 64 KiB: 413 before it is read.
    r = post("/signin", "token=" + QByteArray(70 * 1024, 'a'));
    EXPECT_EQ(r.status, 413);
    EXPECT_TRUE(logged(QString("POST /signin: 413 a body of %1 bytes refused").arg(70 * 1024 + 6)));
    // A method not served, a request line that is not one, an absolute-form target.
    r = call([this, auth] { return request(port, "DELETE", "/now", {auth}); });
    EXPECT_EQ(r.status, 405);
    EXPECT_TRUE(logged("DELETE /now: 405"));
    r = call([this] { return exchangeRaw(port, "GET /now\r\n\r\n"); });
    EXPECT_EQ(r.status, 400) << "no version";
    r = call([this] { return exchangeRaw(port, "GET /now HTTP/1.1\r\nHost: x\r\nno colon\r\n\r\n"); });
    EXPECT_EQ(r.status, 400) << "a header line without a colon";
    EXPECT_TRUE(logged("HTTP response code is 400"));
    // A request line without a target: the server library closes the connection unanswered;
    // the log says so.
    r = call([this] { return exchangeRaw(port, "GARBAGE\r\n\r\n"); });
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(logged("127.0.0.1: a connection closed without a request that could be read"));
    r = call([this, auth] {
        return exchangeRaw(port, "GET http://127.0.0.1/../../etc/passwd HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n\r\n");
    });
    EXPECT_TRUE(r.status >= 400 && r.status < 500) << r.status;
    // The server goes on answering.
    EXPECT_EQ(get("/now.json", {auth}).status, 200);
}

namespace {

// The limits as they are by default: 64 connections, 16 from one address.
class WebLimitsTest : public WebTest {
protected:
    static int openHandles() { return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }
};

} // namespace

TEST_F(WebLimitsTest, ConnectionsPastTheLimitAreRefusedWhileATakeKeepsEveryFrame)
{
    const qint64 id = add(event("NEWS", QTime(17, 0), 3));
    backend().setInputSignal(audio::sources::tone(1000.0, 8000));
    ASSERT_TRUE(scheduler().recordNow(id));
    const int handlesBefore = openHandles();

    // 200 idle connections from 20 loopback addresses, opened while the take records.
    std::atomic<bool> opened{false};
    std::vector<int> sockets;
    std::thread opener([&] {
        for (int i = 0; i < 200; ++i)
            if (const int fd = connectLoopback(port, 2 + i / 10); fd >= 0)
                sockets.push_back(fd);
        opened = true;
    });
    while (!opened) {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    opener.join();
    ASSERT_EQ(sockets.size(), 200u);
    for (int i = 0; i < 20; ++i) { // let the server take what it takes
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The server holds 64 of them; the rest wait in the system's queue, holding none of the
    // program's file handles.
    EXPECT_EQ(service->connections(), 64);
    EXPECT_EQ(openHandles() - handlesBefore, 200 + 64);

    runUntil(now() + 5000);
    const auto runs = runsOf(id);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].result, schedule::RunResult::OK) << runs[0].detail.toStdString();
    ASSERT_TRUE(scheduler().lastTiming());
    EXPECT_EQ(scheduler().lastTiming()->framesWritten, scheduler().lastTiming()->framesAsked);
    EXPECT_EQ(scheduler().lastTiming()->framesAsked, 3 * 44100);

    for (const int fd : sockets)
        ::close(fd);
    for (int i = 0; i < 250 && service->connections() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(service->connections(), 0);

    // From one address no more than 16: the server closes the ones past that at once.
    sockets.clear();
    for (int i = 0; i < 20; ++i)
        sockets.push_back(connectLoopback(port, 99));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int closed = 0;
    for (const int fd : sockets) {
        pollfd p{fd, POLLIN, 0};
        char c;
        if (::poll(&p, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0)
            ++closed;
        ::close(fd);
    }
    EXPECT_EQ(closed, 4);
    EXPECT_EQ(get("/now.json", {bearer(viewerToken)}).status, 200);
}

namespace {

// A web server whose idle connections end after one second.
class WebIdleTest : public WebTest {
protected:
    HttpServer::Limits limits() const override
    {
        HttpServer::Limits l;
        l.idleSeconds = 1;
        return l;
    }
};

} // namespace

TEST_F(WebIdleTest, AnIdleConnectionIsClosedAtItsTimeAndAHalfSentRequestWithIt)
{
    const int idle = connectLoopback(port);
    const int half = connectLoopback(port);
    ASSERT_GE(idle, 0);
    ASSERT_GE(half, 0);
    ::send(half, "GET /now HTTP/1.1\r\nHost: x\r\n", 28, MSG_NOSIGNAL);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(readAll(idle, 10000).isEmpty());
    EXPECT_TRUE(readAll(half, 10000).isEmpty());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8)) << "closed by the server, not by the wait";
    ::close(idle);
    ::close(half);
}

TEST_F(WebTest, ABoundedLoopOfMalformedRequestsFindsNothing)
{
    std::mt19937 random(20261207);
    const QList<QByteArray> lines{"GET /now.json HTTP/1.1", "GET /library/1/download HTTP/1.1", "POST /signin HTTP/1.1",
                                  "GET /library/1/audio HTTP/1.1", "POST /take/start HTTP/1.1", "GET /events/1.json HTTP/1.1"};
    const QList<QByteArray> headers{"Range: bytes=0-10", "Range: bytes=-5", "Range: bytes=99999999999-",
                                    "Cookie: tamblor_session=" + AccessToken::make(), "Content-Length: 5",
                                    "Authorization: Bearer " + viewerToken, "X-Forwarded-For: 1.2.3.4",
                                    "Transfer-Encoding: chunked", "Accept: application/json"};
    auto mutate = [&random](QByteArray b) {
        const int edits = int(random() % 6);
        for (int e = 0; e < edits && !b.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random() % uint32_t(b.size()));
            switch (random() % 5) {
            case 0: b[at] = char(random() % 256); break;
            case 1: b.remove(at, qsizetype(random() % 8)); break;
            case 2: b.insert(at, QByteArray(qsizetype(random() % 64), char("/.%\\-=,;: \r\n\0"[random() % 14]))); break;
            case 3: b.insert(at, b.mid(at, qsizetype(random() % 32))); break;
            default: b.insert(at, "%00"); break;
            }
        }
        return b;
    };
    int answered = 0, closed = 0;
    std::map<int, int> statuses;
    const WebReply last = call([&] {
        for (int i = 0; i < 1500; ++i) {
            QByteArray r = mutate(lines[qsizetype(random() % uint32_t(lines.size()))]) + "\r\nHost: x\r\nConnection: close\r\n";
            for (int h = 0; h < int(random() % 4); ++h)
                r += mutate(headers[qsizetype(random() % uint32_t(headers.size()))]) + "\r\n";
            r += "\r\n" + mutate("token=abc");
            // A request cut short waits for its rest: 300 ms of silence ends the wait.
            const WebReply reply = exchangeRaw(port, r, 300);
            if (reply.status == 0)
                ++closed;
            else
                ++answered;
            ++statuses[reply.status];
        }
        // From another address (this one may have failed too often by now).
        return exchangeRaw(port, "GET /now.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + bearer(operatorToken) +
                                     "\r\n\r\n", 15000, 2);
    });
    QString seen;
    for (const auto& [status, count] : statuses)
        seen += QString(" %1: %2").arg(status).arg(count);
    // No failure of the server; 505 is the library's answer to a version that is not HTTP/1.x.
    for (const auto& [status, count] : statuses)
        EXPECT_TRUE(status == 0 || (status >= 200 && status < 500) || status == 505) << seen.toStdString();
    EXPECT_GT(answered, 1000) << seen.toStdString();
    EXPECT_EQ(last.status, 200) << "the server still answers (closed without an answer: " << closed << ")";
}
