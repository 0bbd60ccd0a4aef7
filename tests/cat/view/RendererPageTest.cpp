// The renderer page in a real engine (QtWebEngine offscreen), driven through the bridge.
#include "LivePage.h"

#include "model/CatBreed.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>

// The pictures live in a static library; the macro must not sit inside a namespace.
static void initCatPictures() {
    Q_INIT_RESOURCE(catpictures);
}

namespace {

const QStringList kAnimations{"idle",  "idle2", "idle3", "sleep", "stretch", "work",
                              "think", "study", "pet",   "happy", "annoyed", "proud",
                              "cheer", "walk",  "run",   "hop",   "swat"};

// The scene: 410 by 320 units, the foot point 205 from the left and 300 from the top.
const QRectF kScene(-205, -300, 410, 320);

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

class RendererPage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(page.waitReady()) << "the page never said it was ready"; }

    // Plays an animation and returns the box the program holds afterwards.
    QRectF played(const QString& name, int facing,
                  const std::optional<SwatDescription>& swat = std::nullopt) {
        page.cat->play(name, facing, true, swat);
        EXPECT_TRUE(page.sync());
        return page.box;
    }

    QJsonObject pose(const QString& breed, const QString& name, double t,
                     const QString& options = QStringLiteral("{}")) {
        return page
            .probe(QStringLiteral("DeskStills.pose(%1, %2, %3, %4)")
                       .arg(CatWebView::literal(breed), CatWebView::literal(name))
                       .arg(t)
                       .arg(options))
            .toObject();
    }

    // The same for many times at once, in one trip to the page.
    QList<QJsonObject> poses(const QString& breed, const QString& name, const QList<double>& times,
                             const QString& options = QStringLiteral("{}")) {
        QStringList list;
        for (double t : times)
            list << QString::number(t, 'g', 10);
        const QJsonArray all =
            page.probe(QStringLiteral("[%1].map((t) => DeskStills.pose(%2, %3, t, %4))")
                           .arg(list.join(QLatin1Char(',')), CatWebView::literal(breed),
                                CatWebView::literal(name), options))
                .toArray();
        QList<QJsonObject> out;
        for (const QJsonValue& v : all)
            out << v.toObject();
        EXPECT_EQ(out.size(), times.size()) << name.toStdString();
        return out;
    }

    LivePage page;
};

// Every play goes through the bridge with a mark behind it; the marks come back in order, each
// with the box the program held after that play. A whole cat is asked at once, so a busy
// machine costs one wait per cat, not one per play.
TEST_F(RendererPage, EveryCatAnimationAndFacingDrawsWithoutErrorsAndWithABoxInsideTheScene) {
    const QList<SwatDescription> swats{swatAt(-58, -10), swatAt(-58, -165),  swatAt(80, -165),
                                       swatAt(110, -10), swatAt(-110, -170), swatAt(0, 10)};
    for (const CatBreed& breed : CatBreed::all()) {
        page.cat->configure(breed.id, QStringLiteral("sketch"));
        const auto played = [&](const QString& name, int facing,
                                const std::optional<SwatDescription>& swat = std::nullopt) {
            page.cat->play(name, facing, true, swat);
            return page.mark();
        };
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
            a.right = played(anim, 1);
            a.left = played(anim, -1);
            asked << a;
        }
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
                EXPECT_GT(box.width(), 20) << what << " " << describe(box);
                EXPECT_GT(box.height(), 20) << what << " " << describe(box);
                EXPECT_TRUE(kScene.contains(box)) << what << " " << describe(box);
            }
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
    ASSERT_TRUE(outside.isArray()) << outside.toObject().value("error").toString().toStdString();
    for (const QJsonValue& line : outside.toArray())
        ADD_FAILURE() << line.toString().toStdString();
}

TEST_F(RendererPage, BoxIsPostedWhenItChangesAndOnlyThen) {
    page.cat->configure(QStringLiteral("pip"), QStringLiteral("sketch"));
    played(QStringLiteral("idle"), 1);
    const int afterIdle = page.boxes;
    const QRectF idle = page.box;
    EXPECT_GE(afterIdle, 1);

    played(QStringLiteral("idle"), 1);
    EXPECT_EQ(page.boxes, afterIdle) << "the same box again";

    played(QStringLiteral("sleep"), 1);
    EXPECT_EQ(page.boxes, afterIdle + 1);
    EXPECT_LT(page.box.height(), idle.height()) << "a sleeping cat lies low";

    page.cat->configure(QStringLiteral("mainecoon"), QStringLiteral("sketch"));
    ASSERT_TRUE(page.sync());
    EXPECT_EQ(page.boxes, afterIdle + 2) << "a bigger cat, a bigger box";
    EXPECT_TRUE(page.errors.isEmpty());
}

