/*
 * Holds the fixed list of cats and supplies their pictures. A stored id is turned into an entry by
 * an exact search that falls back to the first one. The cache asks the image source for a picture
 * once and keeps the result; when there is none, it keeps a cat drawn here from paths. The avatar
 * function then paints whatever picture it is given over a coloured disc.
 */
#include "model/CatBreed.h"

#include "platform/ImageSource.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
// The first entry is also what named() returns for an unknown id, so changing the order changes
// that fallback. An id need not resemble the name shown: "kazu" appears as Mirzo, and its picture
// is looked up as "cat-kazu".
QList<CatBreed> makeCatalogue() {
    // The kinds' separator is a middle dot with a space on each side.
    return {
        {QStringLiteral("nori"), QStringLiteral("Nori"), QStringLiteral("Simple black")},
        {QStringLiteral("kazu"), QStringLiteral("Mirzo"),
         QStringLiteral("Hero \u00B7 peach & spice")},
        {QStringLiteral("larry"), QStringLiteral("Larry"),
         QStringLiteral("Guardian \u00B7 the app icon")},
        {QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("Orange tabby")},
        {QStringLiteral("tux"), QStringLiteral("Tux"), QStringLiteral("Tuxedo")},
        {QStringLiteral("patches"), QStringLiteral("Patches"), QStringLiteral("Calico")},
        {QStringLiteral("miso"), QStringLiteral("Miso"), QStringLiteral("Siamese")},
        {QStringLiteral("shadow"), QStringLiteral("Shadow"),
         QStringLiteral("Black cat \u00B7 the logo")},
        {QStringLiteral("yuki"), QStringLiteral("Yuki"),
         QStringLiteral("Anime \u00B7 Scottish fold")},
        {QStringLiteral("pepper"), QStringLiteral("Pepper"), QStringLiteral("Realistic tabby")},
        {QStringLiteral("earl"), QStringLiteral("Earl Grey"), QStringLiteral("British shorthair")},
        {QStringLiteral("pip"), QStringLiteral("Pip"),
         QStringLiteral("Black cat \u00B7 moon eyes")},
        {QStringLiteral("lucky"), QStringLiteral("Fuku"), QStringLiteral("Lucky cat")},
        {QStringLiteral("mainecoon"), QStringLiteral("Baron"), QStringLiteral("Maine Coon")},
        {QStringLiteral("sphynx"), QStringLiteral("Pharaoh"), QStringLiteral("Sphynx")},
        {QStringLiteral("duchess"), QStringLiteral("Duchess"), QStringLiteral("Pale lilac")},
        {QStringLiteral("knight"), QStringLiteral("Sir Pounce"), QStringLiteral("Knight kitten")},
        {QStringLiteral("blep"), QStringLiteral("Blep"), QStringLiteral("Meme \u00B7 tongue out")},
        {QStringLiteral("ohno"), QStringLiteral("Oh No"), QStringLiteral("Meme \u00B7 shocked")},
        {QStringLiteral("stare"), QStringLiteral("Stare"), QStringLiteral("Meme \u00B7 deadpan")},
    };
}

// named() cannot answer this, since it returns the first cat for an unknown id.
bool isCatalogueId(const QString& id) {
    const auto& cats = CatBreed::all();
    return std::any_of(cats.begin(), cats.end(), [&](const CatBreed& c) { return c.id == id; });
}

// A sitting cat seen from the front, on a 64 by 64 grid, y down.
QPainterPath silhouettePath() {
    // The body, head and ears mirror around x = 32, for example 18 and 46 at the base; only the
    // tail breaks the symmetry.
    QPainterPath body;
    body.moveTo(18, 60);
    body.cubicTo(14, 50, 16, 38, 24, 33);
    body.lineTo(40, 33);
    body.cubicTo(48, 38, 50, 50, 46, 60);
    body.closeSubpath();

    QPainterPath head;
    head.addEllipse(QRectF(17, 12, 30, 25));

    QPainterPath ears;
    ears.moveTo(18, 22);
    ears.lineTo(19, 4);
    ears.lineTo(30, 14);
    ears.closeSubpath();
    ears.moveTo(46, 22);
    ears.lineTo(45, 4);
    ears.lineTo(34, 14);
    ears.closeSubpath();

    // Both ends of the tail, at x = 44, lie inside the body, so the union joins them without a
    // gap.
    QPainterPath tail;
    tail.moveTo(44, 58);
    tail.cubicTo(56, 58, 60, 50, 56, 42);
    tail.cubicTo(55, 40, 53, 41, 54, 43);
    tail.cubicTo(56, 49, 53, 54, 44, 54);
    tail.closeSubpath();

    // Uniting the shapes leaves one outline. Merely adding them to one path would turn overlaps
    // into holes under the default odd-even fill.
    QPainterPath cat = body.united(head).united(ears).united(tail);
    cat.setFillRule(Qt::WindingFill);
    return cat;
}

