#include "platform/linux/JsonPreferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Collects the warnings logged while alive.
class WarningLog {
public:
    WarningLog() {
        s_current = this;
        m_previous = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    const QStringList& warnings() const { return m_warnings; }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (s_current && type == QtWarningMsg)
            s_current->m_warnings << text;
    }
    static inline WarningLog* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_warnings;
};

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class JsonPreferencesTest : public ::testing::Test {
protected:
    QString file() const { return m_dir.filePath("preferences.json"); }
    QStringList setAside() const {
        return QDir(m_dir.path()).entryList({"preferences.json.bad-*"}, QDir::Files, QDir::Name);
    }
    QTemporaryDir m_dir;
};

struct RoundTrip {
    const char* key;
    PrefValue value;
};

TEST_F(JsonPreferencesTest, EveryTypeSurvivesAReloadWithItsType) {
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(static_cast<char>(i));
    const QList<RoundTrip> values{
        {"text", QString("nori")},
        {"emptyText", QString()},
        {"unicodeText", QStringLiteral("Hero \u00B7 peach & spice \U0001F431")},
        {"numberLikeText", QString("150")},
        {"int", qint64{4}},
        {"zeroInt", qint64{0}},
        {"negativeInt", qint64{-90}},
        {"largeInt", std::numeric_limits<qint64>::max()},
        {"smallestInt", std::numeric_limits<qint64>::min()},
        {"beyondDoublePrecision", qint64{9007199254740993}},
        {"tenth", 0.1},
        {"wholeDouble", 150.0},
        {"negativeDouble", -2.5},
        {"hugeDouble", 1e300},
        {"tinyDouble", 5e-324},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"negativeInfinity", -std::numeric_limits<double>::infinity()},
        {"true", true},
        {"false", false},
        {"binary", allBytes},
        {"emptyData", QByteArray()},
    };
    {
        JsonPreferences store(file());
        for (const auto& v : values)
            store.setValue(v.key, v.value);
        store.setValue("nan", std::numeric_limits<double>::quiet_NaN());
    }
    JsonPreferences reloaded(file());
    for (const auto& v : values) {
        const auto got = reloaded.value(v.key);
        ASSERT_TRUE(got.has_value()) << v.key;
        EXPECT_EQ(got->index(), v.value.index()) << v.key;
        EXPECT_EQ(*got, v.value) << v.key;
    }
    const auto nan = reloaded.value("nan");
    ASSERT_TRUE(nan && std::holds_alternative<double>(*nan));
    EXPECT_TRUE(std::isnan(std::get<double>(*nan)));
    EXPECT_TRUE(setAside().isEmpty());
}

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
    EXPECT_EQ(o["catSize"].toObject(), (QJsonObject{{"double", 150}}));
    EXPECT_EQ(o["rulesVersion"].toObject(), (QJsonObject{{"int", 4}}));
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
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), "breed");
    EXPECT_EQ(spy.at(2).at(0).toString(), "homeX");
    EXPECT_FALSE(store.contains("homeX"));

    JsonPreferences reloaded(file());
    EXPECT_EQ(reloaded.text("breed"), "tux");
    EXPECT_FALSE(reloaded.contains("homeX"));
}

TEST_F(JsonPreferencesTest, MissingFileStartsEmptyQuietlyAndIsCreatedOnFirstChange) {
    WarningLog log;
    JsonPreferences store(file());
    EXPECT_FALSE(store.contains("breed"));
    EXPECT_FALSE(QFileInfo::exists(file()));
    store.setValue("breed", QString("pip"));
    EXPECT_TRUE(QFileInfo::exists(file()));
    EXPECT_TRUE(log.warnings().isEmpty());
}