TEST_F(RendererPage, UnknownCatShowsNoriAndSaysSo) {
    page.cat->configure(QStringLiteral("nori"), QStringLiteral("sketch"));
    const QRectF nori = played(QStringLiteral("idle"), 1);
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
    played(QStringLiteral("sleep"), 1);
    EXPECT_EQ(played(QStringLiteral("moonwalk"), 1), idle);
    ASSERT_EQ(page.errors.size(), 1);
    EXPECT_TRUE(page.errors.first().contains(QLatin1String("moonwalk")));
}

TEST_F(RendererPage, PageIsTransparentAroundTheCat) {
    page.shown()->resize(410, 320);
    page.shown()->show();
    page.cat->configure(QStringLiteral("nori"), QStringLiteral("sketch"));
    played(QStringLiteral("idle"), 1);
    EXPECT_EQ(page.view()->page()->backgroundColor(), QColor(Qt::transparent));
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
    for (const QJsonValue& corner : pixels.value(QStringLiteral("corners")).toArray())
        EXPECT_EQ(corner.toInt(-1), 0);
    EXPECT_EQ(pixels.value(QStringLiteral("body")).toInt(), 255) << "the cat sits there";
    EXPECT_EQ(pixels.value(QStringLiteral("page")).toString(), QStringLiteral("rgba(0, 0, 0, 0)"));
}

struct LoopCase {
    const char* scenario;
    const char* anim;
    int maxFps;
    // Pictures, their rate, and whether the last one stays.
    int frames;
    double fps;
    bool holds;
};

void PrintTo(const LoopCase& c, std::ostream* out) {
    *out << c.scenario;
}

class LoopOf : public RendererPage, public ::testing::WithParamInterface<LoopCase> {};

// The pictures of other cats for the program's windows: one round of the pose at the rate
// asked for (at most its own), at the size asked, and the live cat on show left alone.
TEST_P(LoopOf, OneRoundOfAnyCatsPoseAtTheSizeAndRateAsked) {
    const LoopCase& c = GetParam();
    page.cat->configure(QStringLiteral("nori"), QStringLiteral("sketch"));
    page.cat->play(QStringLiteral("sleep"), 1, true);
    ASSERT_TRUE(page.sync());
    const QRectF box = page.box;
    const QJsonObject loop =
        page.probe(QStringLiteral("DeskStills.loopOf('yuki', '%1', {facing: 1}, 150, 112, %2)")
                       .arg(QLatin1String(c.anim))
                       .arg(c.maxFps))
            .toObject();
    EXPECT_EQ(loop.value("fps").toDouble(), c.fps);
    EXPECT_EQ(loop.value("holds").toBool(), c.holds);
    const QJsonArray frames = loop.value("frames").toArray();
    ASSERT_EQ(frames.size(), c.frames);
    const QByteArray first = QByteArray::fromBase64(
        frames.first().toString().toLatin1().mid(int(qstrlen("data:image/png;base64,"))));
    const QImage picture = QImage::fromData(first, "PNG");
    EXPECT_EQ(picture.size(), QSize(150, 112));
    EXPECT_EQ(qAlpha(picture.pixel(2, 2)), 0) << "clear round the cat";
    EXPECT_GT(qAlpha(picture.pixel(75, 90)), 0) << "and the cat is there";
    ASSERT_TRUE(page.sync());
    EXPECT_EQ(page.box, box) << "the cat on show changed";
    EXPECT_TRUE(page.errors.isEmpty()) << page.errors.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    RendererPage, LoopOf,
    ::testing::Values(LoopCase{"HappyAtThirty", "happy", 30, 21, 30, false},
                      LoopCase{"CheerAtItsOwnSixty", "cheer", 60, 60, 60, false},
                      LoopCase{"SlowerThanAsked", "idle", 30, 80, 10, false},
                      LoopCase{"APoseThatEndsHoldsItsLast", "stretch", 30, 73, 30, true}),
    [](const auto& info) { return std::string(info.param.scenario); });

