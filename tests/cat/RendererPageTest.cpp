// The renderer page in a real engine (QtWebEngine offscreen), driven through the bridge.
#include "LivePage.h"

#include "model/CatBreed.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>

// The pictures live in a static library; the macro must not sit inside a namespace.
static void initCatPictures() {
    // A linker drops a static library's resource initializer when nothing refers to it, so without
    // this call the ":/cats/" paths would not open.
    Q_INIT_RESOURCE(catpictures);
}

namespace {

// The bridge test plays these names. The edge test asks the page for its own list instead, so a
// name missing here is still drawn there.
const QStringList kAnimations{"idle",  "idle2", "idle3", "sleep", "stretch", "work",
                              "think", "study", "pet",   "happy", "annoyed", "proud",
                              "cheer", "walk",  "run",   "hop",   "swat"};

// The scene: 410 by 320 units, the foot point 205 from the left and 300 from the top.
const QRectF kScene(-205, -300, 410, 320);

// The side follows the sign of x: -58 gives -1, 80 gives 1, and 0 counts as the right side. The
// other fields keep their defaults.
SwatDescription swatAt(double x, double y) {
    SwatDescription swat;
    swat.side = x < 0 ? -1 : 1;
    swat.target = {x, y};
    return swat;
}

std::string describe(const QRectF& r) {
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

// GoogleTest builds a new fixture for each test, so box counts and page errors start afresh. A
// page that never gets ready fails the ASSERT in SetUp, and the test body is then not run.
class RendererPage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(page.waitReady()) << "the page never said it was ready"; }

    // Plays an animation and returns the box the program holds afterwards.
    QRectF played(const QString& name, int facing,
                  const std::optional<SwatDescription>& swat = std::nullopt) {
        // The page runs outside this process, so the box is read only after the sync; read
        // earlier, it could still be the one from the play before. EXPECT is used because ASSERT
        // cannot return from a function that gives back a value.
        page.cat->play(name, facing, true, swat);
        EXPECT_TRUE(page.sync());
        return page.box;
    }

    // Asks the page for the body at a chosen time t, so timing tests need not wait for real
    // frames. The breed and name are turned into script literals, while options is pasted in as
    // script source and must be a valid object expression.
    QJsonObject pose(const QString& breed, const QString& name, double t,
                     const QString& options = QStringLiteral("{}")) {
        return page
            .probe(QStringLiteral("DeskStills.pose(%1, %2, %3, %4)")
                       .arg(CatWebView::literal(breed), CatWebView::literal(name))
                       .arg(t)
                       .arg(options))
            .toObject();
    }

    LivePage page;
};

