#pragma once

// What the install tests share: running a program to its end, and the list of files below a
// folder.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <set>
#include <string>

struct Ran {
    int code = -1; // -1: it did not run or did not end in time
    QString out;
    QString err;
};

// Runs `program` with `args` to its end (at most `seconds`), in `env` (default: ours).
inline Ran run(const QString& program, const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
               int seconds = 120) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    Ran ran;
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished(3000);
        ran.err = QStringLiteral("did not end in %1 s").arg(seconds);
        return ran;
    }
    ran.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    ran.err = QString::fromLocal8Bit(process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit)
        ran.code = process.exitCode();
    return ran;
}

// Every file and link below `root`, as paths from it ("usr/bin/brisko-desk"); folders only
// where they are empty.
inline std::set<std::string> filesBelow(const QString& root) {
    std::set<std::string> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink() &&
            !QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            continue;
        files.insert(base.relativeFilePath(path).toStdString());
    }
    return files;
}

// The icon sizes the build draws.
inline QStringList iconSizes() {
    return QStringLiteral(BRISKO_ICON_SIZES).split(u',');
}

// The files an install puts below its prefix.
inline std::set<std::string> prefixFiles() {
    const std::string id = BRISKO_APP_ID;
    std::set<std::string> files{
        "bin/brisko-desk",
        "libexec/brisko-desk/brisko-native-host",
        "share/applications/" + id + ".desktop",
        "share/brisko-desk/browser-extension/background.js",
        "share/brisko-desk/browser-extension/manifest.json",
        "share/brisko-desk/help/automation.html",
        "share/icons/hicolor/scalable/apps/" + id + ".svg",
        "share/man/man1/brisko-desk.1.gz",
        "share/metainfo/" + id + ".metainfo.xml",
    };
    for (const QString& size : iconSizes())
        files.insert("share/icons/hicolor/" + size.toStdString() + "x" + size.toStdString() +
                     "/apps/" + id + ".png");
    return files;
}

inline QString tool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}
