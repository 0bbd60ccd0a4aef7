#pragma once

#include "platform/ImageSource.h"

// The pictures compiled into the program, ":/cats/<name>.png".
class ResourceImageSource : public ImageSource {
public:
    ResourceImageSource();
    QImage image(const QString& name) const override;
};
