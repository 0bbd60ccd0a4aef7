#include "platform/linux/bridge/AutomationHelpPage.h"

#include "guard/Browser.h"
#include "platform/linux/InstallLayout.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

static void initHelpResources() {
    Q_INIT_RESOURCE(help);
}

namespace AutomationHelpPage {

namespace {

// The family is named after it, and it is Debian's own.
constexpr std::string_view kFamilyNamesake = "org.chromium.Chromium";

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

QString code(const QString& text) {
    return QStringLiteral("<code>") + escaped(text) + QStringLiteral("</code>");
}

QStringList escapedNames(const QList<ListedBrowser>& browsers) {
    QStringList names;
    for (const ListedBrowser& b : browsers)
        names << escaped(b.name);
    return names;
}

} // namespace

QList<ListedBrowser> tableBrowsers() {
    QList<ListedBrowser> out;
    for (const LinuxBrowser& facts : kLinuxBrowsers) {
        const std::optional<Browser> browser = Browser::find(toQString(facts.bundleID));
        if (!browser || !facts.hasLinuxBuild())
            continue;
        out.push_back({browser->name, browser->flavor == Browser::Flavor::chromium, facts});
    }
    return out;
}

QList<ListedBrowser> inLists(const QList<ListedBrowser>& browsers) {
    QList<ListedBrowser> out;
    // A channel goes by its browser's name: the browser stands for it.
    const auto listedAlone = [&](const ListedBrowser& b) {
        return b.facts.channelOf.empty() ||
               std::none_of(browsers.cbegin(), browsers.cend(), [&](const ListedBrowser& o) {
                   return o.facts.bundleID == b.facts.channelOf && o.facts.hasLinuxBuild();
               });
    };
    for (const ListedBrowser& b : browsers) {
        if (b.facts.hasLinuxBuild() && listedAlone(b))
            out.push_back(b);
    }
    const auto rank = [](const ListedBrowser& b) {
        if (!b.chromiumFamily)
            return 0;
        return b.facts.bundleID == kFamilyNamesake ? 1 : 2;
    };
    std::stable_sort(out.begin(), out.end(), [&](const ListedBrowser& a, const ListedBrowser& b) {
        return rank(a) < rank(b);
    });
    return out;
}

QList<ListedBrowser> chromiumFamily(const QList<ListedBrowser>& browsers) {
    QList<ListedBrowser> family;
    for (const ListedBrowser& b : inLists(browsers)) {
        if (b.chromiumFamily)
            family.push_back(b);
    }
    return family;
}

QList<ExtensionsPage> extensionsPages(const QList<ListedBrowser>& browsers) {
    QList<ExtensionsPage> pages;
    for (const ListedBrowser& b : chromiumFamily(browsers)) {
        const QString page = toQString(b.facts.extensionsPage);
        const auto same = std::find_if(pages.begin(), pages.end(),
                                       [&](const ExtensionsPage& p) { return p.page == page; });
        if (same == pages.end())
            pages.push_back({page, {b.name}});
        else
            same->names << b.name;
    }
    return pages;
}

QString spokenList(const QStringList& items) {
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           items.last();
}

QByteArray fill(const QByteArray& page, const QList<ListedBrowser>& browsers,
                const QString& extensionFolder) {
    const QList<ListedBrowser> family = chromiumFamily(browsers);
    QStringList heading;
    for (const ListedBrowser& b : family)
        heading << escaped(b.facts.shortName.empty() ? b.name : toQString(b.facts.shortName));

    QStringList rows;
    for (const ExtensionsPage& p : extensionsPages(browsers)) {
        QStringList names;
        for (const QString& name : p.names)
            names << escaped(name);
        rows << QStringLiteral("      <tr><td>") + names.join(QStringLiteral(", ")) +
                    QStringLiteral("</td><td>") + code(p.page) + QStringLiteral("</td></tr>");
    }

    // What the Debian package puts in the browsers' folders for every user.
    QStringList extensionBrowsers;
    QList<ListedBrowser> hostBrowsers;
    QString chromiumExtensions;
    const ListedBrowser* firefox = nullptr;
    const QList<ListedBrowser> all = inLists(browsers);
    for (const ListedBrowser& b : all) {
        if (!firefox && b.facts.hostManifest == HostManifestKind::allowedExtensions)
            firefox = &b;
        if (!b.facts.systemNativeMessagingFolder.empty())
            hostBrowsers << b;
        if (b.facts.systemExtensionsFolder.empty())
            continue;
        extensionBrowsers << escaped(b.facts.systemExtensionsBuilds.empty()
                                         ? b.name
                                         : toQString(b.facts.systemExtensionsBuilds));
        if (b.facts.systemExtensionForm == LinuxBrowser::ExtensionForm::unpackedFolder)
            chromiumExtensions += escaped(b.name) + QStringLiteral(" loads it from ") +
                                  code(toQString(b.facts.systemExtensionsFolder)) +
                                  QStringLiteral(" at every start; ");
    }
    const auto firefoxFact = [&](std::string_view LinuxBrowser::*fact) {
        return firefox ? escaped(toQString(firefox->facts.*fact)) : QString();
    };

    const QString folder =
        extensionFolder.isEmpty() ? QStringLiteral("resources/browser-extension") : extensionFolder;
    const QHash<QString, QString> parts = {
        {"chromium-family-heading", heading.join(QStringLiteral(", "))},
        {"chromium-family", escapedNames(family).join(QStringLiteral(", "))},
        {"chromium-extensions-pages", rows.join(u'\n')},
        {"chromium-extension-id", escaped(QLatin1String(bridge::kExtensionId))},
        {"firefox-extension-id", escaped(QLatin1String(bridge::kFirefoxExtensionId))},
        {"firefox-extensions-page", firefoxFact(&LinuxBrowser::extensionsPage)},
        {"firefox-package-build", firefoxFact(&LinuxBrowser::systemExtensionsBuilds)},
        {"firefox-system-extensions-folder", firefoxFact(&LinuxBrowser::systemExtensionsFolder)},
        {"firefox-system-hosts-folder", firefoxFact(&LinuxBrowser::systemNativeMessagingFolder)},
        {"package-extension-browsers", spokenList(extensionBrowsers)},
        {"package-host-browsers", spokenList(escapedNames(hostBrowsers))},
        {"chromium-system-extensions", chromiumExtensions},
        {"extension-folder", escaped(folder)},
    };
    // In one pass, so that nothing filled in is read as a place to fill.
    const QString text = QString::fromUtf8(page);
    static const QRegularExpression place(QStringLiteral("\\{\\{([a-z-]+)\\}\\}"));
    QString out;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& m : place.globalMatch(text)) {
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += parts.value(m.captured(1), m.captured(0));
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out.toUtf8();
}

QString extensionFolder() {
    return InstallLayout::extensionFolder();
}

QString defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/help");
}

QUrl materialize(const QString& folder) {
    initHelpResources();
    QFile source(QStringLiteral(":/help/automation.html"));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray page = fill(source.readAll(), tableBrowsers(), extensionFolder());
    const QString target = folder.isEmpty() ? defaultFolder() : folder;
    if (!QDir().mkpath(target))
        return {};
    QSaveFile file(target + QStringLiteral("/automation.html"));
    if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size() || !file.commit())
        return {};
    return QUrl::fromLocalFile(file.fileName());
}

} // namespace AutomationHelpPage
