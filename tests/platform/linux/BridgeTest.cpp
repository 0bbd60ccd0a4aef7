// The browser bridge: wire format, the program's server, the native host's relay, the
// automation query and the script runner, against fake hosts on real sockets.

#include "FakeAutomationQuery.h"
#include "FakeClock.h"
#include "FakeNotifications.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "guard/Browser.h"
#include "guard/BrowserScript.h"
#include "guard/BrowserScriptTexts.h"
#include "platform/linux/AutomationHelpPage.h"
#include "platform/linux/BridgeAutomationQuery.h"
#include "platform/linux/protocol/BridgeProtocol.h"
#include "platform/linux/BridgeScriptRunner.h"
#include "platform/linux/BrowserBridge.h"
#include "platform/linux/BrowserProcesses.h"
#include "platform/linux/NativeHostRelay.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using bridge::FrameReader;
using bridge::Message;
using bridge::Op;
using bridge::TabAnswer;
using namespace std::chrono_literals;

namespace {

// These spellings must match the browser table letter for letter: ids are compared with their
// case, and a hello with "org.chromium.chromium" is refused below.
const QString kChromium = QStringLiteral("org.chromium.Chromium");
const QString kChrome = QStringLiteral("com.google.Chrome");

QByteArray frameOf(const Message& message) {
    return bridge::encodeFrame(bridge::serializeMessage(message));
}

// A bare header in the machine's byte order, as encodeFrame writes it. It lets a test announce a
// length without sending the body, for example one over the limit.
QByteArray lengthHeader(uint32_t length) {
    return QByteArray(reinterpret_cast<const char*>(&length), sizeof length);
}

// Spins the event loop until `done` holds or two seconds pass.
bool waitUntil(const std::function<bool()>& done) {
    // The bridge works on this thread's event loop, so merely sleeping would keep it from making
    // progress; events are handled between two checks. The condition is tested before the
    // deadline, so one that already holds returns at once without handling any event.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::yield();
    }
    return true;
}

