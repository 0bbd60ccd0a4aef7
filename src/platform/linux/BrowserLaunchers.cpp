/*
 * Answers questions about browsers from one constant table, kLinuxBrowsers, which is walked in
 * order or searched through linuxBrowser. Nothing is stored between calls, so what is recognised
 * or started changes with the table alone. The table's text views become QStrings on the way out.
 */
#include "platform/linux/BrowserLaunchers.h"

#include "platform/linux/LinuxBrowsers.h"

#include <QByteArrayView>

namespace {

QStringList strings(std::span<const std::string_view> items) {
    QStringList list;
    for (std::string_view item : items)
        list.append(toQString(item));
    return list;
}

// A path without a slash comes back whole: rfind gives npos, and npos + 1 wraps to 0.
std::string_view fileName(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

} // namespace

std::optional<QString> bundleIDForWindowClass(const QByteArray& className) {
    if (className.isEmpty())
        return std::nullopt;
    for (const LinuxBrowser& browser : kLinuxBrowsers) {
        for (std::string_view known : filled(browser.windowClasses)) {
            if (className.compare(QByteArrayView(known.data(), qsizetype(known.size())),
                                  Qt::CaseInsensitive) == 0)
                return toQString(browser.bundleID);
        }
    }
    return std::nullopt;
}

bool isBrowserProgramName(const QString& baseName) {
    for (const LinuxBrowser& browser : kLinuxBrowsers) {
        for (const ProgramFile& file : filled(browser.programFiles)) {
            // An entry with a suffix has a varying folder in the middle, so its file name ends the
            // suffix; otherwise the prefix is the full path.
            const std::string_view name = fileName(file.suffix.empty() ? file.prefix : file.suffix);
            if (baseName == QLatin1String(name.data(), qsizetype(name.size())))
                return true;
        }
    }
    return false;
}

BrowserLauncher launcherFor(const QString& bundleID) {
    const LinuxBrowser* browser = linuxBrowser(bundleID);
    if (!browser)
        return {};
    return {strings(filled(browser->commands)), strings(filled(browser->launchers))};
}

bool isBrowserTableID(const QString& bundleID) {
    return linuxBrowser(bundleID) != nullptr;
}
