// The built program on an X server of the test's own (openbox and xcompmgr), with home,
// config and runtime folders of its own and a seeded preferences file: how it quits, what it
// says, and what it does when its renderer cannot come back.

#include "UnixSockets.h"
#include "XServerSession.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What the program is allowed from a signal to its exit.
constexpr auto kQuitLimit = 2000ms;
// How long a start may take on a loaded machine, and how long a quit is waited for at most.
constexpr auto kStartLimit = 60s;
constexpr auto kExitWait = 20s;

long long steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ProcessInfo {
    pid_t pid;
    char state;
    pid_t group;
    QByteArray commandLine;
    // User and system time, in clock ticks.
    long long ticks;
};

std::optional<ProcessInfo> processInfo(pid_t pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // After the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
    // utime stime.
    const QList<QByteArray> f = stat.mid(close + 2).split(' ');
    if (f.size() < 13)
        return std::nullopt;
    QByteArray cmd = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
    cmd.replace('\0', ' ');
    return ProcessInfo{pid, f[0].isEmpty() ? '?' : f[0][0], pid_t(f[2].toInt()), cmd,
                       f[11].toLongLong() + f[12].toLongLong()};
}

// The live processes of a process group: the program and its web engine helpers.
std::vector<ProcessInfo> groupMembers(pid_t group) {
    std::vector<ProcessInfo> members;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        const auto info = processInfo(pid);
        if (info && info->group == group && info->state != 'Z')
            members.push_back(*info);
    }
    return members;
}

bool hasRenderer(pid_t group) {
    for (const ProcessInfo& p : groupMembers(group))
        if (p.commandLine.contains("--type=renderer"))
            return true;
    return false;
}

