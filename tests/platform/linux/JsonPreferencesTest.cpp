/*
 * Checks a store of typed preferences kept in one JSON file, using a real temporary folder and
 * real file system calls. Many tests write through one store and read back through a second one on
 * the same path, so that what reached the disk is judged and not what the first holds in memory.
 * Changes get to the disk by a turn of the event loop, by flush() or by the end of the store, and
 * a test has to bring about one of these before it looks at the file. Damaged input is judged by
 * the files moved aside, the captured warnings and the values still readable. Towards the end,
 * settings and statistics are built on top of a store to see what they make of odd values.
 */
#include "platform/linux/JsonPreferences.h"

#include "FakeClock.h"
#include "LogCapture.h"
#include "TestFiles.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Counts the times a file is put in place in its folder: every atomic rewrite renames a
// finished temporary file onto it, or links it there when there was none.
class RewriteCounter {
public:
    // Watches the folder and not the file, which may not exist yet and is a new inode after each
    // rewrite. The kernel reports only what happens from here on, so the counter has to be made
    // before the changes it should count.
    RewriteCounter(const QString& folder, const QString& name) : m_name(QFile::encodeName(name)) {
        // Non-blocking, so that count() can empty the queue and return instead of waiting for the
        // next event.
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Writing in place into a file that is already there raises neither event and so is not
        // counted.
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CREATE);
    }
    ~RewriteCounter() { ::close(m_fd); }
    // Gives the total since construction, not since the last call: it drains the waiting events
    // into m_count, which is kept between calls. A test therefore expects 1 after the first write
    // and 2 after the second.
    int count() {
        // The events are read in place through a cast, so the buffer needs their alignment. It
        // must also hold at least one event with the longest name, or the read fails.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            // An empty queue gives -1 with EAGAIN, the normal way out. Other errors end the count
            // here too.
            if (n <= 0)
                return m_count;
            // One read can deliver several events of different lengths, packed one after the
            // other.
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event about the folder itself carries no name, hence the check of len. The
                // comparison stops at the first NUL, so the padding after the name does no harm,
                // and temporary files under other names are passed over.
                if (event->len > 0 && m_name == event->name)
                    ++m_count;
                // len includes the padding of the name. For preferences.json, 16 characters and a
                // NUL are padded to 32 bytes, so with the 16-byte header the next event starts 48
                // bytes on.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    // Kept as encoded bytes, because the kernel reports names as bytes and not as QString.
    QByteArray m_name;
    int m_fd = -1;
    int m_count = 0;
};

