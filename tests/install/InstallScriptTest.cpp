// scripts/install-browser-bridge.sh as a user of a build from source runs it: it adds the
// extension to each Firefox profile the user has, wherever Firefox keeps them, and writes no
// host description (the program does that at its start); with Brisko's package installed it
// adds nothing.

#include "InstallTest.h"
#include "TestFiles.h"

#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class InstallScript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(home("bin")));
        m_xpi = m_dir.filePath(QStringLiteral("built.xpi"));
        writeFile(m_xpi, "PK\x03\x04 the extension");
    }

    QString home(const char* path = nullptr) const {
        return m_dir.filePath(path ? QStringLiteral("home/") + QLatin1String(path)
                                   : QStringLiteral("home"));
    }

    // A profile Firefox lists in the profiles.ini of `folder` (below the home folder).
    QString addProfile(const char* folder, const char* name) {
        const QString base = home(folder);
        EXPECT_TRUE(QDir().mkpath(base + u'/' + QLatin1String(name)));
        writeFile(base + QStringLiteral("/profiles.ini"),
                  "[Profile0]\nName=default-esr\nIsRelative=1\nPath=" + QByteArray(name) +
                      "\n\n[General]\nStartWithLastProfile=1\nVersion=2\n");
        return base + u'/' + QLatin1String(name);
    }

    // dpkg-query as the package being installed or not makes it answer.
    void packageInstalled(bool installed) {
        const QString stub = home("bin/dpkg-query");
        writeFile(stub, installed ? "#!/bin/sh\necho /usr/lib/mozilla/extensions/x/" +
                                        QByteArray(bridge::kFirefoxExtensionId) + ".xpi\n"
                                  : "#!/bin/sh\nexit 1\n");
        ASSERT_TRUE(
            QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    Ran runScript() const {
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("PATH"), home("bin") + u':' + qEnvironmentVariable("PATH"));
        return run(sourcePath("scripts/install-browser-bridge.sh"),
                   {QStringLiteral("--xpi"), m_xpi}, env, 30);
    }

    static void expectHasTheExtension(const QString& profile) {
        SCOPED_TRACE(profile.toStdString());
        EXPECT_EQ(readAll(profile + QStringLiteral("/extensions/") +
                          QLatin1String(bridge::kFirefoxExtensionId) + QStringLiteral(".xpi")),
                  "PK\x03\x04 the extension");
        EXPECT_EQ(readAll(profile + QStringLiteral("/user.js")),
                  "user_pref(\"xpinstall.signatures.required\", false);\n"
                  "user_pref(\"extensions.autoDisableScopes\", 0);\n");
    }

    QTemporaryDir m_dir;
    QString m_xpi;
};

// Firefox keeps a user's profiles in ~/.mozilla/firefox or, for a new user of a recent one
// (Debian's ESR 153 among them), in ~/.config/mozilla/firefox.
TEST_F(InstallScript, AddsTheExtensionToEachProfileInEitherFolderAndWritesNoHostDescription) {
    packageInstalled(false);
    const QString legacy = addProfile(".mozilla/firefox", "abc.default-esr");
    const QString xdg = addProfile(".config/mozilla/firefox", "def.default-esr");
    const Ran ran = runScript();
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    expectHasTheExtension(legacy);
    expectHasTheExtension(xdg);
    EXPECT_TRUE(ran.out.contains(legacy)) << ran.out.toStdString();
    EXPECT_TRUE(ran.out.contains(xdg)) << ran.out.toStdString();
    EXPECT_TRUE(ran.out.contains(QLatin1String("start it once more")));

    // Run again: nothing doubled.
    ASSERT_EQ(runScript().code, 0);
    expectHasTheExtension(legacy);
    expectHasTheExtension(xdg);

    // The helper's description is the program's to write, for Firefox too.
    for (const std::string& file : filesBelow(home()))
        EXPECT_EQ(file.find(bridge::kHostName), std::string::npos) << file;
}

TEST_F(InstallScript, WithThePackageInstalledAddsNothingAndSaysToRestartFirefox) {
    packageInstalled(true);
    const QString profile = addProfile(".config/mozilla/firefox", "def.default-esr");
    const Ran ran = runScript();
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    EXPECT_EQ(QDir(profile).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_TRUE(ran.out.contains(QLatin1String("There is nothing to add")))
        << ran.out.toStdString();
    EXPECT_TRUE(ran.out.contains(QLatin1String("start it once more")));
}

TEST_F(InstallScript, WithoutAProfileSaysHowToGetOne) {
    packageInstalled(false);
    const Ran ran = runScript();
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    EXPECT_TRUE(ran.out.contains(QLatin1String("no profile found"))) << ran.out.toStdString();
    EXPECT_TRUE(ran.out.contains(QLatin1String("--firefox-profile")));
}

} // namespace
