/*
 * Turns the page's answer, a JSON object of frame rate and PNG data URLs, into a cropped
 * animation, and tells which frame is due and what to repaint. read() chains pngs() and unpack(),
 * and one bad frame rejects the whole loop.
 */
#include "cat/view/CatLoop.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

// The smallest rectangle round every pixel that is not wholly clear.
QRect drawnPart(const QImage& picture) {
    // Inverted bounds: bottom stays -1 if no pixel is drawn. The cast below needs 32-bit pixels,
    // which unpack() ensures by converting first.
    int top = picture.height(), bottom = -1, left = picture.width(), right = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    // Both corners are inclusive: columns 3 to 5 make a width of 3.
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

std::optional<std::pair<double, QList<QByteArray>>> CatLoop::pngs(const QJsonValue& answer) {
    const QJsonObject loop = answer.toObject();
    const double fps = loop.value(QStringLiteral("fps")).toDouble();
    const QByteArray prefix("data:image/png;base64,");
    QList<QByteArray> pictures;
    for (const QJsonValue& frame : loop.value(QStringLiteral("frames")).toArray()) {
        const QByteArray url = frame.toString().toLatin1();
        if (!url.startsWith(prefix))
            return std::nullopt;
        pictures << QByteArray::fromBase64(url.mid(prefix.size()));
    }
    // Written as a negation so that NaN fails too; a missing rate reads as 0 and is refused.
    if (!(fps > 0 && fps <= 60) || pictures.isEmpty())
        return std::nullopt;
    return std::pair{fps, pictures};
}

std::optional<CatLoop> CatLoop::read(const QJsonValue& answer) {
    const auto png = pngs(answer);
    if (!png)
        return std::nullopt;
    return unpack(png->first, answer.toObject().value(QStringLiteral("holds")).toBool(),
                  png->second);
}

std::optional<CatLoop> CatLoop::unpack(double fps, bool holds, const QList<QByteArray>& pngs) {
    CatLoop loop;
    loop.fps = fps;
    loop.holds = holds;
    for (const QByteArray& bytes : pngs) {
        const QImage picture =
            QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The first picture sets the size that the others must match.
        if (picture.isNull() || (!loop.size.isEmpty() && picture.size() != loop.size))
            return std::nullopt;
        loop.size = picture.size();
        // Most of the view is clear round the cat: only the cat's part is kept.
        const QRect part = drawnPart(picture);
        // A wholly clear picture still gets an entry, so indices keep matching the time.
        loop.frames.append({part.isEmpty() ? QImage() : picture.copy(part), part.topLeft()});
    }
    return loop;
}

qsizetype CatLoop::frameAt(double seconds) const {
    if (frames.isEmpty())
        return -1;
    // The small addend keeps a time that rounding left just below a frame boundary from showing
    // the previous frame. With 12 frames at 10 fps, 1.5 s gives 15: a holding loop stays on 11, a
    // repeating one shows 3.
    const auto index = qsizetype(std::floor(std::max(0.0, seconds) * fps + 1e-6));
    if (holds)
        return std::min(index, frames.size() - 1);
    return index % frames.size();
}

QRect CatLoop::changed(qsizetype from, qsizetype to) const {
    const auto rectOf = [this](qsizetype i) {
        return i >= 0 && i < frames.size() ? frames[i].rect() : QRect();
    };
    if (from == to)
        return {};
    // With no valid earlier frame, what is on show is unknown, so the whole view is repainted.
    if (from < 0 || from >= frames.size())
        return QRect(QPoint(), size);
    // Covers the old picture to be cleared as well as the new one to be drawn.
    return rectOf(from) | rectOf(to);
}

qsizetype CatLoop::bytes() const {
    qsizetype total = 0;
    for (const Frame& frame : frames)
        total += frame.picture.sizeInBytes();
    return total;
}
