/*
 * Copies the help page out of the program's resources into a real file, naming the actual
 * extension folder in it when one is found, and returns its file address; each failed step gives
 * an empty one.
 */
#include "platform/linux/bridge/AutomationHelpPage.h"

#include "platform/linux/InstallLayout.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

// At global scope, since Q_INIT_RESOURCE declares a function and cannot be used inside a
// namespace.
static void initHelpResources() {
    Q_INIT_RESOURCE(help);
}

namespace AutomationHelpPage {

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
    QByteArray page = source.readAll();
    const QString extension = extensionFolder();
    if (!extension.isEmpty()) {
        const QByteArray shown = extension.toHtmlEscaped().toUtf8();
        page.replace("<code id=\"extension-folder\">resources/browser-extension</code>",
                     "<code id=\"extension-folder\">" + shown + "</code>");
    }
    const QString target = folder.isEmpty() ? defaultFolder() : folder;
    if (!QDir().mkpath(target))
        return {};
    // QSaveFile puts the finished page in place at commit(), so a failed write leaves an earlier
    // copy intact.
    QSaveFile file(target + QStringLiteral("/automation.html"));
    if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size() || !file.commit())
        return {};
    return QUrl::fromLocalFile(file.fileName());
}

} // namespace AutomationHelpPage
