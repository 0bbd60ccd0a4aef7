#pragma once

#include <QString>
#include <QUrl>

// Our help page on adding the browser extension. A browser cannot open the page inside
// our resources, so it is copied to the user's cache folder and opened from there.
namespace AutomationHelpPage {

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
