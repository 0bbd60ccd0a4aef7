#pragma once

#include "platform/Cameras.h"

#include <sys/types.h>
#include <unistd.h>

// Video capture nodes (/dev/video*) and whether another process of this user holds one
// open, from a scan of /proc/<pid>/fd. Processes we may not look into count as not
// using a camera.
class ProcCameras : public Cameras {
public:
    explicit ProcCameras(QString procRoot = QStringLiteral("/proc"),
                         QString devRoot = QStringLiteral("/dev"), uid_t uid = getuid(),
                         qint64 ownPid = getpid());

    QList<CameraDevice> devices() const override;

private:
    QString m_procRoot;
    QString m_devRoot;
    uid_t m_uid;
    qint64 m_ownPid;
};
