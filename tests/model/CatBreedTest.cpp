/*
 * Pins down the cat catalogue, the picture cache and the avatar drawing by exact expected results.
 * The cache tests give the cache a fake image source that logs the names asked of it, so an extra
 * lookup shows up as an extra entry. Cached pictures are compared by QImage::cacheKey, which tells
 * a shared copy from an equal picture built anew. The avatar tests paint into a transparent image
 * and read single pixels back.
 */
#include "model/CatBreed.h"

#include "FakeImageSource.h"

#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

namespace {
QImage filled(QColor colour, int side = 40) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

struct NamedCase {
    const char* scenario;
    QString id;
    QString name;
};

class CatBreedNamed : public ::testing::TestWithParam<NamedCase> {};

// The id has to match as it stands, with no case folding or trimming: " kazu" with its leading
// space gives Nori, not Mirzo. No row that should be found expects Nori, so the name alone tells a
// hit from the fallback.
TEST_P(CatBreedNamed, FindsTheExactIdOrFallsBackToNori) {
    EXPECT_EQ(CatBreed::named(GetParam().id).name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    CatBreed, CatBreedNamed,
    ::testing::Values(NamedCase{.scenario = "Kazu", .id = "kazu", .name = "Mirzo"},
                      NamedCase{.scenario = "LastOne", .id = "stare", .name = "Stare"},
                      NamedCase{.scenario = "Capitals", .id = "KAZU", .name = "Nori"},
                      NamedCase{.scenario = "Empty", .id = "", .name = "Nori"},
                      NamedCase{.scenario = "Unknown", .id = "zzz", .name = "Nori"},
                      NamedCase{.scenario = "LeadingSpace", .id = " kazu", .name = "Nori"},
                      NamedCase{.scenario = "PathLike", .id = "../kazu", .name = "Nori"}),
    [](const auto& info) { return std::string(info.param.scenario); });

TEST(CatBreed, CatalogueHasTwentyCatsInMenuOrderWithNoriFirst) {
    QStringList ids;
    for (const auto& cat : CatBreed::all())
        ids << cat.id;
    EXPECT_EQ(ids,
              (QStringList{"nori",   "kazu",    "larry",  "mochi", "tux",  "patches", "miso",
                           "shadow", "yuki",    "pepper", "earl",  "pip",  "lucky",   "mainecoon",
                           "sphynx", "duchess", "knight", "blep",  "ohno", "stare"}));
    // A failed EXPECT does not stop the test, so a duplicate id is still reported here by itself
    // when the order above is wrong as well.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 20);
    EXPECT_EQ(CatBreed::named("nori"), (CatBreed{"nori", "Nori", "Simple black"}));
}

TEST(CatBreed, KindsUseAMiddleDotWithOneSpaceEachSide) {
    EXPECT_EQ(CatBreed::named("kazu").kind, QStringLiteral("Hero \u00B7 peach & spice"));
    EXPECT_EQ(CatBreed::named("stare").kind, QStringLiteral("Meme \u00B7 deadpan"));
    int dotted = 0;
    for (const auto& cat : CatBreed::all()) {
        if (!cat.kind.contains(u'\u00B7'))
            continue;
        ++dotted;
        EXPECT_EQ(cat.kind.count(u'\u00B7'), 1) << cat.id.toStdString();
        EXPECT_TRUE(cat.kind.contains(u" \u00B7 ")) << cat.id.toStdString();
        EXPECT_FALSE(cat.kind.contains(u"  ")) << cat.id.toStdString();
    }
    // Kinds without a dot are skipped by the loop, so this count is what fails when a kind loses
    // its dot.
    EXPECT_EQ(dotted, 8);
}

TEST(CatBreed, EqualOnlyWhenAllThreeFieldsAreEqual) {
    const CatBreed kazu = CatBreed::named("kazu");
    CatBreed renamed = kazu;
    renamed.name = "Kazu";
    EXPECT_EQ(kazu, CatBreed::named("kazu"));
    EXPECT_NE(kazu, renamed);
    EXPECT_EQ(qHash(kazu), qHash(CatBreed::named("kazu")));
    // The first and last entries are equal and collapse into one. The renamed cat shares the id
    // with them, so a set that went by id alone would end with 1 entry instead of 2.
    QSet<CatBreed> set{kazu, renamed, CatBreed::named("kazu")};
    EXPECT_EQ(set.size(), 2);
}

TEST(CatImage, MissingPictureShowsTheSilhouetteForTheRestOfTheRun) {
    FakeImageSource source;
    CatImageCache cache(&source);
    const QImage first = cache.image("mochi", "Mochi");
    EXPECT_FALSE(first.isNull());
    // QImage treats pictures of different formats as unequal, so the cached one is brought to a
    // fixed format before the comparison.
    EXPECT_EQ(first.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              CatImageCache::silhouette());

    // The picture turns up after the miss. The cache has to remember the miss and not ask again,
    // so the log below keeps its single entry.
    source.add("cat-mochi", filled(Qt::red));
    EXPECT_EQ(cache.image("mochi", "Mochi").cacheKey(), first.cacheKey());
    EXPECT_EQ(source.asked(), (QStringList{"cat-mochi"}));
}

TEST(CatImage, PresentPictureIsLookedUpOnceAndTheSameObjectComesBack) {
    FakeImageSource source;
    const QImage red = filled(Qt::red);
    source.add("cat-kazu", red);
    CatImageCache cache(&source);
    const QImage a = cache.image("kazu", "Mirzo");
    const QImage b = cache.image("kazu", "Mirzo");
    // An equal key means that the cache hands on the source's picture itself, without copying its
    // pixels.
    EXPECT_EQ(a.cacheKey(), red.cacheKey());
    EXPECT_EQ(b.cacheKey(), a.cacheKey());
    EXPECT_EQ(source.asked(), (QStringList{"cat-kazu"}));
}

// Once the windows that showed them have gone, only the pictures something still shows stay:
// those come back as the same object, the others are looked up again, and a cat that had no
// picture keeps its silhouette.
TEST(CatImage, LettingGoKeepsOnlyThePicturesStillShown) {
    FakeImageSource source;
    source.decodes = true;
    source.add("cat-kazu", filled(Qt::red));
    source.add("cat-tux", filled(Qt::blue));
    CatImageCache cache(&source);
    // Holding this copy is what keeps the picture in use. The result for tux on the next line is
    // dropped at once, so nothing shows that one.
    const QImage shown = cache.image("kazu", "Mirzo");
    cache.image("tux", "Tux");
    // The conversion makes a separate picture, so the test itself holds no share of mochi's
    // silhouette, which has to survive without one.
    const QImage missing = cache.image("mochi", "Mochi").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(cache.held(), 3);

    cache.letGoUnused();
    EXPECT_EQ(cache.held(), 2) << "the picture nothing shows is still held";
    EXPECT_EQ(cache.image("kazu", "Mirzo").cacheKey(), shown.cacheKey());
    source.add("cat-mochi", filled(Qt::green));
    EXPECT_EQ(cache.image("mochi", "Mochi").convertToFormat(QImage::Format_RGB32), missing);
    EXPECT_EQ(cache.image("tux", "Tux").pixelColor(0, 0), QColor(Qt::blue));
    // The second cat-tux is the lookup after its picture was let go. Mochi is asked for once,
    // although a picture for it has been added since.
    EXPECT_EQ(source.asked(), (QStringList{"cat-kazu", "cat-tux", "cat-mochi", "cat-tux"}));
}

TEST(CatImage, IdsOutsideTheCatalogueNeverBecomeALookupName) {
    FakeImageSource source;
    // These are the names that joining "cat-" and the raw id would give. If such an id got
    // through, the red picture would come back instead of the silhouette.
    source.add("cat-../kazu", filled(Qt::red));
    source.add("cat-KAZU", filled(Qt::red));
    CatImageCache cache(&source);
    for (const QString id : {"../kazu", "KAZU", "", "kazu/../../x"})
        EXPECT_EQ(cache.image(id).convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  CatImageCache::silhouette())
            << id.toStdString();
    EXPECT_TRUE(source.asked().isEmpty());
}

TEST(CatImage, FallbackCarriesTheAccessibilityText) {
    // A null source is accepted, and the lookup then ends in the fallback picture.
    CatImageCache cache(nullptr);
    EXPECT_EQ(cache.image("pip", "Pip").text("Description"), "Pip");
}

TEST(CatImage, SilhouetteIsASquareCatWithTransparentCorners) {
    const QImage s = CatImageCache::silhouette();
    ASSERT_FALSE(s.isNull());
    EXPECT_EQ(s.width(), s.height());
    EXPECT_EQ(qAlpha(s.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(s.pixel(s.width() / 2, s.height() * 3 / 4)), 255); // the body
}

// Qt draws y-down: the picture must hang past the disc's bottom, not its top.
TEST(CatAvatar, FillsTheDiscAndHangsThePictureFromItsBottom) {
    QImage out(22, 22, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    EXPECT_TRUE(drawCatAvatar(p, filled(Qt::red), QRectF(0, 0, 22, 22)));
    EXPECT_FALSE(p.hasClipping());
    p.end();

    // The disc has its centre at (11, 11) and radius 11. The middle of pixel (0, 0) lies about
    // 14.8 away from that centre, so the corners stay transparent.
    for (const QPoint corner : {QPoint(0, 0), QPoint(21, 0), QPoint(0, 21), QPoint(21, 21)})
        EXPECT_EQ(qAlpha(out.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(out.pixelColor(11, 11), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(11, 20), QColor(Qt::red));
    // Above the picture's top edge (about 1 point down) only the disc shows.
    const QColor top = out.pixelColor(11, 0);
    const QColor bg = avatarBackground();
    // Row 0 touches the rim of the disc, where smoothing may leave the pixel short of fully
    // opaque, hence a lower bound and a colour tolerance.
    EXPECT_GT(top.alpha(), 200);
    EXPECT_NEAR(top.redF(), bg.redF(), 0.02);
    EXPECT_NEAR(top.greenF(), bg.greenF(), 0.02);
    EXPECT_NEAR(top.blueF(), bg.blueF(), 0.02);
}

TEST(CatAvatar, OffsetRectIsDrawnWhereItLies) {
    QImage out(40, 40, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    drawCatAvatar(p, filled(Qt::red), QRectF(18, 18, 22, 22));
    p.end();
    EXPECT_EQ(qAlpha(out.pixel(5, 5)), 0);
    // The centre of the rectangle is 18 + 11 = 29 both ways. A drawing that ignored the offset
    // would have coloured (5, 5) instead.
    EXPECT_EQ(out.pixelColor(29, 29), QColor(Qt::red));
}
} // namespace