mode_t modeOf(const QString& path) {
    // The struct starts zeroed, so a path that does not exist gives mode 0, which matches none of
    // the modes the tests expect. lstat reports on a link itself and not on what it leads to.
    struct stat st {};
    lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

int connectTo(const QString& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    // The path has to fit into sun_path together with its closing zero, which the zeroed struct
    // supplies. Test folders therefore need short names.
    std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray& bytes) {
    // Everything goes out in one call, and a partly sent buffer counts as failure. MSG_NOSIGNAL
    // turns a connection the other end has closed into an error return; without it SIGPIPE would
    // end the whole test program.
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// One end of a framed connection, read by a thread of its own: a fake native host on the
// program's side, or a fake extension on the relay's side. Requests it receives are kept
// and handed to `respond`; an answer it gives is sent back.
class Peer {
public:
    using Responder = std::function<std::optional<Message>(const Message&)>;

    // Takes over the descriptor and closes it in the destructor. The thread starts in the body and
    // not in the initializer list, because loop() uses the mutex, the flag and the list, which are
    // declared after m_thread and are built only by then. A negative descriptor gives a peer
    // without a thread.
    explicit Peer(int fd, Responder respond = {}) : m_fd(fd), m_respond(std::move(respond)) {
        if (m_fd >= 0)
            m_thread = std::thread([this] { loop(); });
    }
    // The order matters. shutdown wakes the thread from its blocking recv, join waits until it is
    // out of loop(), and only then is the descriptor closed. Closing earlier could let the number
    // be given to another socket while the thread still reads from it.
    ~Peer() {
        if (m_fd >= 0)
            shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return m_fd >= 0; }
    bool send(const QByteArray& bytes) { return sendAll(m_fd, bytes); }
    bool send(const Message& message) { return send(frameOf(message)); }
    // The other end closed the connection.
    bool closedByOtherEnd() const { return m_closed.load(); }
    // Gives a copy taken under the lock, as the peer's thread may append at any moment. A caller
    // can go through the copy without holding anything.
    std::vector<Message> received() const {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // Closes our sending side only (end of input for the other end).
    void finishWriting() { shutdown(m_fd, SHUT_WR); }

private:
    void loop() {
        FrameReader reader(bridge::kMaxBrowserFrame);
        char buffer[65536];
        for (;;) {
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            // Both the end of the stream and an error count as closed. finishWriting() does not
            // lead here by itself, since it shuts only the sending direction and this side goes on
            // receiving.
            if (n <= 0) {
                m_closed = true;
                return;
            }
            reader.append(buffer, n);
            // One recv may bring several frames or a part of one, so the reader is emptied before
            // the next recv. Payloads that do not parse are passed over and do not appear in
            // received().
            while (auto payload = reader.next()) {
                const auto message = bridge::parseMessage(*payload);
                if (!message)
                    continue;
                {
                    // The message is stored before the responder runs. Whoever has seen the answer
                    // can therefore rely on finding the request in received(). The lock ends
                    // before the responder is called, so one that sleeps does not block
                    // received().
                    std::lock_guard lock(m_mutex);
                    m_received.push_back(*message);
                }
                if (m_respond) {
                    if (const auto answer = m_respond(*message))
                        sendAll(m_fd, frameOf(*answer));
                }
            }
        }
    }

    int m_fd;
    Responder m_respond;
    std::thread m_thread;
    std::atomic<bool> m_closed{false};
    mutable std::mutex m_mutex;
    std::vector<Message> m_received;
};

// Answers each read with the given tab and each close with success, under the id of the request.
// The tab is captured by value, so the responder can outlive the caller's variable, which it must
// since it runs on the peer's thread.
Peer::Responder answerReads(TabAnswer tab) {
    return [tab](const Message& request) -> std::optional<Message> {
        if (request.op == Op::Read)
            return Message::readAnswer(request.id, tab);
        return Message::closeAnswer(request.id, true);
    };
}

// A hand-set table in place of the real process list. It is locked because the query test reads it
// from several worker threads.
class FakeProcesses : public BrowserProcessInfo {
public:
    std::optional<double> runningFor(const QString& bundleID) const override {
        std::lock_guard lock(m_mutex);
        const auto it = m_running.find(bundleID);
        if (it == m_running.end())
            return std::nullopt;
        return it->second;
    }
    // No value means "not running": the entry is removed, so that runningFor() gives nothing for
    // it. An age of 0 would be a different statement, a browser that has just started.
    void set(const QString& bundleID, std::optional<double> runningFor) {
        std::lock_guard lock(m_mutex);
        if (runningFor)
            m_running[bundleID] = *runningFor;
        else
            m_running.erase(bundleID);
    }

private:
    mutable std::mutex m_mutex;
    std::map<QString, double> m_running;
};

// ---------------------------------------------------------------------------------------
// Wire format

TEST(BridgeFolder, LivesInTheRuntimeFolder) {
    // Saves the caller's value first, as the environment is shared by all tests in this process.
    // If the variable was not set, the array is null and nothing has to be put back after the
    // qunsetenv below.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "/run/user/4321");
    EXPECT_EQ(bridge::privateFolder(), QStringLiteral("/run/user/4321/brisko-desk"));
    qunsetenv("XDG_RUNTIME_DIR");
    // Without the variable the base of the path depends on the machine, so only its last part can
    // be checked.
    EXPECT_TRUE(bridge::privateFolder().endsWith(QStringLiteral("/brisko-desk")));
    EXPECT_EQ(bridge::socketPath(QStringLiteral("/f")), QStringLiteral("/f/browser-bridge"));
    if (!saved.isNull())
        qputenv("XDG_RUNTIME_DIR", saved);
}

// The frames are 4 + 3 and 4 + 4 bytes long. The cut after byte 5 falls inside the first payload,
// so the reader knows the length 3 but holds only "a" and must give nothing yet. The second append
// of ten bytes completes one frame and brings another, which come out in order.
TEST(BridgeFraming, CutsFramesAcrossChunksAndTogether) {
    FrameReader reader(64);
    const QByteArray both = bridge::encodeFrame("abc") + bridge::encodeFrame("defg");
    reader.append(both.constData(), 5); // a header and one byte
    EXPECT_FALSE(reader.next());
    reader.append(both.constData() + 5, both.size() - 5);
    EXPECT_EQ(reader.next(), QByteArray("abc"));
    EXPECT_EQ(reader.next(), QByteArray("defg"));
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.failed());
}

// Reads the length back the way a program on the same machine would, with no byte swapping. The
// value 2 is the size of the payload, without the four bytes of the header itself.
TEST(BridgeFraming, LengthInNativeByteOrder) {
    const QByteArray frame = bridge::encodeFrame("xy");
    uint32_t length = 0;
    std::memcpy(&length, frame.constData(), 4);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(frame.mid(4), QByteArray("xy"));
}

TEST(BridgeFraming, FrameAtTheLimitPassesOneMoreIsABreach) {
    struct Case {
        qsizetype limit;
        uint32_t length;
        bool accepted;
    };
    // The rows come in pairs at the limit and one above it, so a comparison that is off by one
    // fails in one of the two. The reader is built with each row's own limit, as the two
    // directions allow different sizes.
    const Case cases[] = {
        {bridge::kMaxProgramFrame, uint32_t(bridge::kMaxProgramFrame), true},
        {bridge::kMaxProgramFrame, uint32_t(bridge::kMaxProgramFrame + 1), false},
        {bridge::kMaxBrowserFrame, uint32_t(bridge::kMaxBrowserFrame), true},
        {bridge::kMaxBrowserFrame, uint32_t(bridge::kMaxBrowserFrame + 1), false},
        {bridge::kMaxProgramFrame, 0xffffffffu, false},
        {bridge::kMaxProgramFrame, 0, false}, // an empty frame is never a message
    };
    for (const Case& c : cases) {
        FrameReader reader(c.limit);
        const QByteArray header = lengthHeader(c.length);
        reader.append(header.constData(), header.size());
        if (c.accepted) {
            const QByteArray body(qsizetype(c.length), 'x');
            reader.append(body.constData(), body.size());
            // A missing frame becomes an empty array here and fails on its size, as no accepted
            // length is 0.
            EXPECT_EQ(reader.next().value_or(QByteArray()).size(), qsizetype(c.length));
            EXPECT_FALSE(reader.failed());
        } else {
            EXPECT_FALSE(reader.next());
            EXPECT_TRUE(reader.failed()) << c.length;
            // A failed reader stays failed.
            const QByteArray more = bridge::encodeFrame("{}");
            // A well-formed frame follows the refused header. It must not come out: after a bad
            // length there is no telling where the next frame starts, so the stream cannot be
            // picked up again.
            reader.append(more.constData(), more.size());
            EXPECT_FALSE(reader.next());
        }
    }
}

TEST(BridgeSchema, EveryMessageSurvivesTheRoundTrip) {
    // Each factory of Message appears, with its edge values: the ids 1 and kMaxId, a read answer
    // with no tab, one with an empty URL, and a close that did and one that did not succeed. What
    // serializeMessage writes, parseMessage must accept and turn into an equal message.
    const Message messages[] = {
        Message::hello(kChromium, 4242),
        Message::request(1, Op::Read),
        Message::request(bridge::kMaxId, Op::Close),
        Message::readAnswer(
            7, TabAnswer{QStringLiteral("https://www.youtube.com/shorts/a"), 2, 5, true}),
        Message::readAnswer(8, std::nullopt),
        Message::readAnswer(9, TabAnswer{QString(), 1, 1, false}),
        Message::closeAnswer(10, true),
        Message::closeAnswer(11, false),
    };
    for (const Message& m : messages) {
        const auto parsed = bridge::parseMessage(bridge::serializeMessage(m));
        // Stops before the dereference in the next line, which is undefined for an empty optional.
        // The serialized text is printed to show which message was refused.
        ASSERT_TRUE(parsed) << bridge::serializeMessage(m).constData();
        EXPECT_EQ(*parsed, m) << bridge::serializeMessage(m).constData();
    }
}

TEST(BridgeSchema, RefusesAnythingOutsideTheFixedShapes) {
    const QByteArray longUrl = "{\"type\":\"answer\",\"id\":1,\"tab\":{\"url\":\"https://a/" +
                               QByteArray(bridge::kMaxUrlLength, 'x') +
                               "\",\"index\":1,\"count\":1,\"focused\":true}}";
    // The rows fall into broken JSON, wrong top-level types, and messages that miss a valid shape
    // by one detail. The "\\n" in one URL reaches the parser as a JSON escape, so that URL would
    // hold a line break. The runner later joins URL, index and count with line breaks, and such a
    // URL would shift those lines.
    const QByteArray refused[] = {
        "",
        "not json",
        "[]",
        "\"hello\"",
        "{}",
        "{\"type\":\"hello\",\"bundleID\":\"org.chromium.Chromium\",\"pid\":1} trailing",
        // hello
        "{\"type\":\"hello\",\"bundleID\":\"org.chromium.Chromium\"}",
        "{\"type\":\"hello\",\"bundleID\":\"org.chromium.Chromium\",\"pid\":1,\"extra\":1}",
        "{\"type\":\"hello\",\"bundleID\":\"org.chromium.chromium\",\"pid\":1}",
        "{\"type\":\"hello\",\"bundleID\":\"com.apple.Safari\",\"pid\":1}",
        "{\"type\":\"hello\",\"bundleID\":\"org.chromium.Chromium\",\"pid\":0}",
        "{\"type\":\"hello\",\"bundleID\":\"org.chromium.Chromium\",\"pid\":\"12\"}",
        "{\"type\":\"hello\",\"bundleID\":7,\"pid\":12}",
        // request
        "{\"type\":\"request\",\"id\":1,\"op\":\"open\"}",
        "{\"type\":\"request\",\"id\":1,\"op\":\"read\",\"url\":\"x\"}",
        "{\"type\":\"request\",\"id\":0,\"op\":\"read\"}",
        "{\"type\":\"request\",\"id\":-4,\"op\":\"read\"}",
        "{\"type\":\"request\",\"id\":1.5,\"op\":\"read\"}",
        "{\"type\":\"request\",\"id\":9007199254740992,\"op\":\"read\"}",
        "{\"type\":\"request\",\"id\":\"1\",\"op\":\"read\"}",
        "{\"type\":\"request\",\"op\":\"read\"}",
        "{\"type\":\"Request\",\"id\":1,\"op\":\"read\"}",
        // answers
        "{\"type\":\"answer\",\"id\":1}",
        "{\"type\":\"answer\",\"id\":1,\"tab\":null,\"closed\":true}",
        "{\"type\":\"answer\",\"id\":1,\"tab\":5}",
        "{\"type\":\"answer\",\"id\":1,\"closed\":\"yes\"}",
        "{\"type\":\"answer\",\"id\":1,\"tab\":{\"url\":\"https://a/\",\"index\":1,\"count\":1}}",
        "{\"type\":\"answer\",\"id\":1,\"tab\":{\"url\":\"https://a/\",\"index\":0,\"count\":1,"
        "\"focused\":true}}",
        "{\"type\":\"answer\",\"id\":1,\"tab\":{\"url\":\"https://a/\",\"index\":3,\"count\":2,"
        "\"focused\":true}}",
        "{\"type\":\"answer\",\"id\":1,\"tab\":{\"url\":\"https://a/\",\"index\":1.5,\"count\":2,"
        "\"focused\":true}}",
        "{\"type\":\"answer\",\"id\":1,\"tab\":{\"url\":\"https://a/\\nfake\",\"index\":1,"
        "\"count\":1,\"focused\":true}}",
        "{\"type\":\"answer\",\"id\":1,\"tab\":{\"url\":\"https://a/\",\"index\":1,\"count\":1,"
        "\"focused\":1}}",
        "{\"type\":\"answer\",\"id\":1,\"tab\":{\"url\":\"https://a/\",\"index\":1,\"count\":1,"
        "\"focused\":true,\"title\":\"t\"}}",
        longUrl,
    };
    // A payload that gets through is printed only up to 200 bytes, which keeps the overlong URL
    // from filling the log.
    for (const QByteArray& payload : refused)
        EXPECT_FALSE(bridge::parseMessage(payload)) << payload.left(200).constData();
}

// ---------------------------------------------------------------------------------------
// Browsers by program file, and from /proc

TEST(BrowserExecutables, MapsThePackagesProgramFiles) {
    // A null id means "not one of our browsers". The kernel adds " (deleted)" to the link when the
    // program file is gone, as after an update under a running browser, so that suffix must not
    // matter. Paths match from the root on: one folder for the snap's revision is allowed, but
    // neither a second one nor a prefix such as /tmp.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/lib/chromium/chromium", "org.chromium.Chromium"},
        {"/usr/lib/chromium/chromium (deleted)", "org.chromium.Chromium"},
        {"/snap/chromium/2890/usr/lib/chromium-browser/chrome", "org.chromium.Chromium"},
        {"/opt/google/chrome/chrome", "com.google.Chrome"},
        {"/opt/google/chrome-beta/chrome", "com.google.Chrome.beta"},
        {"/opt/google/chrome-unstable/chrome", "com.google.Chrome.canary"},
        {"/opt/brave.com/brave/brave", "com.brave.Browser"},
        {"/opt/microsoft/msedge/msedge", "com.microsoft.edgemac"},
        {"/opt/vivaldi/vivaldi-bin", "com.vivaldi.Vivaldi"},
        {"/usr/lib/x86_64-linux-gnu/opera/opera", "com.operasoftware.Opera"},
        {"/usr/bin/chromium", nullptr}, // Debian's launcher script, never the browser itself
        {"/snap/chromium/2890/extra/usr/lib/chromium-browser/chrome", nullptr},
        {"/opt/google/chrome/chrome_crashpad_handler", nullptr},
        {"/tmp/opt/google/chrome/chrome", nullptr},
        {"/usr/bin/python3", nullptr},
        {"", nullptr},
    };
    for (const auto& [path, id] : cases) {
        const auto found = bundleIDForExecutable(QString::fromLatin1(path));
        if (id)
            EXPECT_EQ(found.value_or(QString()), QLatin1String(id)) << path;
        else
            EXPECT_FALSE(found) << path;
    }
    EXPECT_FALSE(isBridgedBundleID(QStringLiteral("com.apple.Safari")));
    EXPECT_FALSE(isBridgedBundleID(QStringLiteral("company.thebrowser.Browser")));
    // Eight is also the number of different ids in the table above, so each bridged browser has at
    // least one path there. Adding a browser means changing both.
    EXPECT_EQ(bridgedBundleIDs().size(), 8);
}

class FakeProc : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The first number is the time since boot in seconds. All ages in these tests are worked
        // out from it: a process started 900 seconds after boot is 1000.5 - 900 = 100.5 seconds
        // old.
        writeFile(QStringLiteral("uptime"), "1000.50 9000.00\n");
    }
    void writeFile(const QString& name, const QByteArray& text) {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A process whose program file is `exe`, started `startTicks` clock ticks after boot.
    void addProcess(int pid, const QByteArray& exe, qulonglong startTicks) {
        const QString dir = QString::number(pid);
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(dir));
        // The link's target need not exist on the test machine: the path stored in the link is
        // what identifies the browser, just as with the exe links in /proc.
        ASSERT_EQ(symlink(exe.constData(),
                          QFile::encodeName(m_dir.filePath(dir + QStringLiteral("/exe")))),
                  0);
        // The command name may hold spaces and parentheses.
        QByteArray stat = QByteArray::number(pid) + " (Web (Content)) S";
        // In /proc/<pid>/stat the start time is field 22. The text so far holds fields 1 to 3
        // (pid, name, state), and this loop adds the 18 fields from 4 to 21. Since the name "(Web
        // (Content))" contains a space and parentheses, fields can be counted only from the last
        // closing parenthesis on.
        for (int field = 4; field <= 21; ++field)
            stat += " 0";
        stat += ' ' + QByteArray::number(startTicks) + " 0 0\n";
        writeFile(dir + QStringLiteral("/stat"), stat);
    }
    QTemporaryDir m_dir;
};

TEST_F(FakeProc, OldestProcessOfTheBrowserGivesItsAge) {
    // Start times are in clock ticks, whose rate depends on the system, so the seconds are
    // multiplied by the rate the system reports.
    const long hz = sysconf(_SC_CLK_TCK);
    addProcess(300, "/usr/lib/chromium/chromium", qulonglong(990 * hz)); // a late renderer
    addProcess(200, "/usr/lib/chromium/chromium", qulonglong(900 * hz)); // the browser
    addProcess(400, "/opt/google/chrome/chrome (deleted)", qulonglong(995 * hz));
    addProcess(500, "/usr/bin/bash", 0);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("self")));
    const ProcBrowserProcesses processes(m_dir.path());
    // Two processes run the same program file, started at 990 and at 900 seconds. The older one
    // counts: 1000.5 - 900 = 100.5, where the later one would give 10.5. The other browser gives
    // 1000.5 - 995 = 5.5. The folder "self" is no number and must be passed over.
    EXPECT_NEAR(processes.runningFor(kChromium).value_or(-1), 100.5, 0.01);
    EXPECT_NEAR(processes.runningFor(kChrome).value_or(-1), 5.5, 0.01);
    EXPECT_FALSE(processes.runningFor(QStringLiteral("com.brave.Browser")));
    EXPECT_FALSE(processes.runningFor(QStringLiteral("com.apple.Safari")));
    EXPECT_TRUE(processes.isRunning(kChromium));
}

