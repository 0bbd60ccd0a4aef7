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
#include <tuple>

// Named in the cases' names, found there by argument lookup (the kind is a global type).
static void PrintTo(HostManifestKind kind, std::ostream* out) {
    *out << (kind == HostManifestKind::allowedExtensions ? "Firefox's" : "Chromium's");
}

namespace {

using NativeHostManifests::Outcome;

// Both host paths serve only as text to compare. No test creates a program at either, so a
// description's outcome depends on the path written in it and not on what lies there.
const QString kHost = QStringLiteral("/opt/brisko/libexec/brisko-desk/brisko-native-host");
const QString kOtherHost = QStringLiteral("/home/old-checkout/build/brisko-native-host");

// The two kinds differ in the key that lists who may use the host. The tests use these short names
// because Brave shares Chromium's kind.
constexpr HostManifestKind kChromium = HostManifestKind::allowedOrigins;
constexpr HostManifestKind kFirefox = HostManifestKind::allowedExtensions;

const char* allowedKey(HostManifestKind kind) {
    return kind == kFirefox ? "allowed_extensions" : "allowed_origins";
}
// Firefox is matched by its add-on id, the Chromium family by the extension's whole origin. An id
// under the origins key, or the reverse, does not count as ours in namedHost.
const char* ourExtension(HostManifestKind kind) {
    return kind == kFirefox ? bridge::kFirefoxExtensionId : bridge::kExtensionOrigin;
}
// Has the right form for its kind but belongs to someone else, so a description with it differs
// from ours in nothing but the extension.
const char* anotherExtension(HostManifestKind kind) {
    return kind == kFirefox ? "other@example.org"
                            : "chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/";
}
HostManifestKind otherKind(HostManifestKind kind) {
    return kind == kFirefox ? kChromium : kFirefox;
}

// A description as another program might lay it out, for a browser of that kind.
QByteArray manifestNaming(HostManifestKind kind, const QString& host,
                          const char* extension = nullptr) {
    // QJsonDocument's default layout is indented, with one extension in the list. OursAlready
    // relies on this text being kept byte for byte although keep() did not write it.
    return QJsonDocument(
               QJsonObject{
                   {QStringLiteral("name"), QLatin1String(bridge::kHostName)},
                   {QStringLiteral("description"), QStringLiteral("Brisko")},
                   {QStringLiteral("path"), host},
                   {QStringLiteral("type"), QStringLiteral("stdio")},
                   {QLatin1String(allowedKey(kind)),
                    QJsonArray{QLatin1String(extension ? extension : ourExtension(kind))}},
               })
        .toJson();
}

// The program a description names, or nothing when it is no description of ours of that
// kind.
QString namedHost(const QString& path, HostManifestKind kind = kChromium) {
    // Text that does not parse gives an empty object here. Its name then reads as an empty string,
    // the first test fails, and the result is an empty path instead of a crash or a stale answer.
    const QJsonObject o = QJsonDocument::fromJson(readAll(path)).object();
    // The list must hold exactly our one extension, and the other family's key must be absent. A
    // description carrying both keys therefore counts as neither kind, even when its path is
    // right.
    if (o.value(QLatin1String("name")).toString() != QLatin1String(bridge::kHostName) ||
        o.value(QLatin1String("type")).toString() != QLatin1String("stdio") ||
        o.value(QLatin1String(allowedKey(kind))).toArray() !=
            QJsonArray{QLatin1String(ourExtension(kind))} ||
        o.contains(QLatin1String(allowedKey(otherKind(kind)))))
        return {};
    return o.value(QLatin1String("path")).toString();
}

// What a case's two functions get to work with. Only `outside` exists when `before` runs. The
// browser's folder and our description are bare paths until the case or keep() makes them.
struct Folder {
    HostManifestKind kind;
    QString folder;  // the browser's folder of host descriptions
    QString target;  // our description in it
    QString outside; // a folder of the test's beside it
};

// One starting state and what must come of it. `before` lays out the files, keep() runs once with
// kHost, its result is compared with `outcome`, and `after` looks at the disk. Neither function
// may assume a browser kind: each case runs for both, so they take it from the Folder.
struct KeepCase {
    const char* scenario;
    std::function<void(const Folder&)> before;
    Outcome outcome;
    std::function<void(const Folder&)> after;
};

// Lets googletest show the scenario's name for a failing case. Without it, it would dump the bytes
// of the struct.
void PrintTo(const KeepCase& c, std::ostream* out) {
    *out << c.scenario;
}

// A helper because ASSERT_TRUE needs a function returning void. A failure leaves only this helper,
// is recorded, and the calling case goes on.
void makeFolder(const Folder& f) {
    ASSERT_TRUE(QDir().mkpath(f.folder));
}

// Makes a symbolic link at `path`. The target need not exist, which ALinkToNothing depends on.
void link(const QString& target, const QString& path) {
    ASSERT_TRUE(QFile::link(target, path));
}

// The common end of the Written cases: a plain file of the right kind that names kHost, whatever
// was there before.
void expectNamesOurHost(const Folder& f) {
    // isFile() follows links, so it would also accept a link to a file. The check after it makes
    // sure the description itself is a regular file.
    EXPECT_TRUE(QFileInfo(f.target).isFile());
    EXPECT_FALSE(QFileInfo(f.target).isSymLink());
    EXPECT_EQ(namedHost(f.target, f.kind), kHost);
    // Readable by everyone and writable by the owner alone, whatever mode a replaced file had.
    EXPECT_EQ(modeOf(f.target), mode_t(0644));
}

// Fourteen starting states, each run for both kinds, so 28 tests. Written is expected where our
// description is missing, damaged, or wrong in host, extension or kind. Kept is for one that
// already serves. LeftAlone is for links leading elsewhere, folders and read-only things, and
// Failed for a place where no folder can be made.
const KeepCase kKeepCases[] = {
    {.scenario = "MissingWithItsFolder",
     .before = [](const Folder&) {},
     .outcome = Outcome::Written,
     .after = expectNamesOurHost},
    {.scenario = "MissingInAFolderOfOtherHosts",
     .before =
         [](const Folder& f) {
             // The folder already belongs to other hosts too. The neighbour's file must come
             // through with its text unchanged, and the test body lets this one extra name pass
             // when it looks for leftovers.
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
             writeFile(f.target, manifestNaming(f.kind, kHost));
         },
     .outcome = Outcome::Kept,
     .after = [](const Folder& f) { EXPECT_EQ(readAll(f.target), manifestNaming(f.kind, kHost)); }},
    {.scenario = "OursNamingAnotherHost",
     .before =
         [](const Folder& f) {
             // Right in everything but the path, as after the program has moved. This is the plain
             // case of a description that is ours but out of date.
             makeFolder(f);
             writeFile(f.target, manifestNaming(f.kind, kOtherHost));
         },
     .outcome = Outcome::Written,
     .after = expectNamesOurHost},
    {.scenario = "OursForAnotherExtension",
     .before =
         [](const Folder& f) {
             // The path is already kHost, so a check of the path alone would keep this file and
             // the browser would turn our extension away.
             makeFolder(f);
             writeFile(f.target, manifestNaming(f.kind, kHost, anotherExtension(f.kind)));
         },
     .outcome = Outcome::Written,
     .after = expectNamesOurHost},
    {.scenario = "OursOfTheOtherBrowsersKind",
     .before =
         [](const Folder& f) {
             makeFolder(f);
             // Copied from the other family's folder: right host, but this browser would not
             // let our extension use it.
             writeFile(f.target, manifestNaming(otherKind(f.kind), kHost));
         },
     .outcome = Outcome::Written,
     .after = expectNamesOurHost},
    {.scenario = "Damaged",
     .before =
         [](const Folder& f) {
             makeFolder(f);
             // Cut off inside a string, so it is no valid JSON and names no host. Under our file
             // name that counts as ours to write again.
             writeFile(f.target, "{\"name\": \"desk.brisko.bri");
         },
     .outcome = Outcome::Written,
     .after = expectNamesOurHost},
    {.scenario = "ALinkToOurs",
     .before =
         [](const Folder& f) {
             // The link leads to a description that already serves, so there is nothing to write.
             // The link has to stay a link and its target has to keep its bytes.
             makeFolder(f);
             writeFile(f.outside + QStringLiteral("/mine.json"), manifestNaming(f.kind, kHost));
             link(f.outside + QStringLiteral("/mine.json"), f.target);
         },
     .outcome = Outcome::Kept,
     .after =
         [](const Folder& f) {
             EXPECT_TRUE(QFileInfo(f.target).isSymLink());
             EXPECT_EQ(readAll(f.outside + QStringLiteral("/mine.json")),
                       manifestNaming(f.kind, kHost));
         }},
    {.scenario = "ALinkPointingElsewhere",
     .before =
         [](const Folder& f) {
             // The same host mismatch that is rewritten in a plain file. Behind a link it is not:
             // writing through it would change a file kept elsewhere, and replacing it would
             // remove the link.
             makeFolder(f);
             writeFile(f.outside + QStringLiteral("/dotfiles.json"),
                       manifestNaming(f.kind, kOtherHost));
             link(f.outside + QStringLiteral("/dotfiles.json"), f.target);
         },
     .outcome = Outcome::LeftAlone,
     .after =
         [](const Folder& f) {
             // Both halves matter: the link still points where it did, and the file behind it
             // still names the other host.
             EXPECT_EQ(QFileInfo(f.target).symLinkTarget(),
                       f.outside + QStringLiteral("/dotfiles.json"));
             EXPECT_EQ(readAll(f.outside + QStringLiteral("/dotfiles.json")),
                       manifestNaming(f.kind, kOtherHost));
         }},
    {.scenario = "ALinkToNothing",
     .before =
         [](const Folder& f) {
             makeFolder(f);
             // A dangling link looks like a missing file to any check that follows links. Taking
             // it for one would either create the target or replace the link.
             link(f.outside + QStringLiteral("/gone.json"), f.target);
         },
     .outcome = Outcome::LeftAlone,
     .after =
         [](const Folder& f) {
             EXPECT_TRUE(QFileInfo(f.target).isSymLink());
             // Would be true if the description had been written through the link.
             EXPECT_FALSE(QFileInfo::exists(f.outside + QStringLiteral("/gone.json")));
         }},
    {.scenario = "AFolderInTheWay",
     .before =
         [](const Folder& f) {
             // Makes the browser's folder as well, then a folder under the very name of our
             // description. The file inside shows afterwards that it was not emptied or swapped.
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
             writeFile(f.target, manifestNaming(f.kind, kOtherHost));
             // The folder itself stays writable, so a new file could still be renamed over this
             // one. The file's own mode has to be what stops the rewrite, and the check for 0444
             // afterwards shows that it was not loosened either.
             ASSERT_EQ(chmod(QFile::encodeName(f.target).constData(), 0444), 0);
         },
     .outcome = Outcome::LeftAlone,
     .after =
         [](const Folder& f) {
             EXPECT_EQ(readAll(f.target), manifestNaming(f.kind, kOtherHost));
             EXPECT_EQ(modeOf(f.target), mode_t(0444));
         }},
    {.scenario = "ReadOnlyFolder",
     .before =
         [](const Folder& f) {
             makeFolder(f);
             // Can be listed and entered, but nothing can be created in it. The mode is put back
             // at the end of the test body. Root is not held by such modes, so the case needs an
             // ordinary user.
             ASSERT_EQ(chmod(QFile::encodeName(f.folder).constData(), 0555), 0);
         },
     .outcome = Outcome::LeftAlone,
     .after = [](const Folder& f) { EXPECT_FALSE(QFileInfo::exists(f.target)); }},
    {.scenario = "AFileWhereTheFolderBelongs",
     .before =
         [](const Folder& f) {
             // Makes only the parent, so that the next line can put a file at the folder's own
             // path. No folder can then be made there, and this is the one case that ends in
             // Failed.
             ASSERT_TRUE(QDir().mkpath(QFileInfo(f.folder).absolutePath()));
             writeFile(f.folder, "not a folder");
         },
     .outcome = Outcome::Failed,
     .after = [](const Folder& f) { EXPECT_EQ(readAll(f.folder), "not a folder"); }},
};

// Each case in Chromium's folder with its kind of description, and in Firefox's with its.
using KeepParam = std::tuple<KeepCase, HostManifestKind>;
// Runs every pairing of a case and a kind, as the instantiation below combines them.
class NativeHostManifestsKeep : public ::testing::TestWithParam<KeepParam> {};

// Sets up the paths for the kind, lets the case prepare them, calls keep() once, then checks the
// outcome, the reason, the disk and that no extra files are left.
TEST_P(NativeHostManifestsKeep, LeavesWhatTheCaseSays) {
    const auto& [c, kind] = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder =
        dir.filePath(kind == kFirefox ? QStringLiteral("home/.mozilla/native-messaging-hosts")
                                      : QStringLiteral("config/chromium/NativeMessagingHosts"));
    // The target's name comes from the code under test, so the cases follow if the host's name
    // changes.
    const Folder f{kind, folder, folder + u'/' + NativeHostManifests::fileName(),
                   dir.filePath(QStringLiteral("outside"))};
    // Made for every case, since the link cases write into it. The browser's folder is
    // deliberately not made: MissingWithItsFolder expects keep() to do that.
    ASSERT_TRUE(QDir().mkpath(f.outside));
    c.before(f);

    QString why;
    EXPECT_EQ(NativeHostManifests::keep(f.folder, kind, kHost, &why), c.outcome)
        << why.toStdString();
    // A reason is given exactly when the description could not be brought in order. Written and
    // Kept must leave it empty, LeftAlone and Failed must fill it.
    EXPECT_EQ(why.isEmpty(), c.outcome == Outcome::Written || c.outcome == Outcome::Kept)
        << why.toStdString();
    c.after(f);
    // Whatever happened, no half-written file of ours stays behind.
    const QFileInfo info(f.folder);
    // False for AFileWhereTheFolderBelongs, where there is nothing to list.
    if (info.isDir()) {
        // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
        // Folders are not, which lets AFolderInTheWay pass.
        for (const QString& name : QDir(f.folder).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(name == NativeHostManifests::fileName() ||
                        name == QLatin1String("org.example.other.json"))
                << name.toStdString();
        // ReadOnlyFolder leaves the folder at 0555. It has to be writable again before `dir` goes
        // out of scope and removes what is in it.
        chmod(QFile::encodeName(f.folder).constData(), 0755);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NativeHostManifestsKeep,
                         ::testing::Combine(::testing::ValuesIn(kKeepCases),
                                            ::testing::Values(kChromium, kFirefox)),
                         [](const auto& info) {
                             // Gives names such as Damaged_Firefox. Googletest takes only letters,
                             // digits and underscores here and wants each name once, so scenarios
                             // must be written without spaces and may not repeat.
                             return std::string(std::get<0>(info.param).scenario) +
                                    (std::get<1>(info.param) == kFirefox ? "_Firefox"
                                                                         : "_Chromium");
                         });

// Kept must mean that the file was not touched, not that it was rewritten with the same text.
TEST(NativeHostManifests, OursAlreadyIsNotWrittenAgain) {
    for (const HostManifestKind kind : {kChromium, kFirefox}) {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("hosts"));
        ASSERT_EQ(NativeHostManifests::keep(folder, kind, kHost), Outcome::Written);
        const QString path = folder + u'/' + NativeHostManifests::fileName();
        struct stat first {};
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &first), 0);
        EXPECT_EQ(NativeHostManifests::keep(folder, kind, kHost), Outcome::Kept);
        struct stat second {};
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &second), 0);
        // A new file renamed into place would normally have another inode, and one rewritten in
        // place a newer modification time. The two checks cover both ways of writing.
        EXPECT_EQ(first.st_ino, second.st_ino);
        EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);
    }
}

