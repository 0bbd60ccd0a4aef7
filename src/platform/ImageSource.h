#pragma once

#include <QImage>
#include <QString>

// The program's bundled pictures by name ("cat-nori").
class ImageSource {
public:
    virtual ~ImageSource();
    // A null image when there is no such picture.
    virtual QImage image(const QString& name) const = 0;
};
