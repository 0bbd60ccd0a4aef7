// The browser table: its fixed rows, finding a browser, and which ones are installed.

#include "guard/Browser.h"

#include "BundleIDs.h"
#include "FakeWorkspace.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace {

Browser browser(const QString& id) {
    return *Browser::find(id);
}

TEST(BrowserTable, FirefoxThenTheMacsElevenInTheirFixedOrder) {
    using F = Browser::Flavor;
    const QList<Browser> expected = {
        {"org.mozilla.firefox", "Firefox", F::firefox},
        {"com.apple.Safari", "Safari", F::safari},
        {"com.apple.SafariTechnologyPreview", "Safari Technology Preview", F::safari},
        {"com.google.Chrome", "Google Chrome", F::chromium},
        {"com.google.Chrome.beta", "Chrome Beta", F::chromium},
        {"com.google.Chrome.canary", "Chrome Canary", F::chromium},
        {"org.chromium.Chromium", "Chromium", F::chromium},
        {"com.brave.Browser", "Brave", F::chromium},
        {"com.microsoft.edgemac", "Microsoft Edge", F::chromium},
        {"com.vivaldi.Vivaldi", "Vivaldi", F::chromium},
        {"com.operasoftware.Opera", "Opera", F::chromium},
        {"company.thebrowser.Browser", "Arc", F::arc},
    };
    // Compares order, identifier, name and flavour, so a new browser or a moved row has to be
    // entered in this list too.
    EXPECT_EQ(Browser::all(), expected);
}

TEST(BrowserTable, FindIsExactAndCaseSensitive) {
    const struct {
        // Rows that leave expectedName out expect no match: the identifier is compared whole, with
        // letter case and spaces, and neither an empty nor a missing one finds anything.
        std::optional<QString> id;
        std::optional<QString> expectedName; // none: no such browser
    } rows[] = {
        {.id = kChrome, .expectedName = "Google Chrome"},
        {.id = "com.google.chrome"},
        {.id = "COM.GOOGLE.CHROME"},
        {.id = " com.google.Chrome"},
        {.id = "com.google"},
        {.id = ""},
        {.id = std::nullopt},
        {.id = kArc, .expectedName = "Arc"},
        {.id = "org.mozilla.firefox", .expectedName = "Firefox"},
        {.id = "org.mozilla.Firefox"},
    };
    for (const auto& row : rows) {
        const std::optional<Browser> found = Browser::find(row.id);
        SCOPED_TRACE(row.id.value_or("<none>").toStdString());
        ASSERT_EQ(found.has_value(), row.expectedName.has_value());
        if (found) {
            EXPECT_EQ(found->name, *row.expectedName);
        }
    }
}

TEST(BrowserTable, InstalledKeepsTableOrderAndAsksEveryTime) {
    FakeWorkspace workspace;
    // Given out of table order and with an identifier the table does not hold; the result follows
    // the table and drops the stranger.
    workspace.setInstalled({kArc, "org.chromium.Chromium", kSafari, "com.example.NotABrowser"});
    QStringList ids;
    for (const Browser& b : Browser::installed(workspace))
        ids << b.bundleID;
    EXPECT_EQ(ids, (QStringList{kSafari, "org.chromium.Chromium", kArc}));

    workspace.uninstall(kArc);
    EXPECT_EQ(Browser::installed(workspace).size(), 2);
    // Two calls ask about all twelve rows each, 24 queries, so the set of installed browsers is
    // not remembered between calls.
    EXPECT_EQ(workspace.installedQueries(), 2 * int(Browser::all().size()));
}

TEST(BrowserTable, BrowsersHashAndCompareOverAllFields) {
    Browser chrome = browser(kChrome);
    Browser renamed = chrome;
    // Changing one field is enough to make two browsers differ although the bundle identifier is
    // the same.
    renamed.name = "Chrome";
    EXPECT_NE(chrome, renamed);
    EXPECT_EQ(qHash(chrome), qHash(browser(kChrome)));
    // Three values, two of them equal, leave two in the set; that takes equal hashes for equal
    // browsers.
    EXPECT_EQ(QSet<Browser>({chrome, renamed, browser(kChrome)}).size(), 2);
}

} // namespace