// The process has an exe link but no stat file. It must still count as running, and with an age no
// computation could give here, as the uptime is only 1000.5 seconds. A high age makes the query
// treat the browser as settled and not as just started.
TEST_F(FakeProc, UnreadableStartTimeCountsAsLongRunning) {
    const QString dir = QStringLiteral("77");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(dir));
    ASSERT_EQ(symlink("/opt/vivaldi/vivaldi-bin",
                      QFile::encodeName(m_dir.filePath(dir + QStringLiteral("/exe")))),
              0);
    const ProcBrowserProcesses processes(m_dir.path());
    EXPECT_GE(processes.runningFor(QStringLiteral("com.vivaldi.Vivaldi")).value_or(0), 1e6);
}

TEST(ProcBrowserProcessesLive, FindsNoBrowserAmongTheTestsOwnProcess) {
    // This test program is no browser; the real /proc is readable.
    const ProcBrowserProcesses processes;
    // The default constructor reads the machine's own /proc, so the result also depends on that
    // browser not running while the tests do.
    EXPECT_FALSE(processes.runningFor(QStringLiteral("com.microsoft.edgemac")));
}

// ---------------------------------------------------------------------------------------
// The program's server

class BridgeFixture : public ::testing::Test {
protected:
    // The bridge gets a folder that does not exist yet, so listen() has to create it. Sockets and
    // files are real; only the time for deadlines comes from the fake clock and scheduler.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("brisko-desk"));
        m_bridge = std::make_unique<BrowserBridge>(m_folder, m_scheduler, m_clock);
        ASSERT_TRUE(m_bridge->listen());
    }
    // The peers go first, which ends their threads and closes their sockets while the bridge is
    // still there. The bridge goes next, before the scheduler and the clock it was given.
    void TearDown() override {
        m_peers.clear();
        m_bridge.reset();
    }

    // A fake host that says hello (when given) and answers with `respond`.
    Peer& host(std::optional<Message> hello, Peer::Responder respond = {}) {
        // The connection succeeds before the bridge has accepted it, as the kernel queues it on
        // the listening socket. The bridge takes it and the hello in only when the event loop
        // runs, so a caller has to wait or pump afterwards.
        const int fd = connectTo(m_bridge->socketPath());
        EXPECT_GE(fd, 0);
        if (hello) {
            EXPECT_TRUE(sendAll(fd, frameOf(*hello)));
        }
        // Peers are held by pointer, so a reference given out earlier stays valid when the vector
        // grows. It ends when m_peers is cleared.
        m_peers.push_back(std::make_unique<Peer>(fd, std::move(respond)));
        return *m_peers.back();
    }
    Peer& connectedHost(const QString& bundleID, Peer::Responder respond = {}) {
        // The hello must carry this process's pid, because the bridge compares it with the
        // credentials of the socket. The wait below asks only whether the browser is connected;
        // for a second host of the same browser it is true at once and says nothing about the new
        // one.
        Peer& peer = host(Message::hello(bundleID, getpid()), std::move(respond));
        EXPECT_TRUE(waitUntil([&] { return m_bridge->isConnected(bundleID); }));
        return peer;
    }

    // Lets the bridge take in what has arrived on its sockets.
    static void pump() {
        // A fixed number of rounds, for tests that expect nothing to happen and so have no
        // condition to wait for.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir m_dir;
    QString m_folder;
    // Deadlines run on the fake clock: nothing expires while a test does not say so.
    FakeClock m_clock;
    // Built from m_clock and passed on to the bridge, so these three members must stay in this
    // order. Members are destroyed in reverse, which keeps the clock and the scheduler alive for
    // as long as the bridge.
    FakeScheduler m_scheduler{m_clock};
    std::unique_ptr<BrowserBridge> m_bridge;
    std::vector<std::unique_ptr<Peer>> m_peers;
};

// The modes are compared exactly, so a single permission for group or others would fail.
// listeningFor() has a value as soon as listen() has succeeded.
TEST_F(BridgeFixture, ListensInAPrivateFolderOnAUserOnlySocket) {
    EXPECT_EQ(modeOf(m_folder), mode_t(0700));
    EXPECT_EQ(modeOf(m_bridge->socketPath()), mode_t(0600));
    EXPECT_TRUE(m_bridge->listeningFor().has_value());
}

TEST(BrowserBridgeFolder, LooseFolderIsTightenedAndStaleSocketReplaced) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("brisko-desk"));
    ASSERT_TRUE(QDir().mkdir(folder));
    chmod(QFile::encodeName(folder).constData(), 0755);
    {
        // The inner scope ends the first bridge before the test binds the same path. A bind fails
        // while any file is there, so its success also shows that a bridge removes its socket when
        // it goes.
        BrowserBridge first(folder);
        ASSERT_TRUE(first.listen());
    }
    // A socket file left behind by a crash.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // Closing a bound Unix socket leaves its file in place, with nobody listening behind it. That
    // is the state the second bridge finds: it must replace the file and not give up because the
    // address is in use.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(bridge::socketPath(folder));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    BrowserBridge second(folder);
    EXPECT_TRUE(second.listen());
    EXPECT_EQ(modeOf(folder), mode_t(0700));
}

TEST(BrowserBridgeNotice, BridgeThatCannotListenSaysSoOnceOnStderrAndOnTheDesktop) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("brisko-desk"));
    QFile file(folder); // a file where the folder goes
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A Qt message handler is a plain function pointer, so the lambda cannot capture anything; a
    // static list is the way to get the texts out of it. It is cleared first, since it keeps its
    // content if the test runs more than once.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                warnings << text;
        });
    FakeClock clock;
    FakeScheduler scheduler(clock);
    BrowserBridge bridge(folder, scheduler, clock);
    EXPECT_FALSE(bridge.listen());
    // listen() may have warned on its own account. Clearing here leaves only what
    // reportNotListening writes, and two calls of it must add one warning and one notification in
    // total.
    warnings.clear();
    FakeNotifications notifications;
    bridge.reportNotListening(notifications);
    bridge.reportNotListening(notifications);
    // The old handler is put back before the checks, because a failing ASSERT returns at once and
    // would leave this one in place for the tests that follow.
    qInstallMessageHandler(previous);
    ASSERT_EQ(notifications.posts().size(), 1);
    EXPECT_FALSE(notifications.posts()[0].title.isEmpty());
    EXPECT_TRUE(notifications.posts()[0].body.contains(QStringLiteral("browser")));
    EXPECT_EQ(warnings.size(), 1);
}

TEST(BrowserBridgeFolder, RefusesAFileWhereTheSocketGoes) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("brisko-desk"));
    // The folder is made ready first, so listen() can fail only because of the file inside it.
    // Only a left-over socket is replaced; a regular file may hold something and has to be there
    // afterwards.
    ASSERT_TRUE(bridge::ensurePrivateFolder(folder));
    QFile file(bridge::socketPath(folder));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    BrowserBridge bridge(folder);
    EXPECT_FALSE(bridge.listen());
    EXPECT_TRUE(QFile::exists(bridge::socketPath(folder)));
}

TEST_F(BridgeFixture, HelloConnectsTheBrowserUntilTheHostLeaves) {
    // The signal is expected twice, once when the hello is accepted and once when the host has
    // gone. Clearing m_peers closes the socket, which the bridge notices on its next turn of the
    // event loop.
    QSignalSpy changed(m_bridge.get(), &BrowserBridge::connectionsChanged);
    EXPECT_FALSE(m_bridge->isConnected(kChromium));
    connectedHost(kChromium);
    EXPECT_EQ(m_bridge->connectedBrowsers(), QStringList{kChromium});
    EXPECT_FALSE(m_bridge->isConnected(kChrome));
    m_peers.clear();
    EXPECT_TRUE(waitUntil([&] { return !m_bridge->isConnected(kChromium); }));
    EXPECT_EQ(changed.count(), 2);
}

// A connection alone names no browser. It stays open all the same: its deadline runs on the fake
// clock, which does not move in this test.
TEST_F(BridgeFixture, ConnectionWithoutHelloConnectsNoBrowser) {
    Peer& silent = host(std::nullopt);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(m_bridge->connectedBrowsers().isEmpty());
    EXPECT_FALSE(silent.closedByOtherEnd());
}

TEST_F(BridgeFixture, ConnectionsThatNeverSayHelloAreDroppedAtTheirDeadline) {
    struct Case {
        const char* scenario;
        QByteArray sent;
    };
    // A valid hello to cut pieces from. What is sent is correct as far as it goes, so only the
    // deadline can end these connections, and a host that has begun a frame gets no longer than a
    // silent one.
    const QByteArray hello = frameOf(Message::hello(kChromium, getpid()));
    const Case cases[] = {
        {.scenario = "silent", .sent = {}},
        {.scenario = "half a hello", .sent = hello.left(hello.size() / 2)},
        {.scenario = "a length and nothing more", .sent = hello.left(4)},
    };
    std::vector<Peer*> idle;
    for (const Case& c : cases) {
        idle.push_back(&host(std::nullopt));
        if (!c.sent.isEmpty()) {
            ASSERT_TRUE(idle.back()->send(c.sent));
        }
    }
    Peer& greeted = connectedHost(kChrome);
    // Three idle connections and the greeted one make four. All must have been accepted before the
    // clock moves, as a connection taken in later would start its deadline later and still be open
    // at the check.
    ASSERT_TRUE(waitUntil([&] { return m_bridge->openConnections() == 4; }));

    // The two steps end half a second before and half a second after the deadline: first all three
    // must still be open, then all must be closed.
    m_scheduler.advance(BrowserBridge::kHelloDeadline - 0.5);
    pump();
    for (size_t i = 0; i < idle.size(); ++i)
        EXPECT_FALSE(idle[i]->closedByOtherEnd()) << cases[i].scenario;
    m_scheduler.advance(1.0);
    for (size_t i = 0; i < idle.size(); ++i)
        EXPECT_TRUE(waitUntil([&] { return idle[i]->closedByOtherEnd(); })) << cases[i].scenario;

    // A host that has said hello may stay quiet for as long as its browser runs.
    m_scheduler.advance(3600);
    pump();
    EXPECT_FALSE(greeted.closedByOtherEnd());
    EXPECT_TRUE(m_bridge->isConnected(kChrome));
    EXPECT_EQ(m_bridge->openConnections(), 1);
}