// The program (or a helper), in a process group and session of its own, with the
// environment given and its output in a file. Whatever is left of the group at the end is
// killed by the group's id.
class Launched {
public:
    Launched(const QString& program, const QProcessEnvironment& environment, const QString& log)
        : m_log(log) {
        const QByteArray path = QFile::encodeName(program);
        std::vector<QByteArray> env;
        for (const QString& e : environment.toStringList())
            env.push_back(e.toLocal8Bit());
        // Made before the fork: a child of a program with threads may not allocate.
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(path.constData()), nullptr};
        const QByteArray logPath = QFile::encodeName(log);
        m_pid = fork();
        if (m_pid == 0) {
            setsid();
            // The program goes with the test if the test dies first.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int out = open(logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (out >= 0) {
                dup2(out, STDOUT_FILENO);
                dup2(out, STDERR_FILENO);
            }
            const int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, STDIN_FILENO);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
    }
    ~Launched() { stop(); }
    Launched(const Launched&) = delete;
    Launched& operator=(const Launched&) = delete;

    pid_t pid() const { return m_pid; }
    QString output() const { return QString::fromLocal8Bit(readFile(m_log)); }

    // The exit code, or -signal when a signal ended it; none while it still runs after
    // `limit`. Sets `endedAt` (steady clock, ms) to when the end was seen.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        if (m_status || m_pid <= 0)
            return m_status;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        do {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                endedAt = steadyMs();
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
                return m_status;
            }
            std::this_thread::sleep_for(5ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

    void stop() {
        if (m_pid <= 0)
            return;
        if (!m_status)
            kill(m_pid, SIGKILL);
        wait(5s);
        // Helpers of the group that outlived the program.
        if (!groupMembers(m_pid).empty())
            kill(-m_pid, SIGKILL);
        m_pid = -1;
    }

    long long endedAt = 0;

private:
    QString m_log;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(QStringLiteral(BRISKO_PROGRAM)))
            GTEST_SKIP() << "the program is not built";
        XServerOptions options;
        options.compositor = true;
        if (const QString missing = XServerSession::missingProgram(options); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(m_dir.isValid());
        for (const char* folder : {"home", "config/brisko-desk", "cache", "runtime"})
            ASSERT_TRUE(QDir().mkpath(path(folder)));
        QFile::setPermissions(path("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        options.home = path("home");
        const QString whyNot = m_desktop.start(options);
        ASSERT_TRUE(whyNot.isEmpty()) << whyNot.toStdString();
        m_display = XOpenDisplay(m_desktop.name().constData());
        ASSERT_NE(m_display, nullptr);
    }

    void TearDown() override {
        m_runs.clear();
        if (m_display)
            XCloseDisplay(m_display);
    }

    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString preferencesPath() const { return path("config/brisko-desk/preferences.json"); }

    static QString today() { return QDate::currentDate().toString(u"yyyy-MM-dd"); }

    // A preferences file as the program writes it: onboarded or not, with some focus time
    // already counted today.
    void seedPreferences(bool onboarded) {
        const QJsonObject values{
            {QStringLiteral("didOnboard"), QJsonObject{{QStringLiteral("bool"), onboarded}}},
            {QStringLiteral("stats.day"), QJsonObject{{QStringLiteral("text"), today()}}},
            {QStringLiteral("stats.focusToday"), QJsonObject{{QStringLiteral("double"), 120.0}}},
        };
        QFile f(preferencesPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(values).toJson());
    }

    // The stored value under `key`, untagged; undefined when missing or unreadable.
    QJsonValue storedValue(const QString& key) const {
        const QJsonObject o = QJsonDocument::fromJson(readFile(preferencesPath())).object();
        const QJsonObject tagged = o.value(key).toObject();
        return tagged.isEmpty() ? QJsonValue(QJsonValue::Undefined) : tagged.begin().value();
    }

    // The user's environment as a desktop session would give it, in the test's folders.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The test's own settings are not the user's.
        for (const char* name :
             {"QT_QPA_PLATFORM", "QT_LOGGING_RULES", "QT_LOGGING_CONF",
              "QTWEBENGINE_CHROMIUM_FLAGS", "QTWEBENGINE_DISABLE_SANDBOX", "QT_DEBUG_PLUGINS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_desktop.name()));
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        // No session bus: nothing may start one on the program's behalf.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        return env;
    }

    Launched& start(const QString& program, const QProcessEnvironment& env, const char* log) {
        m_runs.push_back(std::make_unique<Launched>(program, env, path(log)));
        return *m_runs.back();
    }
    Launched& startProgram(const char* log = "program.log") {
        return start(QStringLiteral(BRISKO_PROGRAM), environment(), log);
    }

    // Where a window of the program's own shows on the screen, if one does.
    std::optional<QRect> shownWindow(pid_t pid) const {
        const Atom clients = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
        const Atom wmPid = XInternAtom(m_display, "_NET_WM_PID", False);
        XSync(m_display, False);
        const Window root = DefaultRootWindow(m_display);
        for (unsigned long w : windowLongs(m_display, root, clients, XA_WINDOW)) {
            const auto owner = windowLongs(m_display, w, wmPid, XA_CARDINAL);
            XWindowAttributes attributes{};
            if (owner.empty() || pid_t(owner.front()) != pid ||
                !XGetWindowAttributes(m_display, w, &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            int x = 0;
            int y = 0;
            Window child = 0;
            XTranslateCoordinates(m_display, w, root, 0, 0, &x, &y, &child);
            return QRect(x, y, attributes.width, attributes.height);
        }
        return std::nullopt;
    }
    bool showsAWindow(pid_t pid) const { return shownWindow(pid).has_value(); }

    // The whole screen, kept in the test's folder.
    QImage screenshot(const QString& import, const char* name) const {
        const QString file = path(name) + QStringLiteral(".png");
        QProcess shot;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_desktop.name()));
        shot.setProcessEnvironment(env);
        shot.start(import, {QStringLiteral("-window"), QStringLiteral("root"), file});
        if (!shot.waitForFinished(20000) || shot.exitCode() != 0)
            return {};
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

    // The cat's panel is on the screen and its page has a renderer.
    ::testing::AssertionResult comesUp(Launched& run) {
        if (run.pid() <= 0)
            return ::testing::AssertionFailure() << "the program could not be started";
        const bool up = waitUntil(
            [&] { return run.wait(0ms) || (showsAWindow(run.pid()) && hasRenderer(run.pid())); },
            kStartLimit);
        if (!up || run.wait(0ms))
            return ::testing::AssertionFailure() << "the program did not come up:\n"
                                                 << run.output().toStdString();
        // The page draws its first frames.
        std::this_thread::sleep_for(1500ms);
        return ::testing::AssertionSuccess();
    }

private:
    // Goes last: the X server's helpers live in it.
    QTemporaryDir m_dir;

protected:
    XServerSession m_desktop;
    Display* m_display = nullptr;

private:
    std::vector<std::unique_ptr<Launched>> m_runs;
};

// ---- quitting by signal -----------------------------------------------------------------

struct SignalCase {
    const char* scenario;
    int signal;
    // To the whole process group, as `timeout` and some session managers send it: the web
    // engine's helpers get it too.
    bool toGroup;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.scenario;
}

class ProgramSignals : public ProgramTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(ProgramSignals, QuitTheProgramWithItsCatUpAtOnceAndCleanly) {
    seedPreferences(true);
    Launched& run = startProgram();
    ASSERT_TRUE(comesUp(run));

    const long long sentAt = steadyMs();
    ASSERT_EQ(kill(GetParam().toGroup ? -run.pid() : run.pid(), GetParam().signal), 0);
    const auto status = run.wait(kExitWait);
    ASSERT_TRUE(status) << "still running " << kExitWait.count() << " s after the signal:\n"
                        << run.output().toStdString();
    const long long took = run.endedAt - sentAt;
    std::cout << "  " << GetParam().scenario << ": exited " << took << " ms after the signal\n";
    EXPECT_EQ(*status, 0) << run.output().toStdString();
    EXPECT_LE(took, kQuitLimit.count());

    const QString output = run.output();
    EXPECT_FALSE(output.contains(QLatin1String("requestActivate"))) << output.toStdString();
    // The web engine's helpers go with it.
    EXPECT_TRUE(waitUntil([&] { return groupMembers(run.pid()).empty(); }, 10s))
        << groupMembers(run.pid()).size() << " helpers left";
    // The preferences are still there and readable.
    EXPECT_EQ(storedValue(QStringLiteral("didOnboard")), QJsonValue(true));
    EXPECT_EQ(storedValue(QStringLiteral("stats.focusToday")), QJsonValue(120.0));
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramSignals,
                         ::testing::Values(SignalCase{"Terminate", SIGTERM, false},
                                           SignalCase{"Interrupt", SIGINT, false},
                                           SignalCase{"HangUp", SIGHUP, false},
                                           SignalCase{"TerminateTheGroup", SIGTERM, true}),
                         [](const auto& info) { return std::string(info.param.scenario); });

// ---- what it says ------------------------------------------------------------------------

TEST_F(ProgramTest, StartsWithItsOwnLinesOnlyAndASecondStartSaysWhatItDid) {
    seedPreferences(false);
    Launched& first = startProgram("first.log");
    ASSERT_TRUE(comesUp(first));
    ASSERT_TRUE(
        waitUntil([&] { return first.output().contains(QLatin1String("brisko: first run")); }, 10s))
        << first.output().toStdString();
    const QString atStart = first.output();
    // This desktop has no tray: the program says so once.
    EXPECT_EQ(atStart.trimmed().toStdString(),
              "brisko: no system tray on this desktop; right-click the cat for its menu\n"
              "brisko: first run; opening the welcome window")
        << "the web engine's diagnostics are not the user's business";

    Launched& second = startProgram("second.log");
    ASSERT_GT(second.pid(), 0);
    const auto status = second.wait(kExitWait);
    ASSERT_TRUE(status) << "the second start stayed";
    EXPECT_EQ(*status, 0);
    const QStringList said = second.output().trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(said.size(), 1) << second.output().toStdString();
    EXPECT_TRUE(said.first().startsWith(QLatin1String("Brisko is already running")))
        << said.first().toStdString();
    EXPECT_TRUE(said.first().contains(QLatin1String("settings"))) << said.first().toStdString();
    // And the running one heard it.
    EXPECT_TRUE(waitUntil(
        [&] { return first.output().contains(QLatin1String("brisko: opened again")); }, 10s));

    ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
    EXPECT_EQ(first.wait(kExitWait), std::optional<int>(0));
}

// ---- what an earlier run left behind ------------------------------------------------------

// Someone can be reached on the one-instance socket in this runtime folder.
bool listensIn(const QString& runtime) {
    const int fd = connectTo(runtime + QStringLiteral("/brisko-desk/instance"));
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

struct Leftover {
    const char* scenario;
    // Leaves it in the private folder (already made), or runs a copy and ends it so.
    std::function<void(ProgramTest& test, const QString& folder)> make;
};

TEST_F(ProgramTest, NothingAnEarlierRunLeftKeepsTheNextStartFromRunning) {
    seedPreferences(true);
    const auto lockFile = [](const QString& folder, const QByteArray& content, mode_t mode) {
        QFile f(folder + QStringLiteral("/instance.lock"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(f.fileName()).constData(), mode), 0);
    };
    const Leftover cases[] = {
        {.scenario = "an empty lock file",
         .make = [&](ProgramTest&, const QString& f) { lockFile(f, "", 0600); }},
        {.scenario = "a lock file nobody may read",
         .make = [&](ProgramTest&, const QString& f) { lockFile(f, "", 0); }},
        {.scenario = "a lock naming another host",
         .make =
             [&](ProgramTest&, const QString& f) {
                 lockFile(f, QByteArray::number(getpid()) + "\nbrisko-desk\nelsewhere.example\n",
                          0600);
             }},
        {.scenario = "a lock that is a dangling link",
         .make =
             [](ProgramTest&, const QString& f) {
                 ASSERT_EQ(::symlink("/nonexistent/instance.lock",
                                     QFile::encodeName(f + "/instance.lock").constData()),
                           0);
             }},
    };
    int round = 0;
    for (const Leftover& c : cases) {
        SCOPED_TRACE(c.scenario);
        const QString runtime = path("runtime") + QString::number(++round);
        ASSERT_TRUE(QDir().mkpath(runtime + QStringLiteral("/brisko-desk")));
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        ::chmod(QFile::encodeName(runtime + QStringLiteral("/brisko-desk")).constData(), 0700);
        c.make(*this, runtime + QStringLiteral("/brisko-desk"));
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        const QByteArray tag = QByteArray::number(round);
        Launched& first =
            start(QStringLiteral(BRISKO_PROGRAM), env, ("first" + tag + ".log").constData());
        ASSERT_TRUE(waitUntil([&] { return first.wait(0ms) || listensIn(runtime); }, kStartLimit));
        if (first.wait(0ms)) {
            ADD_FAILURE() << "it left at once:\n" << first.output().toStdString();
            continue;
        }

        // It is the running copy: the next start reaches it and leaves.
        Launched& second =
            start(QStringLiteral(BRISKO_PROGRAM), env, ("second" + tag + ".log").constData());
        const auto status = second.wait(kExitWait);
        ASSERT_TRUE(status) << "the second start stayed";
        EXPECT_EQ(*status, 0);
        EXPECT_TRUE(second.output().startsWith(QLatin1String("Brisko is already running")))
            << second.output().toStdString();
        EXPECT_TRUE(waitUntil(
            [&] { return first.output().contains(QLatin1String("brisko: opened again")); }, 20s))
            << first.output().toStdString();
        ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
        EXPECT_EQ(first.wait(kExitWait), std::optional<int>(0));
    }
}

// A copy killed outright leaves its folder as it was; the next start runs.
TEST_F(ProgramTest, ARunKilledOutrightLeavesNothingThatStopsTheNextStart) {
    seedPreferences(true);
    const QString runtime = path("runtime");
    Launched& killed = startProgram("killed.log");
    ASSERT_TRUE(waitUntil([&] { return killed.wait(0ms) || listensIn(runtime); }, kStartLimit));
    ASSERT_EQ(kill(-killed.pid(), SIGKILL), 0);
    ASSERT_TRUE(killed.wait(kExitWait));
    ASSERT_TRUE(waitUntil([&] { return groupMembers(killed.pid()).empty(); }, 10s));

    Launched& next = startProgram("next.log");
    ASSERT_TRUE(waitUntil([&] { return next.wait(0ms) || listensIn(runtime); }, kStartLimit));
    ASSERT_FALSE(next.wait(0ms)) << "it left at once:\n" << next.output().toStdString();
    // It is the running copy now; once it has heard so, it is far enough along to quit.
    Launched& another = startProgram("another.log");
    ASSERT_TRUE(another.wait(kExitWait)) << "a start after it stayed";
    EXPECT_TRUE(waitUntil(
        [&] { return next.output().contains(QLatin1String("brisko: opened again")); }, 20s))
        << next.output().toStdString();
    ASSERT_EQ(kill(next.pid(), SIGTERM), 0);
    EXPECT_EQ(next.wait(kExitWait), std::optional<int>(0));
}

// After sudo -E the runtime folder named is another user's; after a logout it can be gone.
// Either way the program takes its folder as when the variable is unset, says so once, and
// still runs only once.
TEST_F(ProgramTest, AnUnusableRuntimeFolderIsPassedOverAndStillOnlyOneCopyRuns) {
    const QString session = QStringLiteral("/run/user/") + QString::number(getuid());
    struct stat st {};
    if (::lstat(QFile::encodeName(session).constData(), &st) == 0 && st.st_uid == getuid())
        GTEST_SKIP() << "the fallback would be this user's real session folder, " +
                            session.toStdString();
    seedPreferences(true);
    struct Case {
        const char* scenario;
        QString runtime;
    };
    // Root's own folder is ours to root: then a folder of nobody's.
    QString others = QStringLiteral("/");
    if (getuid() == 0) {
        others = path("nobodys");
        ASSERT_EQ(::mkdir(QFile::encodeName(others).constData(), 0700), 0);
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
    }
    const Case cases[] = {
        {"gone, with the folder that held it", path("runtime") + QStringLiteral("/gone/1000")},
        {"another user's", others},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), c.runtime);
        // The shared temporary folder, where the fallback lives, is the test's own.
        const QString tmp = path("tmp") + QString::number(++round);
        ASSERT_TRUE(QDir().mkpath(tmp));
        env.insert(QStringLiteral("TMPDIR"), tmp);
        const QString fallback = tmp + QStringLiteral("/brisko-desk-") + QString::number(getuid());
        const QByteArray tag = QByteArray::number(round);

        Launched& first =
            start(QStringLiteral(BRISKO_PROGRAM), env, ("first" + tag + ".log").constData());
        ASSERT_TRUE(waitUntil([&] { return first.wait(0ms) || listensIn(fallback); }, kStartLimit))
            << first.output().toStdString();
        ASSERT_FALSE(first.wait(0ms)) << first.output().toStdString();
        Launched& second =
            start(QStringLiteral(BRISKO_PROGRAM), env, ("second" + tag + ".log").constData());
        const auto status = second.wait(kExitWait);
        ASSERT_TRUE(status) << "a second copy runs beside the first:\n"
                            << second.output().toStdString();
        EXPECT_EQ(*status, 0);
        EXPECT_TRUE(second.output().contains(QLatin1String("Brisko is already running")))
            << second.output().toStdString();
        EXPECT_TRUE(waitUntil(
            [&] { return first.output().contains(QLatin1String("brisko: opened again")); }, 20s));
        EXPECT_EQ(first.output().count(QLatin1String("brisko: XDG_RUNTIME_DIR")), 1)
            << first.output().toStdString();
        ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
        EXPECT_EQ(first.wait(kExitWait), std::optional<int>(0));
    }
}

// ---- the script that starts it ----------------------------------------------------------

// scripts/run.sh in front of a built program: nothing of its own on the terminal, the first
// time (it looks at the build) and every time after (it does not even start the build tool).
TEST_F(ProgramTest, TheRunScriptSaysNothingOfItsOwnWhenNothingNeedsBuilding) {
    seedPreferences(true);
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("BRISKO_BUILD_DIR"), QStringLiteral(BRISKO_BUILD_DIR));
    for (const char* log : {"run-once.log", "run-again.log"}) {
        SCOPED_TRACE(log);
        Launched& run = start(QStringLiteral(BRISKO_SOURCE_DIR "/scripts/run.sh"), env, log);
        ASSERT_TRUE(comesUp(run));
        // The script became the program.
        EXPECT_TRUE(processInfo(run.pid())->commandLine.contains("brisko-desk"));
        EXPECT_EQ(run.output().trimmed().toStdString(),
                  "brisko: no system tray on this desktop; right-click the cat for its menu");
        ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
        EXPECT_EQ(run.wait(kExitWait), std::optional<int>(0));
    }
}

// The settings window of a process: its client window and whether it is on the screen.
struct ClientWindow {
    Window id = 0;
    bool viewable = false;
};

// A closed window's X window goes away, maybe between two questions about it: the errors
// that brings are no failure of the test's own.
class XErrorsIgnored {
public:
    explicit XErrorsIgnored(Display* display)
        : m_display(display),
          m_previous(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
    ~XErrorsIgnored() {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    XErrorsIgnored(const XErrorsIgnored&) = delete;
    XErrorsIgnored& operator=(const XErrorsIgnored&) = delete;

private:
    Display* m_display;
    int (*m_previous)(Display*, XErrorEvent*);
};

std::optional<ClientWindow> settingsWindowOf(Display* display, pid_t pid) {
    const XErrorsIgnored ignored(display);
    const Atom clients = XInternAtom(display, "_NET_CLIENT_LIST", False);
    const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
    XSync(display, False);
    for (unsigned long w : windowLongs(display, DefaultRootWindow(display), clients, XA_WINDOW)) {
        const auto owner = windowLongs(display, w, wmPid, XA_CARDINAL);
        if (owner.empty() || pid_t(owner.front()) != pid)
            continue;
        char* name = nullptr;
        const bool named = XFetchName(display, w, &name) && name;
        const bool settings = named && QByteArray(name).contains("Settings");
        if (name)
            XFree(name);
        if (!settings)
            continue;
        XWindowAttributes attributes{};
        const bool viewable =
            XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable;
        return ClientWindow{w, viewable};
    }
    return std::nullopt;
}

// What the window manager's close button sends.
void askToClose(Display* display, Window window) {
    const XErrorsIgnored ignored(display);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &e);
    XFlush(display);
}

// The desktop lists the program's untitled windows (the cat's panel) under its name.
TEST_F(ProgramTest, TheDesktopKnowsItAsBrisko) {
    seedPreferences(true);
    Launched& run = startProgram();
    ASSERT_TRUE(comesUp(run));
    std::vector<QByteArray> names;
    {
        const XErrorsIgnored ignored(m_display);
        const Atom clients = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
        const Atom wmPid = XInternAtom(m_display, "_NET_WM_PID", False);
        const Atom netName = XInternAtom(m_display, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        for (unsigned long w :
             windowLongs(m_display, DefaultRootWindow(m_display), clients, XA_WINDOW)) {
            const auto owner = windowLongs(m_display, w, wmPid, XA_CARDINAL);
            if (owner.empty() || pid_t(owner.front()) != run.pid())
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_display, w, netName, 0, 1024, False, utf8, &type, &format,
                                   &count, &after, &data) == Success &&
                data) {
                names.emplace_back(reinterpret_cast<const char*>(data), int(count));
                XFree(data);
            }
        }
    }
    ASSERT_FALSE(names.empty());
    for (const QByteArray& name : names)
        EXPECT_EQ(name.toStdString(), "Brisko");
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    EXPECT_EQ(run.wait(kExitWait), std::optional<int>(0));
}

TEST_F(ProgramTest, AStartAfterTheSettingsWereClosedReachesTheRunningOneAndLeaves) {
    seedPreferences(true);
    Launched& first = startProgram("first.log");
    ASSERT_TRUE(comesUp(first));
    const auto shown = [&] {
        const auto w = settingsWindowOf(m_display, first.pid());
        return w && w->viewable;
    };
    const char* logs[] = {"second.log", "third.log", "fourth.log"};
    for (int round = 0; round < 3; ++round) {
        Launched& again = startProgram(logs[round]);
        ASSERT_GT(again.pid(), 0);
        const auto status = again.wait(kExitWait);
        ASSERT_TRUE(status) << "start " << round + 2 << " stayed:\n"
                            << again.output().toStdString() << "\nthe running one said:\n"
                            << first.output().toStdString();
        EXPECT_EQ(*status, 0) << again.output().toStdString();
        ASSERT_TRUE(waitUntil(shown, 20s))
            << "the running one shows its settings (start " << round + 2 << ")\n"
            << first.output().toStdString();
        // Let the window manager settle on it, then close it as its close button does.
        std::this_thread::sleep_for(500ms);
        askToClose(m_display, settingsWindowOf(m_display, first.pid())->id);
        ASSERT_TRUE(waitUntil([&] { return !shown(); }, 20s)) << "closed, it is hidden";
        ASSERT_FALSE(first.wait(0ms)) << "and the program goes on:\n"
                                      << first.output().toStdString();
    }
    EXPECT_EQ(first.output().count(QLatin1String("brisko: opened again")), 3)
        << first.output().toStdString();
    ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
    EXPECT_EQ(first.wait(kExitWait), std::optional<int>(0));
}

TEST_F(ProgramTest, TheUsersOwnLoggingChoicesWin) {
    seedPreferences(true);
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.webenginecontext.info=true"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--log-level=1"));
    Launched& run = start(QStringLiteral(BRISKO_PROGRAM), env, "program.log");
    ASSERT_TRUE(comesUp(run));
    const QString output = run.output();
    // The engine lists the switches it was given.
    EXPECT_TRUE(output.contains(QLatin1String("Init Parameters"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QRegularExpression(QStringLiteral("log-level 1\\s"))))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QLatin1String("log-level 3"))) << output.toStdString();
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    EXPECT_EQ(run.wait(kExitWait), std::optional<int>(0));
}

