// The Debian package CPack makes from this build: its files (the install's, the browsers' own,
// nothing under /etc), its control data (dependencies from the libraries' shlibs, the
// maintainer scripts and what they do to a root of the test's own), and lintian's verdict.

#include "InstallTest.h"
#include "TestFiles.h"

#include "platform/linux/LinuxBrowsers.h"
#include "platform/linux/bridge/NativeHostManifests.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <unistd.h>

namespace {

const QString kPackagedManifest = QStringLiteral("/usr/share/brisko-desk/native-messaging-hosts/") +
                                  NativeHostManifests::fileName();
const QString kInstalledHost = QStringLiteral("/usr/libexec/brisko-desk/brisko-native-host");

bool isUnderEtc(const QString& folder) {
    return folder.startsWith(QLatin1String("/etc/"));
}

// The table's system folders of host descriptions, each once: those under /etc (which the
// maintainer scripts link) or the others (which the package holds).
QStringList hostsFolders(bool underEtc) {
    QStringList folders;
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        const QString folder = toQString(b.systemNativeMessagingFolder);
        if (!folder.isEmpty() && isUnderEtc(folder) == underEtc && !folders.contains(folder))
            folders << folder;
    }
    return folders;
}

// Our extension where a browser loads it for every user, as the table says it takes it: an
// unpacked folder's entry, or a packed file named by our add-on id.
struct SystemExtension {
    QString path;
    LinuxBrowser::ExtensionForm form;
};
std::vector<SystemExtension> systemExtensions() {
    std::vector<SystemExtension> entries;
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        if (b.systemExtensionsFolder.empty())
            continue;
        const QString folder = toQString(b.systemExtensionsFolder) + u'/';
        entries.push_back(
            {b.systemExtensionForm == LinuxBrowser::ExtensionForm::packedById
                 ? folder + QLatin1String(bridge::kFirefoxExtensionId) + QStringLiteral(".xpi")
                 : folder + QStringLiteral("brisko-desk"),
             b.systemExtensionForm});
    }
    return entries;
}

// The package CTest's fixture made (tests/install/Prepare.cmake).
class Package : public ::testing::Test {
protected:
    void SetUp() override {
        const QStringList debs =
            QDir(QStringLiteral(BRISKO_PACKAGED)).entryList({QStringLiteral("*.deb")});
        ASSERT_EQ(debs.size(), 1) << "no package in " BRISKO_PACKAGED "; run the test through "
                                     "ctest, whose fixture makes it";
        m_deb = QStringLiteral(BRISKO_PACKAGED "/") + debs.first();
    }

    static QString dpkgDeb(const QStringList& args) {
        const Ran ran = run(QStringLiteral("dpkg-deb"), args);
        EXPECT_EQ(ran.code, 0) << ran.err.toStdString();
        return ran.out;
    }
    // The package's control files, unpacked into a folder of the test's own.
    QString controlFolder() {
        const QString folder = m_dir.filePath(QStringLiteral("DEBIAN"));
        dpkgDeb({QStringLiteral("--control"), m_deb, folder});
        return folder;
    }

    QString m_deb;
    QTemporaryDir m_dir;
};