// gtest makes a new fixture for each test, so each one starts with an empty folder of its own.
class JsonPreferencesTest : public ::testing::Test {
protected:
    QString file() const { return m_dir.filePath("preferences.json"); }
    // Whatever was moved aside: files, links, pipes and folders alike.
    QStringList setAside() const {
        // Without QDir::System, pipes and links that lead nowhere would be missing from the list,
        // and a test would take them for lost.
        return QDir(m_dir.path())
            .entryList({"preferences.json.bad-*"},
                       QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    QTemporaryDir m_dir;
};

// One row of the round trip table. The value is a variant, so the row fixes the stored type as
// well as the content.
struct RoundTrip {
    const char* key;
    PrefValue value;
};

// The first store is gone before the second opens, so each value has to pass through the file.
TEST_F(JsonPreferencesTest, EveryTypeSurvivesAReloadWithItsType) {
    QByteArray allBytes;
    // Each byte value once, including NUL and bytes that are no valid UTF-8, so data handled as
    // text anywhere on the way would come back changed.
    for (int i = 0; i < 256; ++i)
        allBytes.append(static_cast<char>(i));
    // The values sit where a type or digits could get lost. 9007199254740993 is 2^53 + 1, which a
    // double would round to 9007199254740992; 150.0 must not come back as an integer, nor the text
    // "150" as a number; 5e-324 is the smallest double above zero.
    const QList<RoundTrip> values{
        {.key = "text", .value = QString("nori")},
        {.key = "emptyText", .value = QString()},
        {.key = "unicodeText", .value = QStringLiteral("Hero \u00B7 peach & spice \U0001F431")},
        {.key = "numberLikeText", .value = QString("150")},
        {.key = "int", .value = qint64{4}},
        {.key = "zeroInt", .value = qint64{0}},
        {.key = "negativeInt", .value = qint64{-90}},
        {.key = "largeInt", .value = std::numeric_limits<qint64>::max()},
        {.key = "smallestInt", .value = std::numeric_limits<qint64>::min()},
        {.key = "beyondDoublePrecision", .value = qint64{9007199254740993}},
        {.key = "tenth", .value = 0.1},
        {.key = "wholeDouble", .value = 150.0},
        {.key = "negativeDouble", .value = -2.5},
        {.key = "hugeDouble", .value = 1e300},
        {.key = "tinyDouble", .value = 5e-324},
        {.key = "infinity", .value = std::numeric_limits<double>::infinity()},
        {.key = "negativeInfinity", .value = -std::numeric_limits<double>::infinity()},
        {.key = "true", .value = true},
        {.key = "false", .value = false},
        {.key = "binary", .value = allBytes},
        {.key = "emptyData", .value = QByteArray()},
    };
    {
        // No flush and no turn of the loop follows in this block: the end of the store does the
        // writing.
        JsonPreferences store(file());
        for (const auto& v : values)
            store.setValue(v.key, v.value);
        // Kept out of the table because NaN is unequal to itself, so the comparison below would
        // fail even for a correct reload.
        store.setValue("nan", std::numeric_limits<double>::quiet_NaN());
    }
    JsonPreferences reloaded(file());
    for (const auto& v : values) {
        const auto got = reloaded.value(v.key);
        // Has to stop the test: the next lines dereference the optional.
        ASSERT_TRUE(got.has_value()) << v.key;
        // Comparing the variants would notice a changed type too; the index apart tells a wrong
        // type from a wrong value when the test fails.
        EXPECT_EQ(got->index(), v.value.index()) << v.key;
        EXPECT_EQ(*got, v.value) << v.key;
    }
    const auto nan = reloaded.value("nan");
    ASSERT_TRUE(nan && std::holds_alternative<double>(*nan));
    EXPECT_TRUE(std::isnan(std::get<double>(*nan)));
    EXPECT_TRUE(setAside().isEmpty());
}

// Pins the form in the file itself. Round trips alone would still pass if writing and reading
// changed together, while files already on users' disks became unreadable.
TEST_F(JsonPreferencesTest, FileTagsEachValueWithItsType) {
    {
        JsonPreferences store(file());
        store.setValue("catSize", 150.0);
        store.setValue("rulesVersion", qint64{4});
        store.setValue("rules", QByteArray("[]"));
        store.setValue("breed", QString("nori"));
        store.setValue("guardOn", true);
    }
    const QJsonObject o = QJsonDocument::fromJson(readAll(file())).object();
    // The tag and not the spelling of the number tells a double from an integer: a whole 150 stays
    // a double because it stands under "double".
    EXPECT_EQ(o["catSize"].toObject(), (QJsonObject{{"double", 150}}));
    EXPECT_EQ(o["rulesVersion"].toObject(), (QJsonObject{{"int", 4}}));
    // W10= is the base64 form of the two bytes of [].
    EXPECT_EQ(o["rules"].toObject(), (QJsonObject{{"data", "W10="}}));
    EXPECT_EQ(o["breed"].toObject(), (QJsonObject{{"text", "nori"}}));
    EXPECT_EQ(o["guardOn"].toObject(), (QJsonObject{{"bool", true}}));
}

TEST_F(JsonPreferencesTest, ChangesAndRemovalsAreSignalledAndStored) {
    JsonPreferences store(file());
    QSignalSpy spy(&store, &Preferences::changed);
    store.setValue("breed", QString("tux"));
    store.setValue("homeX", 12.0);
    store.remove("homeX");
    // The signals arrive during the calls, before any turn of the loop. A removal is signalled
    // like a change, so two sets and one removal make three.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), "breed");
    EXPECT_EQ(spy.at(2).at(0).toString(), "homeX");
    EXPECT_FALSE(store.contains("homeX"));

    // The store is still alive here, so this turn of the loop is what writes the file for the
    // reload below.
    QCoreApplication::processEvents();
    JsonPreferences reloaded(file());
    EXPECT_EQ(reloaded.text("breed"), "tux");
    EXPECT_FALSE(reloaded.contains("homeX"));
}

TEST_F(JsonPreferencesTest, MissingFileStartsEmptyQuietlyAndIsCreatedAfterTheFirstChange) {
    // Begins before the store is made, so that a warning from its constructor would be caught as
    // well. A missing file is an ordinary first start and must not be reported as damage.
    const LogCapture log;
    JsonPreferences store(file());
    EXPECT_FALSE(store.contains("breed"));
    EXPECT_FALSE(QFileInfo::exists(file()));
    store.setValue("breed", QString("pip"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFileInfo::exists(file()));
    EXPECT_TRUE(log.warnings().isEmpty());
}

TEST_F(JsonPreferencesTest, FileIsPrivateAndItsMissingFoldersToo) {
    const QString nested = m_dir.filePath("config/brisko/preferences.json");
    JsonPreferences store(nested);
    store.setValue("a", true);
    // The first flush creates the file and the second replaces it. Both ways must end in mode
    // 0600, and each could leave a temporary file behind.
    store.flush();
    store.setValue("b", false);
    store.flush();
    EXPECT_EQ(modeOf(nested), 0600u);
    EXPECT_EQ(modeOf(m_dir.filePath("config")), 0700u);
    EXPECT_EQ(modeOf(m_dir.filePath("config/brisko")), 0700u);
    // Nothing but the store is left behind by the atomic writes.
    EXPECT_EQ(QDir(m_dir.filePath("config/brisko"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"preferences.json"});
}

TEST_F(JsonPreferencesTest, LooseModeOfAnEarlierFileIsTightenedOnTheNextWrite) {
    // A sound file, so that it is read and rewritten and not moved aside; only its mode is too
    // open.
    writeFile(file(), R"({"a":{"bool":true}})");
    ::chmod(QFile::encodeName(file()).constData(), 0644);
    JsonPreferences store(file());
    // A change is needed, since a flush with nothing new does not write and would leave the mode
    // as it was.
    store.setValue("b", true);
    store.flush();
    EXPECT_EQ(modeOf(file()), 0600u);
}

struct CorruptCase {
    // Becomes part of the test's name, where gtest allows only letters, digits and underscores.
    const char* scenario;
    QByteArray bytes;
};

class CorruptPreferencesFile : public JsonPreferencesTest,
                               public ::testing::WithParamInterface<CorruptCase> {};

// A file that is damaged as a whole is moved, not deleted: its bytes must stay the same both right
// after opening and after the store has written a new file in its place.
TEST_P(CorruptPreferencesFile, IsSetAsideKeptAndTheStoreStartsEmpty) {
    writeFile(file(), GetParam().bytes);
    const LogCapture log;
    JsonPreferences store(file());
    // The truncated case has a breed cut off in the middle; not even such a partial value may come
    // through.
    EXPECT_FALSE(store.contains("breed"));
    EXPECT_FALSE(store.contains("a"));
    ASSERT_EQ(setAside().size(), 1);
    EXPECT_EQ(readAll(m_dir.filePath(setAside().first())), GetParam().bytes);
    EXPECT_FALSE(log.warnings().isEmpty());

    store.setValue("breed", QString("nori"));
    QCoreApplication::processEvents();
    // Opens a second store while the first is alive, which works because the turn of the loop
    // above has already written the change.
    EXPECT_EQ(JsonPreferences(file()).text("breed"), "nori");
    EXPECT_EQ(readAll(m_dir.filePath(setAside().first())), GetParam().bytes);
}

// Nothing in these can be read: they are no JSON object at all.
INSTANTIATE_TEST_SUITE_P(
    JsonPreferences, CorruptPreferencesFile,
    ::testing::Values(CorruptCase{.scenario = "NotJson", .bytes = "breed=nori\n"},
                      CorruptCase{.scenario = "Truncated", .bytes = R"({"breed":{"text":"no)"},
                      CorruptCase{.scenario = "EmptyFile", .bytes = ""},
                      CorruptCase{.scenario = "TopLevelArray",
                                  .bytes = R"([{"breed":{"text":"nori"}}])"}),
    [](const auto& info) { return std::string(info.param.scenario); });

struct DamagedEntryCase {
    // Part of the test's name as well, so again only letters, digits and underscores.
    const char* scenario;
    // The damaged entry, stored under "a" between two sound ones.
    QByteArray entry;
};

class DamagedPreferencesEntry : public JsonPreferencesTest,
                                public ::testing::WithParamInterface<DamagedEntryCase> {};

// One damaged entry costs that entry only: it is named in the log, not used, and stays in the
// file as it came until a value of ours takes its key.
TEST_P(DamagedPreferencesEntry, IsLeftOutAndKeptAsItCameWhileTheRestIsRead) {
    // Joined as text so that the entry goes in exactly as given. FractionalInt, for one, gives
    // {"breed":{"text":"tux"},"a":{"int":1.5},"catSize":{"double":200}}. An entry must be valid
    // JSON by itself, or the whole file would count as damaged and be moved aside.
    const QByteArray bytes =
        R"({"breed":{"text":"tux"},"a":)" + GetParam().entry + R"(,"catSize":{"double":200}})";
    writeFile(file(), bytes);
    const LogCapture log;
    {
        JsonPreferences store(file());
        EXPECT_EQ(store.text("breed"), "tux");
        EXPECT_EQ(store.numberValue("catSize"), 200.0);
        EXPECT_FALSE(store.contains("a"));
        EXPECT_TRUE(setAside().isEmpty());
        ASSERT_EQ(log.warnings().size(), 1);
        EXPECT_TRUE(log.warnings().first().contains(QLatin1String("\"a\"")))
            << log.warnings().first().toStdString();
        // Changing another key forces a rewrite when the block ends, so the damaged entry has to
        // be carried over into the new file.
        store.setValue("guardOn", false);
    }
    const QJsonObject written = QJsonDocument::fromJson(readAll(file())).object();
    // Qt parses only an object or an array at the top level, and some entries are a bare text such
    // as "nori". Each is therefore wrapped in brackets and taken out again as the first element.
    EXPECT_EQ(written.value("a"), QJsonDocument::fromJson("[" + GetParam().entry + "]").array()[0]);
    EXPECT_EQ(written.value("guardOn").toObject(), (QJsonObject{{"bool", false}}));
    EXPECT_EQ(written.value("breed").toObject(), (QJsonObject{{"text", "tux"}}));

    // A value of ours under that key replaces it.
    {
        JsonPreferences store(file());
        store.setValue("a", qint64{1});
    }
    EXPECT_EQ(JsonPreferences(file()).intValue("a"), 1);
}

// All of these are valid JSON, so the fault lies in the entry and not in the file. Some come close
// to being right: 1.5 and 1e30 are numbers under "int", but the first is not whole and the second
// is far above the largest 64-bit integer, about 9.2e18. Two tags are refused even when each would
// be fine alone.
INSTANTIATE_TEST_SUITE_P(
    JsonPreferences, DamagedPreferencesEntry,
    ::testing::Values(DamagedEntryCase{.scenario = "UntaggedValue", .entry = R"("nori")"},
                      DamagedEntryCase{.scenario = "UntaggedRuleList", .entry = R"([{"x":1}])"},
                      DamagedEntryCase{.scenario = "TwoTags", .entry = R"({"int":1,"text":"1"})"},
                      DamagedEntryCase{.scenario = "NoTag", .entry = R"({})"},
                      DamagedEntryCase{.scenario = "FractionalInt", .entry = R"({"int":1.5})"},
                      DamagedEntryCase{.scenario = "IntBeyond64Bits", .entry = R"({"int":1e30})"},
                      DamagedEntryCase{.scenario = "IntAsText", .entry = R"({"int":"4"})"},
                      DamagedEntryCase{.scenario = "BoolAsNumber", .entry = R"({"bool":1})"},
                      DamagedEntryCase{.scenario = "DoubleAsOtherText",
                                       .entry = R"({"double":"150"})"},
                      DamagedEntryCase{.scenario = "BadBase64", .entry = R"({"data":"@@@"})"},
                      DamagedEntryCase{.scenario = "DataAsObject", .entry = R"({"data":{"x":1}})"},
                      DamagedEntryCase{.scenario = "NullText", .entry = R"({"text":null})"}),
    [](const auto& info) { return std::string(info.param.scenario); });

TEST_F(JsonPreferencesTest, ManyDamagedEntriesAreNamedInOneShortLine) {
    QJsonObject root{{"breed", QJsonObject{{"text", "tux"}}}};
    // Each key is one letter 100 times and then the index, which keeps keys apart once the letters
    // repeat: 0 and 26 both use a, but end in 0 and 26. The bare 5 has no tag, which makes the
    // entry damaged.
    for (int i = 0; i < 40; ++i)
        root.insert(QString(100, QChar(u'a' + i % 26)) + QString::number(i), 5);
    writeFile(file(), QJsonDocument(root).toJson());
    const LogCapture log;
    JsonPreferences store(file());
    EXPECT_EQ(store.text("breed"), "tux");
    ASSERT_EQ(log.warnings().size(), 1);
    // The 40 keys alone come to more than 4000 characters, so a line that named them all would
    // fail here.
    EXPECT_LT(log.warnings().first().size(), 800) << log.warnings().first().toStdString();
    // Five of the 40 are named and the other 35 only counted.
    EXPECT_TRUE(log.warnings().first().contains(QLatin1String("35 more")));
}

TEST_F(JsonPreferencesTest, SecondDamagedFileDoesNotReplaceTheFirstOneSetAside) {
    const LogCapture log;
    writeFile(file(), "first");
    JsonPreferences one(file());
    // The first file has been moved away by now, so this creates a new one. The two stores open
    // one right after the other, and the names they give the moved files must differ even then.
    writeFile(file(), "second");
    JsonPreferences two(file());
    const QStringList aside = setAside();
    ASSERT_EQ(aside.size(), 2);
    QList<QByteArray> contents;
    // Collected without regard to order, as the test does not depend on which name sorts first.
    for (const auto& name : aside)
        contents << readAll(m_dir.filePath(name));
    EXPECT_TRUE(contents.contains("first"));
    EXPECT_TRUE(contents.contains("second"));
}

// The folder cannot take the file: the parent is a plain file (this holds for root too).
TEST_F(JsonPreferencesTest, WriteFailureLogsOnceAndKeepsTheValuesInMemory) {
    writeFile(m_dir.filePath("notAFolder"), "x");
    const LogCapture log;
    JsonPreferences store(m_dir.filePath("notAFolder/preferences.json"));
    store.setValue("breed", QString("tux"));
    store.flush();
    // Another change and flush make a second failing attempt. It must not add a second warning, or
    // a lasting fault would fill the log, and the values must still be readable afterwards.
    store.setValue("catSize", 200.0);
    store.flush();
    EXPECT_EQ(store.text("breed"), "tux");
    EXPECT_EQ(store.numberValue("catSize"), 200.0);
    EXPECT_EQ(log.warnings().size(), 1);
}

TEST_F(JsonPreferencesTest, ReadOnlyFolderKeepsTheOldFileAndTheNewValuesInMemory) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    {
        JsonPreferences store(file());
        store.setValue("breed", QString("nori"));
    }
    const QByteArray before = readAll(file());
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0500);
    const LogCapture log;
    {
        // The end of this block sets off the write that has to fail, so it must come before the
        // folder is opened up again. The mode is restored afterwards so that the temporary folder
        // can be emptied.
        JsonPreferences store(file());
        store.setValue("breed", QString("tux"));
        EXPECT_EQ(store.text("breed"), "tux");
    }
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
    EXPECT_EQ(readAll(file()), before);
    EXPECT_FALSE(log.warnings().isEmpty());
}

// When the damaged file cannot be moved aside it must not be overwritten either.
TEST_F(JsonPreferencesTest, DamagedFileThatCannotBeSetAsideIsLeftUntouched) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root renames in read-only folders";
    writeFile(file(), "damaged");
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0500);
    const LogCapture log;
    // The folder is closed for the constructor alone, since that is where a damaged file is moved
    // aside.
    JsonPreferences store(file());
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
    store.setValue("breed", QString("tux"));
    EXPECT_EQ(store.text("breed"), "tux");
    EXPECT_EQ(readAll(file()), "damaged");
    EXPECT_FALSE(log.warnings().isEmpty());
}