// Every play goes through the bridge with a mark behind it; the marks come back in order, each
// with the box the program held after that play. A whole cat is asked at once, so a busy
// machine costs one wait per cat, not one per play.
TEST_F(RendererPage, EveryCatAnimationAndFacingDrawsWithoutErrorsAndWithABoxInsideTheScene) {
    // Scene units from the foot point, with y growing downwards. The last target lies 10 below the
    // foot line and at x 0, so it counts as a right-hand one. The results are matched to this list
    // by index further down.
    const QList<SwatDescription> swats{swatAt(-58, -10), swatAt(-58, -165),  swatAt(80, -165),
                                       swatAt(110, -10), swatAt(-110, -170), swatAt(0, 10)};
    for (const CatBreed& breed : CatBreed::all()) {
        page.cat->configure(breed.id, QStringLiteral("sketch"));
        // Hides the fixture's helper of the same name on purpose: this one returns a mark at once
        // and does not wait for the box.
        const auto played = [&](const QString& name, int facing,
                                 const std::optional<SwatDescription>& swat = std::nullopt) {
            page.cat->play(name, facing, true, swat);
            return page.mark();
        };
        // Holds mark numbers, not boxes. They can be turned into boxes only after the settle
        // below.
        struct Asked {
            QString anim;
            QList<int> swats;
            int right = 0;
            int left = 0;
        };
        QList<Asked> asked;
        for (const QString& anim : kAnimations) {
            Asked a{anim, {}, 0, 0};
            if (anim == QLatin1String("swat"))
                for (const SwatDescription& swat : swats)
                    a.swats << played(anim, 1, swat);
            // For "swat" these two plays carry no target, so the swat without a description is
            // drawn as well.
            a.right = played(anim, 1);
            a.left = played(anim, -1);
            asked << a;
        }
        // Marks come back in order, so once the last one asked for has arrived, the earlier ones
        // have too. Reading a box before this point could find nothing.
        ASSERT_TRUE(page.settle(asked.last().left)) << breed.id.toStdString();

        for (const Asked& a : asked) {
            const std::string what = breed.id.toStdString() + " " + a.anim.toStdString();
            for (qsizetype i = 0; i < a.swats.size(); ++i) {
                const QRectF box = page.boxAt(a.swats[i]);
                const QPointF target = swats[i].target;
                EXPECT_TRUE(kScene.contains(box)) << what << " " << describe(box);
                // the paw lands on the target, so the box reaches it
                EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(target))
                    << what << " target " << target.x() << "," << target.y() << " box "
                    << describe(box);
            }
            const QRectF right = page.boxAt(a.right);
            const QRectF left = page.boxAt(a.left);
            for (const QRectF& box : {right, left}) {
                // An empty or nearly empty drawing would still lie inside the scene, so a least
                // size is asked for too.
                EXPECT_GT(box.width(), 20) << what << " " << describe(box);
                EXPECT_GT(box.height(), 20) << what << " " << describe(box);
                EXPECT_TRUE(kScene.contains(box)) << what << " " << describe(box);
            }
            // A right-facing box from -60 with width 100 ends at 40, so its mirror image has to
            // start at -40. Mirroring touches x alone, which is why y and height must match
            // exactly while x and width get 1 unit of slack.
            if (a.anim != QLatin1String("swat")) {
                // mirrored about the foot point
                EXPECT_NEAR(left.x(), -(right.x() + right.width()), 1) << what;
                EXPECT_NEAR(left.width(), right.width(), 1) << what;
                EXPECT_EQ(left.y(), right.y()) << what;
                EXPECT_EQ(left.height(), right.height()) << what;
            }
        }
    }
    EXPECT_TRUE(page.errors.isEmpty()) << page.errors.join(QLatin1Char('\n')).toStdString();
}

// The drawing itself stays inside the view, so no cat is cut off at its edges; only a paw
// sent below the foot line may reach past the bottom.
TEST_F(RendererPage, NoCatRunsPastTheEdgesOfTheView) {
    // The whole search runs inside the page in one probe, and the answer is a list of offending
    // drawings, empty when all fit. The limits are those of kScene: -205 to 205 across and -300 to
    // 20 down. Swats are tried facing right only, with targets above the foot line.
    const QJsonValue outside = page.probe(QStringLiteral(R"JS((() => {
      const out = [];
      const targets = [[-58, -10], [-58, -165], [80, -165], [110, -10], [-110, -170], [110, -170]];
      for (const id of DeskBreeds.ids) for (const name of DeskAnims.names) for (const facing of [1, -1]) {
        const runs = name !== 'swat' ? [{ facing }] : targets.map((t) =>
          ({ facing: 1, swat: { dur: 1, hold: 0.45, side: t[0] < 0 ? -1 : 1, target: t } }));
        for (const o of runs) {
          const b = DeskStills.box(id, name, o);
          if (b.x < -205 || b.x + b.w > 205 || b.y < -300 || b.y + b.h > 20)
            out.push(id + ' ' + name + ' ' + JSON.stringify(o) + ' ' + JSON.stringify(b));
        }
      }
      return out;
    })())JS"));
    // A probe that gives no array did not finish its script; the "error" text then goes into the
    // message.
    ASSERT_TRUE(outside.isArray()) << outside.toObject().value("error").toString().toStdString();
    // One failure per line, so a single run names each cat and animation that sticks out.
    for (const QJsonValue& line : outside.toArray())
        ADD_FAILURE() << line.toString().toStdString();
}

