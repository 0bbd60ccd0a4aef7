#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

class Workspace;

// The companion phone app's row at the end of the tour.
namespace PhoneRow {

// The store's id of the phone app, set when the program is built; empty: no row.
QString appId();
// The store page of the app with the id, with its campaign query.
QUrl storeUrl(const QString& appId);

// The QR code of the text (byte mode, correction level M) as its modules, row by row;
// none when it cannot be encoded.
struct QrModules {
    int width = 0;
    std::vector<bool> dark; // width × width
};
std::optional<QrModules> qrModules(const QByteArray& bytes);
// The code drawn with 8 × 8 pixel modules and a quiet zone of two white modules.
std::optional<QImage> qrImage(const QString& text);

// "Open in the App Store": counted first, then opened.
void openStore(Workspace& workspace, const QUrl& url);

} // namespace PhoneRow
