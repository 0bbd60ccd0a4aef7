// The bridge's wire format (framing and the fixed message shapes), the private folder it
// meets in, with the fallback's note, and the credentials of the process at the other end.

#include "platform/linux/bridge/protocol/BridgeProtocol.h"
#include "BridgeFixture.h"
#include "TestFiles.h"
#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/NativeHostRelay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using bridge::FrameReader;
using bridge::Message;
using bridge::Op;
using bridge::TabAnswer;
using namespace std::chrono_literals;

namespace {

// ---------------------------------------------------------------------------------------
// Wire format

TEST(BridgeFolder, LivesInTheRuntimeFolder) {
    // A null array means the variable was not set, which differs from set but empty. That decides
    // the end of the test: only a value that was there is put back, since the test has already
    // unset the variable by then.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // Only a runtime folder of ours counts.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_EQ(bridge::privateFolder(), runtime.path() + QStringLiteral("/brisko-desk"));
    qunsetenv("XDG_RUNTIME_DIR");
    // With the variable gone the parent folder depends on the machine the test runs on, so only
    // the last part of the path can be checked.
    EXPECT_TRUE(bridge::privateFolder().endsWith(QStringLiteral("/brisko-desk")));
    EXPECT_EQ(bridge::socketPath(QStringLiteral("/f")), QStringLiteral("/f/browser-bridge"));
    if (!saved.isNull())
        qputenv("XDG_RUNTIME_DIR", saved);
}

// A frame is a four-byte length and then the payload, so the two frames take 7 and 8 bytes, 15 in
// all. The first 5 bytes hold one header and the letter a, which is not yet a frame. The other 10
// complete both, and two calls of next() must return them in order with no append between. Running
// dry afterwards is an empty result, not a failure.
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

// Native messaging gives the length in the machine's own byte order, so the four bytes are copied
// straight into an integer. With the bytes in the opposite order, the length 2 would read as
// 33554432.
TEST(BridgeFraming, LengthInNativeByteOrder) {
    const QByteArray frame = bridge::encodeFrame("xy");
    uint32_t length = 0;
    std::memcpy(&length, frame.constData(), 4);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(frame.mid(4), QByteArray("xy"));
}

// The limit itself still passes, one byte more does not. The length 0xffffffff would be -1 in a
// signed 32-bit number and slip under a plain comparison with the limit, so it has a row of its
// own.
TEST(BridgeFraming, FrameAtTheLimitPassesOneMoreIsABreach) {
    struct Case {
        qsizetype limit;
        uint32_t length;
        bool accepted;
    };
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
        // A refused case gets these four bytes and no body. The reader must therefore fail on the
        // announced length alone, before it waits for or stores what the header promises.
        const QByteArray header = lengthHeader(c.length);
        reader.append(header.constData(), header.size());
        if (c.accepted) {
            const QByteArray body(qsizetype(c.length), 'x');
            reader.append(body.constData(), body.size());
            // A missing frame counts as size 0 here, so it shows up as a wrong size instead of a
            // read from an empty optional.
            EXPECT_EQ(reader.next().value_or(QByteArray()).size(), qsizetype(c.length));
            EXPECT_FALSE(reader.failed());
        } else {
            EXPECT_FALSE(reader.next());
            EXPECT_TRUE(reader.failed()) << c.length;
            // A failed reader stays failed.
            const QByteArray more = bridge::encodeFrame("{}");
            // This frame is well formed, yet it must not come out. After a refused length nobody
            // knows where the next header starts, so the reader cannot pick up the stream again.
            reader.append(more.constData(), more.size());
            EXPECT_FALSE(reader.next());
        }
    }
}

