// The host descriptions the program keeps for each user's browsers: written whole where there
// is none or ours names another program, never anything else replaced or removed.

#include "platform/linux/bridge/NativeHostManifests.h"
#include "platform/linux/LinuxBrowsers.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sys/stat.h>

namespace {

using NativeHostManifests::Outcome;

const QString kHost = QStringLiteral("/opt/brisko/libexec/brisko-desk/brisko-native-host");
const QString kOtherHost = QStringLiteral("/home/old-checkout/build/brisko-native-host");

QByteArray manifestNaming(const QString& host, const char* origin = bridge::kExtensionOrigin) {
    return QJsonDocument(QJsonObject{
                             {QStringLiteral("name"), QLatin1String(bridge::kHostName)},
                             {QStringLiteral("description"), QStringLiteral("Brisko")},
                             {QStringLiteral("path"), host},
                             {QStringLiteral("type"), QStringLiteral("stdio")},
                             {QStringLiteral("allowed_origins"), QJsonArray{QLatin1String(origin)}},
                         })
        .toJson();
}

// The program a description names, or nothing when it is no description of ours.
QString namedHost(const QString& path) {
    const QJsonObject o = QJsonDocument::fromJson(readAll(path)).object();
    if (o.value(QLatin1String("name")).toString() != QLatin1String(bridge::kHostName) ||
        o.value(QLatin1String("type")).toString() != QLatin1String("stdio") ||
        o.value(QLatin1String("allowed_origins")).toArray() !=
            QJsonArray{QLatin1String(bridge::kExtensionOrigin)})
        return {};
    return o.value(QLatin1String("path")).toString();
}

struct Folder {
    QString folder;  // the browser's NativeMessagingHosts
    QString target;  // our description in it
    QString outside; // a folder of the test's beside it
};

struct KeepCase {
    const char* scenario;
    std::function<void(const Folder&)> before;
    Outcome outcome;
    std::function<void(const Folder&)> after;
};

void PrintTo(const KeepCase& c, std::ostream* out) {
    *out << c.scenario;
}

void makeFolder(const Folder& f) {
    ASSERT_TRUE(QDir().mkpath(f.folder));
}

void link(const QString& target, const QString& path) {
    ASSERT_TRUE(QFile::link(target, path));
}

void expectNamesOurHost(const Folder& f) {
    EXPECT_TRUE(QFileInfo(f.target).isFile());
    EXPECT_FALSE(QFileInfo(f.target).isSymLink());
    EXPECT_EQ(namedHost(f.target), kHost);
    EXPECT_EQ(modeOf(f.target), mode_t(0644));
}

const KeepCase kKeepCases[] = {
    {.scenario = "MissingWithItsFolder",
     .before = [](const Folder&) {},
     .outcome = Outcome::Written,
     .after = expectNamesOurHost},
    {.scenario = "MissingInAFolderOfOtherHosts",
     .before =
         [](const Folder& f) {
             makeFolder(f);
             writeFile(f.folder + QStringLiteral("/org.example.other.json"), "{\"other\": 1}");
         },
     .outcome = Outcome::Written,
     .after =
         [](const Folder& f) {
             expectNamesOurHost(f);
             EXPECT_EQ(readAll(f.folder + QStringLiteral("/org.example.other.json")),
                       "{\"other\": 1}");
         }},
    {.scenario = "OursAlready",
     .before =
         [](const Folder& f) {
             makeFolder(f);
             // Laid out as someone else would: it still counts, and stays byte for byte.
             writeFile(f.target, manifestNaming(kHost));
         },
     .outcome = Outcome::Kept,
     .after = [](const Folder& f) { EXPECT_EQ(readAll(f.target), manifestNaming(kHost)); }},
    {.scenario = "OursNamingAnotherHost",
     .before =
         [](const Folder& f) {
             makeFolder(f);
             writeFile(f.target, manifestNaming(kOtherHost));
         },
     .outcome = Outcome::Written,
     .after = expectNamesOurHost},
    {.scenario = "OursForAnotherExtension",
     .before =
         [](const Folder& f) {
             makeFolder(f);
             writeFile(
                 f.target,
                 manifestNaming(kHost, "chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/"));
         },
     .outcome = Outcome::Written,
     .after = expectNamesOurHost},
    {.scenario = "Damaged",
     .before =
         [](const Folder& f) {
             makeFolder(f);
             writeFile(f.target, "{\"name\": \"desk.brisko.bri");
         },
     .outcome = Outcome::Written,
     .after = expectNamesOurHost},
    {.scenario = "ALinkToOurs",
     .before =
         [](const Folder& f) {
             makeFolder(f);
             writeFile(f.outside + QStringLiteral("/mine.json"), manifestNaming(kHost));
             link(f.outside + QStringLiteral("/mine.json"), f.target);
         },
     .outcome = Outcome::Kept,
     .after =
         [](const Folder& f) {
             EXPECT_TRUE(QFileInfo(f.target).isSymLink());
             EXPECT_EQ(readAll(f.outside + QStringLiteral("/mine.json")), manifestNaming(kHost));
         }},
    {.scenario = "ALinkPointingElsewhere",
     .before =
         [](const Folder& f) {
             makeFolder(f);
             writeFile(f.outside + QStringLiteral("/dotfiles.json"), manifestNaming(kOtherHost));
             link(f.outside + QStringLiteral("/dotfiles.json"), f.target);
         },
     .outcome = Outcome::LeftAlone,
     .after =
         [](const Folder& f) {
             EXPECT_EQ(QFileInfo(f.target).symLinkTarget(),
                       f.outside + QStringLiteral("/dotfiles.json"));
             EXPECT_EQ(readAll(f.outside + QStringLiteral("/dotfiles.json")),
                       manifestNaming(kOtherHost));
         }},
    {.scenario = "ALinkToNothing",
     .before =
         [](const Folder& f) {
             makeFolder(f);
             link(f.outside + QStringLiteral("/gone.json"), f.target);
         },
     .outcome = Outcome::LeftAlone,
     .after =
         [](const Folder& f) {
             EXPECT_TRUE(QFileInfo(f.target).isSymLink());
             EXPECT_FALSE(QFileInfo::exists(f.outside + QStringLiteral("/gone.json")));
         }},
    {.scenario = "AFolderInTheWay",
     .before =
         [](const Folder& f) {
             ASSERT_TRUE(QDir().mkpath(f.target));
             writeFile(f.target + QStringLiteral("/inside"), "kept");
         },
     .outcome = Outcome::LeftAlone,
     .after =
         [](const Folder& f) {
             EXPECT_TRUE(QFileInfo(f.target).isDir());
             EXPECT_EQ(readAll(f.target + QStringLiteral("/inside")), "kept");
         }},
    {.scenario = "ReadOnlyAndNamingAnotherHost",
     .before =
         [](const Folder& f) {
             makeFolder(f);
             writeFile(f.target, manifestNaming(kOtherHost));
             ASSERT_EQ(chmod(QFile::encodeName(f.target).constData(), 0444), 0);
         },
     .outcome = Outcome::LeftAlone,
     .after =
         [](const Folder& f) {
             EXPECT_EQ(readAll(f.target), manifestNaming(kOtherHost));
             EXPECT_EQ(modeOf(f.target), mode_t(0444));
         }},
    {.scenario = "ReadOnlyFolder",
     .before =
         [](const Folder& f) {
             makeFolder(f);
             ASSERT_EQ(chmod(QFile::encodeName(f.folder).constData(), 0555), 0);
         },
     .outcome = Outcome::LeftAlone,
     .after = [](const Folder& f) { EXPECT_FALSE(QFileInfo::exists(f.target)); }},
    {.scenario = "AFileWhereTheFolderBelongs",
     .before =
         [](const Folder& f) {
             ASSERT_TRUE(QDir().mkpath(QFileInfo(f.folder).absolutePath()));
             writeFile(f.folder, "not a folder");
         },
     .outcome = Outcome::Failed,
     .after = [](const Folder& f) { EXPECT_EQ(readAll(f.folder), "not a folder"); }},
};

class NativeHostManifestsKeep : public ::testing::TestWithParam<KeepCase> {};

TEST_P(NativeHostManifestsKeep, LeavesWhatTheCaseSays) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Folder f{dir.filePath(QStringLiteral("config/chromium/NativeMessagingHosts")),
                   dir.filePath(QStringLiteral("config/chromium/NativeMessagingHosts/")) +
                       NativeHostManifests::fileName(),
                   dir.filePath(QStringLiteral("outside"))};
    ASSERT_TRUE(QDir().mkpath(f.outside));
    GetParam().before(f);