TEST_F(JsonPreferencesTest, EntryOfATypeFromANewerVersionIsKeptAndOnlyItIsIgnored) {
    // An entry with a single tag that is not known, such as "colour" or "uuid", is not damage:
    // unlike a known tag with a wrong value, it is kept without any warning.
    writeFile(file(), R"({"breed":{"text":"tux"},"future":{"colour":[1,2,3]},)"
                      R"("later":{"uuid":"x"},"catSize":{"double":200}})");
    const LogCapture log;
    {
        JsonPreferences store(file());
        EXPECT_EQ(store.text("breed"), "tux");
        EXPECT_EQ(store.numberValue("catSize"), 200.0);
        EXPECT_FALSE(store.contains("future"));
        EXPECT_TRUE(setAside().isEmpty());
        store.setValue("guardOn", false);
        // Our own value under such a key takes its place, and a removal removes it.
        store.setValue("later", QString("now"));
        store.remove("catSize");
    }
    EXPECT_TRUE(log.warnings().isEmpty());
    const QJsonObject o = QJsonDocument::fromJson(readAll(file())).object();
    // Still there after a rewrite that was caused by other keys.
    EXPECT_EQ(o["future"].toObject(), (QJsonObject{{"colour", QJsonArray{1, 2, 3}}}));
    EXPECT_EQ(o["later"].toObject(), (QJsonObject{{"text", "now"}}));
    EXPECT_EQ(o["guardOn"].toObject(), (QJsonObject{{"bool", false}}));
    EXPECT_EQ(o["breed"].toObject(), (QJsonObject{{"text", "tux"}}));
    EXPECT_FALSE(o.contains("catSize"));

    JsonPreferences store(file());
    // contains() denies this key, yet removing it must delete the kept entry from the file;
    // otherwise it could never be got rid of.
    store.remove("future");
    store.flush();
    EXPECT_FALSE(QJsonDocument::fromJson(readAll(file())).object().contains("future"));
}