// ---- a renderer that is killed --------------------------------------------------------

bool sameColour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
           std::abs(qBlue(a) - qBlue(b)) <= 8;
}

TEST_F(ProgramTest, AKilledRendererBringsTheCatBackWithNothingAroundIt) {
    if (!m_desktop.compositorStarted())
        GTEST_SKIP() << "no compositor: an X window cannot be see-through without one";
    const QString import = QStandardPaths::findExecutable(QStringLiteral("import"));
    if (import.isEmpty())
        GTEST_SKIP() << "ImageMagick's import is not installed";
    seedPreferences(true);
    Launched& run = startProgram();
    ASSERT_TRUE(comesUp(run));
    // The cat walks in to its home first.
    std::this_thread::sleep_for(3s);

    // What the desktop shows where nothing is: the panel's corners should show the same.
    const auto seeThrough = [&](const char* name, int* catPixels) -> ::testing::AssertionResult {
        const auto where = shownWindow(run.pid());
        const QImage shot = screenshot(import, name);
        if (!where || shot.isNull())
            return ::testing::AssertionFailure() << "no panel or no picture";
        const QRgb desk = shot.pixel(2, 2);
        const QRect inside = where->adjusted(4, 4, -4, -4);
        for (const QPoint corner :
             {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight()})
            if (!sameColour(shot.pixel(corner), desk))
                return ::testing::AssertionFailure()
                       << "the panel's corner " << corner.x() << "," << corner.y() << " is #"
                       << QString::number(shot.pixel(corner) & 0xffffff, 16).toStdString()
                       << " over a desk of #" << QString::number(desk & 0xffffff, 16).toStdString();
        *catPixels = 0;
        for (int y = inside.top(); y <= inside.bottom(); y += 2)
            for (int x = inside.left(); x <= inside.right(); x += 2)
                *catPixels += sameColour(shot.pixel(x, y), desk) ? 0 : 1;
        return ::testing::AssertionSuccess();
    };
    int before = 0;
    ASSERT_TRUE(seeThrough("before-the-kill", &before));
    ASSERT_GT(before, 100) << "no cat to be seen";

    pid_t renderer = 0;
    for (const ProcessInfo& p : groupMembers(run.pid()))
        if (p.commandLine.contains("--type=renderer"))
            renderer = p.pid;
    ASSERT_GT(renderer, 0);
    ASSERT_EQ(kill(renderer, SIGKILL), 0);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const ProcessInfo& p : groupMembers(run.pid()))
                if (p.commandLine.contains("--type=renderer") && p.pid != renderer)
                    return true;
            return false;
        },
        20s))
        << "no new renderer";
    std::this_thread::sleep_for(3s);

    int after = 0;
    EXPECT_TRUE(seeThrough("after-the-kill", &after));
    EXPECT_GT(after, before / 2) << "the cat did not come back";
    EXPECT_FALSE(run.output().contains(QLatin1String("requestActivate")))
        << run.output().toStdString();
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    EXPECT_EQ(run.wait(kExitWait), std::optional<int>(0));
}