TEST_F(BridgeFixture, FloodOfSilentConnectionsDoesNotLockTheHostOut) {
    std::vector<Peer*> flood;
    for (int i = 0; i < 3 * BrowserBridge::kMaxConnections; ++i) {
        // Each connection is taken in before the next is made. The bridge shares this thread, so
        // if its queue of unaccepted connections filled up, the next connect would block and
        // nobody would be left to empty it.
        flood.push_back(&host(std::nullopt));
        pump();
    }
    // The real host comes last, after three times as many silent connections as kMaxConnections.
    // It must be let in and answer a request as usual.
    Peer& real = host(Message::hello(kChromium, getpid()),
                      answerReads({QStringLiteral("https://a/"), 1, 1, true}));
    EXPECT_TRUE(waitUntil([&] { return m_bridge->isConnected(kChromium); }));
    EXPECT_EQ(m_bridge->exchange(kChromium, Op::Read, 1500ms).outcome,
              BrowserBridge::Exchange::Outcome::Answered);
    EXPECT_FALSE(real.closedByOtherEnd());
    // The oldest of those waiting made room; only a few are left holding descriptors.
    EXPECT_LE(m_bridge->openConnections(), BrowserBridge::kMaxWaitingForHello + 1);
    EXPECT_TRUE(flood.front()->closedByOtherEnd());
}

TEST_F(BridgeFixture, RefusedFirstMessagesDropTheConnection) {
    // Each row is the first thing the bridge hears on a fresh connection: a payload that is no
    // JSON, a pid that does not match the socket's credentials, messages that are valid but are no
    // hello, a browser outside the bridged set, and a length over the limit. All must end the
    // connection and connect no browser.
    const QByteArray cases[] = {
        bridge::encodeFrame("garbage"),
        frameOf(Message::hello(kChromium, getpid() + 1)), // another process's pid
        frameOf(Message::request(1, Op::Read)),
        frameOf(Message::readAnswer(1, std::nullopt)),
        bridge::encodeFrame("{\"type\":\"hello\",\"bundleID\":\"com.apple.Safari\",\"pid\":" +
                            QByteArray::number(getpid()) + "}"),
        lengthHeader(uint32_t(bridge::kMaxProgramFrame + 1)),
    };
    for (const QByteArray& bytes : cases) {
        Peer& peer = host(std::nullopt);
        ASSERT_TRUE(peer.send(bytes));
        EXPECT_TRUE(waitUntil([&] { return peer.closedByOtherEnd(); }))
            << bytes.left(80).toHex().constData();
        EXPECT_TRUE(m_bridge->connectedBrowsers().isEmpty());
    }
}

TEST_F(BridgeFixture, SecondHelloOrAnswerToNothingDrops) {
    // A hello names one browser for the whole connection, so a second one is refused even though
    // it is valid. The answer has the id 99, which was never asked for; a late answer to a request
    // that was really made is treated differently, as a later test shows.
    const Message cases[] = {Message::hello(kChrome, getpid()),
                             Message::readAnswer(99, std::nullopt)};
    for (const Message& m : cases) {
        Peer& peer = connectedHost(kChromium);
        ASSERT_TRUE(peer.send(m));
        EXPECT_TRUE(waitUntil([&] { return peer.closedByOtherEnd(); }));
        EXPECT_TRUE(waitUntil([&] { return !m_bridge->isConnected(kChromium); }));
    }
}

TEST_F(BridgeFixture, PeerOfAnotherUserIsDropped) {
    // Moving the allowed uid by one makes this process's own connection look like that of another
    // user, so the test needs no second account and no root. The hello itself is valid, so only
    // the uid can be the reason for the drop.
    m_bridge->setAllowedUid(getuid() + 1);
    Peer& peer = host(Message::hello(kChromium, getpid()));
    EXPECT_TRUE(waitUntil([&] { return peer.closedByOtherEnd(); }));
    EXPECT_FALSE(m_bridge->isConnected(kChromium));
}

TEST(BridgePeerCredentials, NamesTheProcessAtTheOtherEnd) {
    int fds[2];
    // Both descriptors belong to this process, so its own uid and pid must come back. The call on
    // -1 has to give no value, as a default of zeros would read as uid 0.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const auto peer = bridge::peerCredentials(fds[0]);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->uid, getuid());
    EXPECT_EQ(peer->pid, getpid());
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_FALSE(bridge::peerCredentials(-1));
}

TEST_F(BridgeFixture, ExchangeCarriesTheAnswer) {
    const TabAnswer tab{QStringLiteral("https://www.youtube.com/shorts/x"), 2, 3, true};
    connectedHost(kChromium, answerReads(tab));
    // exchange() sends the request and waits for the answer with its id. The read brings the tab
    // unchanged and the close brings its flag. For a browser without a host the outcome is
    // NotConnected.
    const auto read = m_bridge->exchange(kChromium, Op::Read, 1500ms);
    ASSERT_EQ(read.outcome, BrowserBridge::Exchange::Outcome::Answered);
    EXPECT_EQ(read.answer.tab, tab);
    const auto close = m_bridge->exchange(kChromium, Op::Close, 1500ms);
    ASSERT_EQ(close.outcome, BrowserBridge::Exchange::Outcome::Answered);
    EXPECT_TRUE(close.answer.closed);
    EXPECT_EQ(m_bridge->exchange(kChrome, Op::Read, 1500ms).outcome,
              BrowserBridge::Exchange::Outcome::NotConnected);
}

TEST_F(BridgeFixture, SilentHostTimesOutWithinTheBoundAndItsLateAnswerIsLetGo) {
    // Both variables are atomic because the responder sets and reads them on the peer's thread
    // while the test uses them on its own.
    std::atomic<bool> answer{false};
    std::atomic<qint64> lastId{0};
    Peer& peer = connectedHost(kChromium, [&](const Message& request) -> std::optional<Message> {
        lastId = request.id;
        if (!answer)
            return std::nullopt;
        return Message::readAnswer(request.id, std::nullopt);
    });
    const auto start = std::chrono::steady_clock::now();
    const auto result = m_bridge->exchange(kChromium, Op::Read, 100ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.outcome, BrowserBridge::Exchange::Outcome::TimedOut);
    EXPECT_GE(took, 100ms);
    EXPECT_LT(took, 400ms);

    // The late answer to the first request comes in now; it is no breach.
    ASSERT_TRUE(peer.send(Message::readAnswer(lastId, std::nullopt)));
    answer = true;
    const auto next = m_bridge->exchange(kChromium, Op::Read, 1500ms);
    EXPECT_EQ(next.outcome, BrowserBridge::Exchange::Outcome::Answered);
    EXPECT_FALSE(peer.closedByOtherEnd());
}

TEST_F(BridgeFixture, HostLeavingDuringTheExchangeIsDropped) {
    // The host takes the request and never answers, and 20ms later its sending side ends. The
    // outcome must be Dropped and not TimedOut, so that a caller does not sit out the full 1500ms.
    Peer& peer = connectedHost(
        kChromium, [&](const Message&) -> std::optional<Message> { return std::nullopt; });
    std::thread leave([&] {
        std::this_thread::sleep_for(20ms);
        peer.finishWriting();
    });
    const auto result = m_bridge->exchange(kChromium, Op::Read, 1500ms);
    leave.join();
    EXPECT_EQ(result.outcome, BrowserBridge::Exchange::Outcome::Dropped);
    EXPECT_FALSE(m_bridge->isConnected(kChromium));
    // A missing value becomes 99 and fails the check. The clock stands still, so the time since
    // the host left is close to zero. A browser that was never connected has no such time at all.
    EXPECT_LT(m_bridge->disconnectedFor(kChromium).value_or(99), 1.0);
    EXPECT_FALSE(m_bridge->disconnectedFor(kChrome));
}

TEST_F(BridgeFixture, ReadTakesTheFocusedProfileAndTheCloseGoesThere) {
    const TabAnswer front{QStringLiteral("https://front/"), 1, 1, true};
    const TabAnswer back{QStringLiteral("https://back/"), 1, 1, false};
    // Two hosts for the same browser stand for two of its profiles, each with its own front tab.
    // Only one says that its window has the focus.
    Peer& focused = connectedHost(kChromium, answerReads(front));
    Peer& other = host(Message::hello(kChromium, getpid()), answerReads(back));
    // The browser is listed once however many hosts it has, so this cannot tell whether the second
    // hello has arrived. That is what the extra rounds of the event loop are for; without the
    // second host the choice between the two would not be tested.
    EXPECT_TRUE(waitUntil([&] { return m_bridge->connectedBrowsers().size() == 1; }));
    // Let the second hello in too.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const auto read = m_bridge->exchange(kChromium, Op::Read, 1500ms);
    ASSERT_EQ(read.outcome, BrowserBridge::Exchange::Outcome::Answered);
    EXPECT_EQ(read.answer.tab, front);
    const auto close = m_bridge->exchange(kChromium, Op::Close, 1500ms);
    ASSERT_EQ(close.outcome, BrowserBridge::Exchange::Outcome::Answered);
    // Counts the close requests a host received; the comparison adds 1 for each match. The close
    // names no tab, so it must go to the host whose tab the read returned, or a tab in the other
    // profile would be closed.
    const auto closesTo = [](const Peer& p) {
        int n = 0;
        for (const Message& m : p.received())
            n += m.op == Op::Close;
        return n;
    };
    EXPECT_EQ(closesTo(focused), 1);
    EXPECT_EQ(closesTo(other), 0);
}

// ---------------------------------------------------------------------------------------
// The native host's relay