TEST_F(JsonPreferencesTest, ChangesOfOneTurnOfTheLoopAreWrittenOnceAtItsEnd) {
    JsonPreferences store(file());
    // Made before the first change, so no rewrite can escape it.
    RewriteCounter rewrites(m_dir.path(), "preferences.json");
    // A start stores nine settings in a row.
    for (int i = 0; i < 9; ++i)
        store.setValue(QStringLiteral("key%1").arg(i), qint64{i});
    // Set and removed within one turn, so this key must never show up in the file.
    store.remove("key8");
    // Reads see every change at once.
    EXPECT_EQ(store.intValue("key7"), 7);
    EXPECT_FALSE(store.contains("key8"));
    EXPECT_EQ(rewrites.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(file()));

    QCoreApplication::processEvents();
    // Ten changes, nine sets and a removal, come to one rewrite.
    EXPECT_EQ(rewrites.count(), 1);
    {
        // Opening a second store and only reading from it must not write either; the count below
        // would show it.
        JsonPreferences onDisk(file());
        EXPECT_EQ(onDisk.intValue("key0"), 0);
        EXPECT_EQ(onDisk.intValue("key7"), 7);
        EXPECT_FALSE(onDisk.contains("key8"));
    }
    // A turn without changes writes nothing; a dropped cat's two keys cost one write.
    QCoreApplication::processEvents();
    EXPECT_EQ(rewrites.count(), 1);
    store.setValue("homeX", 10.0);
    store.setValue("homeY", 20.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(rewrites.count(), 2);
    EXPECT_EQ(JsonPreferences(file()).numberValue("homeY"), 20.0);
}

TEST_F(JsonPreferencesTest, FlushAndTheEndOfTheStoreWriteWhatTheLoopHasNotYet) {
    RewriteCounter rewrites(m_dir.path(), "preferences.json");
    {
        JsonPreferences store(file());
        store.setValue("stats.focusToday", 1500.0);
        // Writes at once without waiting for the loop. The turn that setValue() asked for is still
        // to come and must find nothing left to do.
        store.flush();
        EXPECT_EQ(rewrites.count(), 1);
        EXPECT_EQ(JsonPreferences(file()).numberValue("stats.focusToday"), 1500.0);
        // Nothing more to write: neither the flush nor the loop's turn writes again.
        store.flush();
        QCoreApplication::processEvents();
        EXPECT_EQ(rewrites.count(), 1);
        // Quitting: the last change comes after the loop has stopped turning.
        store.setValue("stats.closedToday", qint64{3});
    }
    // One write from the flush and one from the end of the store.
    EXPECT_EQ(rewrites.count(), 2);
    EXPECT_EQ(JsonPreferences(file()).intValue("stats.closedToday"), 3);
    // The turn the gone store had asked for does nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(rewrites.count(), 2);
}

// Unblocks a reader stuck in opening a pipe, should the store try to read one.
class PipeWatchdog {
public:
    // The thread starts in the body, when all members exist. Started from the initialiser list, it
    // could use the mutex and the condition before they are built, because they are declared after
    // m_thread.
    explicit PipeWatchdog(QString pipe) : m_pipe(std::move(pipe)) {
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            // The condition is checked before waiting and after each wake-up, so a finish() that
            // comes first is not missed and a stray wake-up does not end the wait. The result is
            // false only when five seconds pass without finish().
            if (m_done.wait_for(lock, std::chrono::seconds(5), [this] { return m_finished; }))
                return;
            m_fired = true;
            // Opening a pipe for reading blocks until a writer appears, and this is that writer.
            // With O_NONBLOCK the call fails at once when nobody is reading, so the watchdog
            // cannot get stuck itself.
            const int fd = ::open(QFile::encodeName(m_pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
    }
    // Covers a test that leaves early: destroying a thread that is still joinable would end the
    // whole program.
    ~PipeWatchdog() { finish(); }
    // True when the store had hung on the pipe.
    bool finish() {
        {
            // Set under the lock, so the change cannot fall between the thread's check and its
            // wait, where the notification would be lost.
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        // False on a second call, so the destructor can follow an explicit finish().
        if (m_thread.joinable())
            m_thread.join();
        // Read after the join, when the thread can no longer change it.
        return m_fired;
    }

private:
    QString m_pipe;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::atomic<bool> m_fired{false};
};

TEST_F(JsonPreferencesTest, AnythingButASmallRegularFileIsSetAsideWithoutReadingIt) {
    struct Case {
        const char* scenario;
        // Returns nothing because the ASSERT_ macros need that. A failing one leaves only this
        // function, and the test goes on with the case.
        std::function<void(const QString& path, const QString& folder)> make;
        QString pipe; // a pipe the store could hang on, relative to the folder
    };
    const QByteArray entry = R"({"breed":{"text":"tux"}})";
    const Case cases[] = {
        {.scenario = "link to an endless device",
         .make =
             [](const QString& path, const QString&) {
                 // The device never reaches an end and reports a size of 0, so a check of the size
                 // alone would let it through.
                 ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(path)), 0);
             }},
        {.scenario = "named pipe",
         .make = [](const QString& path,
                    const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(path), 0600), 0); },
         .pipe = "preferences.json"},
        {.scenario = "link to a named pipe",
         .make =
             [](const QString& path, const QString& folder) {
                 const QByteArray pipe = QFile::encodeName(folder + "/pipe");
                 ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
                 // The type has to be judged by what the link leads to: the path itself is only a
                 // link, but opening it would block on the pipe.
                 ASSERT_EQ(::symlink(pipe.constData(), QFile::encodeName(path)), 0);
             },
         .pipe = "pipe"},
        {.scenario = "folder",
         .make = [](const QString& path,
                    const QString&) { ASSERT_EQ(::mkdir(QFile::encodeName(path), 0700), 0); }},
        {.scenario = "sound JSON beyond the size limit",
         .make =
             [entry](const QString& path, const QString&) {
                 writeFile(path, entry);
                 // The rest is a hole: the limit is far above any file of ours.
                 ASSERT_EQ(::truncate(QFile::encodeName(path).constData(),
                                      JsonPreferences::kMaxFileSize + 1),
                           0);
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // A folder for each case, so what one leaves behind cannot count for the next.
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        c.make(path, dir.path());
        const LogCapture log;
        // Must run before the store is made, as the constructor is what could hang. Cases without
        // a pipe pass an empty path, which cannot be opened.
        PipeWatchdog watchdog(c.pipe.isEmpty() ? QString() : dir.filePath(c.pipe));
        JsonPreferences store(path);
        // Called right after the constructor, so the five seconds cover the opening of the file
        // and nothing else.
        EXPECT_FALSE(watchdog.finish()) << "the store hung on a pipe";
        EXPECT_FALSE(store.contains("breed"));
        EXPECT_FALSE(log.warnings().isEmpty());
        // Listed here because setAside() looks into the fixture's folder and not into that of the
        // case.
        const QStringList aside =
            QDir(dir.path())
                .entryList({"preferences.json.bad-*"},
                           QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_EQ(aside.size(), 1);
        // What it pointed at is left alone.
        struct stat st {};
        ASSERT_EQ(::stat("/dev/zero", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));

        store.setValue("breed", QString("nori"));
        store.flush();
        // lstat and not stat, which would follow a link and report the type of its target. The new
        // file has to be a regular file in its own right.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(JsonPreferences(path).text("breed"), "nori");
    }
}

TEST_F(JsonPreferencesTest, LinkToARegularFileIsReadAndWrittenThrough) {
    const QString target = m_dir.filePath("dotfiles-preferences.json");
    writeFile(target, R"({"breed":{"text":"tux"}})");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(file())), 0);
    {
        JsonPreferences store(file());
        EXPECT_EQ(store.text("breed"), "tux");
        store.setValue("catSize", 200.0);
    }
    EXPECT_TRUE(setAside().isEmpty());
    // Renaming a finished file onto the link's own path would replace the link and cut it off from
    // its target, so the rewrite has to land on the target.
    EXPECT_TRUE(QFileInfo(file()).isSymLink());
    EXPECT_EQ(JsonPreferences(target).numberValue("catSize"), 200.0);
}
} // namespace