// ---- a renderer that cannot come back ----------------------------------------------------

// The web engine's helpers gone, as after a kill of the process group that the program did
// not get: no renderer can start again. The program tries a few times, less and less often,
// says so once and carries on without spinning; it still quits at once.
TEST_F(ProgramTest, ARendererThatCannotStartIsTriedAFewTimesThenLeftWithoutSpinning) {
    seedPreferences(true);
    Launched& run = startProgram();
    ASSERT_TRUE(comesUp(run));
    for (const ProcessInfo& p : groupMembers(run.pid()))
        if (p.pid != run.pid())
            kill(p.pid, SIGKILL);
    const long long ticksBefore = processInfo(run.pid())->ticks;
    const long long since = steadyMs();

    const char* gaveUp = "renderer page stopped";
    const bool said = waitUntil([&] { return run.output().contains(QLatin1String(gaveUp)); }, 40s);
    const double seconds = (steadyMs() - since) / 1000.0;
    const auto info = processInfo(run.pid());
    ASSERT_TRUE(info) << "the program is gone:\n" << run.output().toStdString();
    const double busy = double(info->ticks - ticksBefore) / sysconf(_SC_CLK_TCK) / seconds;
    std::cout << "  gave up after " << seconds << " s, busy " << int(busy * 100) << " %\n";
    EXPECT_TRUE(said) << run.output().toStdString();
    EXPECT_LT(busy, 0.5) << "it spins";

    std::this_thread::sleep_for(2s);
    const QString output = run.output();
    EXPECT_EQ(output.count(QLatin1String(gaveUp)), 1) << output.toStdString();
    EXPECT_FALSE(output.contains(QLatin1String("requestActivate"))) << output.toStdString();
    EXPECT_LT(output.count(QLatin1Char('\n')), 10) << output.toStdString();

    const long long sentAt = steadyMs();
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    const auto status = run.wait(kExitWait);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    std::cout << "  exited " << run.endedAt - sentAt << " ms after the signal\n";
    EXPECT_LE(run.endedAt - sentAt, kQuitLimit.count());
}

