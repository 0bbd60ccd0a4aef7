// The engine's renderer calls reach the bridge as the page's script calls.

#include "cat/view/CatWebRenderer.h"
#include "cat/view/CatWebView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <gtest/gtest.h>

namespace {

// Takes the place of the real page: it keeps the scripts in the order they arrive, and post() lets
// a test speak as the page by emitting the same signal the bridge listens to. There is no widget
// behind it, hence the null view.
class RecordingPort : public CatWebPort {
public:
    QWidget* view() const override { return nullptr; }
    void runScript(const QString& script) override { scripts << script; }
    void reload() override {}
    void post(const QJsonObject& body) { emit message(body); }

    QStringList scripts;
};

struct Bridge {
    Bridge() {
        auto owned = std::make_unique<RecordingPort>();
        // Taken before ownership moves on to the bridge below; the pointer is good for as long as
        // the renderer lives.
        port = owned.get();
        renderer = std::make_unique<CatWebRenderer>(std::make_unique<CatWebView>(std::move(owned)));
        // Without this the bridge would hold calls back until the page is ready, and the tests
        // would find no scripts.
        port->post({{"type", "ready"}});
    }
    RecordingPort* port = nullptr;
    std::unique_ptr<CatWebRenderer> renderer;
};

TEST(CatWebRendererTest, SwatReachesThePageWithItsTimingSideAndTarget) {
    Bridge b;
    b.renderer->play("swat", 1, true, CatSwatMove{1.0, 0.45, 1, {80, -165}});
    ASSERT_EQ(b.port->scripts.size(), 1);
    QString script = b.port->scripts[0];
    const QString prefix = "Desk.play(\"swat\", ";
    ASSERT_TRUE(script.startsWith(prefix)) << script.toStdString();
    ASSERT_TRUE(script.endsWith(")"));
    // Drops the prefix and the closing parenthesis, which leaves the JSON options object by
    // itself.
    script = script.mid(prefix.size(), script.size() - prefix.size() - 1);
    const QJsonObject options = QJsonDocument::fromJson(script.toUtf8()).object();
    EXPECT_EQ(options["facing"].toInt(), 1);
    EXPECT_TRUE(options["restart"].toBool());
    const QJsonObject swat = options["swat"].toObject();
    EXPECT_DOUBLE_EQ(swat["dur"].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(swat["hold"].toDouble(), 0.45);
    EXPECT_EQ(swat["side"].toInt(), 1);
    EXPECT_DOUBLE_EQ(swat["target"].toArray().at(0).toDouble(), 80);
    EXPECT_DOUBLE_EQ(swat["target"].toArray().at(1).toDouble(), -165);
}

TEST(CatWebRendererTest, PlainPoseCarriesNoSwat) {
    Bridge b;
    b.renderer->play("idle", -1, true);
    ASSERT_EQ(b.port->scripts.size(), 1);
    // With no move given the key is left out of the options altogether.
    EXPECT_FALSE(b.port->scripts[0].contains("swat"));
    EXPECT_TRUE(b.port->scripts[0].contains("\"facing\":-1"));
}

TEST(CatWebRendererTest, BoxFromThePageReachesTheHandler) {
    Bridge b;
    Rect got;
    int calls = 0;
    b.renderer->setBoxHandler([&](const Rect& box) {
        got = box;
        ++calls;
    });
    b.port->post({{"type", "box"}, {"x", -90}, {"y", -240}, {"w", 180}, {"h", 240}});
    EXPECT_EQ(calls, 1);
    // The numbers arrive unchanged: negative x and y stay negative, and w and h are sizes, not a
    // far corner.
    EXPECT_EQ(got, (Rect{-90, -240, 180, 240}));
}

TEST(CatWebRendererTest, ConfigureAndPlayingGoThrough) {
    Bridge b;
    b.renderer->configure("tux", "sketch");
    b.renderer->setPlaying(false);
    // One script for each call, in call order, so the indexes below are fixed.
    ASSERT_EQ(b.port->scripts.size(), 2);
    EXPECT_TRUE(b.port->scripts[0].startsWith("Desk.configure("));
    EXPECT_TRUE(b.port->scripts[0].contains("\"breed\":\"tux\""));
    EXPECT_EQ(b.port->scripts[1], "Desk.setPlaying(false)");
}

} // namespace
