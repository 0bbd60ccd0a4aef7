// Where the program and its browser host look for their private folder when the session's
// runtime folder is not one they can use: after su or sudo -E, or when it is gone.

#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include "LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

struct RuntimeCase {
    const char* scenario;
    // The value XDG_RUNTIME_DIR gets, made in `tmp`.
    std::function<QString(const QString& tmp)> make;
    bool used;
};

TEST(RuntimeFolder, AnUnusableRuntimeFolderIsPassedOverAsIfItWereNotSetAndSaidOnce) {
    const RuntimeCase cases[] = {
        {.scenario = "ours", .make = [](const QString& tmp) { return tmp + "/run"; }, .used = true},
        {.scenario = "missing",
         .make = [](const QString& tmp) { return tmp + "/gone/run"; },
         .used = false},
        {.scenario = "another user's, as after sudo -E",
         .make = [](const QString& tmp) -> QString {
             if (::geteuid() != 0)
                 return QStringLiteral("/"); // root's
             const QString other = tmp + "/nobodys";
             EXPECT_EQ(::mkdir(QFile::encodeName(other).constData(), 0700), 0);
             EXPECT_EQ(::chown(QFile::encodeName(other).constData(), 65534, 65534), 0);
             return other;
         },
         .used = false},
        {.scenario = "a file",
         .make =
             [](const QString& tmp) {
                 QFile f(tmp + "/file");
                 EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                 return f.fileName();
             },
         .used = false},
        {.scenario = "a link to a folder of ours",
         .make =
             [](const QString& tmp) {
                 const QString link = tmp + "/link";
                 EXPECT_EQ(::symlink(QFile::encodeName(tmp + "/run").constData(),
                                     QFile::encodeName(link).constData()),
                           0);
                 return link;
             },
         .used = false},
        {.scenario = "not a full path",
         .make = [](const QString&) { return QStringLiteral("run"); },
         .used = false},
    };
    for (const RuntimeCase& c : cases) {
        SCOPED_TRACE(c.scenario);
        QTemporaryDir tmp;
        ASSERT_EQ(::mkdir(QFile::encodeName(tmp.filePath("run")).constData(), 0700), 0);
        const QString given = c.make(tmp.path());
        // The shared temporary folder, as the fallback uses it, is the test's own.
        const ScopedEnv temp("TMPDIR", QFile::encodeName(tmp.path()));
        const bridge::FolderPlaces unset = [] {
            const ScopedEnv none("XDG_RUNTIME_DIR", {});
            return bridge::FolderPlaces::ofThisProcess();
        }();
        const ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(given));
        const LogCapture log;
        const bridge::FolderPlaces places = bridge::FolderPlaces::ofThisProcess();
        EXPECT_EQ(places.runtimeDir, c.used ? given : QString());
        if (c.used) {
            EXPECT_EQ(bridge::privateFolder(places), given + "/brisko-desk");
            EXPECT_TRUE(log.warnings().isEmpty());
            continue;
        }
        // The program and the browser's host both look here, and meet where an unset
        // variable would have them meet.
        EXPECT_EQ(bridge::privateFolder(places), bridge::privateFolder(unset));
        const auto made = bridge::makePrivateFolder(bridge::FolderPlaces::ofThisProcess());
        ASSERT_TRUE(made);
        EXPECT_EQ(*made, bridge::privateFolder(unset));
        EXPECT_FALSE(made->startsWith(given + "/"));
        ASSERT_EQ(log.warnings().size(), 1) << log.warnings().join('\n').toStdString();
        EXPECT_TRUE(log.warnings().first().contains(given)) << log.warnings().first().toStdString();
    }
}

} // namespace