// ---- a focus session at the quit --------------------------------------------------------

struct QuitCase {
    const char* scenario;
    const char* how;
};

void PrintTo(const QuitCase& c, std::ostream* out) {
    *out << c.scenario;
}

class SessionAtQuit : public ProgramTest, public ::testing::WithParamInterface<QuitCase> {};

// The program's own entry point with its real delegate, desk cat and signal router; the
// session is started and the quit asked from inside (tests/program/SessionScenario.cpp).
TEST_P(SessionAtQuit, EndsNotCompletedWithItsTimeCreditedInThePreferencesFile) {
    seedPreferences(true);
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("BRISKO_TEST_QUIT"), QString::fromLatin1(GetParam().how));
    Launched& run = start(QStringLiteral(BRISKO_SESSION_RUN), env, "session.log");
    ASSERT_GT(run.pid(), 0);
    const auto status = run.wait(kStartLimit + kExitWait);
    ASSERT_TRUE(status) << "still running:\n" << run.output().toStdString();
    const QString output = run.output();
    EXPECT_EQ(*status, 0) << output.toStdString();

    const auto number = [&](const char* what) -> std::optional<long long> {
        const QRegularExpression line(QStringLiteral("^%1 (\\d+)$").arg(QLatin1String(what)),
                                      QRegularExpression::MultilineOption);
        const auto match = line.match(output);
        if (!match.hasMatch())
            return std::nullopt;
        return match.captured(1).toLongLong();
    };
    const auto started = number("session-started");
    const auto asked = number("quit-asked");
    ASSERT_TRUE(started && asked) << output.toStdString();
    const long long took = run.endedAt - *asked;
    std::cout << "  " << GetParam().scenario << ": exited " << took << " ms after the quit\n";
    EXPECT_LE(took, kQuitLimit.count());
    EXPECT_EQ(number("session-active-at-exit"), std::optional<long long>(0))
        << output.toStdString();

    // Read after the process is gone: what was written out on the way.
    const double ran = (*asked - *started) / 1000.0;
    const double credited = storedValue(QStringLiteral("stats.focusToday")).toDouble() - 120.0;
    std::cout << "  " << GetParam().scenario << ": " << credited << " s credited of " << ran
              << " s run\n";
    EXPECT_GE(credited, ran - 0.2) << "ran " << ran << " s";
    EXPECT_LE(credited, ran + double(took) / 1000.0 + 0.5) << "ran " << ran << " s";
    EXPECT_EQ(storedValue(QStringLiteral("stats.day")), QJsonValue(today()));
}

