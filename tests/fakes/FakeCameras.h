#pragma once

#include "platform/Cameras.h"

// A camera list set by the test; counts how often it was probed.
class FakeCameras : public Cameras {
public:
    QList<CameraDevice> devices() const override {
        ++m_probes;
        return m_devices;
    }

    void setDevices(const QList<CameraDevice>& devices) { m_devices = devices; }
    // One camera, in use or not.
    void setOneCamera(bool inUse) { m_devices = {CameraDevice{QStringLiteral("cam0"), inUse}}; }
    void removeAll() { m_devices.clear(); }
    int probes() const { return m_probes; }

private:
    QList<CameraDevice> m_devices;
    mutable int m_probes = 0;
};