// ---- what a start makes of a file ----------------------------------------------------------

namespace {
// Builds one entry as it stands in the file: tagged("int", 4) gives {"int":4}.
QJsonObject tagged(const char* type, const QJsonValue& value) {
    return QJsonObject{{QString::fromLatin1(type), value}};
}

// Data is stored as base64 text, since JSON has no form for raw bytes.
QJsonObject dataEntry(const QByteArray& bytes) {
    return tagged("data", QString::fromLatin1(bytes.toBase64()));
}

// The rules are JSON inside JSON: the list becomes compact text here, and dataEntry() then wraps
// its bytes as base64. Damage in one rule is therefore invisible to the store and left to the
// settings.
QByteArray ruleList(const QJsonArray& rules) {
    return QJsonDocument(rules).toJson(QJsonDocument::Compact);
}

// Only a name and a pattern, which is enough for the settings to accept a rule.
QJsonObject rule(const QString& name, const QString& pattern) {
    return QJsonObject{{"name", name}, {"pattern", pattern}};
}

// A file as a user of some weeks leaves it, give or take the entry a case puts in.
QJsonObject usersFile() {
    return QJsonObject{
        {"didOnboard", tagged("bool", true)},
        {"breed", tagged("text", "tux")},
        {"rulesVersion", tagged("int", 4)},
        {"rules",
         dataEntry(ruleList({rule("Mine", "mine.example"), rule("Yours", "yours.example")}))},
        {"stats.day", tagged("text", "2025-03-07")},
        {"stats.closedTotal", tagged("int", 42)},
    };
}

// An entry replaces the one of the same key in usersFile(), and the other keys stay, so a case can
// also check that they were not harmed.
struct StartCase {
    const char* scenario;
    // The user's file with these entries put in (or replaced).
    QJsonObject entries;
    std::function<void(const DeskSettings&, const DeskStats&)> leaves;
};

QStringList namesOf(const QList<SiteRule>& rules) {
    QStringList names;
    for (const SiteRule& r : rules)
        names << r.name;
    return names;
}
} // namespace