TEST_F(RendererPage, BoxIsPostedWhenItChangesAndOnlyThen) {
    page.cat->configure(QStringLiteral("pip"), QStringLiteral("sketch"));
    played(QStringLiteral("idle"), 1);
    // The page may have posted boxes before this play, so later counts are measured from here and
    // not from zero.
    const int afterIdle = page.boxes;
    const QRectF idle = page.box;
    EXPECT_GE(afterIdle, 1);

    played(QStringLiteral("idle"), 1);
    EXPECT_EQ(page.boxes, afterIdle) << "the same box again";

    played(QStringLiteral("sleep"), 1);
    EXPECT_EQ(page.boxes, afterIdle + 1);
    EXPECT_LT(page.box.height(), idle.height()) << "a sleeping cat lies low";

    // No play follows: the change of cat alone must post the new box, hence the sync by hand.
    page.cat->configure(QStringLiteral("mainecoon"), QStringLiteral("sketch"));
    ASSERT_TRUE(page.sync());
    EXPECT_EQ(page.boxes, afterIdle + 2) << "a bigger cat, a bigger box";
    EXPECT_TRUE(page.errors.isEmpty());
}

TEST_F(RendererPage, UnknownCatShowsNoriAndSaysSo) {
    page.cat->configure(QStringLiteral("nori"), QStringLiteral("sketch"));
    const QRectF nori = played(QStringLiteral("idle"), 1);
    // Another cat goes in between, so the box compared below cannot simply be left over from the
    // first one.
    page.cat->configure(QStringLiteral("mochi"), QStringLiteral("sketch"));
    played(QStringLiteral("idle"), 1);

    page.cat->configure(QStringLiteral("no-such-cat"), QStringLiteral("sketch"));
    ASSERT_TRUE(page.sync());
    EXPECT_EQ(page.box, nori);
    ASSERT_EQ(page.errors.size(), 1);
    EXPECT_TRUE(page.errors.first().contains(QLatin1String("no-such-cat")));
}

TEST_F(RendererPage, UnknownAnimationPlaysIdleAndSaysSo) {
    page.cat->configure(QStringLiteral("tux"), QStringLiteral("sketch"));
    const QRectF idle = played(QStringLiteral("idle"), 1);
    // Sleep comes in between for the same reason: its box differs, so matching idle proves that
    // the page really went back to idle.
    played(QStringLiteral("sleep"), 1);
    EXPECT_EQ(played(QStringLiteral("moonwalk"), 1), idle);
    ASSERT_EQ(page.errors.size(), 1);
    EXPECT_TRUE(page.errors.first().contains(QLatin1String("moonwalk")));
}

TEST_F(RendererPage, PageIsTransparentAroundTheCat) {
    page.view()->resize(410, 320);
    page.view()->show();
    page.cat->configure(QStringLiteral("nori"), QStringLiteral("sketch"));
    played(QStringLiteral("idle"), 1);
    // The view's own background and the page's body must both be clear; either one would paint
    // over the desktop.
    EXPECT_EQ(page.view()->page()->backgroundColor(), QColor(Qt::transparent));
    // Scene units become canvas pixels through k. On a canvas of 820 by 640, k is 2 and the body
    // point (215, 255) is read at (430, 510). Seen from the foot point it lies 10 to the right and
    // 45 up. The fourth byte of a pixel is its alpha.
    const QJsonObject pixels =
        page.probe(QStringLiteral("(() => { const c = document.getElementById('cat');"
                                  " const g = c.getContext('2d');"
                                  " const k = Math.min(c.width / 410, c.height / 320);"
                                  " const a = (x, y) => g.getImageData(Math.round(x * k),"
                                  " Math.round(y * k), 1, 1).data[3];"
                                  " return { corners: [a(2, 2), a(407, 2), a(2, 317), a(407, 317)],"
                                  " body: a(215, 255), page: getComputedStyle(document.body)"
                                  ".backgroundColor }; })()"))
            .toObject();
    // The default of -1 makes an entry that is not a number fail, where a plain 0 would pass for a
    // clear pixel.
    for (const QJsonValue& corner : pixels.value(QStringLiteral("corners")).toArray())
        EXPECT_EQ(corner.toInt(-1), 0);
    EXPECT_EQ(pixels.value(QStringLiteral("body")).toInt(), 255) << "the cat sits there";
    EXPECT_EQ(pixels.value(QStringLiteral("page")).toString(), QStringLiteral("rgba(0, 0, 0, 0)"));
}