class RelayFixture : public BridgeFixture {
protected:
    // Puts a relay between the bridge and a fake extension. The relay talks to the bridge over its
    // socket and to the extension over this socket pair, whose one end serves as both its input
    // and its output, where a browser would use two pipes.
    void SetUp() override {
        BridgeFixture::SetUp();
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        m_relayEnd = fds[0];
        m_browserEnd = fds[1];
    }
    void TearDown() override {
        // The relay must be stopped first, since its thread uses m_relayEnd. Dropping the
        // extension then closes the browser's end, which its Peer owns, and the relay's end is
        // closed here by hand.
        stopRelay();
        m_extension.reset();
        if (m_relayEnd >= 0)
            ::close(m_relayEnd);
        BridgeFixture::TearDown();
    }
    void startRelay(const QString& folder, Peer::Responder extension) {
        m_relay = std::make_unique<NativeHostRelay>(kChromium, m_relayEnd, m_relayEnd, folder);
        m_relay->setRetryInterval(10ms);
        // The relay may write before the extension's reader exists in the next line; the socket
        // pair keeps such bytes until they are read. The exit status goes into an atomic because
        // the test thread polls it.
        m_thread = std::thread([this] { m_status = m_relay->run(); });
        m_extension = std::make_unique<Peer>(m_browserEnd, std::move(extension));
    }
    // The relay's exit status once the browser's side is done with it.
    int stopRelay() {
        // Ending the extension's sending side gives the relay the end of its input, on which run()
        // returns. After the join the thread is no longer joinable, so a second call, such as the
        // one from TearDown, just gives the stored status again.
        if (m_thread.joinable()) {
            if (m_extension)
                m_extension->finishWriting();
            m_thread.join();
        }
        return m_status;
    }
    // Polls the status, where -1 means that run() has not returned. Unlike waitUntil it does not
    // turn the event loop, so the relay has to end without any help from the bridge.
    bool relayEnded() {
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (m_status != -1)
                return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    int m_relayEnd = -1;
    int m_browserEnd = -1;
    std::unique_ptr<NativeHostRelay> m_relay;
    std::unique_ptr<Peer> m_extension;
    std::thread m_thread;
    std::atomic<int> m_status{-1};
};

TEST_F(RelayFixture, CarriesRequestsAndAnswersBothWays) {
    const TabAnswer tab{QStringLiteral("https://example.org/a"), 1, 2, true};
    startRelay(m_folder, answerReads(tab));
    ASSERT_TRUE(waitUntil([&] { return m_bridge->isConnected(kChromium); }));
    // Several reads in a row show that the relay keeps its connection and matches each answer to
    // its own request.
    for (int i = 0; i < 3; ++i) {
        const auto read = m_bridge->exchange(kChromium, Op::Read, 1500ms);
        ASSERT_EQ(read.outcome, BrowserBridge::Exchange::Outcome::Answered);
        EXPECT_EQ(read.answer.tab, tab);
    }
    const auto close = m_bridge->exchange(kChromium, Op::Close, 1500ms);
    EXPECT_TRUE(close.answer.closed);
    // The extension saw the relay's own ids, one after another.
    const auto seen = m_extension->received();
    // Three reads and one close make four requests. The relay numbers them itself, so the
    // extension sees 1 to 4 whatever ids the bridge used, and the relay has to map each answer
    // back. An end of input after that is a normal end with status 0.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].id, 1);
    EXPECT_EQ(seen[3].id, 4);
    EXPECT_EQ(seen[3].op, Op::Close);
    EXPECT_EQ(stopRelay(), 0);
}

TEST_F(RelayFixture, EndsOnRefusedBrowserInput) {
    const QByteArray cases[] = {
        lengthHeader(uint32_t(bridge::kMaxBrowserFrame + 1)),
        bridge::encodeFrame("{\"type\":\"answer\",\"id\":5,\"closed\":true}"), // nothing asked
        frameOf(Message::request(1, Op::Read)),                                // wrong way
        frameOf(Message::hello(kChromium, 1)),
        bridge::encodeFrame("junk"),
    };
    for (const QByteArray& bytes : cases) {
        // Each row needs a relay that has not ended yet, so the fixture is taken down and set up
        // again inside the loop, and the status goes back to -1; otherwise relayEnded() would see
        // the value of the row before.
        TearDown();
        SetUp();
        m_status = -1;
        startRelay(m_folder, {});
        ASSERT_TRUE(m_extension->send(bytes));
        EXPECT_TRUE(relayEnded()) << bytes.left(60).toHex().constData();
        // A breach on the browser's side ends the relay with 1. The test stops it only after it
        // has ended by itself, so this is not the 0 that an ordinary end of input gives.
        EXPECT_EQ(stopRelay(), 1);
    }
}

TEST_F(RelayFixture, AnswerOfTheWrongKindEndsIt) {
    // The id is right and only the kind of answer is wrong, so the relay must remember what it
    // asked under each id. The bridge must not see this as an answer either; which other outcome
    // it gets is left open.
    startRelay(m_folder, [](const Message& request) -> std::optional<Message> {
        return Message::closeAnswer(request.id, true); // a close answer to a read
    });
    ASSERT_TRUE(waitUntil([&] { return m_bridge->isConnected(kChromium); }));
    const auto read = m_bridge->exchange(kChromium, Op::Read, 1500ms);
    EXPECT_NE(read.outcome, BrowserBridge::Exchange::Outcome::Answered);
    EXPECT_TRUE(relayEnded());
    EXPECT_EQ(stopRelay(), 1);
}

// A bare listening socket standing in for the program, to send what the program never would.
class FakeProgram {
public:
    explicit FakeProgram(const QString& folder) {
        // The relay connects only through a private folder, so the fake has to prepare one just as
        // the program would.
        bridge::ensurePrivateFolder(folder);
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(bridge::socketPath(folder));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 4);
    }
    ~FakeProgram() { ::close(m_fd); }
    // The next connection and its first frame, waiting at most `wait`.
    std::optional<std::pair<int, Message>> accept(std::chrono::milliseconds wait) {
        // poll puts a bound on waiting for a connection, since accept alone would block for as
        // long as no relay comes. The descriptor in the result belongs to the caller, who has to
        // close it.
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, int(wait.count())) <= 0)
            return std::nullopt;
        const int fd = ::accept(m_fd, nullptr, nullptr);
        FrameReader reader(bridge::kMaxProgramFrame);
        char buffer[4096];
        while (true) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return std::nullopt;
            // The hello may arrive in pieces, so chunks are added until the reader gives a whole
            // frame. A frame that does not parse ends the call without a value.
            reader.append(buffer, n);
            if (auto payload = reader.next()) {
                if (auto message = bridge::parseMessage(*payload))
                    return std::pair{fd, *message};
                return std::nullopt;
            }
        }
    }

private:
    int m_fd;
};

// The end of a connection also makes a socket readable, and recv then gives 0. If data has arrived
// the result is false, as the other end is still talking; MSG_DONTWAIT keeps the check from
// blocking.
bool closedWithin(int fd, std::chrono::milliseconds wait) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, int(wait.count())) <= 0)
        return false;
    char c;
    return recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

TEST(NativeHostRelayProgramSide, SaysHelloDropsARefusedMessageAndComesBack) {
    // Three things the program never sends: an unknown operation, an answer in the wrong
    // direction, and a length over the limit. Each costs the relay its connection but does not end
    // it, unlike refused input from the browser.
    const QByteArray cases[] = {
        bridge::encodeFrame("{\"type\":\"request\",\"id\":1,\"op\":\"navigate\"}"),
        frameOf(Message::readAnswer(1, std::nullopt)),
        lengthHeader(uint32_t(bridge::kMaxProgramFrame + 1)),
    };
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("brisko-desk"));
    FakeProgram program(folder);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    NativeHostRelay relay(kChrome, fds[0], fds[0], folder);
    relay.setRetryInterval(10ms);
    std::thread thread([&] { relay.run(); });
    for (const QByteArray& bytes : cases) {
        // Each pass waits for a new connection, so from the second one on it also proves that the
        // relay came back after the drop. It says hello again each time, with this process's pid
        // because it runs in a thread of it.
        auto hello = program.accept(2000ms);
        ASSERT_TRUE(hello);
        EXPECT_EQ(hello->second, Message::hello(kChrome, getpid()));
        ASSERT_TRUE(sendAll(hello->first, bytes));
        EXPECT_TRUE(closedWithin(hello->first, 2000ms)) << bytes.left(40).toHex().constData();
        ::close(hello->first);
    }
    // Nothing reached the browser's side.
    char c;
    // A negative result means that nothing is there to read and the connection is still open; a
    // closed one would give 0. So none of the refused messages was passed on, and the relay has
    // not ended.
    EXPECT_LT(recv(fds[1], &c, 1, MSG_DONTWAIT), 0);
    shutdown(fds[1], SHUT_WR);
    thread.join();
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(NativeHostRelayProgramSide, KeepsAwayFromAFolderOthersCanEnter) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("brisko-desk"));
    FakeProgram program(folder);
    // The folder is loosened after the socket is in place, so a connection would succeed. Only the
    // relay's own look at the folder can keep it away.
    chmod(QFile::encodeName(folder).constData(), 0711);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    NativeHostRelay relay(kChromium, fds[0], fds[0], folder);
    relay.setRetryInterval(5ms);
    std::thread thread([&] { relay.run(); });
    // At one try every 5ms there is time for many attempts within the 100ms, so a missing
    // connection is no matter of bad timing.
    EXPECT_FALSE(program.accept(100ms));
    shutdown(fds[1], SHUT_WR);
    thread.join();
    ::close(fds[0]);
    ::close(fds[1]);
}

// ---------------------------------------------------------------------------------------
// The automation query

class FakeBridgeState : public BridgeState {
public:
    bool isConnected(const QString& bundleID) const override {
        return connected.contains(bundleID);
    }
    // The values are set directly by a test and are the same for each browser id. By default the
    // bridge has been listening for long and no host has left, so a test changes only what it is
    // about.
    std::optional<double> listeningFor() const override { return listening; }
    std::optional<double> disconnectedFor(const QString&) const override { return disconnected; }
    QStringList connected;
    std::optional<double> listening = 1000.0;
    std::optional<double> disconnected;
};

TEST(BridgeAutomationQuery, MapsConnectionAndProcessStateToTheNumbers) {
    struct Case {
        const char* name;
        bool connected;
        std::optional<double> running;
        std::optional<double> listening;
        AutomationError expected;
        std::optional<double> disconnected = std::nullopt;
    };
    // A connection decides first, then a browser that is not running. For the rest, a recent start
    // of the browser, of the bridge or a recent loss of the host gives wouldAsk, as the extension
    // may still be on its way: 3.0 seconds are recent, 10.0 are not. A bridge that never listened
    // does not count as recent, so there the browser's age alone decides.
    const Case cases[] = {
        {"connected", true, 500.0, 1000.0, AutomationError::none},
        {"connected while its processes are not seen", true, std::nullopt, 1000.0,
         AutomationError::none},
        {"not running", false, std::nullopt, 1000.0, AutomationError::notRunning},
        {"running long without extension", false, 500.0, 1000.0, AutomationError::notPermitted},
        {"started seconds ago", false, 3.0, 1000.0, AutomationError::wouldAsk},
        {"just past the start-up window", false, 10.0, 1000.0, AutomationError::notPermitted},
        {"running long, but we only just started", false, 500.0, 2.0, AutomationError::wouldAsk},
        {"running long, bridge never listened", false, 500.0, std::nullopt,
         AutomationError::notPermitted},
        {"started seconds ago, bridge never listened", false, 1.0, std::nullopt,
         AutomationError::wouldAsk},
        {"its host left a moment ago", false, 500.0, 1000.0, AutomationError::wouldAsk, 1.5},
        {"its host left long ago", false, 500.0, 1000.0, AutomationError::notPermitted, 60.0},
        {"connected again", true, 500.0, 1000.0, AutomationError::none, 0.5},
    };
    for (const Case& c : cases) {
        FakeBridgeState state;
        if (c.connected)
            state.connected = {kChromium};
        state.listening = c.listening;
        state.disconnected = c.disconnected;
        FakeProcesses processes;
        processes.set(kChromium, c.running);
        BridgeAutomationQuery query(state, processes);
        EXPECT_EQ(query.query(kChromium, false), c.expected) << c.name;
        // There is no prompt: asking gives the same.
        EXPECT_EQ(query.query(kChromium, true), c.expected) << c.name;
    }
}

