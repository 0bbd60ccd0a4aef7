// The help page on setting up the browser bridge.

#include "platform/linux/bridge/AutomationHelpPage.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Has the page materialized into a folder of its own, then reads it back from disk through the
// returned URL and looks for what a user needs: both extension ids, the install script's name and
// the browsers' own words for where to go.
TEST(AutomationHelpPage, IsWrittenWhereABrowserCanOpenIt) {
    QTemporaryDir dir;
    const QUrl url = AutomationHelpPage::materialize(dir.filePath(QStringLiteral("help")));
    ASSERT_TRUE(url.isLocalFile());
    QFile page(url.toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    EXPECT_TRUE(html.contains("Load unpacked"));
    EXPECT_TRUE(html.contains(bridge::kExtensionId));
    EXPECT_TRUE(html.contains(bridge::kFirefoxExtensionId));
    EXPECT_TRUE(html.contains("about:addons"));
    EXPECT_TRUE(html.contains("install-browser-bridge.sh"));
}

} // namespace