INSTANTIATE_TEST_SUITE_P(Program, SessionAtQuit,
                         ::testing::Values(QuitCase{"Terminate", "SIGTERM"},
                                           QuitCase{"Interrupt", "SIGINT"},
                                           QuitCase{"HangUp", "SIGHUP"},
                                           QuitCase{"QuitCall", "quit"}),
                         [](const auto& info) { return std::string(info.param.scenario); });

// ---- drawing without a GPU --------------------------------------------------------------

struct DrawingCase {
    const char* scenario;
    // The user's environment on top of the session's.
    std::vector<std::pair<const char*, const char*>> given;
    // Qt Quick draws the page in software.
    bool softwareQuick;
    // Mesa's rasteriser threads in the program.
    int rasteriserThreads;
    // Mesa's software OpenGL is loaded into the program at all.
    bool mesaLoaded;
    // How the engine lists the switch that leaves the GPU alone.
    const char* gpuSwitch;
};

void PrintTo(const DrawingCase& c, std::ostream* out) {
    *out << c.scenario;
}

class DrawingPath : public ProgramTest, public ::testing::WithParamInterface<DrawingCase> {};

int threadsNamed(pid_t pid, const QByteArray& prefix) {
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        n += readFile(tasks.filePath(task) + QStringLiteral("/comm")).startsWith(prefix) ? 1 : 0;
    return n;
}