// Serializing and parsing must be exact inverses under the message's own comparison. The list
// takes the edges as well: the ids 1 and kMaxId, tab id 0, an empty address, and optional parts
// both present and left out. A read answer without a tab is a valid message, while an answer with
// nothing but its id is refused in the next test.
TEST(BridgeSchema, EveryMessageSurvivesTheRoundTrip) {
    const Message messages[] = {
        Message::hello(kChromium, 4242),
        Message::hello(QStringLiteral("org.mozilla.firefox"), 4243),
        Message::hello(kChromium, 4244, QStringLiteral("chrome-extension://other/")),
        Message::request(1, Op::Read),
        Message::request(bridge::kMaxId, Op::Close),
        Message::closeRequest(2, 0),
        Message::closeRequest(3, bridge::kMaxId),
        Message::openRequest(4, QStringLiteral("https://www.youtube.com/feed/trending")),
        Message::openRequest(5, QStringLiteral("http://example.org/a%20b")),
        Message::readAnswer(
            6, TabAnswer{QStringLiteral("https://www.youtube.com/shorts/a"), 2, 5, true, 48677920}),
        Message::openAnswer(12, true),
        Message::openAnswer(13, false),
        Message::readAnswer(
            7, TabAnswer{QStringLiteral("https://www.youtube.com/shorts/a"), 2, 5, true}),
        Message::readAnswer(8, std::nullopt),
        Message::readAnswer(9, TabAnswer{QString(), 1, 1, false}),
        Message::closeAnswer(10, true),
        Message::closeAnswer(11, false),
    };
    for (const Message& m : messages) {
        const auto parsed = bridge::parseMessage(bridge::serializeMessage(m));
        // Stops the test here when parsing fails, because the next line reads the value out of the
        // optional.
        ASSERT_TRUE(parsed) << bridge::serializeMessage(m).constData();
        EXPECT_EQ(*parsed, m) << bridge::serializeMessage(m).constData();
    }
}

TEST(BridgeSchema, RefusesAnythingOutsideTheFixedShapes) {
    const QByteArray longUrl = "{\"type\":\"answer\",\"id\":1,\"tab\":{\"url\":\"https://a/" +
                               QByteArray(bridge::kMaxUrlLength, 'x') +
                               "\",\"index\":1,\"count\":1,\"focused\":true}}";
    // Most rows are a valid message with one thing changed, so a row that gets through points at
    // the check that is gone. Types are strict: "12" is no pid, 1 is no boolean, and an extra key
    // is refused like a missing one. Tab positions count from 1 up to the count, which rules out 0
    // of 1 and 3 of 2. The id 9007199254740992 is 2^53, where a double stops telling neighbours
    // apart: 2^53 + 1 rounds to the same value.
    const QByteArray refused[] = {
        "",
        "not json",
        "[]",
        "\"hello\"",
        "{}",
        "{\"type\":\"hello\",\"bundleID\":\"org.chromium.Chromium\",\"pid\":1,\"extension\":\"x\"} "
        "trailing",
        // hello
        "{\"type\":\"hello\",\"bundleID\":\"org.chromium.Chromium\",\"extension\":\"x\"}",
        "{\"type\":\"hello\",\"bundleID\":\"org.chromium.Chromium\",\"pid\":1,\"extra\":1,"
        "\"extension\":\"x\"}",
        "{\"type\":\"hello\",\"bundleID\":\"org.chromium.chromium\",\"pid\":1,\"extension\":\"x\"}",
        "{\"type\":\"hello\",\"bundleID\":\"com.apple.Safari\",\"pid\":1,\"extension\":\"x\"}",
        "{\"type\":\"hello\",\"bundleID\":\"org.chromium.Chromium\",\"pid\":0,\"extension\":\"x\"}",
        "{\"type\":\"hello\",\"bundleID\":\"org.chromium.Chromium\",\"pid\":\"12\",\"extension\":"
        "\"x\"}",
        "{\"type\":\"hello\",\"bundleID\":7,\"pid\":12,\"extension\":\"x\"}",
        "{\"type\":\"hello\",\"bundleID\":\"org.chromium.Chromium\",\"pid\":1,\"extension\":\"\"}",
        "{\"type\":\"hello\",\"bundleID\":\"org.chromium.Chromium\",\"pid\":1,\"extension\":7}",
        // request
        "{\"type\":\"request\",\"id\":1,\"op\":\"open\"}",
        "{\"type\":\"request\",\"id\":1,\"op\":\"open\",\"url\":\"file:///etc/passwd\"}",
        "{\"type\":\"request\",\"id\":1,\"op\":\"open\",\"url\":\"javascript:alert(1)\"}",
        "{\"type\":\"request\",\"id\":1,\"op\":\"open\",\"url\":\"https://a/\\nb\"}",
        "{\"type\":\"request\",\"id\":1,\"op\":\"open\",\"url\":5}",
        "{\"type\":\"request\",\"id\":1,\"op\":\"read\",\"tab\":5}",
        "{\"type\":\"request\",\"id\":1,\"op\":\"close\",\"tab\":-1}",
        "{\"type\":\"request\",\"id\":1,\"op\":\"close\",\"tab\":1.5}",
        "{\"type\":\"request\",\"id\":1,\"op\":\"close\",\"tab\":\"5\"}",
        "{\"type\":\"request\",\"id\":1,\"op\":\"close\",\"url\":\"https://a/\"}",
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
        "{\"type\":\"answer\",\"id\":1,\"tab\":{\"url\":\"https://a/\",\"index\":1,\"count\":1,"
        "\"focused\":true,\"id\":-2}}",
        "{\"type\":\"answer\",\"id\":1,\"tab\":{\"url\":\"https://a/\",\"index\":1,\"count\":1,"
        "\"focused\":true,\"id\":\"x\"}}",
        "{\"type\":\"answer\",\"id\":1,\"opened\":1}",
        longUrl,
    };
    // The text is cut to 200 bytes so that the overlong address does not flood the failure
    // message.
    for (const QByteArray& payload : refused)
        EXPECT_FALSE(bridge::parseMessage(payload)) << payload.left(200).constData();
}