TEST_F(RendererPage, PausedPageKeepsItsFrameAndResumesWhenAsked) {
    page.view()->resize(410, 320);
    page.view()->show();
    page.cat->configure(QStringLiteral("mochi"), QStringLiteral("sketch"));
    played(QStringLiteral("run"), 1);
    LivePage::pause(400);

    page.cat->setPlaying(false);
    ASSERT_TRUE(page.sync());
    // A frame already on its way when the pause took hold gets time to arrive; otherwise the two
    // grabs could differ although the cat stands still.
    LivePage::pause(300);
    const QImage first = page.grab();
    LivePage::pause(400);
    const QImage second = page.grab();
    EXPECT_EQ(first, second) << "a paused cat does not move";

    page.cat->setPlaying(true);
    ASSERT_TRUE(page.sync());
    LivePage::pause(400);
    // Compared with the still frame, so the picture has to change after resuming.
    EXPECT_NE(page.grab(), second) << "and runs on once resumed";
    EXPECT_TRUE(page.errors.isEmpty());
}

// The target is in scene units from the foot point. Breeds vary between the cases, so bodies of
// different size have to reach their targets.
struct SwatCase {
    const char* scenario;
    const char* breed;
    double x;
    double y;
};

void PrintTo(const SwatCase& c, std::ostream* out) {
    *out << c.scenario;
}

class SwatTiming : public RendererPage, public ::testing::WithParamInterface<SwatCase> {};

// The program closes the tab 0.75 s into the swat: the paw must be on the target then.
TEST_P(SwatTiming, PawLandsOnTheTargetAtThreeQuartersOfASecondAndStaysForTheHold) {
    const SwatCase c = GetParam();
    // The cat faces right in each case, even for a target on the left; only side tells them apart,
    // so -58 gives -1 and 80 gives 1.
    const QString options = QStringLiteral("{\"facing\":1,\"swat\":{\"dur\":1,\"hold\":0.45,"
                                           "\"side\":%1,\"target\":[%2,%3]}}")
                                .arg(c.x < 0 ? -1 : 1)
                                .arg(c.x)
                                .arg(c.y);
    // The pose is in the body's own units, so the paw is scaled by size and mirrored by facing to
    // reach scene units. With size 0.5 and facing -1, a paw at (40, -60) comes out at (-20, -30).
    const auto paw = [&](double t) {
        const QJsonObject p =
            pose(QString::fromLatin1(c.breed), QStringLiteral("swat"), t, options);
        const QJsonArray fn = p.value(QStringLiteral("pose")).toObject().value("fn").toArray();
        const double k = p.value(QStringLiteral("size")).toDouble();
        const int facing = p.value(QStringLiteral("facing")).toInt();
        return QPointF(fn.at(0).toDouble() * k * facing, fn.at(1).toDouble() * k);
    };
    const auto distance = [&](double t) {
        const QPointF d = paw(t) - QPointF(c.x, c.y);
        return std::hypot(d.x(), d.y());
    };
    EXPECT_GT(distance(0.55), 25) << "still winding up";
    EXPECT_GT(distance(0.7), 3) << "still on its way";
    EXPECT_LT(distance(0.75), 1) << "landed";
    EXPECT_LT(distance(1.0), 3) << "held";
    // Landing at 0.75 plus a hold of 0.45 ends at 1.2, so this looks just before the hold runs
    // out.
    EXPECT_LT(distance(1.19), 3) << "held";
    EXPECT_GT(distance(1.6), 25) << "and taken back";
}

// The scenario becomes part of the test's name, and GoogleTest accepts only letters, digits and
// underscores there, so scenarios must have no spaces.
INSTANTIATE_TEST_SUITE_P(RendererPage, SwatTiming,
                         ::testing::Values(SwatCase{"DefaultLowLeft", "nori", -58, -10},
                                           SwatCase{"HighLeft", "mochi", -58, -165},
                                           SwatCase{"HighRight", "mainecoon", 80, -165},
                                           SwatCase{"FarRightLow", "pip", 110, -10},
                                           SwatCase{"CornerHighLeft", "knight", -110, -170}),
                         [](const auto& info) { return std::string(info.param.scenario); });