    QString why;
    EXPECT_EQ(NativeHostManifests::keep(f.folder, kHost, &why), GetParam().outcome)
        << why.toStdString();
    EXPECT_EQ(why.isEmpty(),
              GetParam().outcome == Outcome::Written || GetParam().outcome == Outcome::Kept)
        << why.toStdString();
    GetParam().after(f);
    // Whatever happened, no half-written file of ours stays behind.
    const QFileInfo folder(f.folder);
    if (folder.isDir()) {
        for (const QString& name : QDir(f.folder).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(name == NativeHostManifests::fileName() ||
                        name == QLatin1String("org.example.other.json"))
                << name.toStdString();
        chmod(QFile::encodeName(f.folder).constData(), 0755);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NativeHostManifestsKeep, ::testing::ValuesIn(kKeepCases),
                         [](const auto& info) { return std::string(info.param.scenario); });

TEST(NativeHostManifests, OursAlreadyIsNotWrittenAgain) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("hosts"));
    ASSERT_EQ(NativeHostManifests::keep(folder, kHost), Outcome::Written);
    const QString path = folder + u'/' + NativeHostManifests::fileName();
    struct stat first {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &first), 0);
    EXPECT_EQ(NativeHostManifests::keep(folder, kHost), Outcome::Kept);
    struct stat second {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);
}

