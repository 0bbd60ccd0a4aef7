#pragma once

// Small file chores the tests share: reading and writing a whole file, a path's permission
// bits, and the project's own files.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>

// The permission bits of `path` itself (a link is not followed); 0 when there is nothing.
inline mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// The whole file, or nothing when it cannot be read.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts `bytes` in a file of its own at `path`, replacing what was there.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file of the source tree, by its path from the top.
inline QString sourcePath(const char* relative) {
    return QStringLiteral(BRISKO_SOURCE_DIR "/") + QLatin1String(relative);
}

inline QByteArray sourceFile(const char* relative) {
    return readAll(sourcePath(relative));
}