TEST(BridgeSchema, MessageWithAKeyTwiceIsRefused) {
    // Read as JSON parsers do, each would say one thing and mean another.
    const QByteArray refused[] = {
        "{\"type\":\"hello\",\"type\":\"hello\",\"bundleID\":\"org.chromium.Chromium\","
        "\"pid\":1,\"extension\":\"x\"}",
        "{\"type\":\"request\",\"bundleID\":\"x\",\"type\":\"hello\","
        "\"bundleID\":\"org.chromium.Chromium\",\"pid\":1,\"extension\":\"x\"}",
        "{\"type\":\"hello\",\"typ\\u0065\":\"hello\",\"bundleID\":\"org.chromium.Chromium\","
        "\"pid\":1,\"extension\":\"x\"}",
        "{\"type\":\"answer\",\"id\":1,\"id\":2,\"closed\":true}",
        "{\"type\":\"answer\",\"id\":1,\"tab\":{\"url\":\"https://a/\",\"url\":\"https://b/\","
        "\"index\":1,\"count\":1,\"focused\":true}}",
        "{\"type\":\"focus\",\"focused\":false,\"focused\":true}",
    };
    for (const QByteArray& payload : refused)
        EXPECT_FALSE(bridge::parseMessage(payload)) << payload.constData();
    // The same names apart, in strings and in other objects, are no repeat.
    EXPECT_TRUE(bridge::parseMessage(
        "{\"type\":\"answer\",\"id\":1,\"tab\":{\"url\":\"https://a/?\\\"type\\\":1,type,id\","
        "\"index\":1,\"count\":1,\"focused\":true}}"));
}

// Both ends of the pair are made by this process, so the expected user and process ids are its own
// and no second process is needed.
TEST(BridgePeerCredentials, NamesTheProcessAtTheOtherEnd) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const auto peer = bridge::peerCredentials(fds[0]);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->uid, getuid());
    EXPECT_EQ(peer->pid, getpid());
    ::close(fds[0]);
    ::close(fds[1]);
    // A descriptor that is no socket must give an empty result, not made-up ids. The value -1 is
    // used because the number of a closed descriptor may be handed out again.
    EXPECT_FALSE(bridge::peerCredentials(-1));
}

// ---------------------------------------------------------------------------------------
// The private folder

TEST(BridgeFolder, RefusesAFolderBelowALink) {
    // The target is ours and has mode 0700, so the link in the path is the only reason left for a
    // refusal. It is the parent that is a link here, not the last part, which does not exist yet.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_EQ(mkdir(QFile::encodeName(target).constData(), 0700), 0);
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);
    EXPECT_FALSE(bridge::ensurePrivateFolder(link + QStringLiteral("/brisko-desk")));
    // A refusal that came too late would have left a brisko-desk folder in the target.
    EXPECT_TRUE(QDir(target).isEmpty());
}

// Mode 0777 lets anyone create entries in this folder, and the test runs as root besides, so the
// system itself would allow the new folder. The refusal has to come from ensurePrivateFolder
// looking at the folder above.
TEST(BridgeFolder, RefusesAFolderInsideAnotherUsersFolder) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand a folder to another user";
    QTemporaryDir dir;
    const QString theirs = dir.filePath(QStringLiteral("brisko-desk-0"));
    ASSERT_TRUE(QDir().mkdir(theirs));
    ASSERT_EQ(chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    ASSERT_EQ(chmod(QFile::encodeName(theirs).constData(), 0777), 0);
    EXPECT_FALSE(bridge::ensurePrivateFolder(theirs + QStringLiteral("/brisko-desk")));
}