// The program moves the view along the hop: the cat stays until 0.252 s, flies until 0.648 s,
// then stands on the perch. The page's body has to be crouched, airborne and landed then.
TEST_F(RendererPage, HopCrouchesFliesAndLandsOnTheProgramsBeats) {
    const auto paws = [&](double t) {
        const QJsonObject p = pose(QStringLiteral("mochi"), QStringLiteral("hop"), t)
                                  .value(QStringLiteral("pose"))
                                  .toObject();
        // Starts far above any paw, so the first one read replaces it and the largest y wins.
        double lowest = -1000;
        for (const char* key : {"fn", "ff", "hn", "hf"})
            lowest = std::max(lowest, p.value(QLatin1String(key)).toArray().at(1).toDouble());
        return lowest; // y grows downwards: the paw nearest the ground
    };
    const auto chest = [&](double t) {
        return pose(QStringLiteral("mochi"), QStringLiteral("hop"), t)
            .value(QStringLiteral("pose"))
            .toObject()
            .value(QStringLiteral("chest"))
            .toArray()
            .at(1)
            .toDouble();
    };
    // By 2.0 s the hop is long over, so this is the resting height. With y growing downwards, a
    // crouched chest has the larger value.
    const double standing = chest(2.0);
    for (double t : {0.05, 0.15, 0.24}) {
        EXPECT_GT(paws(t), -12) << "on the ground at " << t;
        EXPECT_GT(chest(t), standing + 20) << "crouched at " << t;
    }
    // The times tried lie between 0.252 and 0.648 and keep clear of both beats. Heights from -25
    // to -12 count as neither airborne nor grounded.
    for (double t : {0.34, 0.45, 0.56})
        EXPECT_LT(paws(t), -25) << "in the air at " << t;
    for (double t : {0.76, 0.85, 0.9, 1.5})
        EXPECT_GT(paws(t), -12) << "landed at " << t;
    EXPECT_DOUBLE_EQ(chest(0.9), chest(3.0)) << "the landing pose holds";
}

// The menus and pickers show one picture per cat, drawn by tools/render-cats from this page:
// each is there, transparent round the cat, and still the page's own drawing of it.
TEST_F(RendererPage, EveryCatHasItsPictureDrawnFromThePagesArt) {
    initCatPictures();
    for (const CatBreed& breed : CatBreed::all()) {
        const std::string what = breed.id.toStdString();
        // A missing file gives a null image, which stays null through the conversion and is caught
        // below. Both pictures are brought to one format so that their alpha values can be
        // compared.
        const QImage picture = QImage(QStringLiteral(":/cats/cat-%1.png").arg(breed.id))
                                   .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(picture.isNull()) << what;
        EXPECT_EQ(picture.size(), QSize(256, 256)) << what;
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << what;
        EXPECT_EQ(qAlpha(picture.pixel(255, 0)), 0) << what;
        EXPECT_EQ(qAlpha(picture.pixel(128, 150)), 255) << what << ": the cat in the middle";

        // The portrait comes back as a data URL; what follows the first comma is the PNG in
        // base64.
        const QString url = page.probe(QStringLiteral("DeskStills.portrait(%1, 256)")
                                           .arg(CatWebView::literal(breed.id)))
                                .toString();
        QImage drawn;
        drawn.loadFromData(QByteArray::fromBase64(url.section(QLatin1Char(','), 1).toLatin1()),
                           "PNG");
        drawn = drawn.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(drawn.size(), picture.size()) << what;
        // Only alpha is compared, so this checks the outline and not the colours. A pixel counts
        // when it is off by more than 64, and 65536 / 200 is 327, so up to 326 such pixels are let
        // through.
        int differing = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if (std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(picture.pixel(x, y))) > 64)
                    ++differing;
        EXPECT_LT(differing, 256 * 256 / 200)
            << what << ": run tools/render-cats --pictures resources/cats";
    }
}

} // namespace
