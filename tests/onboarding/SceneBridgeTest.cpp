/*
 * Checks how a cat's id gets to the scene page: first in the query of the page's address, later as
 * a script call. sceneUrl() and setBreedScript() must each escape the id for their own syntax,
 * which the tests prove by decoding the result again. SceneCoordinator decides when a script is
 * due: it compares the id it is given with the one the page has, and holds changes back until
 * pageReady(true).
 */
#include "onboarding/SceneBridge.h"

#include <QJSEngine>
#include <QUrlQuery>

#include <gtest/gtest.h>

TEST(SceneUrl, CarriesTheCatThenTheBezelAndNothingElse) {
    // After the plain first one, each id holds something that would break a raw query: a plus and
    // a space, an extra bezel pair, a quote, backslash and hash, or letters outside ASCII.
    const QStringList ids = {"kazu", "a+b c", "x&bezel=0", "q\"uo\\te#", "ünï"};
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        const auto url =
            SceneBridge::sceneUrl(QUrl::fromLocalFile("/opt/brisko/desk-scene.html"), id);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->toLocalFile(), "/opt/brisko/desk-scene.html");
        // Split as the page's URLSearchParams does: "+" is a space there.
        const QStringList items = url->query(QUrl::FullyEncoded).split('&');
        ASSERT_EQ(items.size(), 2);
        EXPECT_TRUE(items[0].startsWith("breed="));
        EXPECT_EQ(items[1], "bezel=1");
        const QString value = items[0].mid(6);
        EXPECT_FALSE(value.contains('+'));
        EXPECT_EQ(QUrl::fromPercentEncoding(value.toUtf8()), id);
    }
    EXPECT_EQ(SceneBridge::sceneUrl(std::nullopt, "kazu"), std::nullopt);
    EXPECT_EQ(SceneBridge::sceneUrl(QUrl(), "kazu"), std::nullopt);
}

TEST(SceneScript, IdsReachThePageAsTheSameText) {
    const QStringList ids = {"kazu",        "a\"b",      "a\\b",     "\\\"",
                             "line\nbreak", "\u2028sep", "</script>"};
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        QJSEngine engine;
        // Stands in for the page's Scene object and keeps the id it was given, after the engine
        // has parsed the literal.
        engine.evaluate("var got = null; var Scene = { setBreed: function (id) { got = id; } };");
        const QJSValue result = engine.evaluate(SceneBridge::setBreedScript(id));
        ASSERT_FALSE(result.isError()) << result.toString().toStdString();
        EXPECT_EQ(engine.globalObject().property("got").toString(), id);
    }
    EXPECT_EQ(SceneBridge::setBreedScript("kazu"), "Scene.setBreed(\"kazu\")");
}

TEST(SceneCoordinator, SendsOnlyChangesAndCatchesUpOnceLoaded) {
    SceneCoordinator loaded("kazu");
    EXPECT_EQ(loaded.pageReady(true), std::nullopt);
    EXPECT_EQ(loaded.update("kazu"), std::nullopt);
    EXPECT_EQ(loaded.update("nori"), "Scene.setBreed(\"nori\")");
    EXPECT_EQ(loaded.update("nori"), std::nullopt);

    SceneCoordinator loading("kazu");
    EXPECT_EQ(loading.update("nori"), std::nullopt); // the page could not take it yet
    EXPECT_EQ(loading.update("mochi"), std::nullopt);
    EXPECT_EQ(loading.pageReady(true), "Scene.setBreed(\"mochi\")");
    EXPECT_EQ(loading.update("mochi"), std::nullopt);

    SceneCoordinator backAgain("kazu");
    backAgain.update("nori");
    // Only the last id counts at load time, not the changes in between.
    backAgain.update("kazu");
    EXPECT_EQ(backAgain.pageReady(true), std::nullopt); // the page loaded with kazu

    SceneCoordinator failed("kazu");
    failed.update("nori");
    EXPECT_EQ(failed.pageReady(false), std::nullopt);
    EXPECT_FALSE(failed.ready());
}