TEST_F(RendererPage, PausedPageKeepsItsFrameAndResumesWhenAsked) {
    page.shown()->resize(410, 320);
    page.shown()->show();
    page.cat->configure(QStringLiteral("mochi"), QStringLiteral("sketch"));
    played(QStringLiteral("run"), 1);
    LivePage::pause(400);

    page.cat->setPlaying(false);
    ASSERT_TRUE(page.sync());
    LivePage::pause(300);
    const QImage first = page.grab();
    LivePage::pause(400);
    const QImage second = page.grab();
    EXPECT_EQ(first, second) << "a paused cat does not move";

    page.cat->setPlaying(true);
    ASSERT_TRUE(page.sync());
    LivePage::pause(400);
    EXPECT_NE(page.grab(), second) << "and runs on once resumed";
    EXPECT_TRUE(page.errors.isEmpty());
}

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
    const QString options = QStringLiteral("{\"facing\":1,\"swat\":{\"dur\":1,\"hold\":0.45,"
                                           "\"side\":%1,\"target\":[%2,%3]}}")
                                .arg(c.x < 0 ? -1 : 1)
                                .arg(c.x)
                                .arg(c.y);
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
    EXPECT_LT(distance(1.19), 3) << "held";
    EXPECT_GT(distance(1.6), 25) << "and taken back";
}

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
    const double standing = chest(2.0);
    for (double t : {0.05, 0.15, 0.24}) {
        EXPECT_GT(paws(t), -12) << "on the ground at " << t;
        EXPECT_GT(chest(t), standing + 20) << "crouched at " << t;
    }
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
        const QImage picture = QImage(QStringLiteral(":/cats/cat-%1.png").arg(breed.id))
                                   .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(picture.isNull()) << what;
        EXPECT_EQ(picture.size(), QSize(256, 256)) << what;
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << what;
        EXPECT_EQ(qAlpha(picture.pixel(255, 0)), 0) << what;
        EXPECT_EQ(qAlpha(picture.pixel(128, 150)), 255) << what << ": the cat in the middle";

        const QString url = page.probe(QStringLiteral("DeskStills.portrait(%1, 256)")
                                           .arg(CatWebView::literal(breed.id)))
                                .toString();
        QImage drawn;
        drawn.loadFromData(QByteArray::fromBase64(url.section(QLatin1Char(','), 1).toLatin1()),
                           "PNG");
        drawn = drawn.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(drawn.size(), picture.size()) << what;
        int differing = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if (std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(picture.pixel(x, y))) > 64)
                    ++differing;
        EXPECT_LT(differing, 256 * 256 / 200)
            << what << ": run tools/render-cats --pictures resources/cats";
    }
}

// ---- the motion fits the program's steps ------------------------------------------------

// The joints that make the body's outline, in scene units: where a jump between two frames
// shows. The tail, the face and the effects are left out; they may change with a new call.
QList<QPointF> bodyOf(const QJsonObject& still) {
    const QJsonObject p = still.value(QStringLiteral("pose")).toObject();
    const double k = still.value(QStringLiteral("size")).toDouble();
    const double dx = p.value(QStringLiteral("lean")).toDouble();
    const double dy = p.value(QStringLiteral("lift")).toDouble();
    QList<QPointF> out;
    for (const char* key : {"hip", "chest", "head", "fn", "ff", "hn", "hf", "hnk", "hfk"}) {
        const QJsonArray q = p.value(QLatin1String(key)).toArray();
        out << QPointF(q.at(0).toDouble() + dx, q.at(1).toDouble() + dy) * k;
    }
    // the head's tilt, as the distance its crown moves
    out << QPointF(std::sin(p.value(QStringLiteral("tilt")).toDouble()) * 45 * k, 0);
    return out;
}

double apart(const QList<QPointF>& a, const QList<QPointF>& b) {
    double most = 0;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        most = std::max(most, std::hypot(a[i].x() - b[i].x(), a[i].y() - b[i].y()));
    return most;
}

enum class Ends { WhereItBegan, OnItsLastPose };

struct StepEnd {
    const char* scenario;
    const char* anim;
    double seconds; // how long the program holds it
    Ends ends;
    double moves = 0;           // the body moves at least this far during the step (units)
    const char* then = nullptr; // the animation that always follows, starting where this ends
    const char* options = "{\"facing\":1}";
};