TEST_F(JsonPreferencesTest, FileIsPrivateAndItsMissingFoldersToo) {
    const QString nested = m_dir.filePath("config/brisko/preferences.json");
    JsonPreferences store(nested);
    store.setValue("a", true);
    store.setValue("b", false);
    EXPECT_EQ(modeOf(nested), 0600u);
    EXPECT_EQ(modeOf(m_dir.filePath("config")), 0700u);
    EXPECT_EQ(modeOf(m_dir.filePath("config/brisko")), 0700u);
    // Nothing but the store is left behind by the atomic writes.
    EXPECT_EQ(QDir(m_dir.filePath("config/brisko"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"preferences.json"});
}

TEST_F(JsonPreferencesTest, LooseModeOfAnEarlierFileIsTightenedOnTheNextWrite) {
    writeFile(file(), R"({"a":{"bool":true}})");
    ::chmod(QFile::encodeName(file()).constData(), 0644);
    JsonPreferences store(file());
    store.setValue("b", true);
    EXPECT_EQ(modeOf(file()), 0600u);
}

struct CorruptCase {
    const char* scenario;
    QByteArray bytes;
};

class CorruptPreferencesFile : public JsonPreferencesTest,
                               public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptPreferencesFile, IsSetAsideKeptAndTheStoreStartsEmpty) {
    writeFile(file(), GetParam().bytes);
    WarningLog log;
    JsonPreferences store(file());
    EXPECT_FALSE(store.contains("breed"));
    EXPECT_FALSE(store.contains("a"));
    ASSERT_EQ(setAside().size(), 1);
    EXPECT_EQ(readAll(m_dir.filePath(setAside().first())), GetParam().bytes);
    EXPECT_FALSE(log.warnings().isEmpty());

    store.setValue("breed", QString("nori"));
    EXPECT_EQ(JsonPreferences(file()).text("breed"), "nori");
    EXPECT_EQ(readAll(m_dir.filePath(setAside().first())), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    JsonPreferences, CorruptPreferencesFile,
    ::testing::Values(CorruptCase{"NotJson", "breed=nori\n"},
                      CorruptCase{"Truncated", R"({"breed":{"text":"no)"},
                      CorruptCase{"EmptyFile", ""},
                      CorruptCase{"TopLevelArray", R"([{"breed":{"text":"nori"}}])"},
                      CorruptCase{"UnknownTag", R"({"breed":{"text":"nori"},"a":{"float":1}})"},
                      CorruptCase{"UntaggedValue", R"({"breed":"nori"})"},
                      CorruptCase{"TwoTags", R"({"a":{"int":1,"text":"1"}})"},
                      CorruptCase{"FractionalInt", R"({"a":{"int":1.5}})"},
                      CorruptCase{"IntBeyond64Bits", R"({"a":{"int":1e30}})"},
                      CorruptCase{"IntAsText", R"({"a":{"int":"4"}})"},
                      CorruptCase{"BoolAsNumber", R"({"a":{"bool":1}})"},
                      CorruptCase{"DoubleAsOtherText", R"({"a":{"double":"150"}})"},
                      CorruptCase{"BadBase64", R"({"a":{"data":"@@@"}})"},
                      CorruptCase{"NullText", R"({"a":{"text":null}})"}),
    [](const auto& info) { return std::string(info.param.scenario); });

TEST_F(JsonPreferencesTest, SecondDamagedFileDoesNotReplaceTheFirstOneSetAside) {
    WarningLog log;
    writeFile(file(), "first");
    JsonPreferences one(file());
    writeFile(file(), "second");
    JsonPreferences two(file());
    const QStringList aside = setAside();
    ASSERT_EQ(aside.size(), 2);
    QList<QByteArray> contents;
    for (const auto& name : aside)
        contents << readAll(m_dir.filePath(name));
    EXPECT_TRUE(contents.contains("first"));
    EXPECT_TRUE(contents.contains("second"));
}

// The folder cannot take the file: the parent is a plain file (this holds for root too).
TEST_F(JsonPreferencesTest, WriteFailureLogsOnceAndKeepsTheValuesInMemory) {
    writeFile(m_dir.filePath("notAFolder"), "x");
    WarningLog log;
    JsonPreferences store(m_dir.filePath("notAFolder/preferences.json"));
    store.setValue("breed", QString("tux"));
    store.setValue("catSize", 200.0);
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
    WarningLog log;
    {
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
    WarningLog log;
    JsonPreferences store(file());
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
    store.setValue("breed", QString("tux"));
    EXPECT_EQ(store.text("breed"), "tux");
    EXPECT_EQ(readAll(file()), "damaged");
    EXPECT_FALSE(log.warnings().isEmpty());
}
} // namespace
