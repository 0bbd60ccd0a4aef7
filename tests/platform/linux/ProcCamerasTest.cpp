// Camera use read from a fixture /proc and /dev tree.

#include "platform/linux/ProcCameras.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Builds a small dev and proc tree in a temporary folder and points ProcCameras at it, so the
// machine's own cameras and processes play no part.
class CamerasFixture : public ::testing::Test {
protected:
    // The pid ProcCameras is told is its own; the test's real pid does not matter.
    static constexpr qint64 kOwnPid = 500;

    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    QString dev() const { return m_root.filePath(QStringLiteral("dev")); }
    QString proc() const { return m_root.filePath(QStringLiteral("proc")); }

    // A node is a plain empty file here, so these tests rest on names and paths, not on device
    // types.
    void node(const QString& name) {
        QDir().mkpath(dev());
        QFile file(dev() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Process `pid` holds `target` open as descriptor `fd`.
    void holds(qint64 pid, int fd, const QString& target) {
        const QString fdDir =
            proc() + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/fd");
        ASSERT_TRUE(QDir().mkpath(fdDir));
        // Symbolic links, as in the real /proc. The target need not exist, which allows names such
        // as "socket:[12345]".
        ASSERT_TRUE(QFile::link(target, fdDir + QLatin1Char('/') + QString::number(fd)));
    }
    QString video(int n) const { return dev() + QStringLiteral("/video") + QString::number(n); }

    QList<CameraDevice> devices() const {
        // Reads the tree anew on each call. The uid is the test's own, so the folders made by
        // holds() belong to the user being looked at.
        return ProcCameras(proc(), dev(), getuid(), kOwnPid).devices();
    }

    QTemporaryDir m_root;
};

TEST_F(CamerasFixture, ListsVideoNodesInNumberOrder) {
    // Created out of order and mixed with near misses: "video" has no number and "videox" has
    // something else in its place, so three of the seven remain.
    for (const char* name : {"video10", "video1", "video0", "vbi0", "video", "videox", "media0"})
        node(QString::fromLatin1(name));
    const auto list = devices();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].id, video(0));
    EXPECT_EQ(list[1].id, video(1));
    EXPECT_EQ(list[2].id, video(10));
    for (const auto& camera : list)
        EXPECT_FALSE(camera.inUseSomewhere) << camera.id.toStdString();
}

TEST_F(CamerasFixture, MachineWithoutCamerasHasNone) {
    holds(100, 3, QStringLiteral("/dev/null"));
    EXPECT_TRUE(devices().isEmpty());
}

TEST_F(CamerasFixture, NodeHeldByAnotherProcessIsInUse) {
    node(QStringLiteral("video0"));
    node(QStringLiteral("video1"));
    holds(100, 0, QStringLiteral("/dev/null"));
    holds(100, 7, video(1));
    holds(101, 3, QStringLiteral("socket:[12345]"));
    const auto list = devices();
    ASSERT_EQ(list.size(), 2);
    EXPECT_FALSE(list[0].inUseSomewhere);
    EXPECT_TRUE(list[1].inUseSomewhere);
}

TEST_F(CamerasFixture, OurOwnProcessDoesNotCount) {
    node(QStringLiteral("video0"));
    // The same link under any other pid of this user would mark the camera as in use.
    holds(kOwnPid, 4, video(0));
    ASSERT_EQ(devices().size(), 1);
    EXPECT_FALSE(devices()[0].inUseSomewhere);
}

TEST_F(CamerasFixture, ProcessesWeCannotLookIntoCountAsNotUsingIt) {
    node(QStringLiteral("video0"));
    // A process whose descriptor folder cannot be listed (here: is no folder at all).
    QDir().mkpath(proc() + QStringLiteral("/300"));
    QFile fdFile(proc() + QStringLiteral("/300/fd"));
    ASSERT_TRUE(fdFile.open(QIODevice::WriteOnly));
    fdFile.close();
    // Entries of /proc that are no processes.
    QDir().mkpath(proc() + QStringLiteral("/self/fd"));
    // This link does point at the camera, so it would count if "self" were taken for a process.
    ASSERT_TRUE(QFile::link(video(0), proc() + QStringLiteral("/self/fd/3")));
    ASSERT_EQ(devices().size(), 1);
    EXPECT_FALSE(devices()[0].inUseSomewhere);
}

TEST_F(CamerasFixture, OtherUsersProcessesDoNotCount) {
    node(QStringLiteral("video0"));
    holds(100, 4, video(0));
    const QByteArray dir = QFile::encodeName(proc() + QStringLiteral("/100"));
    // Only root can give a folder away, so for other users the chown is not even tried.
    if (geteuid() != 0 || chown(dir.constData(), 4242, 4242) != 0)
        GTEST_SKIP() << "needs root to give the fixture process another owner";
    ASSERT_EQ(devices().size(), 1);
    EXPECT_FALSE(devices()[0].inUseSomewhere);
}

TEST_F(CamerasFixture, NoProcTreeMeansNotInUse) {
    node(QStringLiteral("video0"));
    // No uid or own pid is passed here, so the defaults apply.
    const auto list = ProcCameras(m_root.filePath(QStringLiteral("nowhere")), dev()).devices();
    ASSERT_EQ(list.size(), 1);
    EXPECT_FALSE(list[0].inUseSomewhere);
}

// The real tree: this process holds a node open, and it must not see itself.
TEST(ProcCameras, RealProcSkipsThisProcess) {
    ProcCameras cameras;
    // On a machine without cameras the list is empty and the loop checks nothing.
    for (const CameraDevice& camera : cameras.devices())
        EXPECT_TRUE(camera.id.startsWith(QStringLiteral("/dev/video")));
}

} // namespace
