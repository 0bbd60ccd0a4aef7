#include "platform/linux/ResourceImageSource.h"

#include <QRegularExpression>
#include <QtGlobal>

// The resources live in a static library: make sure the linker keeps them. The
// macro must not be used inside a namespace.
static void initCatResources() {
    Q_INIT_RESOURCE(cats);
    Q_INIT_RESOURCE(catpictures);
}

namespace {
bool isPlainName(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*$"));
    return plain.match(name).hasMatch();
}
} // namespace

ResourceImageSource::ResourceImageSource() {
    static const bool once = (initCatResources(), true);
    Q_UNUSED(once);
}

QImage ResourceImageSource::image(const QString& name) const {
    if (!isPlainName(name))
        return {};
    return QImage(QStringLiteral(":/cats/") + name + QStringLiteral(".png"));
}