TEST_F(BridgeFixture, QueryFromWorkerThreadsWhileHostsComeAndGo) {
    // The browser counts as running for 500 seconds, so without a host the short time the bridge
    // has been listening is what makes the answer wouldAsk. The fake clock does not move, so it
    // stays that way for the whole test.
    FakeProcesses processes;
    processes.set(kChromium, 500.0);
    BridgeAutomationQuery query(*m_bridge, processes);
    std::atomic<bool> stop{false};
    std::atomic<int> granted{0};
    std::atomic<int> other{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            while (!stop) {
                const AutomationError answer = query.query(kChromium, false);
                (answer == AutomationError::none ? granted : other)++;
                if (answer != AutomationError::none && answer != AutomationError::wouldAsk)
                    ADD_FAILURE() << ::testing::PrintToString(answer); // the bridge is seconds old
            }
        });
    }
    for (int round = 0; round < 5; ++round) {
        connectedHost(kChromium);
        m_peers.clear();
        // EXPECT and not ASSERT: an early return would destroy threads that are still running,
        // which ends the program. The workers must first be stopped and joined below.
        EXPECT_TRUE(waitUntil([&] { return !m_bridge->isConnected(kChromium); }));
    }
    stop = true;
    for (auto& w : workers)
        w.join();
    // How the answers split depends on timing, so only the sum is checked. It shows that the
    // workers did ask at all.
    EXPECT_GT(granted + other, 0);
}

// ---------------------------------------------------------------------------------------
// The script runner

using Command = BridgeScriptRunner::Command;

// The texts the program hands its runner: the guard's own.
const ScriptCatalogue& guardTexts() {
    // Built once on first use and alive until the program ends, so runners can be given a
    // reference to it.
    static const ScriptCatalogue texts = browserScriptTexts();
    return texts;
}

TEST(BridgeScriptRunnerTexts, AcceptsEveryTextTheScriptsBuildForEveryBrowser) {
    // Counts how often the branch for the activate text is entered. With the check for exactly 1
    // after the loop, a table without such a browser cannot make the branch disappear silently.
    int arcs = 0;
    for (const Browser& b : Browser::all()) {
        using Accepted = BridgeScriptRunner::Accepted;
        EXPECT_EQ(
            BridgeScriptRunner::recognize(guardTexts(), BrowserScript::wrapped(BrowserScript::readScript(b))),
            (Accepted{b.bundleID, Command::Read}))
            << qPrintable(b.bundleID);
        // Recognizing gives back both the browser and the command, so a text accepted under the
        // wrong id or as the wrong command fails here as well.
        EXPECT_EQ(BridgeScriptRunner::recognize(guardTexts(),
                      BrowserScript::wrapped(BrowserScript::closeScript(b.bundleID, b.flavor))),
                  (Accepted{b.bundleID, Command::Close}))
            << qPrintable(b.bundleID);
        if (b.flavor == Browser::Flavor::arc) {
            ++arcs;
            EXPECT_EQ(BridgeScriptRunner::recognize(guardTexts(),
                          BrowserScript::wrapped(BrowserScript::activateScript(b.bundleID))),
                      (Accepted{b.bundleID, Command::Activate}));
        }
    }
    EXPECT_EQ(arcs, 1);
    // The keystroke text addresses no particular browser, so the id in the result is empty.
    EXPECT_EQ(
        BridgeScriptRunner::recognize(guardTexts(), BrowserScript::wrapped(BrowserScript::keystrokeScript())),
        (BridgeScriptRunner::Accepted{QString(), Command::Keystroke}));
}

TEST(BridgeScriptRunnerTexts, RefusesEveryOtherText) {
    const Browser chrome = *Browser::find(kChrome);
    const Browser safari = *Browser::find(QStringLiteral("com.apple.Safari"));
    // An accepted text from which several rows are derived by one change each. The replacements
    // also check themselves: if "1.5 seconds" or the id did not occur in it, the row would stay
    // the accepted text and the test would fail.
    const QString read = BrowserScript::wrapped(BrowserScript::readScript(chrome));
    QString crlf = read;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    QString otherCase = read;
    otherCase.replace(kChrome, QStringLiteral("com.google.chrome"));
    // The rows with a wrong dialect or an id outside the table are built by the same functions as
    // the accepted texts. The form alone is therefore not enough: browser and dialect must belong
    // together as the table says.
    const QString refused[] = {
        QString(),
        BrowserScript::readScript(chrome), // not wrapped
        read + u'\n',
        u' ' + read,
        crlf,
        otherCase,
        QString(read).replace(QStringLiteral("1.5 seconds"), QStringLiteral("60 seconds")),
        // A dialect the browser does not speak.
        BrowserScript::wrapped(BrowserScript::readScript(
            Browser{safari.bundleID, safari.name, Browser::Flavor::chromium})),
        BrowserScript::wrapped(BrowserScript::closeScript(kChrome, Browser::Flavor::safari)),
        // A browser outside the table.
        BrowserScript::wrapped(
            BrowserScript::readScript(Browser{QStringLiteral("com.example.Evil"),
                                              QStringLiteral("Evil"), Browser::Flavor::chromium})),
        BrowserScript::wrapped(BrowserScript::activateScript(kChrome)), // Arc's step only
        BrowserScript::wrapped(QStringLiteral("do shell script \"touch /tmp/x\"")),
        BrowserScript::wrapped(QStringLiteral("tell application id \"com.google.Chrome\" to "
                                              "open location \"https://example.org\"")),
    };
    for (const QString& text : refused) {
        EXPECT_FALSE(BridgeScriptRunner::recognize(guardTexts(), text)) << qPrintable(text);
    }
}

// A runner over the fixture's bridge, with processes set by hand.
struct RunnerSetup {
    BrowserBridge& bridge;
    FakeProcesses processes;
    BridgeScriptRunner runner;
    // Members are built in the order of their declaration, so the processes are ready when the
    // runner receives them. Each setup has its own processes while the bridge belongs to the
    // fixture.
    explicit RunnerSetup(BrowserBridge& b, std::chrono::milliseconds timeout = 150ms)
        : bridge(b), runner(b, processes, guardTexts(), timeout) {}
};

// The id must be one from the table, as the result of find() is used without a check. The text is
// wrapped because the runner refuses the bare script.
QString readOf(const QString& bundleID) {
    return BrowserScript::wrapped(BrowserScript::readScript(*Browser::find(bundleID)));
}
QString closeOf(const QString& bundleID) {
    const Browser b = *Browser::find(bundleID);
    return BrowserScript::wrapped(BrowserScript::closeScript(b.bundleID, b.flavor));
}

TEST(BridgeScriptRunnerBound, DefaultWaitIsTheScriptTimeOut) {
    // The guard's constant is in seconds and the runner's in milliseconds. The check keeps both
    // limits the same when one of them is changed.
    EXPECT_EQ(BridgeScriptRunner::kTimeout.count(), qint64(BrowserScript::kTimeout * 1000));
}

TEST_F(BridgeFixture, RunnerReadReplyIsTheThreeLinesTheParserExpects) {
    RunnerSetup s(*m_bridge);
    const TabAnswer tab{QStringLiteral("https://www.youtube.com/shorts/abc?x=1"), 2, 3, true};
    connectedHost(kChromium, answerReads(tab));
    const ScriptResult result = s.runner.run(readOf(kChromium));
    ASSERT_EQ(result.status, ScriptResult::Status::Succeeded);
    // Index and count follow the URL, each on a line of its own, and there is no line end after
    // the last one. parseReply is the guard's reader for this format, so the test covers both
    // writing and reading it.
    EXPECT_EQ(result.text, QStringLiteral("https://www.youtube.com/shorts/abc?x=1\n2\n3"));
    const auto parsed = BrowserScript::parseReply(result.text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->url, QUrl(tab.url));
    EXPECT_EQ(parsed->tabIndex, 2);
    EXPECT_EQ(parsed->tabCount, 3);
}

TEST_F(BridgeFixture, RunnerOutcomesMapToTheGuardsNumbers) {
    struct Case {
        const char* name;
        Peer::Responder host; // none: no host connected
        bool running;
        QString (*text)(const QString&);
        ScriptResult::Status status;
        std::optional<AutomationError> number;
        QString reply;
    };
    // The extension is there but its browser has no window: reads give no tab, closes report
    // false. The first must come out as an empty success, the second as noSuchObject.
    const auto noWindow = [](const Message& r) -> std::optional<Message> {
        return r.op == Op::Read ? Message::readAnswer(r.id, std::nullopt)
                                : Message::closeAnswer(r.id, false);
    };
    const auto silent = [](const Message&) -> std::optional<Message> { return std::nullopt; };
    using Status = ScriptResult::Status;
    using E = AutomationError;
    // In the rows without a host only the process state is left to decide: notPermitted for a
    // running browser, notRunning otherwise. With a host that stays silent the number is timedOut
    // for a read and a close alike.
    const Case cases[] = {
        {"no window: the read script's empty reply", noWindow, true, readOf, Status::Succeeded,
         std::nullopt, QString()},
        {"closed", answerReads({}), true, closeOf, Status::Succeeded, std::nullopt, QString()},
        // The focus is in a window the extension cannot see: no front window for us.
        {"unfocused window",
         answerReads({QStringLiteral("https://www.youtube.com/shorts/b"), 1, 1, false}), true,
         readOf, Status::Succeeded, std::nullopt, QString()},
        {"nothing to close", noWindow, true, closeOf, Status::Failed, E::noSuchObject, {}},
        {"no answer", silent, true, readOf, Status::Failed, E::timedOut, {}},
        {"close without answer", silent, true, closeOf, Status::Failed, E::timedOut, {}},
        {"running without extension", nullptr, true, readOf, Status::Failed, E::notPermitted, {}},
        {"not running", nullptr, false, readOf, Status::Failed, E::notRunning, {}},
        {"close, not running", nullptr, false, closeOf, Status::Failed, E::notRunning, {}},
    };
    for (const Case& c : cases) {
        RunnerSetup s(*m_bridge);
        s.processes.set(kChromium, c.running ? std::optional(500.0) : std::nullopt);
        if (c.host)
            connectedHost(kChromium, c.host);
        const ScriptResult result = s.runner.run(c.text(kChromium));
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.errorNumber, c.number) << c.name;
        EXPECT_EQ(result.text, c.reply) << c.name;
        // The next row may expect that no host is connected, so this one's has to be gone from the
        // bridge and not just closed on our side.
        m_peers.clear();
        ASSERT_TRUE(waitUntil([&] { return !m_bridge->isConnected(kChromium); }));
    }
}

