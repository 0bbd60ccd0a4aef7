#pragma once

#include "FakeCatWebPort.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

#include <functional>
#include <vector>

// A recording page that also counts how often it was let go and opened.
class ReleasingPort : public FakeCatWebPort {
public:
    void release() override { ++releases; }
    void open() override { ++opens; }
    void openWhenUsed() override { waitsToBeUsed = true; }
    int releases = 0;
    int opens = 0;
    bool waitsToBeUsed = false;
};

// A recording page whose questions the test answers, and which keeps the pictures shown.
class PicturePort : public ReleasingPort {
public:
    void ask(const QString& expression, std::function<void(const QJsonValue&)> answer) override {
        if (expression == QLatin1String("0")) {
            // Only asked so the answer comes once the page has run what came before.
            drawn.push_back(std::move(answer));
            return;
        }
        questions << expression;
        answers.push_back(std::move(answer));
    }
    // The page has run every script so far.
    void caughtUp() {
        auto waiting = std::move(drawn);
        drawn.clear();
        for (auto& answer : waiting)
            answer(QJsonValue(0));
    }
    std::vector<std::function<void(const QJsonValue&)>> drawn;
    void showPicture(const QImage& picture) override {
        shown << (picture.isNull() ? -1 : picture.pixelColor(0, 0).red());
    }
    void showPictureCrop(const QImage& crop, const QRect& part, const QSize& size,
                         const std::optional<QRect>& changed) override {
        shownKeys << crop.cacheKey();
        ReleasingPort::showPictureCrop(crop, part, size, changed);
    }

    // A loop of `count` pictures of `size`, the nth one with red n in all of it, or with
    // `part` only painted (the rest clear).
    static QJsonObject loop(double fps, int count, QSize size = {4, 4}, QRect part = {},
                            bool holds = false) {
        QJsonArray frames;
        for (int n = 0; n < count; ++n) {
            QImage picture(size, QImage::Format_ARGB32);
            picture.fill(part.isNull() ? QColor(n, 0, 0) : QColor(Qt::transparent));
            if (!part.isNull()) {
                QPainter painter(&picture);
                painter.fillRect(part, QColor(n, 0, 0));
            }
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            frames.append(QStringLiteral("data:image/png;base64,") +
                          QString::fromLatin1(png.toBase64()));
        }
        return {{QStringLiteral("fps"), fps},
                {QStringLiteral("frames"), frames},
                {QStringLiteral("holds"), holds}};
    }
    // Answers the open question `which` (the oldest by default) with `answer`.
    void answer(const QJsonValue& value, std::size_t which = 0) {
        auto reply = std::move(answers.at(which));
        answers.erase(answers.begin() + std::ptrdiff_t(which));
        reply(value);
    }
    // Answers the oldest open question with a loop of `count` pictures, the nth one red n.
    void answerLoop(double fps, int count) { answer(loop(fps, count)); }

    QStringList questions;
    std::vector<std::function<void(const QJsonValue&)>> answers;
    // The red of each picture shown, -1 for none.
    QList<int> shown;
    // Which pictures of a pose's they were: a picture unpacked again is another one.
    QList<qint64> shownKeys;
};
