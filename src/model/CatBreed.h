#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

class ImageSource;
class QPainter;

// One of the twenty cats the user can pick.
struct CatBreed {
    QString id;   // stored in the settings, names the picture, sent to the renderer pages
    QString name; // used in sentences
    QString kind; // subtitle in pickers

    // The catalogue in menu order.
    static const QList<CatBreed>& all();
    // The cat with exactly this id, or the first one for an id we do not know.
    static const CatBreed& named(const QString& id);

    friend bool operator==(const CatBreed&, const CatBreed&) = default;
};

size_t qHash(const CatBreed& breed, size_t seed = 0) noexcept;

// The cats' pictures, each looked up once while something shows it. A cat without a picture
// gets our silhouette, and keeps it even if the picture turns up later.
class CatImageCache {
public:
    explicit CatImageCache(const ImageSource* source);

    QImage image(const QString& id, const QString& accessibilityDescription = {});
    // Lets go of the pictures nothing else holds, once the windows that showed them have gone:
    // they are looked up again when next asked for. The silhouettes stay.
    void letGoUnused();
    // The pictures held now.
    qsizetype held() const { return m_images.size(); }

    // Our drawn cat, for pictures that are missing.
    static QImage silhouette();
    // The one cache the program uses, owned by the DeskCore (guard/DeskCore.h).
    static CatImageCache& shared();

private:
    const ImageSource* m_source;
    QHash<QString, QImage> m_images;
    // The cats that got the silhouette.
    QSet<QString> m_missing;
};

// A picture from the shared cache.
QImage catImage(const QString& id, const QString& accessibilityDescription = {});

// The background colour of the round cat avatars.
QColor avatarBackground();

// Draws the round avatar: the disc, and the picture clipped to it, a little wider
// than the disc and hanging past its bottom. The painter's state is left as it was.
bool drawCatAvatar(QPainter& painter, const QImage& image, const QRectF& rect);