TEST_F(JsonPreferencesTest, AStartKeepsWhatItCanOfADamagedOrOutlandishFile) {
    // In base64 this name alone takes about 26.7 million bytes, 4 for each 3, which is beyond 16
    // MiB (16,777,216 bytes).
    const QString longName(20'000'000, u'n');
    const StartCase cases[] = {
        {.scenario = "a rule that is {\"x\":1} between two sound ones",
         .entries = {{"rules",
                      dataEntry(ruleList({rule("Mine", "mine.example"), QJsonObject{{"x", 1}},
                                          rule("Yours", "yours.example")}))}},
         .leaves =
             [](const DeskSettings& s, const DeskStats& st) {
                 // Only the object without a name and a pattern is dropped; the sound rules keep
                 // their order.
                 EXPECT_EQ(namesOf(s.rules()), (QStringList{"Mine", "Yours"}));
                 EXPECT_TRUE(s.didOnboard());
                 EXPECT_EQ(st.closedTotal(), 42);
             }},
        {.scenario = "the rule list written as plain JSON",
         .entries = {{"rules", QJsonArray{QJsonObject{{"x", 1}}}}},
         .leaves =
             [](const DeskSettings& s, const DeskStats& st) {
                 // A bare array has no type tag, so the store leaves the entry out and the default
                 // rules take its place.
                 EXPECT_EQ(s.rules(), SiteRule::defaultRules());
                 EXPECT_TRUE(s.didOnboard());
                 EXPECT_EQ(s.breed(), "tux");
                 EXPECT_EQ(st.closedTotal(), 42);
             }},
        {.scenario = "a site name of 20 million characters (a file beyond 16 MiB)",
         .entries = {{"rules", dataEntry(ruleList({rule(longName, "long.example"),
                                                   rule("Yours", "yours.example")}))}},
         .leaves =
             [](const DeskSettings& s, const DeskStats& st) {
                 ASSERT_EQ(s.rules().size(), 2);
                 // Cut to the limit instead of being refused, so the rule goes on working with its
                 // pattern.
                 EXPECT_EQ(s.rules()[0].name, QString(SiteRule::kMaxNameLength, u'n'));
                 EXPECT_EQ(s.rules()[0].pattern, "long.example");
                 EXPECT_EQ(s.rules()[1].name, "Yours");
                 EXPECT_TRUE(s.didOnboard());
                 EXPECT_EQ(st.closedTotal(), 42);
             }},
        {.scenario = "a cat of 5000 points",
         .entries = {{"catSize", tagged("double", 5000)}},
         .leaves = [](const DeskSettings& s,
                      const DeskStats&) { EXPECT_EQ(s.catSize(), DeskSettings::kMaxCatSize); }},
        {.scenario = "a cat of 1e9 points",
         .entries = {{"catSize", tagged("double", 1e9)}},
         .leaves = [](const DeskSettings& s,
                      const DeskStats&) { EXPECT_EQ(s.catSize(), DeskSettings::kMaxCatSize); }},
        {.scenario = "a cat of 5 points",
         .entries = {{"catSize", tagged("int", 5)}},
         .leaves = [](const DeskSettings& s,
                      const DeskStats&) { EXPECT_EQ(s.catSize(), DeskSettings::kMinCatSize); }},
        {.scenario = "a stare of a million seconds",
         .entries = {{"warningSeconds", tagged("double", 1e6)}},
         .leaves =
             [](const DeskSettings& s, const DeskStats&) {
                 // A number out of range is moved to the nearest bound. The cat sizes above follow
                 // the same rule, and the size of 5 shows that a number tagged "int" is accepted
                 // there as well.
                 EXPECT_EQ(s.warningSeconds(), DeskSettings::kMaxWarningSeconds);
             }},
        {.scenario = "a home that is no point",
         .entries = {{"homeX", tagged("double", "nan")}, {"homeY", tagged("double", 10)}},
         .leaves = [](const DeskSettings& s,
                      const DeskStats&) { EXPECT_EQ(s.savedHome(), std::nullopt); }},
        {.scenario = "counts below zero",
         .entries = {{"stats.closedTotal", tagged("int", -7)},
                     {"stats.focusToday", tagged("double", -50)}},
         .leaves =
             [](const DeskSettings& s, const DeskStats& st) {
                 // Negative counts are read as zero.
                 EXPECT_EQ(st.closedTotal(), 0);
                 EXPECT_EQ(st.focusSecondsToday(), 0.0);
                 EXPECT_TRUE(s.didOnboard());
             }},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.scenario);
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        QJsonObject root = usersFile();
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
            root.insert(it.key(), *it);
        writeFile(path, QJsonDocument(root).toJson(QJsonDocument::Compact));
        const LogCapture log;
        JsonPreferences store(path);
        FakeClock clock;
        // The same day as stats.day in usersFile(), so no change of day affects the counts.
        clock.setLocal(QDateTime(QDate(2025, 3, 7), QTime(12, 0)));
        const DeskSettings settings(store);
        const DeskStats stats(store, clock);
        c.leaves(settings, stats);
        // Nothing was moved aside.
        EXPECT_TRUE(QDir(dir.path())
                        .entryList({"preferences.json.bad-*"}, QDir::AllEntries | QDir::System)
                        .isEmpty());
    }
}

