// The browser extension we ship: its ids, its permissions, and the install script and the
// worker that must name the same host.

#include "TestFiles.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(BrowserExtension, ManifestKeyGivesTheIdTheHostAllows) {
    const QJsonObject manifest =
        QJsonDocument::fromJson(sourceFile("resources/browser-extension/manifest.json")).object();
    ASSERT_FALSE(manifest.isEmpty());
    EXPECT_EQ(manifest.value(QLatin1String("manifest_version")).toInt(), 3);
    const QByteArray der =
        QByteArray::fromBase64(manifest.value(QLatin1String("key")).toString().toLatin1());
    ASSERT_FALSE(der.isEmpty());
    QByteArray id = QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex().left(32);
    for (char& c : id)
        c = char('a' + (c <= '9' ? c - '0' : c - 'a' + 10));
    EXPECT_EQ(id, QByteArray(bridge::kExtensionId));
    EXPECT_EQ(QByteArray(bridge::kExtensionOrigin),
              "chrome-extension://" + QByteArray(bridge::kExtensionId) + "/");

    // One worker for both kinds of browser: Chromium's service worker, Firefox's
    // background script; and the id Firefox knows it by.
    const QJsonObject background = manifest.value(QLatin1String("background")).toObject();
    EXPECT_EQ(background.value(QLatin1String("service_worker")).toString(), "background.js");
    EXPECT_EQ(background.value(QLatin1String("scripts")).toArray(),
              QJsonArray{QStringLiteral("background.js")});
    EXPECT_EQ(manifest.value(QLatin1String("browser_specific_settings"))
                  .toObject()
                  .value(QLatin1String("gecko"))
                  .toObject()
                  .value(QLatin1String("id"))
                  .toString(),
              QLatin1String(bridge::kFirefoxExtensionId));
    EXPECT_EQ(manifest.value(QLatin1String("name")).toString(), "Brisko");

    QStringList permissions;
    for (const QJsonValue& v : manifest.value(QLatin1String("permissions")).toArray())
        permissions << v.toString();
    EXPECT_EQ(permissions,
              (QStringList{QStringLiteral("tabs"), QStringLiteral("nativeMessaging")}));
    EXPECT_FALSE(manifest.contains(QLatin1String("host_permissions")));

    // Nothing but the manifest and the worker: never a private key.
    const QStringList files =
        QDir(sourcePath("resources/browser-extension")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files,
              (QStringList{QStringLiteral("background.js"), QStringLiteral("manifest.json")}));

    // The install script names the same host and ids.
    const QByteArray script = sourceFile("scripts/install-browser-bridge.sh");
    EXPECT_TRUE(script.contains(bridge::kExtensionId));
    EXPECT_TRUE(script.contains(bridge::kFirefoxExtensionId));
    EXPECT_TRUE(script.contains(bridge::kHostName));
    EXPECT_TRUE(sourceFile("resources/browser-extension/background.js")
                    .contains("\"" + QByteArray(bridge::kHostName) + "\""));
}

} // namespace