TEST_F(BridgeFixture, RunnerHostLeavingUnderTheReadIsAPlainFailure) {
    RunnerSetup s(*m_bridge, 1500ms);
    s.processes.set(kChromium, 500.0);
    Peer& peer = connectedHost(
        kChromium, [](const Message&) -> std::optional<Message> { return std::nullopt; });
    // The runner blocks the test's thread, so the host's departure has to come from a second one,
    // while the request is under way. The limit of 1500ms leaves the 20ms plenty of room, so a
    // time-out cannot be what is measured.
    std::thread leave([&] {
        std::this_thread::sleep_for(20ms);
        peer.finishWriting();
    });
    const ScriptResult result = s.runner.run(readOf(kChromium));
    leave.join();
    // Not notPermitted: the guard would take that for a missing extension and alert.
    EXPECT_EQ(result.status, ScriptResult::Status::Failed);
    EXPECT_EQ(result.errorNumber, std::nullopt);
}

TEST_F(BridgeFixture, RunnerGivesNotRunningForBrowsersWithoutALinuxBuild) {
    RunnerSetup s(*m_bridge);
    const QString arc = QStringLiteral("company.thebrowser.Browser");
    // These texts pass recognition but name browsers that the bridge does not serve, or no browser
    // at all. The result is notRunning without any host or process being set up.
    const QString texts[] = {
        readOf(QStringLiteral("com.apple.Safari")),
        closeOf(QStringLiteral("com.apple.SafariTechnologyPreview")),
        readOf(arc),
        closeOf(arc),
        BrowserScript::wrapped(BrowserScript::activateScript(arc)),
        BrowserScript::wrapped(BrowserScript::keystrokeScript()),
    };
    for (const QString& text : texts) {
        const ScriptResult result = s.runner.run(text);
        EXPECT_EQ(result.errorNumber, AutomationError::notRunning) << qPrintable(text);
    }
}

TEST_F(BridgeFixture, RunnerRefusesOtherTextsWithoutTouchingTheBridge) {
    RunnerSetup s(*m_bridge);
    Peer& peer = connectedHost(kChromium, answerReads({}));
    const ScriptResult result =
        s.runner.run(BrowserScript::wrapped(QStringLiteral("do shell script \"id\"")));
    EXPECT_EQ(result.status, ScriptResult::Status::Failed);
    EXPECT_EQ(result.errorNumber, AutomationError::refused);
    // The host is connected and would have received a request, so an empty list shows that the
    // refusal comes before the bridge is used.
    EXPECT_TRUE(peer.received().empty());
}

TEST_F(BridgeFixture, RunnerTimeOutStaysWithinItsBound) {
    RunnerSetup s(*m_bridge, 200ms);
    connectedHost(kChromium, [](const Message&) -> std::optional<Message> { return std::nullopt; });
    const auto start = std::chrono::steady_clock::now();
    const ScriptResult result = s.runner.run(readOf(kChromium));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.errorNumber, AutomationError::timedOut);
    // Measured on the steady clock in real time, as this wait does not depend on the fixture's
    // fake one. Less than 200ms would mean giving up early; the upper bound leaves room for a
    // loaded machine.
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 450ms);
}

TEST_F(BridgeFixture, RunnerDeliversNoQueuedEventWhileItWaits) {
    RunnerSetup s(*m_bridge, 1500ms);
    connectedHost(kChromium, [](const Message& r) -> std::optional<Message> {
        std::this_thread::sleep_for(30ms); // the browser takes a moment
        return Message::readAnswer(r.id, TabAnswer{QStringLiteral("https://a/"), 1, 1, true});
    });
    QObject receiver;
    bool queuedCall = false;
    bool timer = false;
    // A queued call and a timer with no delay are both due before run() is entered. If the runner
    // waited by spinning an event loop, they would fire inside it, and so could anything else the
    // program has queued. After run() they are delivered by waitUntil, so they were only held
    // back.
    QMetaObject::invokeMethod(
        &receiver, [&] { queuedCall = true; }, Qt::QueuedConnection);
    QTimer::singleShot(0, &receiver, [&] { timer = true; });
    const ScriptResult result = s.runner.run(readOf(kChromium));
    EXPECT_EQ(result.status, ScriptResult::Status::Succeeded);
    EXPECT_FALSE(queuedCall);
    EXPECT_FALSE(timer);
    EXPECT_TRUE(waitUntil([&] { return queuedCall && timer; }));
}

TEST_F(BridgeFixture, BrowserScriptOverTheRunnerBooksTheBridgesOutcomes) {
    RunnerSetup s(*m_bridge);
    FakeAutomationQuery automation;
    FakeWorkspace workspace;
    FakeClock clock;
    BrowserScript scripts(s.runner, automation, workspace, clock);
    const Browser chromium = *Browser::find(kChromium);

    // Running for 500 seconds with no host: the read fails and notPermitted is booked. Then the
    // host connects, and the next successful read has to replace that error with none.
    s.processes.set(kChromium, 500.0);
    EXPECT_FALSE(scripts.readActiveTab(chromium));
    EXPECT_EQ(scripts.lastError(kChromium), AutomationError::notPermitted);

    connectedHost(kChromium,
                  answerReads({QStringLiteral("https://www.youtube.com/shorts/z"), 1, 2, true}));
    const auto tab = scripts.readActiveTab(chromium);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->url, QUrl(QStringLiteral("https://www.youtube.com/shorts/z")));
    EXPECT_EQ(tab->tabCount, 2);
    EXPECT_EQ(scripts.lastError(kChromium), AutomationError::none);
    EXPECT_TRUE(scripts.closeActiveTab(kChromium, chromium.flavor));
}

TEST_F(BridgeFixture, BrowserScriptTimeOutStartsTheCoolDown) {
    RunnerSetup s(*m_bridge, 50ms);
    FakeAutomationQuery automation;
    FakeWorkspace workspace;
    FakeClock clock;
    BrowserScript scripts(s.runner, automation, workspace, clock);
    connectedHost(kChromium, [](const Message&) -> std::optional<Message> { return std::nullopt; });
    EXPECT_FALSE(scripts.readActiveTab(*Browser::find(kChromium)));
    EXPECT_EQ(scripts.lastError(kChromium), AutomationError::timedOut);
    // The cool-down starts at the moment of the failure. This clock does not move by itself, so
    // wallTime() still gives that moment and the two values can be compared exactly.
    EXPECT_EQ(scripts.cooldownUntil(kChromium), clock.wallTime() + BrowserScript::kCooldown);
}

// ---------------------------------------------------------------------------------------
// The extension, its id and the help page

QByteArray sourceFile(const char* path) {
    QFile file(QStringLiteral(BRISKO_SOURCE_DIR "/") + QLatin1String(path));
    // A file that cannot be opened gives an empty array. The tests notice this, since an empty
    // manifest or a text without the expected id fails their checks.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(BrowserExtension, ManifestKeyGivesTheIdTheHostAllows) {
    const QJsonObject manifest =
        QJsonDocument::fromJson(sourceFile("resources/browser-extension/manifest.json")).object();
    ASSERT_FALSE(manifest.isEmpty());
    EXPECT_EQ(manifest.value(QLatin1String("manifest_version")).toInt(), 3);
    const QByteArray der =
        QByteArray::fromBase64(manifest.value(QLatin1String("key")).toString().toLatin1());
    ASSERT_FALSE(der.isEmpty());
    // The browser derives an extension's id from its public key: the SHA-256 of the decoded key,
    // of which the first 32 hex digits count. Each digit 0 to f then becomes a letter a to p: 9
    // turns into j, a into k and f into p.
    QByteArray id = QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex().left(32);
    for (char& c : id)
        c = char('a' + (c <= '9' ? c - '0' : c - 'a' + 10));
    EXPECT_EQ(id, QByteArray(bridge::kExtensionId));
    // The origin ends with a slash, which is part of the form in which a native host's manifest
    // lists the extensions allowed to start it.
    EXPECT_EQ(QByteArray(bridge::kExtensionOrigin),
              "chrome-extension://" + QByteArray(bridge::kExtensionId) + "/");

    QStringList permissions;
    for (const QJsonValue& v : manifest.value(QLatin1String("permissions")).toArray())
        permissions << v.toString();
    // The lists are compared whole and in order, so any permission added to the manifest fails
    // here until the test is changed on purpose.
    EXPECT_EQ(permissions,
              (QStringList{QStringLiteral("tabs"), QStringLiteral("nativeMessaging")}));
    EXPECT_FALSE(manifest.contains(QLatin1String("host_permissions")));

    // Nothing but the manifest and the worker: never a private key.
    const QStringList files = QDir(QStringLiteral(BRISKO_SOURCE_DIR "/resources/browser-extension"))
                                  .entryList(QDir::Files | QDir::Hidden);
    // entryList sorts by name, so the order is fixed. Hidden files are included; any file added to
    // the folder makes the comparison fail.
    EXPECT_EQ(files,
              (QStringList{QStringLiteral("background.js"), QStringLiteral("manifest.json")}));

    // The install scripts name the same host and id.
    for (const char* script :
         {"scripts/install-browser-bridge.sh", "scripts/install-browser-policy.sh"}) {
        const QByteArray text = sourceFile(script);
        EXPECT_TRUE(text.contains(bridge::kExtensionId)) << script;
        EXPECT_TRUE(text.contains(bridge::kHostName)) << script;
    }
    // The quotes are part of the search, so the worker must hold the host's exact name as a string
    // of its own and not just as part of a longer one.
    EXPECT_TRUE(sourceFile("resources/browser-extension/background.js")
                    .contains("\"" + QByteArray(bridge::kHostName) + "\""));
}

TEST(AutomationHelpPage, IsWrittenWhereABrowserCanOpenIt) {
    QTemporaryDir dir;
    // The target folder does not exist before the call, so materialize has to create it along with
    // the page. The texts checked below are what a reader needs: how to load the extension, its id
    // and the install script.
    const QUrl url = AutomationHelpPage::materialize(dir.filePath(QStringLiteral("help")));
    ASSERT_TRUE(url.isLocalFile());
    QFile page(url.toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    EXPECT_TRUE(html.contains("Load unpacked"));
    EXPECT_TRUE(html.contains(bridge::kExtensionId));
    EXPECT_TRUE(html.contains("install-browser-bridge.sh"));
}

} // namespace