TEST(NativeHostManifests, EachInstalledBrowserGetsItsOwnFolderAndNoOtherDoes) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    const auto installed = [](const LinuxBrowser& b) {
        return b.bundleID == "org.chromium.Chromium" || b.bundleID == "com.brave.Browser";
    };
    const auto kept = NativeHostManifests::keepForInstalledBrowsers(kHost, config, installed);
    ASSERT_EQ(kept.size(), 2u);
    const QString chromium = config + QStringLiteral("/chromium/NativeMessagingHosts/") +
                             NativeHostManifests::fileName();
    const QString brave = config +
                          QStringLiteral("/BraveSoftware/Brave-Browser/NativeMessagingHosts/") +
                          NativeHostManifests::fileName();
    EXPECT_EQ(kept[0].path, chromium);
    EXPECT_EQ(kept[1].path, brave);
    for (const auto& k : kept)
        EXPECT_EQ(k.outcome, Outcome::Written) << k.why.toStdString();
    EXPECT_EQ(namedHost(chromium), kHost);
    EXPECT_EQ(namedHost(brave), kHost);
    // Only those two browsers' folders were made.
    EXPECT_EQ(QDir(config).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("BraveSoftware"), QStringLiteral("chromium")}));
}

TEST(NativeHostManifests, FirefoxGetsNoDescriptionOfChromiumsKind) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    const auto installed = [](const LinuxBrowser& b) {
        return b.bundleID == "org.mozilla.firefox";
    };
    EXPECT_TRUE(NativeHostManifests::keepForInstalledBrowsers(kHost, config, installed).empty());
    EXPECT_FALSE(QFileInfo::exists(config));
}

TEST(NativeHostManifests, TheDescriptionIsTheOneChromiumReads) {
    const QJsonObject o = QJsonDocument::fromJson(NativeHostManifests::chromiumManifest(
                                                      QStringLiteral("/usr/libexec/a \"b\"/host")))
                              .object();
    EXPECT_EQ(o.value(QLatin1String("name")).toString(), QLatin1String(bridge::kHostName));
    EXPECT_EQ(o.value(QLatin1String("path")).toString(),
              QStringLiteral("/usr/libexec/a \"b\"/host"));
    EXPECT_EQ(o.value(QLatin1String("type")).toString(), QStringLiteral("stdio"));
    EXPECT_EQ(o.value(QLatin1String("allowed_origins")).toArray(),
              QJsonArray{QLatin1String(bridge::kExtensionOrigin)});
    EXPECT_EQ(NativeHostManifests::fileName(),
              QLatin1String(bridge::kHostName) + QStringLiteral(".json"));
}

} // namespace