QImage drawSilhouette() {
    constexpr int side = 128;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // A new QImage holds uninitialised pixels, so it must be cleared before anything is blended
    // onto it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale is 128 / 64 = 2, so the ear tip at (19, 4) lands on pixel (38, 8).
    p.scale(side / 64.0, side / 64.0);
    p.fillPath(silhouettePath(), QColor(0x3a, 0x3a, 0x3c));
    p.end();
    return image;
}
} // namespace

const QList<CatBreed>& CatBreed::all() {
    // Built on the first call and never changed afterwards, so references handed out by all() and
    // named() stay valid.
    static const QList<CatBreed> cats = makeCatalogue();
    return cats;
}

const CatBreed& CatBreed::named(const QString& id) {
    const auto& cats = all();
    for (const auto& cat : cats) {
        if (cat.id == id)
            return cat;
    }
    return cats.first();
}

// Uses the same three fields as the defaulted ==, so equal breeds hash equally.
size_t qHash(const CatBreed& breed, size_t seed) noexcept {
    return qHashMulti(seed, breed.id, breed.name, breed.kind);
}

// The source is borrowed and must outlive the cache. With a null source each cat gets the
// silhouette.
CatImageCache::CatImageCache(const ImageSource* source) : m_source(source) {}

QImage CatImageCache::image(const QString& id, const QString& accessibilityDescription) {
    // On a hit the description is ignored: the text given when the silhouette was first stored
    // stays.
    if (auto it = m_images.constFind(id); it != m_images.constEnd())
        return *it;
    QImage picture;
    // Only catalogue ids name a picture: a stored id never becomes a lookup name.
    if (m_source && isCatalogueId(id))
        picture = m_source->image(QStringLiteral("cat-") + id);
    // Reached with a null picture when there is no source, the id is unknown or the lookup found
    // nothing. setText() detaches this copy, so the shared silhouette never carries one cat's
    // description.
    if (picture.isNull()) {
        picture = silhouette();
        if (!picture.isNull() && !accessibilityDescription.isEmpty())
            picture.setText(QStringLiteral("Description"), accessibilityDescription);
        m_missing.insert(id);
    }
    m_images.insert(id, picture);
    return picture;
}

void CatImageCache::letGoUnused() {
    // A picture some view still holds stays, so the next ask shares it instead of a copy.
    m_images.removeIf([this](const QHash<QString, QImage>::iterator it) {
        // isDetached() is true when the cache holds the only reference. A silhouette with a
        // description has its own data and would pass that test too, hence the check against
        // m_missing.
        return it.value().isDetached() && !m_missing.contains(it.key());
    });
}

QImage CatImageCache::silhouette() {
    static const QImage image = drawSilhouette();
    return image;
}

QColor avatarBackground() {
    static const QColor colour = QColor::fromRgbF(0.89f, 0.92f, 0.95f, 1.0f);
    return colour;
}

bool drawCatAvatar(QPainter& painter, const QImage& image, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    QPainterPath disc;
    disc.addEllipse(rect);
    painter.fillPath(disc, avatarBackground());
    // Intersecting keeps the clip the caller had set, so an avatar in a partly visible area does
    // not paint outside it.
    painter.setClipPath(disc, Qt::IntersectClip);

    // The picture is 5% wider than the disc and its bottom edge sits 6% of the
    // disc's height below the disc's bottom; Qt's y grows downwards.
    const qreal w = 1.05 * rect.width();
    // For a 100 by 100 disc at the origin, w is 105, h is 101.43 and bottom is 106, so the picture
    // runs from y = 4.57 to 106 and from x = -2.5 to 102.5. It is stretched to this shape whatever
    // its own proportions.
    const qreal h = 0.966 * w;
    const qreal bottom = rect.bottom() + 0.06 * rect.height();
    painter.drawImage(QRectF(rect.center().x() - w / 2, bottom - h, w, h), image);

    painter.restore();
    return true;
}
