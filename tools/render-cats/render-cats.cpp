// Draws the cats' pictures from the renderer page's own art, and contact sheets to look at it.
//
//   render-cats --pictures DIR [--size PX]     cat-<id>.png for every cat (default 256 px)
//   render-cats --sheet PREFIX                 PREFIX-pictures.png and PREFIX-<id>.png
//   render-cats --strip ID ANIM T1,T2,.. OUT   one animation at several times
//   --options JSON                             the strip's play options (a swat's target)
//   --page FILE                                the page from disk instead of the built-in one
//   --facing -1                                mirror the sheets' cats
//   --eval SCRIPT                              print what a script in the page returns
//
// It runs QtWebEngine offscreen; as root it turns off the engine's sandbox.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <cstdio>
#include <unistd.h>

namespace {

// Sends the page's console to stderr, which leaves stdout to the result of --eval, and counts
// errors so that main can turn them into a failing exit status.
class Page : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    int errors = 0;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override {
        if (level == ErrorMessageLevel)
            ++errors;
        std::fprintf(stderr, "page: %s (%s:%d)\n", qPrintable(message), qPrintable(source), line);
    }
};

// Makes the asynchronous runJavaScript call look synchronous by running a nested event loop until
// the callback quits it. The callback writes to locals by reference, which works because this
// function does not return before it has run.
QVariant eval(QWebEnginePage& page, const QString& script) {
    QEventLoop loop;
    QVariant out;
    page.runJavaScript(script, [&](const QVariant& v) {
        out = v;
        loop.quit();
    });
    loop.exec();
    return out;
}

