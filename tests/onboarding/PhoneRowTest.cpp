/*
 * Checks the phone row's store link, the QR code made from it and the order of work when the link
 * is opened. The link text goes through qrImage, and an outside reader has to decode the saved
 * picture back to the same text. For the opening, a recording workspace stands in for the desktop
 * and notes how many usage events it finds when asked.
 */
#include "onboarding/PhoneRow.h"
#include "FakeWorkspace.h"
#include "RecordingUsageSink.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(PhoneRow, TheStoreLinkCarriesTheIdAndTheCampaign) {
    EXPECT_EQ(PhoneRow::storeUrl("123456789").toString(),
              "https://apps.apple.com/app/apple-store/id123456789?ct=brisko-desk&mt=8");
    // The id is the one the build was configured with, none by default.
    EXPECT_EQ(PhoneRow::appId(), QStringLiteral(BRISKO_PHONE_APP_ID));
}

TEST(PhoneRow, TheQrCodeReadsBackAsTheLinkByteForByte) {
    const QString zbar = QStandardPaths::findExecutable("zbarimg");
    if (zbar.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed (scripts/setup.sh installs zbar-tools)";
    const QString link = PhoneRow::storeUrl("123456789").toString(QUrl::FullyEncoded);
    const auto image = PhoneRow::qrImage(link);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), image->height());
    EXPECT_EQ(image->width() % 8, 0);
    const auto modules = PhoneRow::qrModules(link.toUtf8());
    ASSERT_TRUE(modules);
    // The picture is four modules wider than the code, at 8 pixels a module: a code of 25 modules
    // gives (25 + 4) * 8 = 232.
    EXPECT_EQ(image->width(), (modules->width + 4) * 8);

    QTemporaryDir dir;
    const QString file = dir.filePath("qr.png");
    ASSERT_TRUE(image->save(file));
    QProcess reader;
    reader.start(zbar, {"--raw", "-q", file});
    ASSERT_TRUE(reader.waitForFinished(60'000));
    EXPECT_EQ(reader.exitCode(), 0);
    // zbarimg ends the decoded text with a newline, which has to go before the comparison.
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), link);
}

TEST(PhoneRow, OpeningTheStoreCountsFirstThenOpens) {
    RecordingUsageSink sink;
    struct OrderedWorkspace : FakeWorkspace {
        RecordingUsageSink* sink = nullptr;
        // -1 stays if openUrl is never called; 0 would mean it was called before the event was
        // counted.
        int eventsAtOpen = -1;
        bool openUrl(const QUrl& url, const std::optional<QString>& id = {}) override {
            eventsAtOpen = int(sink->events().size());
            return FakeWorkspace::openUrl(url, id);
        }
    } workspace;
    workspace.sink = &sink;
    const QUrl link = PhoneRow::storeUrl("1");
    PhoneRow::openStore(workspace, link);
    EXPECT_EQ(workspace.eventsAtOpen, 1);
    ASSERT_EQ(sink.events().size(), 1);
    EXPECT_EQ(sink.events()[0].name, "iphone_link_opened");
    EXPECT_EQ(std::get<QString>(sink.events()[0].properties.value("from")), "tour");
    ASSERT_EQ(workspace.opened().size(), 1);
    EXPECT_EQ(workspace.opened()[0].url, link);
    EXPECT_EQ(workspace.opened()[0].bundleID, std::nullopt);
}