// Without a runtime folder of the session the fallback is a folder in the shared /tmp,
// whose name another user can take first.
class BridgeSharedTempFolder : public ::testing::Test {
protected:
    // The skip comes before anything is saved or changed. TearDown runs after a skip too, and then
    // finds an empty list and leaves the environment alone.
    void SetUp() override {
        if (QFileInfo(QStringLiteral("/run/user/%1").arg(getuid())).isDir())
            GTEST_SKIP() << "this session has a runtime folder of its own";
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "HOME"})
            m_saved.emplace_back(name, qgetenv(name));
        qunsetenv("XDG_RUNTIME_DIR");
        const QString home = m_dir.filePath(QStringLiteral("home"));
        ASSERT_EQ(mkdir(QFile::encodeName(home).constData(), 0700), 0);
        // Whatever the fallback leaves in the home folder lands in the test's own folder and not
        // in the home of the user who runs the tests.
        qputenv("HOME", QFile::encodeName(home));
    }
    // Null means the variable did not exist before, so it is removed again. Writing the null value
    // back would leave it set but empty.
    void TearDown() override {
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
        EXPECT_EQ(mkdir(QFile::encodeName(tmp).constData(), 0700), 0);
        // The mode given to mkdir is cut by the umask, so the open, sticky mode is set in a second
        // step that the umask does not touch.
        chmod(QFile::encodeName(tmp).constData(), 01777);
        // Each call moves TMPDIR to a new folder, so a name taken in one case is free again in the
        // next.
        qputenv("TMPDIR", QFile::encodeName(tmp));
        return tmp;
    }

    QTemporaryDir m_dir;
    // The names are string literals, which live as long as the program, so plain pointers to them
    // stay valid until TearDown.
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

// Each case puts something else under the name the bridge would choose first. The bridge must
// still listen, in another folder that is private, and must leave the taken entry as it was. A
// relay that is told no path must then reach it.
TEST_F(BridgeSharedTempFolder, NameTakenFirstByAnotherUserNeitherStopsNorRedirectsTheBridge) {
    struct Case {
        const char* scenario;
        // A failed ASSERT inside such a function leaves only that function, not the test. The
        // lstat after the call catches a case that could not put its entry in place.
        std::function<void(const QString& taken, const QString& elsewhere)> take;
        bool needsRoot = false;
    };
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
                 // The target does not exist, but its parent does. Code that followed the link
                 // while creating a folder would make "gone" inside elsewhere, and the check for
                 // an empty folder would show it.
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
        // Only this row is left out. GTEST_SKIP would end the whole test and drop the remaining
        // cases with it.
        if (c.needsRoot && geteuid() != 0)
            continue; // only root can hand a folder to another user
        const QString tmp = freshTemp(++n);
        // This must be the very name the bridge tries first, for instance brisko-desk-1000 for
        // user 1000. With any other name the cases would pass without testing anything.
        const QString taken = tmp + QStringLiteral("/brisko-desk-") + QString::number(getuid());
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere%1").arg(n));
        ASSERT_EQ(mkdir(QFile::encodeName(elsewhere).constData(), 0700), 0);
        c.take(taken, elsewhere);
        struct stat before {};
        // lstat describes the entry itself, where stat would follow a link and fail on the one
        // that leads nowhere. Inode and owner are compared later to show that the entry was
        // neither replaced nor handed over.
        ASSERT_EQ(lstat(QFile::encodeName(taken).constData(), &before), 0);

        FakeClock clock;
        FakeScheduler scheduler(clock);
        BrowserBridge bridge(QString(), scheduler, clock);
        FakeBrowserProcesses hosts; // the test's relay counts as a browser's
        bridge.setProcesses(hosts);
        ASSERT_TRUE(bridge.listen());
        const QString folder = QFileInfo(bridge.socketPath()).path();
        // The slash matters: the bridge's own folder may be called brisko-desk-1000-something,
        // which also starts with the taken name. Only a path inside the taken entry is wrong.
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
        // One end serves the relay as both input and output, the other plays the browser that
        // started it.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        NativeHostRelay relay(kChromium, fds[0], fds[0]);
        relay.setRetryInterval(10ms);
        // run() does not return while the browser's side stays open, so it needs its own thread
        // while this one waits for the bridge to report the connection.
        std::thread thread([&] { relay.run(); });
        EXPECT_TRUE(waitUntil([&] { return bridge.isConnected(kChromium); }));
        // The relay now reads the end of its input, as if the browser had quit, and run() returns.
        // Without this the join would wait forever. The descriptors are closed only after the
        // join, so the relay never works on a closed one.
        shutdown(fds[1], SHUT_WR);
        thread.join();
        ::close(fds[0]);
        ::close(fds[1]);
    }
}