void PrintTo(const StepEnd& c, std::ostream* out) {
    *out << c.scenario;
}

class StepEnds : public RendererPage, public ::testing::WithParamInterface<StepEnd> {};

const char* const kLowSwat =
    "{\"facing\":1,\"swat\":{\"dur\":1,\"hold\":0.45,\"side\":-1,\"target\":[-58,-10]}}";
const char* const kHighSwat =
    "{\"facing\":1,\"swat\":{\"dur\":1,\"hold\":0.45,\"side\":-1,\"target\":[-58,-120]}}";

// The program holds each pose for its step and then plays the next one from its beginning; it
// moves on at the first frame after the step's end, up to a tenth of a second later. Over that
// moment the cat must be where the animation began (a loop's boundary, or back at rest) or on
// the pose it ends on, never caught in the middle of a movement.
TEST_P(StepEnds, AnimationIsAtRestWhenItsStepEnds) {
    const StepEnd c = GetParam();
    const QString breed = QStringLiteral("mochi");
    const QString anim = QString::fromLatin1(c.anim);
    const QList<double> lates{0.0, 0.05, 0.1};
    QList<double> times{0, c.seconds + 30};
    for (double late : lates)
        times << c.seconds + late;
    for (double t = 0.02; t < c.seconds; t += 0.02)
        times << t;
    QList<QList<QPointF>> bodies;
    for (const QJsonObject& still : poses(breed, anim, times, QString::fromLatin1(c.options)))
        bodies << bodyOf(still);
    ASSERT_EQ(bodies.size(), times.size());

    const QList<QPointF>& rest = c.ends == Ends::WhereItBegan ? bodies[0] : bodies[1];
    for (qsizetype i = 0; i < lates.size(); ++i)
        EXPECT_LT(apart(bodies[2 + i], rest), 4)
            << c.anim << " at " << c.seconds + lates[i] << " s, held for " << c.seconds << " s";
    if (c.moves > 0) {
        double most = 0;
        for (qsizetype i = 2 + lates.size(); i < bodies.size(); ++i)
            most = std::max(most, apart(bodies[i], bodies[0]));
        EXPECT_GT(most, c.moves) << c.anim << " does its movement within the step";
    }
    if (c.then) {
        EXPECT_LT(apart(bodyOf(pose(breed, QString::fromLatin1(c.then), 0)), bodies[2]), 4)
            << c.then << " starts where " << c.anim << " ends";
    }
    EXPECT_TRUE(page.errors.isEmpty()) << page.errors.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    RendererPage, StepEnds,
    ::testing::Values(
        // the brain's idle plans and the thinking variant of work
        StepEnd{"GroomThenIdle", "idle2", 6.5, Ends::WhereItBegan, 30},
        StepEnd{"GroomWhileThinking", "idle2", 6.0, Ends::WhereItBegan, 30},
        StepEnd{"LookAround", "idle3", 8.0, Ends::WhereItBegan},
        StepEnd{"Think", "think", 6.0, Ends::WhereItBegan},
        StepEnd{"Study", "study", 6.0, Ends::WhereItBegan},
        // waking: the long stretch, and the short one before a stare is a whole movement too
        StepEnd{"WakeStretch", "stretch", 2.4, Ends::WhereItBegan, 30},
        StepEnd{"StretchBeforeStare", "stretch", 0.6, Ends::WhereItBegan, 25},
        // clicks, celebrations and the cheer
        StepEnd{"PetOnClick", "pet", 1.8, Ends::WhereItBegan},
        StepEnd{"HappyAfterPet", "happy", 1.2, Ends::WhereItBegan, 10},
        StepEnd{"Happy", "happy", 1.4, Ends::WhereItBegan, 10},
        StepEnd{"Cheer", "cheer", 3.0, Ends::WhereItBegan, 30},
        // the stare, for every warning time the settings offer (0 gives the shortest)
        StepEnd{"StareShortest", "annoyed", 0.5, Ends::WhereItBegan},
        StepEnd{"StareDefault", "annoyed", 1, Ends::WhereItBegan},
        StepEnd{"StareTwo", "annoyed", 2, Ends::WhereItBegan},
        StepEnd{"StareThree", "annoyed", 3, Ends::WhereItBegan},
        StepEnd{"StareFive", "annoyed", 5, Ends::WhereItBegan},
        StepEnd{"StareTen", "annoyed", 10, Ends::WhereItBegan},
        // the chase: hop, swat, proud
        StepEnd{"Hop", "hop", 0.9, Ends::OnItsLastPose, 20, "swat"},
        StepEnd{"SwatLow", "swat", 1.33, Ends::OnItsLastPose, 60, "proud", kLowSwat},
        StepEnd{"SwatHigh", "swat", 1.33, Ends::OnItsLastPose, 60, "proud", kHighSwat},
        StepEnd{"ProudQuiet", "proud", 1.2, Ends::OnItsLastPose},
        StepEnd{"Proud", "proud", 1.8, Ends::OnItsLastPose}),
    [](const auto& info) { return std::string(info.param.scenario); });