// No file that the program can write is refused as damage: 10,000 rules, every text at its
// limit and in the characters that take the longest form in JSON.
TEST_F(JsonPreferencesTest, TheLargestFileOfOursIsWithinTheLimit) {
    qint64 largest = 0;
    for (const QChar c : {QChar(u'a'), QChar(u'\x01'), QChar(u'"'), QChar(u'\xffff')}) {
        const SiteRule r{QUuid::createUuid(),
                         QString(SiteRule::kMaxNameLength, c),
                         QString(SiteRule::kMaxPatternLength, c),
                         false,
                         RuleScope::Focus,
                         QString(SiteRule::kMaxDetailLength, c)};
        // A rule beyond the limits would give a size that no file of ours can reach.
        ASSERT_TRUE(r.isWithinLimits());
        // One rule of a list: its object and the comma after it.
        largest = std::max(largest, qint64(encodeRules({r, r})->size() - encodeRules({r})->size()));
    }
    // The list goes into the file as base64, beside a few kilobytes of other values.
    const qint64 file = (SiteRule::kMaxRules * largest + 2) * 4 / 3 + 4 + 64 * 1024;
    // In the sum, 2 stands for the brackets of the list, 4 / 3 for base64, 4 for its last padded
    // group and 64 * 1024 for the other values. If a rule took 10,000 bytes, 10,000 rules would
    // make 100,000,002 bytes, 133,333,336 in base64 and 133,398,876 in all, about 127 MiB.
    std::cout << "  largest rule " << largest << " bytes, largest file " << file / (1024 * 1024)
              << " MiB\n";
    EXPECT_LT(file, JsonPreferences::kMaxFileSize);
}
