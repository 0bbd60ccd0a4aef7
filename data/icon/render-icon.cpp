// render-icon: draws the program's icon for the desktop's icon theme, at build time, from the
// same cat head the tray item draws (menubar/view/CatHead): a light head with amber eyes on a
// rounded tile of Larry's blue collar, so that it reads on light and dark panels alike.
//
//   render-icon <theme folder> <icon name> <size>...
//
// writes <theme folder>/<size>x<size>/apps/<icon name>.png for each size and
// <theme folder>/scalable/apps/<icon name>.svg.

#include "menubar/view/CatHead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cstdio>

namespace {

// The design in a 100 × 100 box, y down.
const QColor kTile(0x2f, 0x6f, 0xd6);
const QColor kHead(0xf4, 0xf6, 0xf8);
const QColor kEyes(0xf2, 0xb6, 0x32);
constexpr double kTileInset = 4;
constexpr double kTileRadius = 22;
// The head's width on the tile, and how far down its 100 × 88 design sits.
constexpr double kHeadScale = 0.72;
constexpr double kHeadTop = 18;

QPainterPath tile() {
    QPainterPath path;
    path.addRoundedRect(QRectF(kTileInset, kTileInset, 100 - 2 * kTileInset, 100 - 2 * kTileInset),
                        kTileRadius, kTileRadius);
    return path;
}

QPainterPath placed(QPainterPath path) {
    path.translate((100 - 100 * kHeadScale) / 2, kHeadTop);
    return path;
}

QPainterPath head() {
    return placed(catHeadPath(kHeadScale, false));
}

// The eyes alone: what the head with eyes draws after its outline.
QPainterPath eyes() {
    const qsizetype outline = catHeadPath(kHeadScale, false).elementCount();
    const QPainterPath all = catHeadPath(kHeadScale, true);
    QPainterPath path;
    for (int i = int(outline); i < all.elementCount(); ++i) {
        const QPainterPath::Element e = all.elementAt(i);
        if (e.isMoveTo()) {
            path.moveTo(e);
        } else if (e.isLineTo()) {
            path.lineTo(e);
        } else if (e.isCurveTo() && i + 2 < all.elementCount()) {
            path.cubicTo(e, all.elementAt(i + 1), all.elementAt(i + 2));
            i += 2;
        }
    }
    return placed(path);
}

QImage drawn(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 100.0, side / 100.0);
    painter.fillPath(tile(), kTile);
    painter.fillPath(head(), kHead);
    painter.fillPath(eyes(), kEyes);
    return image;
}

// The path as SVG path data, in the 100 × 100 box.
QString svgData(const QPainterPath& path) {
    QString d;
    QTextStream out(&d);
    out.setRealNumberPrecision(4);
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            if (i > 0)
                out << "Z ";
            out << "M" << e.x << ' ' << e.y << ' ';
        } else if (e.isLineTo()) {
            out << "L" << e.x << ' ' << e.y << ' ';
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element to = path.elementAt(i + 2);
            out << "C" << e.x << ' ' << e.y << ' ' << c2.x << ' ' << c2.y << ' ' << to.x << ' '
                << to.y << ' ';
            i += 2;
        }
    }
    out << "Z";
    return d;
}

QString svg() {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" "
                          "viewBox=\"0 0 100 100\">\n"
                          "  <path fill=\"%1\" stroke=\"none\" d=\"%2\"/>\n"
                          "  <path fill=\"%3\" stroke=\"none\" d=\"%4\"/>\n"
                          "  <path fill=\"%5\" stroke=\"none\" d=\"%6\"/>\n"
                          "</svg>\n")
        .arg(kTile.name(), svgData(tile()), kHead.name(), svgData(head()), kEyes.name(),
             svgData(eyes()));
}

bool write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace

int main(int argc, char** argv) {
    // Painting needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: render-icon <theme folder> <icon name> <size>...\n");
        return 2;
    }
    const QString theme = args[1];
    const QString name = args[2];
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool number = false;
        const int side = args[i].toInt(&number);
        if (!number || side <= 0) {
            std::fprintf(stderr, "render-icon: not a size: %s\n", qPrintable(args[i]));
            return 2;
        }
        const QString path = QStringLiteral("%1/%2x%2/apps/%3.png").arg(theme).arg(side).arg(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!drawn(side).save(path, "PNG")) {
            std::fprintf(stderr, "render-icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString path = QStringLiteral("%1/scalable/apps/%2.svg").arg(theme, name);
    if (!write(path, svg().toUtf8())) {
        std::fprintf(stderr, "render-icon: cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}
