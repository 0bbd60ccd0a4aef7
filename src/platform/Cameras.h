#pragma once

#include <QList>
#include <QString>

struct CameraDevice {
    QString id;
    bool inUseSomewhere = false; // by any process on the machine
};

class Cameras {
public:
    virtual ~Cameras();
    virtual QList<CameraDevice> devices() const = 0;
};
