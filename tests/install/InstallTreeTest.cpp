// `cmake --install` into a folder of the test's own (DESTDIR, prefix /usr, so the program runs
// from a prefix other than the one it was built for): every file the program needs is there and
// nothing else, Debian's tools accept the desktop entry, the AppStream data and the man page,
// and the installed program, started on an X server of the test's own, finds its files and
// shows its cat.

#include "InstallTest.h"
#include "TestFiles.h"
#include "XServerSession.h"

#include "platform/linux/LinuxBrowsers.h"
#include "platform/linux/bridge/NativeHostManifests.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The install CTest's fixture made (tests/install/Prepare.cmake); the tests only read it.
class InstallTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo::exists(at(QStringLiteral("/usr/bin/brisko-desk"))))
            << "no install in " BRISKO_INSTALLED "; run the test through ctest, whose fixture "
               "makes it";
    }

    static QString root() { return QStringLiteral(BRISKO_INSTALLED); }
    // A path of the install, as it will be on the user's computer.
    static QString at(const QString& path) { return root() + path; }
};

const QString kEntry = QStringLiteral("/usr/share/applications/" BRISKO_APP_ID ".desktop");

// A key's value in a desktop entry's main group.
QString entryValue(const QString& file, const char* key) {
    bool inMain = false;
    for (const QString& line : QString::fromUtf8(readAll(file)).split(u'\n')) {
        if (line.startsWith(u'['))
            inMain = line == QLatin1String("[Desktop Entry]");
        else if (inMain && line.startsWith(QLatin1String(key) + u'='))
            return line.mid(qsizetype(std::strlen(key)) + 1);
    }
    return {};
}
const QString kMetainfo = QStringLiteral("/usr/share/metainfo/" BRISKO_APP_ID ".metainfo.xml");

TEST_F(InstallTree, HoldsEveryFileTheProgramNeedsAndNothingOutsideItsPrefix) {
    std::set<std::string> expected;
    for (const std::string& file : prefixFiles())
        expected.insert("usr/" + file);
    // Nothing in a browser's own folders either: that is the package's to do.
    EXPECT_EQ(filesBelow(root()), expected);
    for (const char* program :
         {"/usr/bin/brisko-desk", "/usr/libexec/brisko-desk/brisko-native-host"})
        EXPECT_EQ(modeOf(at(QLatin1String(program))), mode_t(0755)) << program;
    EXPECT_EQ(modeOf(at(kEntry)), mode_t(0644));
    EXPECT_EQ(readAll(at(QStringLiteral("/usr/share/brisko-desk/browser-extension/manifest.json"))),
              sourceFile("resources/browser-extension/manifest.json"));
}

TEST_F(InstallTree, TheDesktopEntryStartsTheInstalledProgramAndValidates) {
    const QString entry = at(kEntry);
    EXPECT_EQ(entryValue(entry, "Exec"), QStringLiteral("/usr/bin/brisko-desk"));
    EXPECT_EQ(entryValue(entry, "Icon"), QStringLiteral(BRISKO_APP_ID));
    // Qt names the windows' class after the application, which is the program's name.
    EXPECT_EQ(entryValue(entry, "StartupWMClass"), QStringLiteral("brisko-desk"));
    EXPECT_EQ(entryValue(entry, "X-GNOME-UsesNotifications"), QStringLiteral("true"));
    EXPECT_EQ(entryValue(entry, "Categories"), QStringLiteral("Utility;"));
    EXPECT_TRUE(entryValue(entry, "Keywords").startsWith(QLatin1String("focus;")));

    const QString validate = tool("desktop-file-validate");
    if (validate.isEmpty())
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    const Ran ran = run(validate, {at(kEntry)});
    EXPECT_EQ(ran.code, 0) << ran.out.toStdString() << ran.err.toStdString();
    EXPECT_TRUE((ran.out + ran.err).trimmed().isEmpty()) << (ran.out + ran.err).toStdString();
}

