#pragma once

#include "platform/ImageSource.h"

#include <QHash>
#include <QStringList>

// Pictures by name, added by the test; remembers every name it was asked for.
class FakeImageSource : public ImageSource {
public:
    QImage image(const QString& name) const override {
        m_asked << name;
        return decodes ? m_images.value(name).copy() : m_images.value(name);
    }

    // Hands out a picture of its own each time, as reading it from a file does.
    bool decodes = false;

    void add(const QString& name, const QImage& image) { m_images.insert(name, image); }
    const QStringList& asked() const { return m_asked; }

private:
    QHash<QString, QImage> m_images;
    mutable QStringList m_asked;
};