// Firefox's description below the home folder with its add-on id, the Chromium family's below
// the configuration folder with the extension's origin; nothing for a browser not installed.
TEST(NativeHostManifests, EachInstalledBrowserGetsItsOwnKindInItsOwnFolderAndNoOtherDoes) {
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString config = dir.filePath(QStringLiteral("config"));
    // Stands in for the search for installed browsers, so the result does not depend on the
    // machine. Two of the three share the Chromium kind but have folders of their own.
    const auto installed = [](const LinuxBrowser& b) {
        return b.bundleID == "org.mozilla.firefox" || b.bundleID == "org.chromium.Chromium" ||
               b.bundleID == "com.brave.Browser";
    };
    const auto kept = NativeHostManifests::keepForInstalledBrowsers(
        kHost, {.home = home, .configHome = config}, installed);
    // One entry for each browser accepted above. This has to be an ASSERT, because the lines below
    // index the list.
    ASSERT_EQ(kept.size(), 3u);
    const QString firefox = home + QStringLiteral("/.mozilla/native-messaging-hosts/") +
                            NativeHostManifests::fileName();
    const QString chromium = config + QStringLiteral("/chromium/NativeMessagingHosts/") +
                             NativeHostManifests::fileName();
    const QString brave = config +
                          QStringLiteral("/BraveSoftware/Brave-Browser/NativeMessagingHosts/") +
                          NativeHostManifests::fileName();
    // The order is part of what is checked: Firefox, Chromium, Brave.
    EXPECT_EQ(kept[0].path, firefox);
    EXPECT_EQ(kept[1].path, chromium);
    EXPECT_EQ(kept[2].path, brave);
    for (const auto& k : kept)
        EXPECT_EQ(k.outcome, Outcome::Written) << k.why.toStdString();
    EXPECT_EQ(namedHost(firefox, kFirefox), kHost);
    EXPECT_EQ(namedHost(chromium, kChromium), kHost);
    EXPECT_EQ(namedHost(brave, kChromium), kHost);
    // Only those browsers' folders were made.
    EXPECT_EQ(QDir(home).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral(".mozilla")}));
    // Brave's path is two levels deep below the configuration folder, so only its first part,
    // BraveSoftware, shows here.
    EXPECT_EQ(QDir(config).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("BraveSoftware"), QStringLiteral("chromium")}));

    // At the next start all is as it should be: nothing written again.
    for (const auto& k : NativeHostManifests::keepForInstalledBrowsers(
             kHost, {.home = home, .configHome = config}, installed))
        EXPECT_EQ(k.outcome, Outcome::Kept) << k.path.toStdString();
}