// appstreamcli's verdict on a metainfo file: passed, and what it said.
::testing::AssertionResult appstreamAccepts(const QString& file) {
    const Ran ran =
        run(tool("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                   QStringLiteral("--explain"), file});
    if (ran.code != 0)
        return ::testing::AssertionFailure() << ran.out.toStdString() << ran.err.toStdString();
    // Infos are fine ("desk" is no top-level domain it knows); warnings and errors are not.
    for (const QString& line : ran.out.split(u'\n'))
        if (line.startsWith(QLatin1String("W:")) || line.startsWith(QLatin1String("E:")))
            return ::testing::AssertionFailure() << ran.out.toStdString();
    return ::testing::AssertionSuccess();
}

TEST_F(InstallTree, TheAppStreamDataValidatesWithAndWithoutScreenshots) {
    if (tool("appstreamcli").isEmpty())
        GTEST_SKIP() << "appstreamcli (appstream) is not installed";
    EXPECT_TRUE(appstreamAccepts(at(kMetainfo)));
    const QString installed = QString::fromUtf8(readAll(at(kMetainfo)));
    EXPECT_TRUE(installed.contains(
        QLatin1String("<launchable type=\"desktop-id\">" BRISKO_APP_ID ".desktop</launchable>")));
    EXPECT_TRUE(installed.contains(QLatin1String("<release version=\"" BRISKO_VERSION "\"")));

    // As a publisher's build writes it, with the screenshots' web folder given.
    QString withShots = QString::fromUtf8(sourceFile("data/" BRISKO_APP_ID ".metainfo.xml.in"));
    QString shots = QString::fromUtf8(sourceFile("data/screenshots.xml.in"));
    shots.replace(QLatin1String("@BRISKO_SCREENSHOTS_URL@"),
                  QLatin1String("https://brisko.example.org/screenshots"));
    withShots.replace(QLatin1String("@BRISKO_SCREENSHOTS@"), shots.trimmed());
    withShots.replace(QLatin1String("@BRISKO_APP_ID@"), QLatin1String(BRISKO_APP_ID));
    withShots.replace(QLatin1String("@PROJECT_VERSION@"), QLatin1String(BRISKO_VERSION));
    withShots.replace(QLatin1String("@BRISKO_RELEASE_DATE@"), QLatin1String("2027-01-01"));
    ASSERT_FALSE(withShots.contains(u'@'));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral(BRISKO_APP_ID ".metainfo.xml"));
    writeFile(file, withShots.toUtf8());
    EXPECT_TRUE(appstreamAccepts(file));
    // Each screenshot says what it shows, and its picture is in the source tree.
    const QRegularExpression shot(
        QStringLiteral("<caption>([^<]+)</caption>\\s*<image>[^<]*/([^/<]+)</image>"));
    int count = 0;
    for (auto it = shot.globalMatch(shots); it.hasNext(); ++count) {
        const auto m = it.next();
        EXPECT_GT(m.captured(1).size(), 20);
        const QString picture = sourcePath("data/screenshots/") + m.captured(2);
        EXPECT_FALSE(QImage(picture).isNull()) << picture.toStdString();
    }
    EXPECT_EQ(count, 3);
}

TEST_F(InstallTree, TheIconIsDrawnAtEverySizeAndAsAScalablePicture) {
    for (const QString& size : iconSizes()) {
        SCOPED_TRACE(size.toStdString());
        const QImage icon(at(
            QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/" BRISKO_APP_ID ".png").arg(size)));
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.width(), size.toInt());
        EXPECT_EQ(icon.height(), size.toInt());
        // A tile with the head on it, see-through in the corners.
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(icon.pixel(icon.width() / 2, icon.height() / 2)), 255);
    }
    QXmlStreamReader svg(readAll(
        at(QStringLiteral("/usr/share/icons/hicolor/scalable/apps/" BRISKO_APP_ID ".svg"))));
    int paths = 0;
    bool box = false;
    while (!svg.atEnd()) {
        if (svg.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (svg.name() == QLatin1String("svg"))
            box = svg.attributes().value(QLatin1String("viewBox")) == QLatin1String("0 0 100 100");
        if (svg.name() == QLatin1String("path"))
            ++paths;
    }
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    EXPECT_TRUE(box);
    EXPECT_EQ(paths, 3) << "tile, head, eyes";
}

TEST_F(InstallTree, TheManPageReadsWithoutWarnings) {
    const QString man = tool("man");
    if (man.isEmpty())
        GTEST_SKIP() << "man (man-db) is not installed";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    env.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
    const Ran ran =
        run(man,
            {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
             QStringLiteral("-l"), at(QStringLiteral("/usr/share/man/man1/brisko-desk.1.gz"))},
            env);
    EXPECT_EQ(ran.code, 0) << ran.err.toStdString();
    EXPECT_TRUE(ran.err.isEmpty()) << ran.err.toStdString();
    EXPECT_TRUE(ran.out.contains(QLatin1String("brisko-desk " BRISKO_VERSION)))
        << ran.out.toStdString();
    EXPECT_TRUE(ran.out.contains(QLatin1String("--version")));
}

TEST_F(InstallTree, TheHelpPageNamesTheInstalledExtensionFolder) {
    const QByteArray page =
        readAll(at(QStringLiteral("/usr/share/brisko-desk/help/automation.html")));
    EXPECT_TRUE(page.contains(
        "<code id=\"extension-folder\">/usr/share/brisko-desk/browser-extension</code>"));
    EXPECT_TRUE(page.contains("Load unpacked"));
}

// ---- the installed program, run --------------------------------------------------------------

class InstalledProgram : public InstallTree {
protected:
    void SetUp() override {
        InstallTree::SetUp();
        if (HasFatalFailure())
            return;
        XServerOptions options;
        options.compositor = true;
        if (const QString missing = XServerSession::missingProgram(options); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        if (tool("import").isEmpty())
            GTEST_SKIP() << "ImageMagick's import is not installed";
        ASSERT_TRUE(m_home.isValid());
        options.home = m_home.path();
        const QString whyNot = m_desktop.start(options);
        ASSERT_TRUE(whyNot.isEmpty()) << whyNot.toStdString();
        if (!m_desktop.compositorStarted())
            GTEST_SKIP() << "no compositor: the cat's panel cannot be see-through without one";
        m_display = XOpenDisplay(m_desktop.name().constData());
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override {
        stopProcess(m_program);
        if (m_display)
            XCloseDisplay(m_display);
    }

    QString home(const char* path) const { return m_home.filePath(QString::fromLatin1(path)); }

    // The environment a desktop session gives it, in the test's folders.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = desktopEnvironment(m_desktop, m_home.path());
        for (const char* name :
             {"QT_QPA_PLATFORM", "QT_LOGGING_RULES", "QTWEBENGINE_CHROMIUM_FLAGS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home("config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home("cache"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        return env;
    }

    // The program's shown windows: where each is, and its WM_CLASS class.
    struct Shown {
        QRect where;
        QString windowClass;
    };
    std::vector<Shown> shownWindows(qint64 pid) const {
        std::vector<Shown> shown;
        const Atom clients = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
        const Atom wmPid = XInternAtom(m_display, "_NET_WM_PID", False);
        XSync(m_display, False);
        const Window root = DefaultRootWindow(m_display);
        for (unsigned long w : windowLongs(m_display, root, clients, XA_WINDOW)) {
            const auto owner = windowLongs(m_display, w, wmPid, XA_CARDINAL);
            XWindowAttributes attributes{};
            if (owner.empty() || qint64(owner.front()) != pid ||
                !XGetWindowAttributes(m_display, w, &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            int x = 0;
            int y = 0;
            Window child = 0;
            XTranslateCoordinates(m_display, w, root, 0, 0, &x, &y, &child);
            Shown s{QRect(x, y, attributes.width, attributes.height), {}};
            XClassHint hint{};
            if (XGetClassHint(m_display, w, &hint)) {
                s.windowClass = QString::fromLatin1(hint.res_class);
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            shown.push_back(s);
        }
        return shown;
    }

    // How many pixels of `where` differ from the bare desk, or -1 when the panel is not
    // see-through around the cat (not drawn yet: through a compositor the panel's corners show
    // the desk).
    int drawnPixels(const QRect& where) const {
        const QString file = home("shot.png");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_desktop.name()));
        if (run(tool("import"), {QStringLiteral("-window"), QStringLiteral("root"), file}, env, 30)
                .code != 0)
            return -1;
        const QImage shot = QImage(file).convertToFormat(QImage::Format_RGB32);
        if (shot.isNull())
            return -1;
        const QRgb desk = shot.pixel(2, 2);
        const QRect inside = where.adjusted(2, 2, -2, -2).intersected(shot.rect());
        for (const QPoint corner : {inside.topLeft(), inside.topRight(), inside.bottomLeft()})
            if (shot.pixel(corner) != desk)
                return -1;
        int drawn = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (shot.pixel(x, y) != desk)
                    ++drawn;
        return drawn;
    }

    QTemporaryDir m_home;
    XServerSession m_desktop;
    Display* m_display = nullptr;
    QProcess m_program;
};

TEST_F(InstalledProgram, FindsItsFilesFromWhereItWasInstalledAndShowsTheCat) {
    ASSERT_TRUE(QDir().mkpath(home("config/brisko-desk")));
    // Past the welcome tour: the cat is the one window.
    writeFile(home("config/brisko-desk/preferences.json"),
              QJsonDocument(QJsonObject{{QStringLiteral("didOnboard"),
                                         QJsonObject{{QStringLiteral("bool"), true}}}})
                  .toJson());
    m_program.setProcessEnvironment(environment());
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    endWithTest(m_program);
    m_program.start(at(QStringLiteral("/usr/bin/brisko-desk")), {});
    ASSERT_TRUE(m_program.waitForStarted(10000));

    // The cat comes up and draws.
    std::optional<Shown> cat;
    int pixels = 0;
    const bool up = waitUntil(
        [&] {
            const auto shown = shownWindows(m_program.processId());
            if (shown.empty())
                return false;
            cat = shown.front();
            pixels = drawnPixels(cat->where);
            return pixels > 500;
        },
        90s);
    ASSERT_TRUE(up) << "no cat on the screen (" << pixels << " pixels drawn); the program said:\n"
                    << m_program.readAll().toStdString();
    std::cout << "  the cat drew " << pixels << " pixels of its " << cat->where.width() << "x"
              << cat->where.height() << " panel\n";
    // The windows are the ones the desktop entry names.
    EXPECT_EQ(cat->windowClass, entryValue(at(kEntry), "StartupWMClass"));

    // Its help page names the extension it was installed with.
    const QString helpPage = home("cache/brisko-desk/help/automation.html");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(helpPage); }, 10s));
    EXPECT_TRUE(readAll(helpPage).contains(
        ("<code id=\"extension-folder\">" +
         at(QStringLiteral("/usr/share/brisko-desk/browser-extension")) + "</code>")
            .toUtf8()));

    // Each installed browser was told where its installed host is, in its own folder: Firefox
    // below the home folder, the Chromium family below the configuration folder.
    const QString host = at(QStringLiteral("/usr/libexec/brisko-desk/brisko-native-host"));
    int told = 0;
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        if (!b.hasLinuxBuild() || !NativeHostManifests::isInstalled(b))
            continue;
        ++told;
        const QString manifest =
            (b.nativeMessagingBelow == LinuxBrowser::HostsBelow::home ? m_home.path()
                                                                      : home("config")) +
            u'/' + toQString(b.nativeMessagingFolder) + u'/' + NativeHostManifests::fileName();
        const QByteArray written = readAll(manifest);
        EXPECT_EQ(written, NativeHostManifests::manifest(b.hostManifest, host))
            << manifest.toStdString();
    }
    if (told == 0)
        std::cout << "  (no browser of the table installed here: no description to check)\n";

    m_program.terminate();
    EXPECT_TRUE(m_program.waitForFinished(20000));
    EXPECT_EQ(m_program.exitCode(), 0) << m_program.readAll().toStdString();
}

} // namespace