// Quotes a string as a JavaScript literal. QJsonDocument takes only an array or object at the top,
// so the string is wrapped in an array and the brackets are cut off again: a"b becomes ["a\"b"],
// then "a\"b".
QString lit(const QString& s) {
    const QByteArray json = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// Decodes what follows the first comma of a base64 PNG data URL. Anything else, such as the
// invalid value of a failed script, gives a null image.
QImage fromDataUrl(const QVariant& v) {
    const QString s = v.toString();
    const int comma = s.indexOf(QLatin1Char(','));
    QImage image;
    if (comma > 0)
        image.loadFromData(QByteArray::fromBase64(s.mid(comma + 1).toLatin1()), "PNG");
    return image;
}

// The id and animation are quoted, but options goes into the script as it is and must already be a
// JSON object. Each arg() fills the lowest place left, so the chain has to follow the parameter
// order: t, options, scale.
QImage frame(QWebEnginePage& page, const QString& id, const QString& anim, double t, double scale,
             const QString& options) {
    return fromDataUrl(eval(page, QStringLiteral("DeskStills.frame(%1, %2, %3, %4, %5)")
                                      .arg(lit(id), lit(anim))
                                      .arg(t)
                                      .arg(options)
                                      .arg(scale)));
}

// Returns a null image when the page gives no picture; main checks for that before saving.
QImage portrait(QWebEnginePage& page, const QString& id, int px) {
    return fromDataUrl(
        eval(page, QStringLiteral("DeskStills.portrait(%1, %2)").arg(lit(id)).arg(px)));
}

// The avatar as the menus and the grids draw it: a disc, the picture a little wider than it.
QImage avatar(const QImage& picture, int side) {
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; clearing them keeps the corners outside the disc
    // transparent.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF rect(0, 0, side, side);
    QPainterPath disc;
    disc.addEllipse(rect);
    p.fillPath(disc, QColor::fromRgbF(0.89f, 0.92f, 0.95f));
    p.setClipPath(disc);
    // The picture is centred and hangs 6% below the disc, where the clip cuts it off. For side 52,
    // w is 54.6 and h about 52.7, so it starts at x -1.3 and y about 2.4 and ends at y 55.1.
    const double w = 1.05 * side, h = 0.966 * w;
    p.drawImage(QRectF(side / 2.0 - w / 2, side + 0.06 * side - h, w, h), picture);
    return out;
}

// One still of a contact sheet: the animation, the time in it, its play options as JSON text, and
// the caption.
struct Cell {
    QString anim;
    double t;
    QString options;
    QString label;
};

// The facing reaches every cell except the swats, which are fixed at 1 so that their targets keep
// their meaning.
QList<Cell> sheetCells(int facing) {
    const QString f = QStringLiteral("{\"facing\":%1}").arg(facing);
    const auto swat = [](double x, double y) {
        // The side follows the sign of the target's x: -58 gives -1, while 80 and also 0 give 1.
        const int side = x < 0 ? -1 : 1;
        return QStringLiteral("{\"facing\":1,\"swat\":{\"dur\":1,\"hold\":0.45,\"side\":%1,"
                              "\"target\":[%2,%3]}}")
            .arg(side)
            .arg(x)
            .arg(y);
    };
    // The swats at 0.5, 0.71, 0.8 and 1.4 share one target and show the course of the movement;
    // the four at 0.8 compare different targets.
    return {
        {"idle", 0.5, f, "idle"},
        {"idle2", 1.2, f, "idle2 (groom)"},
        {"idle2", 3.5, f, "idle2 (wipe)"},
        {"idle3", 2.5, f, "idle3 (look back)"},
        {"sleep", 1.0, f, "sleep"},
        {"stretch", 0.27, f, "stretch (quick)"},
        {"stretch", 1.5, f, "stretch (bow)"},
        {"work", 1.0, f, "work"},
        {"think", 1.8, f, "think"},
        {"study", 1.0, f, "study"},
        {"pet", 0.9, f, "pet"},
        {"happy", 0.33, f, "happy"},
        {"annoyed", 0.4, f, "annoyed"},
        {"proud", 1.0, f, "proud"},
        {"cheer", 0.55, f, "cheer"},
        {"walk", 0.2, f, "walk"},
        {"walk", 0.65, f, "walk"},
        {"run", 0.05, f, "run"},
        {"run", 0.27, f, "run"},
        {"hop", 0.15, f, "hop crouch"},
        {"hop", 0.45, f, "hop flight"},
        {"hop", 0.75, f, "hop landing"},
        {"swat", 0.5, swat(-58, -10), "swat wind-up"},
        {"swat", 0.71, swat(-58, -10), "swat strike"},
        {"swat", 0.8, swat(-58, -10), "swat (-58,-10)"},
        {"swat", 0.8, swat(-58, -165), "swat (-58,-165)"},
        {"swat", 0.8, swat(80, -165), "swat (80,-165)"},
        {"swat", 0.8, swat(110, -10), "swat (110,-10)"},
        {"swat", 1.4, swat(-58, -10), "swat after"},
    };
}

void writeSheets(QWebEnginePage& page, const QStringList& ids, const QString& prefix, int facing) {
    // the pictures: the 52-point avatar at 1x and 2x, the picture itself, and the idle cat at
    // the largest desk size (280 points: 0.875 points per unit)
    const int cols = 4, cellW = 560, cellH = 330;
    // The row count is rounded up: 5 cats in 4 columns give (5 + 3) / 4 = 2 rows, so the sheet is
    // 2240 by 660 pixels.
    QImage sheet(cols * cellW, ((ids.size() + cols - 1) / cols) * cellH, QImage::Format_ARGB32);
    sheet.fill(QColor(0x6d, 0x7f, 0x99));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < ids.size(); ++i) {
        const int x = (i % cols) * cellW, y = (i / cols) * cellH;
        // Fetched once per cat at 256 pixels and scaled down for all three uses below.
        const QImage pic = portrait(page, ids[i], 256);
        // The inset of 4 on each side leaves a gutter of 8 pixels between neighbouring cells.
        p.fillRect(x + 4, y + 4, cellW - 8, cellH - 8, QColor(0xf4, 0xf1, 0xea));
        p.drawImage(x + 12, y + 12, avatar(pic, 52));
        // The offsets stack the three pictures without overlap: 12 + 52 ends above 74, 74 + 104
        // above 186, and 186 + 128 = 314 stays inside the 330 pixel cell.
        p.drawImage(x + 12, y + 74, avatar(pic, 104));
        p.drawImage(QRect(x + 12, y + 186, 128, 128), pic);
        p.drawImage(
            x + 150, y + 30,
            frame(page, ids[i], "idle", 0.5, 0.875, QStringLiteral("{\"facing\":%1}").arg(facing)));
        p.setPen(Qt::black);
        p.drawText(x + 160, y + 22, ids[i]);
    }
    // The painter has to let go of the image before it is saved.
    p.end();
    sheet.save(prefix + QStringLiteral("-pictures.png"));

    const QList<Cell> cells = sheetCells(facing);
    const double scale = 0.5;
    // Takes a frame as 410 by 320 units, so a cell is 205 by 160 pixels plus 16 for the caption.
    // The 29 cells of sheetCells() fill 5 rows of 7, which makes a sheet of 1435 by 880. A change
    // to the scale carries through, but the caption strip stays 16.
    const int w = int(410 * scale), h = int(320 * scale) + 16, per = 7;
    for (const QString& id : ids) {
        QImage s(per * w, ((cells.size() + per - 1) / per) * h, QImage::Format_ARGB32);
        s.fill(QColor(0xe9, 0xe4, 0xda));
        QPainter q(&s);
        for (int i = 0; i < cells.size(); ++i) {
            const int x = (i % per) * w, y = (i / per) * h;
            // With an odd number of cells per row, alternating by index also alternates down the
            // columns, which gives a checkerboard.
            q.fillRect(x + 1, y + 1, w - 2, h - 2,
                       (i % 2) ? QColor(0xdd, 0xe6, 0xee) : QColor(0xee, 0xe8, 0xdc));
            q.drawImage(x, y + 16,
                        frame(page, id, cells[i].anim, cells[i].t, scale, cells[i].options));
            q.setPen(Qt::black);
            q.drawText(x + 4, y + 13, id + QStringLiteral(" ") + cells[i].label);
        }
        q.end();
        s.save(prefix + QStringLiteral("-") + id + QStringLiteral(".png"));
    }
}

} // namespace