// Without a GPU the program takes Qt Quick's software path and one rasteriser thread, unless
// the user chose otherwise.
TEST_P(DrawingPath, SoftwareDrawingOnlyWhereTheUserChoseNothing) {
    const DrawingCase& c = GetParam();
    seedPreferences(true);
    QProcessEnvironment env = environment();
    for (const char* name :
         {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "LP_NUM_THREADS", "QT_XCB_GL_INTEGRATION"})
        env.remove(QString::fromLatin1(name));
    // Qt Quick's software path says what it draws.
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("qt.scenegraph.softwarecontext.renderer=true\n"
                              "qt.webenginecontext.info=true"));
    for (const auto& [name, value] : c.given)
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    Launched& run = start(QStringLiteral(BRISKO_PROGRAM), env, "program.log");
    ASSERT_TRUE(comesUp(run));
    EXPECT_EQ(threadsNamed(run.pid(), "llvmpipe-"), c.rasteriserThreads);
    const QByteArray maps = readFile(QStringLiteral("/proc/%1/maps").arg(run.pid()));
    EXPECT_EQ(maps.contains("swrast_dri") || maps.contains("libLLVM"), c.mesaLoaded);
    const QString output = run.output();
    // Going without OpenGL on purpose is nothing to warn the user about.
    EXPECT_FALSE(output.contains(QLatin1String("Cannot create platform OpenGL context")));
    EXPECT_FALSE(output.contains(QLatin1String("No suitable graphics backend")));
    EXPECT_EQ(output.contains(QLatin1String("softwarecontext")), c.softwareQuick);
    // The engine lists the switches it was given, each once.
    const auto listed = QRegularExpression(QStringLiteral("disable-gpu( \\S+)?")).match(output);
    EXPECT_EQ(listed.captured(0).toStdString(), c.gpuSwitch);
    EXPECT_EQ(output.count(QLatin1String("disable-gpu")), 1) << output.toStdString();
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    EXPECT_EQ(run.wait(kExitWait), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(
    Program, DrawingPath,
    ::testing::Values(
        DrawingCase{.scenario = "NoGpuNoChoice",
                    .given = {{"LIBGL_ALWAYS_SOFTWARE", "1"}},
                    .softwareQuick = true,
                    .rasteriserThreads = 0,
                    .mesaLoaded = false,
                    .gpuSwitch = "disable-gpu"},
        DrawingCase{.scenario = "TheUsersGlIntegrationStays",
                    .given = {{"LIBGL_ALWAYS_SOFTWARE", "1"}, {"QT_XCB_GL_INTEGRATION", "xcb_glx"}},
                    .softwareQuick = true,
                    .rasteriserThreads = 1,
                    .mesaLoaded = true,
                    .gpuSwitch = "disable-gpu"},
        DrawingCase{.scenario = "TheUsersBackendAndThreadsStay",
                    .given = {{"LIBGL_ALWAYS_SOFTWARE", "1"},
                              {"QT_QUICK_BACKEND", "rhi"},
                              {"LP_NUM_THREADS", "3"}},
                    .softwareQuick = false,
                    .rasteriserThreads = 3,
                    .mesaLoaded = true,
                    .gpuSwitch = "disable-gpu"},
        DrawingCase{.scenario = "TheUsersGraphicsApiStays",
                    .given = {{"LIBGL_ALWAYS_SOFTWARE", "1"}, {"QSG_RHI_BACKEND", "opengl"}},
                    .softwareQuick = false,
                    .rasteriserThreads = 1,
                    .mesaLoaded = true,
                    .gpuSwitch = "disable-gpu"},
        DrawingCase{.scenario = "TheUsersEngineSwitchesStay",
                    .given = {{"LIBGL_ALWAYS_SOFTWARE", "1"},
                              {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu=0"}},
                    .softwareQuick = true,
                    .rasteriserThreads = 0,
                    .mesaLoaded = false,
                    .gpuSwitch = "disable-gpu 0"}),
    [](const auto& info) { return std::string(info.param.scenario); });

} // namespace