// The fallback's note, through places of a test's own.
class BridgeFolderNote : public ::testing::Test {
protected:
    // The places are passed in, so neither the environment nor the real /tmp plays a part. The
    // session folder is named but never made, and the first-choice name in the temporary folder is
    // taken by a plain file. That leaves a folder under another name, remembered by the note, as
    // the way to go.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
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
    // The file is closed when the function returns, so the text is on disk before the caller looks
    // up the folder. Each call replaces the earlier note.
    void writeNote(const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(note()).path()));
        QFile f(note());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QTemporaryDir m_root;
    bridge::FolderPlaces m_places;
    QString m_shared;
};

// The first start makes a folder with a name of its own and notes it, later lookups follow the
// note, and a folder that has vanished is replaced together with its note.
TEST_F(BridgeFolderNote, FolderOfOurOwnIsNotedFoundAgainAndMadeAnewWhenGone) {
    const auto made = bridge::makePrivateFolder(m_places);
    ASSERT_TRUE(made);
    const QString parent = QFileInfo(*made).path();
    // The dash tells the new folder from the taken file, whose name ends with the user id.
    EXPECT_TRUE(parent.startsWith(m_shared + u'-')) << qPrintable(parent);
    EXPECT_TRUE(bridge::isPrivateFolder(parent));
    EXPECT_TRUE(bridge::isPrivateFolder(*made));
    EXPECT_EQ(modeOf(note()), mode_t(0600));
    // The native host finds it, and the next start takes it again.
    EXPECT_EQ(bridge::privateFolder(m_places), *made);
    // A second start must return the same path. A new folder on every start would part the program
    // from a native host that had already read the note.
    EXPECT_EQ(bridge::makePrivateFolder(m_places), made);

    // A reboot empties /tmp; the note in our home names a folder that is gone.
    ASSERT_TRUE(QDir(parent).removeRecursively());
    const auto again = bridge::makePrivateFolder(m_places);
    ASSERT_TRUE(again);
    // The folder is not made again under its old name. A new name is chosen and the note
    // rewritten, which the lookup on the next line confirms.
    EXPECT_NE(again, made);
    EXPECT_EQ(bridge::privateFolder(m_places), *again);
}

// Each folder made here fails one condition: one lies in the wrong place, one has the wrong name,
// one is open to others. The last one meets them all and shows that a good note does work.
TEST_F(BridgeFolderNote, NoteNamingAnythingButAFolderOfOursInTheTemporaryFolderIsIgnored) {
    const QString ours = m_root.filePath(QStringLiteral("ours"));
    ASSERT_EQ(mkdir(QFile::encodeName(ours).constData(), 0700), 0);
    const QString otherName = m_places.tempDir + QStringLiteral("/someone-else");
    ASSERT_EQ(mkdir(QFile::encodeName(otherName).constData(), 0700), 0);
    const QString open = m_shared + QStringLiteral("-open");
    ASSERT_EQ(mkdir(QFile::encodeName(open).constData(), 0755), 0);
    // A umask of 0077 would turn the 0755 of mkdir into 0700 and make this folder private, and the
    // case would test nothing. The chmod makes sure that others can enter.
    chmod(QFile::encodeName(open).constData(), 0755);
    const QString good = m_shared + QStringLiteral("-good");
    ASSERT_EQ(mkdir(QFile::encodeName(good).constData(), 0700), 0);
    struct Case {
        const char* scenario;
        QByteArray text;
    };
    // The cut-off note names the good folder and lacks only the line end. That line end is the
    // sign that the note was written in full, since a shortened path could name some other folder.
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
        // An ignored note leaves the first-choice path, although a file sits there in this
        // fixture. privateFolder names a path and does not make it.
        EXPECT_EQ(bridge::privateFolder(m_places), m_shared + QStringLiteral("/brisko-desk"));
    }
    // The same folder as in the cut-off case, now with its line end, is accepted, so the missing
    // line end was the reason for the refusal.
    writeNote(QFile::encodeName(good) + '\n');
    EXPECT_EQ(bridge::privateFolder(m_places), good + QStringLiteral("/brisko-desk"));
    // A link in place of the note is not followed.
    const QString real = m_root.filePath(QStringLiteral("real-note"));
    // The good note is moved, not rewritten, so the link leads to a text that was accepted a
    // moment ago. Only the link itself can be the reason for ignoring it.
    ASSERT_TRUE(QFile::rename(note(), real));
    ASSERT_EQ(symlink(QFile::encodeName(real).constData(), QFile::encodeName(note()).constData()),
              0);
    EXPECT_EQ(bridge::privateFolder(m_places), m_shared + QStringLiteral("/brisko-desk"));
}

} // namespace