TEST_F(Package, HoldsTheInstallTheBrowsersFilesAndNothingUnderEtc) {
    EXPECT_TRUE(
        QFileInfo(m_deb).fileName().startsWith(QLatin1String("brisko-desk_" BRISKO_VERSION "_")));
    std::set<std::string> files;
    for (const QString& line : dpkgDeb({QStringLiteral("--contents"), m_deb}).split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'd'))
            continue;
        // "-rw-r--r-- root/root 748 2027-01-01 01:48 ./usr/share/..." (" -> target" for a link)
        QString path = line.section(u' ', 5, -1, QString::SectionSkipEmpty);
        path = path.section(QStringLiteral(" -> "), 0, 0);
        EXPECT_TRUE(line.contains(QLatin1String(" root/root "))) << line.toStdString();
        files.insert(path.mid(2).toStdString());
    }
    std::set<std::string> expected;
    for (const std::string& file : prefixFiles())
        expected.insert("usr/" + file);
    expected.insert(kPackagedManifest.mid(1).toStdString());
    expected.insert("usr/share/doc/brisko-desk/copyright");
    expected.insert("usr/share/doc/brisko-desk/changelog.gz");
    for (const QString& folder : hostsFolders(false))
        expected.insert((folder + u'/' + NativeHostManifests::fileName()).mid(1).toStdString());
    for (const SystemExtension& e : systemExtensions())
        expected.insert(e.path.mid(1).toStdString());
    EXPECT_EQ(files, expected);
    // Firefox's are among them, where Debian's firefox-esr looks.
    EXPECT_TRUE(files.count("usr/lib/mozilla/native-messaging-hosts/desk.brisko.bridge.json"));
    EXPECT_TRUE(files.count("usr/lib/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/"
                            "bridge@brisko.desk.xpi"));

    // Unpacked: each description names the installed host and lets in our extension as that
    // browser knows it, each browser's entry leads to the extension, and the programs carry no
    // debugging data.
    const QString tree = m_dir.filePath(QStringLiteral("tree"));
    dpkgDeb({QStringLiteral("--extract"), m_deb, tree});
    const auto expectDescription = [&](const QString& path, const char* key, const char* ours) {
        SCOPED_TRACE(path.toStdString());
        const QJsonObject o = QJsonDocument::fromJson(readAll(tree + path)).object();
        EXPECT_EQ(o.value(QLatin1String("name")).toString(), QLatin1String(bridge::kHostName));
        EXPECT_EQ(o.value(QLatin1String("path")).toString(), kInstalledHost);
        EXPECT_EQ(o.value(QLatin1String(key)).toArray(), QJsonArray{QLatin1String(ours)});
        EXPECT_EQ(modeOf(tree + path), mode_t(0644));
    };
    expectDescription(kPackagedManifest, "allowed_origins", bridge::kExtensionOrigin);
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        const QString folder = toQString(b.systemNativeMessagingFolder);
        if (folder.isEmpty() || isUnderEtc(folder))
            continue;
        expectDescription(
            folder + u'/' + NativeHostManifests::fileName(),
            b.hostManifest == HostManifestKind::allowedExtensions ? "allowed_extensions"
                                                                  : "allowed_origins",
            b.hostManifest == HostManifestKind::allowedExtensions ? bridge::kFirefoxExtensionId
                                                                  : bridge::kExtensionOrigin);
    }
    for (const SystemExtension& e : systemExtensions()) {
        SCOPED_TRACE(e.path.toStdString());
        const QFileInfo entry(tree + e.path);
        if (e.form == LinuxBrowser::ExtensionForm::packedById) {
            // The very file the build packed, a plain one anyone can read.
            EXPECT_FALSE(entry.isSymLink());
            EXPECT_EQ(modeOf(tree + e.path), mode_t(0644));
            const QByteArray xpi = readAll(tree + e.path);
            EXPECT_TRUE(xpi.startsWith("PK\x03\x04"));
            EXPECT_EQ(xpi, readAll(QStringLiteral(BRISKO_FIREFOX_XPI)));
            continue;
        }
        EXPECT_TRUE(entry.isSymLink());
        EXPECT_FALSE(entry.symLinkTarget().isEmpty());
        EXPECT_EQ(entry.canonicalFilePath(),
                  QFileInfo(tree + QStringLiteral("/usr/share/brisko-desk/browser-extension"))
                      .canonicalFilePath());
    }
    if (const QString readelf = tool("readelf"); !readelf.isEmpty()) {
        for (const char* program :
             {"/usr/bin/brisko-desk", "/usr/libexec/brisko-desk/brisko-native-host"}) {
            const Ran sections =
                run(readelf, {QStringLiteral("-S"), tree + QLatin1String(program)});
            EXPECT_EQ(sections.code, 0);
            EXPECT_FALSE(sections.out.contains(QLatin1String(".debug_info"))) << program;
        }
    }
}