int main(int argc, char** argv) {
    // The environment and the attribute below must be set before the QApplication is built, as Qt
    // reads the platform in its constructor. Values the user has set are kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QStringList args = app.arguments().mid(1);
    QString pageFile, pictures, sheet;
    int size = 256, facing = 1;
    // Holds ID, ANIM, the times and OUT in that order; the elements of a braced list are evaluated
    // left to right, so the takeFirst calls keep it.
    QStringList strip;
    QString script, options;
    // An option without its value fails its own test and falls through to the usage text, as does
    // an unknown word; both exit with 2.
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--page") && !args.isEmpty())
            pageFile = args.takeFirst();
        else if (a == QLatin1String("--pictures") && !args.isEmpty())
            pictures = args.takeFirst();
        else if (a == QLatin1String("--size") && !args.isEmpty())
            size = args.takeFirst().toInt();
        else if (a == QLatin1String("--sheet") && !args.isEmpty())
            sheet = args.takeFirst();
        else if (a == QLatin1String("--facing") && !args.isEmpty())
            facing = args.takeFirst().toInt() < 0 ? -1 : 1;
        else if (a == QLatin1String("--options") && !args.isEmpty())
            options = args.takeFirst();
        else if (a == QLatin1String("--eval") && !args.isEmpty())
            script = args.takeFirst();
        else if (a == QLatin1String("--strip") && args.size() >= 4)
            strip = {args.takeFirst(), args.takeFirst(), args.takeFirst(), args.takeFirst()};
        else {
            std::fprintf(
                stderr,
                "usage: render-cats [--page FILE] [--pictures DIR [--size PX]] "
                "[--sheet PREFIX [--facing -1]] [--strip ID ANIM T1,T2 OUT [--options JSON]]\n");
            return 2;
        }
    }
    // --page, --size, --facing and --options only adjust other work, so on their own they end
    // here.
    if (pictures.isEmpty() && sheet.isEmpty() && strip.isEmpty() && script.isEmpty()) {
        std::fprintf(stderr, "nothing to do (see --help)\n");
        return 2;
    }

    int status = 0;
    {
        // Lives in an inner block so that the page is destroyed before the application and the
        // default profile are torn down.
        Page page(QWebEngineProfile::defaultProfile());
        QEventLoop loop;
        bool loaded = false;
        // Connected before load(), so the signal cannot be missed.
        QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool ok) {
            loaded = ok;
            loop.quit();
        });
        page.load(pageFile.isEmpty() ? QUrl(QStringLiteral("qrc:/desk-renderer.html"))
                                     : QUrl::fromLocalFile(QFileInfo(pageFile).absoluteFilePath()));
        // After 30 seconds the wait ends with loaded still false, which the check below reports as
        // a failed load. If the page was quicker, quitting the finished loop does nothing.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        // A finished load does not prove that the page's script ran. typeof gives "undefined" for
        // an unknown name instead of throwing, so it also works on a wrong --page file.
        if (!loaded ||
            eval(page, QStringLiteral("typeof DeskStills")).toString() != QLatin1String("object")) {
            std::fprintf(stderr, "the renderer page did not load\n");
            return 1;
        }
        const QStringList ids = eval(page, QStringLiteral("DeskBreeds.ids")).toStringList();

        if (!pictures.isEmpty()) {
            QDir().mkpath(pictures);
            for (const QString& id : ids) {
                const QImage pic = portrait(page, id, size);
                const QString out = QDir(pictures).filePath(QStringLiteral("cat-%1.png").arg(id));
                // One failed picture sets the exit status, but the remaining cats are still drawn.
                if (pic.isNull() || !pic.save(out)) {
                    std::fprintf(stderr, "could not write %s\n", qPrintable(out));
                    status = 1;
                }
            }
        }
        if (!sheet.isEmpty())
            writeSheets(page, ids, sheet, facing);
        if (!strip.isEmpty()) {
            const QStringList times = strip[2].split(QLatin1Char(','));
            const double scale = 0.6;
            // At 0.6 a frame is 246 by 192 pixels, so three times give a strip of 738 by 208 with
            // the caption line.
            const int w = int(410 * scale), h = int(320 * scale);
            QImage s(w * times.size(), h + 16, QImage::Format_ARGB32);
            s.fill(QColor(0xe9, 0xe4, 0xda));
            QPainter q(&s);
            for (int i = 0; i < times.size(); ++i) {
                // Given --options replace the default object entirely, so --facing then has no
                // effect on the strip. A time that is not a number is drawn as 0.
                q.drawImage(i * w, 16,
                            frame(page, strip[0], strip[1], times[i].toDouble(), scale,
                                  options.isEmpty() ? QStringLiteral("{\"facing\":%1}").arg(facing)
                                                    : options));
                q.drawText(i * w + 4, 13, strip[1] + QStringLiteral(" t=") + times[i]);
            }
            q.end();
            s.save(strip[3]);
        }
        if (!script.isEmpty()) {
            const QVariant v = eval(page, script);
            // Wrapped in a list because a JSON document cannot hold a bare value: a script
            // returning 5 prints [5].
            std::printf(
                "%s\n",
                qPrintable(QString::fromUtf8(
                    QJsonDocument::fromVariant(QVariantList{v}).toJson(QJsonDocument::Compact))));
        }
        // Console errors from any step above, the --eval script included, make the run fail even
        // when the files were written.
        if (page.errors)
            status = 1;
    }
    return status;
}