// Without folders given: the home folder and $XDG_CONFIG_HOME of the environment, as the
// browsers themselves take them.
TEST(NativeHostManifests, TheUsersFoldersComeFromTheEnvironment) {
    QTemporaryDir dir;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // The two folders are siblings, and `elsewhere` is not below `home`. A Chromium path built
    // from the home folder instead of XDG_CONFIG_HOME would therefore differ.
    qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("elsewhere"))));
    const auto installed = [](const LinuxBrowser& b) {
        return b.bundleID == "org.mozilla.firefox" || b.bundleID == "org.chromium.Chromium";
    };
    const auto kept = NativeHostManifests::keepForInstalledBrowsers(kHost, {}, installed);
    // Put back before the first assertion, whose early return would otherwise leave this test's
    // folders to the tests after it.
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].path, dir.filePath(QStringLiteral("home/.mozilla/native-messaging-hosts/")) +
                                NativeHostManifests::fileName());
    EXPECT_EQ(kept[1].path,
              dir.filePath(QStringLiteral("elsewhere/chromium/NativeMessagingHosts/")) +
                  NativeHostManifests::fileName());
    for (const auto& k : kept) {
        EXPECT_EQ(k.outcome, Outcome::Written) << k.why.toStdString();
        EXPECT_TRUE(QFileInfo::exists(k.path)) << k.path.toStdString();
    }
}