TEST_F(Package, ControlDataHasTheLibrariesDependenciesAndTwoMaintainerScripts) {
    const auto field = [&](const char* name) {
        return dpkgDeb({QStringLiteral("--field"), m_deb, QLatin1String(name)}).trimmed();
    };
    EXPECT_EQ(field("Package"), QStringLiteral("brisko-desk"));
    EXPECT_EQ(field("Version"), QStringLiteral(BRISKO_VERSION));
    EXPECT_EQ(field("Section"), QStringLiteral("utils"));
    // From the libraries the programs link, with the versions their shlibs ask for.
    const QString depends = field("Depends");
    for (const char* library :
         {"libc6 (>= ", "libqt6core6 (>= ", "libqt6widgets6 (>= ", "libqt6webenginecore6 (>= ",
          "libqt6webenginewidgets6 (>= ", "libqt6dbus6 (>= ", "libx11-6 (>= ", "libxss1"})
        EXPECT_TRUE(depends.contains(QLatin1String(library)))
            << library << " in " << depends.toStdString();
    EXPECT_FALSE(depends.contains(QLatin1String("-dev"))) << depends.toStdString();
    const QString maintainer = field("Maintainer");
    EXPECT_TRUE(maintainer.contains(u'<') && maintainer.endsWith(u'>')) << maintainer.toStdString();
    // The summary, then lines short enough for dpkg.
    const QString description = field("Description");
    EXPECT_TRUE(description.startsWith(QLatin1String("desk cat that keeps you out")));
    for (const QString& line : description.split(u'\n'))
        EXPECT_LE(line.size(), 80) << line.toStdString();

    const QString control = controlFolder();
    EXPECT_EQ(QDir(control).entryList(QDir::Files),
              (QStringList{QStringLiteral("control"), QStringLiteral("md5sums"),
                           QStringLiteral("postinst"), QStringLiteral("postrm")}));
    for (const char* script : {"/postinst", "/postrm"}) {
        EXPECT_EQ(modeOf(control + QLatin1String(script)), mode_t(0755)) << script;
        EXPECT_TRUE(readAll(control + QLatin1String(script)).startsWith("#!/bin/sh\n")) << script;
        EXPECT_EQ(
            run(QStringLiteral("/bin/sh"), {QStringLiteral("-n"), control + QLatin1String(script)})
                .code,
            0);
    }
}

TEST_F(Package, MaintainerScriptsLinkOurDescriptionIntoEtcAndTakeOnlyThatAway) {
    const QString control = controlFolder();
    const QString root = m_dir.filePath(QStringLiteral("root"));
    const QStringList folders = hostsFolders(true);
    ASSERT_GE(folders.size(), 3);
    // What the administrator had before: one browser's folder with another host's file in it,
    // and, in another browser's folder, a file of our name of their own.
    const QString existing = folders[0];
    const QString adminsOwn = folders[1];
    ASSERT_TRUE(QDir().mkpath(root + existing));
    writeFile(root + existing + QStringLiteral("/org.example.other.json"), "{}");
    ASSERT_TRUE(QDir().mkpath(root + adminsOwn));
    writeFile(root + adminsOwn + u'/' + NativeHostManifests::fileName(), "theirs");
    // The bare root's own folders, which stay.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/var/lib/dpkg")));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DPKG_ROOT"), root);
    const auto script = [&](const char* name, const char* action) {
        const Ran ran = run(QStringLiteral("/bin/sh"),
                            {control + u'/' + QLatin1String(name), QLatin1String(action)}, env);
        EXPECT_EQ(ran.code, 0) << name << ' ' << action << ": " << ran.err.toStdString();
    };

    // Installed, then upgraded over itself.
    script("postinst", "configure");
    script("postinst", "configure");
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        const QString link = root + folder + u'/' + NativeHostManifests::fileName();
        if (folder == adminsOwn) {
            EXPECT_EQ(readAll(link), "theirs");
            continue;
        }
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QFile::symLinkTarget(link), kPackagedManifest);
    }
    // Only links under /etc: Firefox's files and the rest are the package's own, which dpkg
    // puts and takes away.
    for (const std::string& file : filesBelow(root))
        EXPECT_TRUE(file.starts_with("etc/") || file.starts_with("var/lib/")) << file;
    script("postrm", "upgrade");
    EXPECT_TRUE(
        QFileInfo(root + folders.last() + u'/' + NativeHostManifests::fileName()).isSymLink());

    // Removed: our links and the folders made for them go; everything else stays.
    script("postrm", "remove");
    std::set<std::string> left = filesBelow(root);
    EXPECT_EQ(left, (std::set<std::string>{
                        (existing + QStringLiteral("/org.example.other.json")).mid(1).toStdString(),
                        (adminsOwn + u'/' + NativeHostManifests::fileName()).mid(1).toStdString(),
                        "var/lib/dpkg"}));
    script("postrm", "purge");
    EXPECT_EQ(filesBelow(root), left);
}

