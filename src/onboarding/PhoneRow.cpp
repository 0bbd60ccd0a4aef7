/*
 * Builds the App Store address of the phone app, turns text into a QR picture, and opens the
 * address after counting the click. The picture is made in two stages: qrModules() gets the dark
 * and light grid from libqrencode, and qrImage() paints that grid with a margin.
 */
#include "onboarding/PhoneRow.h"

#include "guard/Usage.h"
#include "platform/Workspace.h"

#include <qrencode.h>

#include <QPainter>

namespace PhoneRow {

QString appId() {
    return QStringLiteral(BRISKO_PHONE_APP_ID);
}

QUrl storeUrl(const QString& appId) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("apps.apple.com"));
    url.setPath(QStringLiteral("/app/apple-store/id") + appId);
    url.setQuery(QStringLiteral("ct=brisko-desk&mt=8"));
    return url;
}

std::optional<QrModules> qrModules(const QByteArray& bytes) {
    // Version 0 lets the library pick the smallest symbol that holds the bytes at this correction
    // level.
    QRcode* code = QRcode_encodeData(int(bytes.size()),
                                     reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        return std::nullopt;
    QrModules out;
    out.width = code->width;
    out.dark.resize(size_t(code->width) * size_t(code->width));
    // The lowest bit of a module byte tells dark from light; the other bits describe the module's
    // role and are masked off.
    for (size_t i = 0; i < out.dark.size(); ++i)
        out.dark[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return out;
}

std::optional<QImage> qrImage(const QString& text) {
    const auto modules = qrModules(text.toUtf8());
    if (!modules)
        return std::nullopt;
    constexpr int kScale = 8;
    constexpr int kQuiet = 2;
    // The margin counts on both sides: a 21-module code gives (21 + 4) × 8 = 200 pixels.
    const int side = (modules->width + 2 * kQuiet) * kScale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < modules->width; ++y) {
        for (int x = 0; x < modules->width; ++x) {
            if (modules->dark[size_t(y) * size_t(modules->width) + size_t(x)])
                p.fillRect((x + kQuiet) * kScale, (y + kQuiet) * kScale, kScale, kScale, Qt::black);
        }
    }
    return image;
}

void openStore(Workspace& workspace, const QUrl& url) {
    track(QStringLiteral("iphone_link_opened"), {{QStringLiteral("from"), QStringLiteral("tour")}});
    workspace.openUrl(url);
}

} // namespace PhoneRow