struct Strike {
    const char* scenario;
    double x;
    double y;
    double reach; // how far the wind-up takes the paw from the target, in the cat's heights
};

void PrintTo(const Strike& c, std::ostream* out) {
    *out << c.scenario;
}

class SwatStrike : public RendererPage, public ::testing::WithParamInterface<Strike> {};

// At the default size (150 points, under half a point per unit) a paw that moves half the
// cat's height is easy to miss: the wind-up takes it far from the target and the strike
// covers most of that in its last tenth of a second.
TEST_P(SwatStrike, PawTravelsFarAndFastToTheHit) {
    const Strike c = GetParam();
    const QString options = QStringLiteral("{\"facing\":1,\"swat\":{\"dur\":1,\"hold\":0.45,"
                                           "\"side\":%1,\"target\":[%2,%3]}}")
                                .arg(c.x < 0 ? -1 : 1)
                                .arg(c.x)
                                .arg(c.y);
    const double height =
        page.probe(QStringLiteral("DeskStills.box('nori', 'idle', {facing: 1}).h")).toDouble();
    ASSERT_GT(height, 150);
    QList<double> times{0.65, 0.75};
    for (double t = 0.3; t <= 0.75; t += 0.01)
        times << t;
    QList<double> fromTarget;
    for (const QJsonObject& p :
         poses(QStringLiteral("nori"), QStringLiteral("swat"), times, options)) {
        const QJsonObject q = p.value(QStringLiteral("pose")).toObject();
        const QJsonArray fn = q.value(QStringLiteral("fn")).toArray();
        const double k = p.value(QStringLiteral("size")).toDouble();
        const int facing = p.value(QStringLiteral("facing")).toInt();
        const QPointF paw((fn.at(0).toDouble() + q.value("lean").toDouble()) * k * facing,
                          (fn.at(1).toDouble() + q.value("lift").toDouble()) * k);
        fromTarget << std::hypot(paw.x() - c.x, paw.y() - c.y);
    }
    ASSERT_EQ(fromTarget.size(), times.size());
    const double travel = *std::max_element(fromTarget.begin() + 2, fromTarget.end());
    EXPECT_GT(travel, c.reach * height)
        << "wound up " << travel << " units from the target, the cat " << height << " units tall";
    EXPECT_GT(fromTarget[0], 0.5 * travel) << "most of the way in the strike's last 0.1 s";
    EXPECT_LT(fromTarget[1], 1) << "and on the target at the hit";
}

INSTANTIATE_TEST_SUITE_P(RendererPage, SwatStrike,
                         // a target up by the cat's head leaves less room above it
                         ::testing::Values(Strike{"QuietLow", -58, -10, 0.75},
                                           Strike{"TabAboveAtSize150", -58, -119.67, 0.6},
                                           Strike{"HighRight", 80, -165, 0.6},
                                           Strike{"FarRightLow", 110, -10, 0.75}),
                         [](const auto& info) { return std::string(info.param.scenario); });

// ---- how often the page draws ----------------------------------------------------------

struct Pacing {
    const char* scenario;
    const char* anim;
    const char* options;
    double seconds;
    // Pauses and resumptions: [[seconds, playing], ...].
    const char* pauses;
    // Frames drawn over the whole run, at least and at most.
    int fewest;
    int most;
    // Waits on the screen's beat; none at all for a resting cat.
    bool onScreenBeat;
    // The last frame is drawn by then and nothing more is planned: the pose has come to rest.
    double restsBy;
};