TEST(NativeHostManifests, TheDescriptionIsTheOneEachBrowserReads) {
    // A space and quotation marks in the path: it must come back the same after parsing, which
    // pasting it into the text unescaped would not give.
    const QString host = QStringLiteral("/usr/libexec/a \"b\"/host");
    for (const HostManifestKind kind : {kChromium, kFirefox}) {
        const QJsonObject o =
            QJsonDocument::fromJson(NativeHostManifests::manifest(kind, host)).object();
        EXPECT_EQ(o.value(QLatin1String("name")).toString(), QLatin1String(bridge::kHostName));
        EXPECT_EQ(o.value(QLatin1String("path")).toString(), host);
        EXPECT_EQ(o.value(QLatin1String("type")).toString(), QStringLiteral("stdio"));
        // As many as in manifestNaming: name, description, path, type and the list of extensions.
        // An additional key would show up here.
        EXPECT_EQ(o.keys().size(), 5);
        EXPECT_EQ(o.value(QLatin1String(allowedKey(kind))).toArray(),
                  QJsonArray{QLatin1String(ourExtension(kind))});
    }
    // Browsers look a host up by its name, as a file called that name with .json after it.
    EXPECT_EQ(NativeHostManifests::fileName(),
              QLatin1String(bridge::kHostName) + QStringLiteral(".json"));
}

} // namespace