// Without a runtime folder of the session the fallback is a folder in the shared /tmp,
// whose name another user can take first.
class SharedTempFolder : public ::testing::Test {
protected:
    // Sets up a session without a runtime folder. HOME is moved as well, because the fallback
    // keeps its note below it and must not touch the real one. If the machine has a /run/user
    // folder for this user, the fallback is not reached and the test is skipped.
    void SetUp() override {
        if (QFileInfo(QStringLiteral("/run/user/%1").arg(getuid())).isDir())
            GTEST_SKIP() << "this session has a runtime folder of its own";
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "HOME"})
            m_saved.emplace_back(name, qgetenv(name));
        qunsetenv("XDG_RUNTIME_DIR");
        const QString home = m_dir.filePath(QStringLiteral("home"));
        ASSERT_EQ(mkdir(QFile::encodeName(home).constData(), 0700), 0);
        qputenv("HOME", QFile::encodeName(home));
    }
    void TearDown() override {
        // After a skip m_saved is empty and nothing is changed. A null value means that the
        // variable did not exist before, so it is removed and not set to an empty text.
        for (const auto& [name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    // A fresh /tmp of the same kind: sticky, open to all.
    QString freshTemp(int n) {
        const QString tmp = m_dir.filePath(QStringLiteral("tmp%1").arg(n));
        // The sticky, open mode is given by chmod, since the umask would take bits away from the
        // mode passed to mkdir. Each case uses its own number: a second mkdir for the same name
        // would fail.
        EXPECT_EQ(mkdir(QFile::encodeName(tmp).constData(), 0700), 0);
        chmod(QFile::encodeName(tmp).constData(), 01777);
        qputenv("TMPDIR", QFile::encodeName(tmp));
        return tmp;
    }

    QTemporaryDir m_dir;
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

TEST_F(SharedTempFolder, NameTakenFirstByAnotherUserNeitherStopsNorRedirectsTheBridge) {
    struct Case {
        const char* scenario;
        std::function<void(const QString& taken, const QString& elsewhere)> take;
        bool needsRoot = false;
    };
    // Each row puts something else at the name the bridge would choose first, before the bridge
    // starts. The links lead into "elsewhere", so anything made through them would show up there.
    // In the last row chown comes after chmod and gives the folder away.
    const Case cases[] = {
        {.scenario = "a file",
         .take =
             [](const QString& taken, const QString&) {
                 QFile f(taken);
                 ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             }},
        {.scenario = "a link to a folder we can write",
         .take =
             [](const QString& taken, const QString& elsewhere) {
                 ASSERT_EQ(symlink(QFile::encodeName(elsewhere).constData(),
                                   QFile::encodeName(taken).constData()),
                           0);
             }},
        {.scenario = "a link to nothing",
         .take =
             [](const QString& taken, const QString& elsewhere) {
                 ASSERT_EQ(symlink(QFile::encodeName(elsewhere + "/gone").constData(),
                                   QFile::encodeName(taken).constData()),
                           0);
             }},
        {.scenario = "another user's open folder",
         .take =
             [](const QString& taken, const QString&) {
                 ASSERT_EQ(mkdir(QFile::encodeName(taken).constData(), 0777), 0);
                 chmod(QFile::encodeName(taken).constData(), 0777);
                 ASSERT_EQ(chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
             },
         .needsRoot = true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        if (c.needsRoot && geteuid() != 0)
            continue; // only root can hand a folder to another user
        const QString tmp = freshTemp(++n);
        const QString taken = tmp + QStringLiteral("/brisko-desk-") + QString::number(getuid());
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere%1").arg(n));
        ASSERT_EQ(mkdir(QFile::encodeName(elsewhere).constData(), 0700), 0);
        c.take(taken, elsewhere);
        struct stat before {};
        // Inode and owner are taken from the entry itself, links included, and compared again
        // after the bridge has started. A new inode would mean that the bridge had removed the
        // entry and made its own.
        ASSERT_EQ(lstat(QFile::encodeName(taken).constData(), &before), 0);

        FakeClock clock;
        FakeScheduler scheduler(clock);
        BrowserBridge bridge(QString(), scheduler, clock);
        ASSERT_TRUE(bridge.listen());
        const QString folder = QFileInfo(bridge.socketPath()).path();
        // Only a path inside the taken folder counts, hence the slash; a folder of our own may
        // carry the same name with a dash and a suffix.
        EXPECT_FALSE(bridge.socketPath().startsWith(taken + u'/')) << qPrintable(folder);
        EXPECT_TRUE(bridge::isPrivateFolder(folder)) << qPrintable(folder);
        // Nothing was made through the link, and what was there stays as it was.
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
        struct stat after {};
        ASSERT_EQ(lstat(QFile::encodeName(taken).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);

        // The native host looks where the program does.
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        // The relay gets no folder, so it has to find the bridge's place in the same way the
        // bridge chose it. If the two disagreed, the bridge would never see a connection and the
        // wait below would run out.
        NativeHostRelay relay(kChromium, fds[0], fds[0]);
        relay.setRetryInterval(10ms);
        std::thread thread([&] { relay.run(); });
        EXPECT_TRUE(waitUntil([&] { return bridge.isConnected(kChromium); }));
        shutdown(fds[1], SHUT_WR);
        thread.join();
        ::close(fds[0]);
        ::close(fds[1]);
    }
}

// The fallback's note, through places of a test's own.
class FolderNote : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        // This folder is never created, so the session's place is missing and the temporary folder
        // has to be used. Passing the places in a struct keeps these tests free of environment
        // variables.
        m_places.sessionDir = m_root.filePath(QStringLiteral("no-session"));
        m_places.tempDir = m_root.filePath(QStringLiteral("tmp"));
        m_places.homeDir = m_root.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(m_places.tempDir));
        chmod(QFile::encodeName(m_places.tempDir).constData(), 01777);
        ASSERT_TRUE(QDir().mkpath(m_places.homeDir));
        m_shared = m_places.tempDir + QStringLiteral("/brisko-desk-") + QString::number(getuid());
        QFile taken(m_shared); // someone was first
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    QString note() const {
        return m_places.homeDir + QStringLiteral("/.cache/brisko-desk/runtime-folder");
    }
    void writeNote(const QByteArray& text) {
        // The folder below .cache may not exist yet. The file is closed when f goes out of scope,
        // so the text is written before the caller reads the note.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(note()).path()));
        QFile f(note());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QTemporaryDir m_root;
    bridge::FolderPlaces m_places;
    QString m_shared;
};

TEST_F(FolderNote, FolderOfOurOwnIsNotedFoundAgainAndMadeAnewWhenGone) {
    const auto made = bridge::makePrivateFolder(m_places);
    ASSERT_TRUE(made);
    const QString parent = QFileInfo(*made).path();
    // The parent is the shared name with a dash and a suffix. The bridge's folder lies one level
    // below, and both have to be private.
    EXPECT_TRUE(parent.startsWith(m_shared + u'-')) << qPrintable(parent);
    EXPECT_TRUE(bridge::isPrivateFolder(parent));
    EXPECT_TRUE(bridge::isPrivateFolder(*made));
    EXPECT_EQ(modeOf(note()), mode_t(0600));
    // The native host finds it, and the next start takes it again.
    EXPECT_EQ(bridge::privateFolder(m_places), *made);
    // A second start must take up the noted folder. If it made a new one each time, a host that
    // had read the note before would look in the wrong place.
    EXPECT_EQ(bridge::makePrivateFolder(m_places), made);

    // A reboot empties /tmp; the note in our home names a folder that is gone.
    ASSERT_TRUE(QDir(parent).removeRecursively());
    const auto again = bridge::makePrivateFolder(m_places);
    ASSERT_TRUE(again);
    // The new folder must not have the old name, so the next check can only hold if the note was
    // written anew.
    EXPECT_NE(again, made);
    EXPECT_EQ(bridge::privateFolder(m_places), *again);
}

TEST_F(FolderNote, NoteNamingAnythingButAFolderOfOursInTheTemporaryFolderIsIgnored) {
    const QString ours = m_root.filePath(QStringLiteral("ours"));
    ASSERT_EQ(mkdir(QFile::encodeName(ours).constData(), 0700), 0);
    const QString otherName = m_places.tempDir + QStringLiteral("/someone-else");
    ASSERT_EQ(mkdir(QFile::encodeName(otherName).constData(), 0700), 0);
    const QString open = m_shared + QStringLiteral("-open");
    ASSERT_EQ(mkdir(QFile::encodeName(open).constData(), 0755), 0);
    // Under a umask of 077 mkdir would have produced 0700, and the folder would be a valid one.
    // chmod makes sure that others can enter it.
    chmod(QFile::encodeName(open).constData(), 0755);
    const QString good = m_shared + QStringLiteral("-good");
    ASSERT_EQ(mkdir(QFile::encodeName(good).constData(), 0700), 0);
    struct Case {
        const char* scenario;
        QByteArray text;
    };
    // Each row breaks one rule for a note: the folder must be ours, lie directly in the temporary
    // folder, carry the shared name with a suffix, be closed to others, be given as a full path,
    // and be followed by a line end. In all of them the result is the plain shared name, as if
    // there were no note.
    const Case cases[] = {
        {.scenario = "a system folder", .text = "/etc\n"},
        {.scenario = "a folder of ours elsewhere", .text = QFile::encodeName(ours) + '\n'},
        {.scenario = "another name in /tmp", .text = QFile::encodeName(otherName) + '\n'},
        {.scenario = "a folder others can enter", .text = QFile::encodeName(open) + '\n'},
        {.scenario = "a relative name", .text = "tmp/brisko-desk-0-good\n"},
        {.scenario = "a cut-off note", .text = QFile::encodeName(good)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        writeNote(c.text);
        EXPECT_EQ(bridge::privateFolder(m_places), m_shared + QStringLiteral("/brisko-desk"));
    }
    writeNote(QFile::encodeName(good) + '\n');
    EXPECT_EQ(bridge::privateFolder(m_places), good + QStringLiteral("/brisko-desk"));
    // A link in place of the note is not followed.
    const QString real = m_root.filePath(QStringLiteral("real-note"));
    ASSERT_TRUE(QFile::rename(note(), real));
    // The note's content is still the one accepted above, only reached through a link now. The
    // fallback to the shared name shows that the link makes the difference.
    ASSERT_EQ(symlink(QFile::encodeName(real).constData(), QFile::encodeName(note()).constData()),
              0);
    EXPECT_EQ(bridge::privateFolder(m_places), m_shared + QStringLiteral("/brisko-desk"));
}

TEST(BrowserBridgeFolder, RefusesAFolderBelowALink) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_EQ(mkdir(QFile::encodeName(target).constData(), 0700), 0);
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);
    // The parent is reached through a link. Its target would be acceptable by itself, so the
    // refusal is about the link, and the empty target shows that nothing was made on the way.
    EXPECT_FALSE(bridge::ensurePrivateFolder(link + QStringLiteral("/brisko-desk")));
    EXPECT_TRUE(QDir(target).isEmpty());
}

TEST(BrowserBridgeFolder, RefusesAFolderInsideAnotherUsersFolder) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand a folder to another user";
    QTemporaryDir dir;
    const QString theirs = dir.filePath(QStringLiteral("brisko-desk-0"));
    ASSERT_TRUE(QDir().mkdir(theirs));
    ASSERT_EQ(chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    // Anyone may write here, so creating the folder would succeed. It must be refused anyway,
    // because the owner of the parent could rename or replace what lies in it at any time.
    ASSERT_EQ(chmod(QFile::encodeName(theirs).constData(), 0777), 0);
    EXPECT_FALSE(bridge::ensurePrivateFolder(theirs + QStringLiteral("/brisko-desk")));
}
