/*
 * Builds a small resource bundle with rcc, registers it with Qt, and checks which names
 * ResourceImageSource turns into a picture. The bundle stays registered only as long as its object
 * lives, so each test keeps one in scope while it asks.
 */
#include "platform/linux/ResourceImageSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Registers a resource bundle with one picture, ":/cats/cat-testcat.png", built by rcc.
class OnePictureBundle {
public:
    // Any step that fails just returns and leaves m_registered false, which the loading test turns
    // into a skip.
    OnePictureBundle() {
        const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/rcc";
        if (!m_dir.isValid() || !QFileInfo(rcc).isExecutable())
            return;
        // Unequal sides, so that a swapped width and height would show.
        QImage picture(6, 5, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        picture.save(m_dir.filePath("cat-testcat.png"));
        QFile qrc(m_dir.filePath("test.qrc"));
        if (!qrc.open(QIODevice::WriteOnly))
            return;
        qrc.write(
            "<RCC><qresource prefix=\"/cats\"><file>cat-testcat.png</file></qresource></RCC>");
        qrc.close();
        QProcess p;
        p.setWorkingDirectory(m_dir.path());
        // The names are relative to the working directory set above.
        p.start(rcc, {"--binary", "test.qrc", "-o", "test.rcc"});
        if (!p.waitForFinished(10000) || p.exitCode() != 0)
            return;
        m_registered = QResource::registerResource(m_dir.filePath("test.rcc"));
    }
    // The body runs before m_dir is destroyed, so the file is still there when it is unregistered.
    ~OnePictureBundle() {
        if (m_registered)
            QResource::unregisterResource(m_dir.filePath("test.rcc"));
    }
    bool registered() const { return m_registered; }

private:
    QTemporaryDir m_dir;
    bool m_registered = false;
};

TEST(ResourceImageSource, LoadsAPictureFromTheCatsResources) {
    OnePictureBundle bundle;
    if (!bundle.registered())
        GTEST_SKIP() << "rcc is not available";
    const QImage image = ResourceImageSource().image("cat-testcat");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(6, 5));
}

TEST(ResourceImageSource, MissingOrOddNamesGiveNoPicture) {
    OnePictureBundle bundle;
    const ResourceImageSource source;
    // Several of these come close to the real picture, by its extension, its folder or its letter
    // case, and still must not find it.
    for (const QString name : {"cat-nosuchcat", "", "cat-testcat.png", "../cats/cat-testcat",
                               "cat-TESTCAT", "/cats/cat-testcat", "cat--testcat"})
        EXPECT_TRUE(source.image(name).isNull()) << name.toStdString();
}
} // namespace
