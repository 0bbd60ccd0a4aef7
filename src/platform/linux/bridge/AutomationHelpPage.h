#pragma once

#include "platform/linux/LinuxBrowsers.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Our help page on adding the browser extension. A browser cannot open the page inside
// our resources, so it is copied to the user's cache folder and opened from there.
namespace AutomationHelpPage {

// A browser of the table as the page lists it.
struct ListedBrowser {
    QString name;
    bool chromiumFamily = false;
    LinuxBrowser facts;
};

// The browsers of the table that have a Linux build, in the table's order.
QList<ListedBrowser> tableBrowsers();

// The browsers as lists name them: those with a Linux build, a channel only where its
// browser is missing, in the table's order but with Chromium, which names the family, leading
// the family.
QList<ListedBrowser> inLists(const QList<ListedBrowser>& browsers);
// Those of the Chromium family.
QList<ListedBrowser> chromiumFamily(const QList<ListedBrowser>& browsers);

// The family's extensions pages, each with the names of the browsers that open it.
struct ExtensionsPage {
    QString page;
    QStringList names;
};
QList<ExtensionsPage> extensionsPages(const QList<ListedBrowser>& browsers);

// "A", "A and B", "A, B and C".
QString spokenList(const QStringList& items);

// The page from its template: every part that lists browsers, their pages, our extension's
// ids and the browsers' folders filled in from `browsers`, and the extension's folder
// (empty: the source folder's, as a relative path). Everything filled in is HTML-escaped.
QByteArray fill(const QByteArray& page, const QList<ListedBrowser>& browsers,
                const QString& extensionFolder);

// The program's cache folder for help pages: a workspace that opens file addresses only
// inside folders it knows needs this one.
QString defaultFolder();

// Writes the page into `folder` (default: defaultFolder()) and gives its file address;
// an empty address when it could not be written.
QUrl materialize(const QString& folder = {});

// The extension's folder that goes with the program (installed, or staged in its build
// folder), when it is there.
QString extensionFolder();

} // namespace AutomationHelpPage
