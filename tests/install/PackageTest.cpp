// The Debian package CPack makes from this build: its files (the install's, the browsers' own,
// nothing under /etc), its control data (dependencies from the libraries' shlibs, the
// maintainer scripts and what they do to a root of the test's own), and lintian's verdict.

#include "InstallTest.h"
#include "TestFiles.h"

#include "platform/linux/LinuxBrowsers.h"
#include "platform/linux/bridge/NativeHostManifests.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

const QString kPackagedManifest = QStringLiteral("/usr/share/brisko-desk/native-messaging-hosts/") +
                                  NativeHostManifests::fileName();

// The table's folders of one kind, each once; the Chromium family's (Firefox's take another
// kind of description, which the package does not put there yet).
QStringList tableFolders(std::string_view LinuxBrowser::*field) {
    QStringList folders;
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        if (b.hostManifest != HostManifestKind::allowedOrigins)
            continue;
        const QString folder = toQString(b.*field);
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    }
    return folders;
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
    for (const QString& folder : tableFolders(&LinuxBrowser::systemExtensionsFolder))
        expected.insert(folder.mid(1).toStdString() + "/brisko-desk");
    EXPECT_EQ(files, expected);

    // Unpacked: the description names the installed host, the browser's entry leads to the
    // extension, and the programs carry no debugging data.
    const QString tree = m_dir.filePath(QStringLiteral("tree"));
    dpkgDeb({QStringLiteral("--extract"), m_deb, tree});
    EXPECT_EQ(QJsonDocument::fromJson(readAll(tree + kPackagedManifest))
                  .object()
                  .value(QLatin1String("path"))
                  .toString(),
              QStringLiteral("/usr/libexec/brisko-desk/brisko-native-host"));
    for (const QString& folder : tableFolders(&LinuxBrowser::systemExtensionsFolder)) {
        const QFileInfo entry(tree + folder + QStringLiteral("/brisko-desk"));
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
    const QStringList folders = tableFolders(&LinuxBrowser::systemNativeMessagingFolder);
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