// dpkg itself, into a root of the test's own with a database of its own: what it unpacks is
// the package's list, and removing the package takes every file away again, Firefox's with
// the rest.
TEST_F(Package, DpkgInstallsItAndItsRemovalLeavesNothingOfIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "dpkg --root gives its files to root: run as root (CI does)";
    const QString root = m_dir.filePath(QStringLiteral("dpkg-root"));
    const QString admin = root + QStringLiteral("/var/lib/dpkg");
    ASSERT_TRUE(QDir().mkpath(admin + QStringLiteral("/updates")));
    ASSERT_TRUE(QDir().mkpath(admin + QStringLiteral("/info")));
    writeFile(admin + QStringLiteral("/status"), "");
    // The maintainer scripts run here with DPKG_ROOT, as in a bootstrapped root; the
    // libraries the package depends on are not in this root.
    const QStringList dpkg{QStringLiteral("--root=") + root,
                           QStringLiteral("--force-script-chrootless"),
                           QStringLiteral("--force-depends"), QStringLiteral("--log=/dev/null")};
    const Ran installed =
        run(QStringLiteral("dpkg"), QStringList(dpkg) << QStringLiteral("--install") << m_deb);
    ASSERT_EQ(installed.code, 0) << installed.err.toStdString();
    const auto ours = [&] {
        std::set<std::string> files;
        for (const std::string& file : filesBelow(root))
            if (!file.starts_with("var/lib/dpkg"))
                files.insert(file);
        return files;
    };
    const std::set<std::string> there = ours();
    for (const char* firefox : {"usr/lib/mozilla/native-messaging-hosts/desk.brisko.bridge.json",
                                "usr/lib/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/"
                                "bridge@brisko.desk.xpi"})
        EXPECT_TRUE(there.count(firefox)) << firefox;
    EXPECT_TRUE(there.count("etc/chromium/native-messaging-hosts/desk.brisko.bridge.json"));

    const Ran removed =
        run(QStringLiteral("dpkg"),
            QStringList(dpkg) << QStringLiteral("--remove") << QStringLiteral("brisko-desk"));
    ASSERT_EQ(removed.code, 0) << removed.err.toStdString();
    EXPECT_EQ(ours(), std::set<std::string>{});
    const Ran purged =
        run(QStringLiteral("dpkg"),
            QStringList(dpkg) << QStringLiteral("--purge") << QStringLiteral("brisko-desk"));
    EXPECT_EQ(purged.code, 0) << purged.err.toStdString();
    EXPECT_EQ(ours(), std::set<std::string>{});
}

TEST_F(Package, LintianFindsNoErrors) {
    const QString lintian = tool("lintian");
    if (lintian.isEmpty())
        GTEST_SKIP() << "lintian is not installed";
    const Ran ran = run(lintian, {QStringLiteral("--fail-on"), QStringLiteral("error"), m_deb},
                        QProcessEnvironment::systemEnvironment(), 240);
    EXPECT_EQ(ran.code, 0) << ran.out.toStdString() << ran.err.toStdString();
    for (const QString& line : ran.out.split(u'\n'))
        EXPECT_FALSE(line.startsWith(QLatin1String("E:"))) << line.toStdString();
    std::cout << "  lintian: "
              << (ran.out.trimmed().isEmpty() ? QStringLiteral("nothing to say")
                                              : ran.out.trimmed())
                     .toStdString()
              << "\n";
}

} // namespace
