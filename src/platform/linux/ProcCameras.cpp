/*
 * Lists the video nodes under the device folder and marks those that another process of the same
 * user has open. devices() first collects and sorts the nodes, then walks the numbered process
 * folders and compares the link behind each descriptor with the node paths. Nothing is kept
 * between calls, so each answer is a snapshot.
 */
#include "platform/linux/ProcCameras.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

bool isNumber(const char* text) {
    return *text != '\0' && std::strspn(text, "0123456789") == std::strlen(text);
}

// Closes what opendir opened, on every way out.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

struct Node {
    int number;
    QByteArray path;
    bool held = false;
};

} // namespace

ProcCameras::ProcCameras(QString procRoot, QString devRoot, uid_t uid, qint64 ownPid)
    : m_procRoot(std::move(procRoot)), m_devRoot(std::move(devRoot)), m_uid(uid), m_ownPid(ownPid) {
}

QList<CameraDevice> ProcCameras::devices() const {
    const QByteArray devRoot = QFile::encodeName(m_devRoot);
    std::vector<Node> nodes;
    if (Dir dev{opendir(devRoot.constData())}) {
        while (const dirent* entry = readdir(dev.get())) {
            const char* name = entry->d_name;
            // Takes video0 and video12, but not video or video0a, where the rest is not a plain
            // number.
            if (std::strncmp(name, "video", 5) == 0 && isNumber(name + 5))
                nodes.push_back({std::atoi(name + 5), devRoot + '/' + name});
        }
    }
    // readdir gives no set order; sorting by number puts video2 before video10, which sorting by
    // name would not.
    std::sort(nodes.begin(), nodes.end(),
              [](const Node& a, const Node& b) { return a.number < b.number; });

    // Counts nodes not yet seen open: at 0 the scan ends early, and without nodes the process
    // folder is not opened at all.
    size_t unheld = nodes.size();
    const QByteArray procRoot = QFile::encodeName(m_procRoot);
    Dir proc{unheld > 0 ? opendir(procRoot.constData()) : nullptr};
    while (proc && unheld > 0) {
        const dirent* entry = readdir(proc.get());
        if (!entry)
            break;
        if (!isNumber(entry->d_name) || std::atoll(entry->d_name) == m_ownPid)
            continue;
        const QByteArray processDir = procRoot + '/' + entry->d_name;
        struct stat info {};
        if (stat(processDir.constData(), &info) != 0 || info.st_uid != m_uid)
            continue;
        Dir fds{opendir((processDir + "/fd").constData())};
        if (!fds)
            continue; // not ours to look into, or already gone
        while (const dirent* fd = readdir(fds.get())) {
            if (!isNumber(fd->d_name))
                continue;
            char target[4096];
            const ssize_t n = readlinkat(dirfd(fds.get()), fd->d_name, target, sizeof target - 1);
            if (n <= 0)
                continue;
            const QByteArray link(target, n);
            for (Node& node : nodes) {
                // The held test counts a node once. Otherwise, of two nodes, one opened twice
                // would bring unheld to 0 and the scan could stop before finding the other.
                if (!node.held && node.path == link) {
                    node.held = true;
                    --unheld;
                }
            }
        }
    }

    QList<CameraDevice> list;
    for (const Node& node : nodes)
        list.append({QFile::decodeName(node.path), node.held});
    return list;
}