void PrintTo(const Pacing& c, std::ostream* out) {
    *out << c.scenario;
}

class FramePacing : public RendererPage, public ::testing::WithParamInterface<Pacing> {};

// The page's own pacing, run over a made-up clock in the page: a resting cat draws a few
// frames a second on a timer, a moving one every frame of the screen, a one-shot pose stops
// drawing on its last pose, and a paused page plans nothing.
TEST_P(FramePacing, PageDrawsEachPoseAtItsOwnRateAndOnlyWhileThePictureChanges) {
    const Pacing c = GetParam();
    const QJsonObject run = page.probe(QStringLiteral("DeskPacing.simulate(%1, %2, %3, %4)")
                                           .arg(CatWebView::literal(QString::fromLatin1(c.anim)),
                                                QString::fromLatin1(c.options))
                                           .arg(c.seconds)
                                           .arg(QString::fromLatin1(c.pauses)))
                                .toObject();
    ASSERT_FALSE(run.contains(QStringLiteral("error")))
        << run.value("error").toString().toStdString();
    const QJsonArray drawn = run.value(QStringLiteral("drawn")).toArray();
    EXPECT_GE(drawn.size(), c.fewest) << c.anim;
    EXPECT_LE(drawn.size(), c.most) << c.anim;
    EXPECT_EQ(run.value(QStringLiteral("frames")).toInt() > 0, c.onScreenBeat) << c.anim;
    if (c.restsBy > 0) {
        ASSERT_FALSE(drawn.isEmpty());
        const double last = drawn.last().toDouble();
        EXPECT_GE(last, c.restsBy - 0.001) << "the pose it ends on is drawn";
        EXPECT_LE(last, c.restsBy + 0.02);
        EXPECT_EQ(run.value(QStringLiteral("pending")).toInt(), 0) << "and nothing after it";
    }
    // No frame while paused.
    const QJsonArray pauses = QJsonDocument::fromJson(QByteArray(c.pauses)).array();
    for (qsizetype i = 0; i + 1 < pauses.size(); i += 2) {
        const double from = pauses[i].toArray()[0].toDouble();
        const double to = pauses[i + 1].toArray()[0].toDouble();
        for (const QJsonValue& t : drawn)
            EXPECT_FALSE(t.toDouble() > from && t.toDouble() < to) << "drawn at " << t.toDouble();
    }
    EXPECT_TRUE(page.errors.isEmpty()) << page.errors.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(RendererPage, FramePacing,
                         ::testing::Values(Pacing{.scenario = "SittingBreathesAFewTimesASecond",
                                                  .anim = "idle",
                                                  .options = "{}",
                                                  .seconds = 10,
                                                  .pauses = "[]",
                                                  .fewest = 80,
                                                  .most = 125,
                                                  .onScreenBeat = false,
                                                  .restsBy = 0},
                                           Pacing{.scenario = "SleepingSlower",
                                                  .anim = "sleep",
                                                  .options = "{}",
                                                  .seconds = 10,
                                                  .pauses = "[]",
                                                  .fewest = 40,
                                                  .most = 80,
                                                  .onScreenBeat = false,
                                                  .restsBy = 0},
                                           Pacing{.scenario = "WorkingTyping",
                                                  .anim = "work",
                                                  .options = "{}",
                                                  .seconds = 6,
                                                  .pauses = "[]",
                                                  .fewest = 50,
                                                  .most = 90,
                                                  .onScreenBeat = false,
                                                  .restsBy = 0},
                                           Pacing{.scenario = "WalkingEveryFrame",
                                                  .anim = "walk",
                                                  .options = "{\"facing\":-1}",
                                                  .seconds = 2,
                                                  .pauses = "[]",
                                                  .fewest = 115,
                                                  .most = 121,
                                                  .onScreenBeat = true,
                                                  .restsBy = 0},
                                           Pacing{.scenario = "RunningEveryFrame",
                                                  .anim = "run",
                                                  .options = "{}",
                                                  .seconds = 1,
                                                  .pauses = "[]",
                                                  .fewest = 57,
                                                  .most = 61,
                                                  .onScreenBeat = true,
                                                  .restsBy = 0},
                                           Pacing{.scenario = "StretchEndsOnItsLastPose",
                                                  .anim = "stretch",
                                                  .options = "{}",
                                                  .seconds = 6,
                                                  .pauses = "[]",
                                                  .fewest = 140,
                                                  .most = 150,
                                                  .onScreenBeat = true,
                                                  .restsBy = 2.4},
                                           Pacing{.scenario = "HopLands",
                                                  .anim = "hop",
                                                  .options = "{}",
                                                  .seconds = 3,
                                                  .pauses = "[]",
                                                  .fewest = 50,
                                                  .most = 58,
                                                  .onScreenBeat = true,
                                                  .restsBy = 0.9},
                                           Pacing{.scenario = "ProudKeepsBreathingAfterItsPose",
                                                  .anim = "proud",
                                                  .options = "{}",
                                                  .seconds = 3,
                                                  .pauses = "[]",
                                                  .fewest = 30,
                                                  .most = 40,
                                                  .onScreenBeat = false,
                                                  .restsBy = 0},
                                           Pacing{.scenario = "PausedSittingDrawsNothing",
                                                  .anim = "idle",
                                                  .options = "{}",
                                                  .seconds = 10,
                                                  .pauses = "[[2,false],[7,true]]",
                                                  .fewest = 40,
                                                  .most = 65,
                                                  .onScreenBeat = false,
                                                  .restsBy = 0},
                                           Pacing{.scenario = "PausedWalkDrawsNothing",
                                                  .anim = "walk",
                                                  .options = "{}",
                                                  .seconds = 2,
                                                  .pauses = "[[0.5,false],[1.5,true]]",
                                                  .fewest = 55,
                                                  .most = 62,
                                                  .onScreenBeat = true,
                                                  .restsBy = 0}),
                         [](const auto& info) { return std::string(info.param.scenario); });

// ---- the pictures at grid size ---------------------------------------------------------

// A picture as the pickers show it at their smallest: 48 pixels.
QImage thumbnail(const QString& id) {
    return QImage(QStringLiteral(":/cats/cat-%1.png").arg(id))
        .scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

bool solid(QRgb p) {
    return qAlpha(p) >= 230;
}

// How far two cats' markings differ, 0 to 255: each picture less its own mean coat colour,
// compared where both cats are. Two tints of the same cat come out close, as they look; a
// patch, a collar or eyes of another colour do not.
double markingDistance(const QImage& a, const QImage& b) {
    const auto coat = [](const QImage& image) {
        std::array<double, 3> sum{0, 0, 0};
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QRgb p = image.pixel(x, y); solid(p)) {
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    ++n;
                }
        for (double& c : sum)
            c /= std::max(n, 1);
        return sum;
    };
    const std::array<double, 3> ca = coat(a), cb = coat(b);
    double sum = 0;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (!solid(p) || !solid(q))
                continue;
            sum += std::abs(qRed(p) - ca[0] - (qRed(q) - cb[0])) +
                   std::abs(qGreen(p) - ca[1] - (qGreen(q) - cb[1])) +
                   std::abs(qBlue(p) - ca[2] - (qBlue(q) - cb[2]));
            ++n;
        }
    return sum / (3.0 * std::max(n, 1));
}

// The three black cats and the two pairs of tabbies share a coat; each has a mark of its own
// that still shows in the smallest picture. Cats that nobody mixes up (Nori and Tux, Mochi and
// Pepper, Larry and Earl Grey, Blep and Oh No) stand more than 20 apart.
TEST(CatPictures, LookAlikeCatsDifferAtGridSize) {
    initCatPictures();
    struct Pair {
        const char* a;
        const char* b;
    };
    for (const Pair& pair :
         {Pair{"nori", "shadow"}, Pair{"nori", "pip"}, Pair{"shadow", "pip"}, Pair{"kazu", "mochi"},
          Pair{"larry", "blep"}, Pair{"nori", "tux"}, Pair{"mochi", "pepper"},
          Pair{"larry", "earl"}, Pair{"blep", "ohno"}}) {
        const QImage a = thumbnail(QString::fromLatin1(pair.a));
        const QImage b = thumbnail(QString::fromLatin1(pair.b));
        ASSERT_FALSE(a.isNull() || b.isNull()) << pair.a << " " << pair.b;
        const double d = markingDistance(a, b);
        EXPECT_GT(d, 20) << pair.a << " and " << pair.b << " differ by " << d;
    }
}

} // namespace
