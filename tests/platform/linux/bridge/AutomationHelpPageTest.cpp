// The help page on setting up the browser bridge: made from its template and the browser
// table, which is the only place that knows the browsers.

#include "platform/linux/bridge/AutomationHelpPage.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include "HelpPageListing.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using AutomationHelpPage::ListedBrowser;

TEST(AutomationHelpPage, IsWrittenWhereABrowserCanOpenItAndListsTheTable) {
    QTemporaryDir dir;
    const QUrl url = AutomationHelpPage::materialize(dir.filePath(QStringLiteral("help")));
    ASSERT_TRUE(url.isLocalFile());
    QFile page(url.toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    EXPECT_TRUE(html.contains("Load unpacked"));
    EXPECT_TRUE(html.contains("<code>about:addons</code>"));
    EXPECT_TRUE(html.contains("install-browser-bridge.sh"));
    expectListsTheTable(html);
    // The folders the package fills, from the table.
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        if (!b.systemExtensionsFolder.empty()) {
            EXPECT_TRUE(html.contains(QByteArray("<code>") + b.systemExtensionsFolder.data()))
                << b.systemExtensionsFolder;
        }
    }
}

// The template keeps no copy of the table: none of its browsers' names (but the two that
// name a kind of browser in the page's own words), pages, folders or our ids.
TEST(AutomationHelpPage, TheTemplateNamesNoBrowserOfTheTable) {
    const QString page = QString::fromUtf8(sourceFile("resources/help/automation.html"));
    ASSERT_FALSE(page.isEmpty());
    for (const ListedBrowser& b : AutomationHelpPage::tableBrowsers()) {
        SCOPED_TRACE(b.name.toStdString());
        if (b.name != QLatin1String("Firefox") && b.name != QLatin1String("Chromium")) {
            EXPECT_FALSE(page.contains(b.name));
        }
        for (std::string_view fact : {b.facts.extensionsPage, b.facts.systemExtensionsFolder,
                                      b.facts.systemNativeMessagingFolder}) {
            if (!fact.empty()) {
                EXPECT_FALSE(page.contains(toQString(fact))) << fact;
            }
        }
    }
    EXPECT_FALSE(page.contains(QLatin1String(bridge::kExtensionId)));
    EXPECT_FALSE(page.contains(QLatin1String(bridge::kFirefoxExtensionId)));
}

// A table of our own: a family of two browsers (one a channel of the other), a second
// extensions page, a browser without a Linux build, and names and facts a page must escape
// or must not read as its own.
TEST(AutomationHelpPage, ListsTheBrowsersOfAnyTableEscaped) {
    const QList<ListedBrowser> table = {
        {QStringLiteral("Fox & Co {{extension-folder}}"),
         false,
         {.bundleID = "fox",
          .programFiles = {{{"/fox"}}},
          .hostManifest = HostManifestKind::allowedExtensions,
          .extensionsPage = "about:<fox>",
          .systemNativeMessagingFolder = "/usr/lib/fox\"hosts",
          .systemExtensionsFolder = "/usr/lib/fox<ext>",
          .systemExtensionForm = LinuxBrowser::ExtensionForm::packedById,
          .systemExtensionsBuilds = "Fox <ESR>"}},
        {QStringLiteral("Nav<i>gator</i>"),
         true,
         {.bundleID = "nav",
          .programFiles = {{{"/nav"}}},
          .extensionsPage = "nav://ext&ensions",
          .systemNativeMessagingFolder = "/etc/nav",
          .systemExtensionsFolder = "/usr/share/nav&ext",
          .shortName = "Nav\"i\""}},
        {QStringLiteral("Nav Beta"),
         true,
         {.bundleID = "nav.beta",
          .programFiles = {{{"/nav-beta"}}},
          .extensionsPage = "nav://ext&ensions",
          .systemNativeMessagingFolder = "/etc/nav",
          .channelOf = "nav"}},
        {QStringLiteral("Chromium"),
         true,
         {.bundleID = "org.chromium.Chromium",
          .programFiles = {{{"/chromium"}}},
          .extensionsPage = "chrome://extensions"}},
        {QStringLiteral("Gone"), true, {.bundleID = "gone", .extensionsPage = "gone://x"}},
    };
    const QByteArray page = AutomationHelpPage::fill(sourceFile("resources/help/automation.html"),
                                                     table, QStringLiteral("/opt/b<&>/ext"));
    const HelpPageListing listing = helpPageListing(page);
    EXPECT_EQ(listing.heading, (QStringList{"Chromium", "Nav&quot;i&quot;"}));
    EXPECT_EQ(listing.sentence, (QStringList{"Chromium", "Nav&lt;i&gt;gator&lt;/i&gt;"}));
    EXPECT_EQ(listing.pages, (QMap<QString, QStringList>{
                                 {"chrome://extensions", {"Chromium"}},
                                 {"nav://ext&amp;ensions", {"Nav&lt;i&gt;gator&lt;/i&gt;"}},
                             }));
    // Chromium, which names the family, leads its lists.
    EXPECT_TRUE(page.contains("(Chromium, Nav&lt;i&gt;gator&lt;/i&gt;)"));
    EXPECT_TRUE(page.contains("<code id=\"extension-folder\">/opt/b&lt;&amp;&gt;/ext</code>"));
    EXPECT_TRUE(page.contains("<code>about:&lt;fox&gt;</code>"));
    // The package's paragraph: who takes the extension and who is told of the helper.
    EXPECT_TRUE(page.contains("Debian's\nFox &lt;ESR&gt; and Nav&lt;i&gt;gator&lt;/i&gt; for"));
    // A name is not read as a place to fill.
    EXPECT_TRUE(page.contains(
        "tells Fox &amp; Co {{extension-folder}} and Nav&lt;i&gt;gator&lt;/i&gt;\nwhere"));
    EXPECT_TRUE(page.contains("<code>/usr/lib/fox&lt;ext&gt;/</code>"));
    EXPECT_TRUE(page.contains("<code>/usr/lib/fox&quot;hosts</code>"));
    EXPECT_TRUE(page.contains("Nav&lt;i&gt;gator&lt;/i&gt; loads it from "
                              "<code>/usr/share/nav&amp;ext</code> at every start;"));
    EXPECT_FALSE(page.contains("Gone"));
    EXPECT_FALSE(page.contains("<i>"));
    EXPECT_EQ(page.count("{{"), 1);
}

} // namespace
