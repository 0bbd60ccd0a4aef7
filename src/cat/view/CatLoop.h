#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QJsonValue;

// One round of a cat's pose as pictures, drawn once by the renderer page and played back with
// QPainter. Each picture holds only the part of the view the cat covers, and where that part
// goes; all in device pixels of a view of `size`.
struct CatLoop {
    struct Frame {
        QImage picture;
        QPoint at;
        QRect rect() const { return {at, picture.size()}; }
    };

    double fps = 0;
    // The pose ends: its last picture stays.
    bool holds = false;
    QSize size;
    QList<Frame> frames;

    // The page's answer, {fps, frames: PNG data addresses, holds}; none when it is not one.
    static std::optional<CatLoop> read(const QJsonValue& answer);
    // The PNG pictures of the page's answer and their rate; none when it is not one.
    static std::optional<std::pair<double, QList<QByteArray>>> pngs(const QJsonValue& answer);
    // PNG pictures of one size unpacked, each cut to the cat's part; none when one cannot be
    // read or differs in size.
    static std::optional<CatLoop> unpack(double fps, bool holds, const QList<QByteArray>& pngs);

    // The picture on show `seconds` into the pose.
    qsizetype frameAt(double seconds) const;
    // What has to be drawn again when picture `from` gives way to picture `to`.
    QRect changed(qsizetype from, qsizetype to) const;
    qsizetype bytes() const;
};
