/*
 * Stands in for a window by holding its state in plain fields: the engine's setters store a value
 * and raise a counter, and the getters hand the value back. Input goes the other way, as the test
 * moves the pointer or changes occlusion and the handlers the engine installed run before that
 * call returns. Events sent before a handler is installed change the state but reach nobody.
 */
#pragma once

#include "cat/CatStage.h"

#include <QList>
#include <QMenu>

#include <memory>
#include <vector>

// The cat's panel and the pointer, set by hand. Counts what the engine writes, so tests can
// tell a frame from an origin change and a write from no write.
class FakeCatStage : public CatStage {
public:
    Rect frame() const override { return m_frame; }
    void setFrame(const Rect& frame) override {
        m_frame = frame;
        ++frameSets;
    }
    // Leaves the width and height alone and does not count as a frame set.
    void setOrigin(Point origin) override {
        m_frame.x = origin.x;
        m_frame.y = origin.y;
        ++originSets;
    }

    void orderFrontWithoutActivating() override {
        m_shown = true;
        ++frontOrders;
    }
    void orderOut() override {
        m_shown = false;
        ++outOrders;
    }
    bool occlusionVisible() const override { return m_occlusionVisible; }
    void setOcclusionHandler(std::function<void()> handler) override {
        m_occlusionHandler = std::move(handler);
    }

    bool ignoresMouse() const override { return m_ignoresMouse; }
    void setIgnoresMouse(bool ignores) override {
        m_ignoresMouse = ignores;
        // Counts a write even when the value is unchanged, so redundant writes show up.
        ++ignoreWrites;
    }
    void setLevel(CatLevel level) override { levels.push_back(level); }
    int collectionBehavior() const override { return m_behavior; }
    void setCollectionBehavior(int behavior) override {
        m_behavior = behavior;
        ++behaviorWrites;
    }

    void setMouseHandlers(CatMouseHandlers handlers) override { m_handlers = std::move(handlers); }
    Point mouseLocation() const override {
        ++mouseReads;
        return m_mouse;
    }
    void pushClosedHand() override { ++cursorPushes; }
    void popCursor() override { ++cursorPops; }
    // Takes ownership without showing the menu, which lives as long as its entry in `menus`; a
    // test can trigger its actions there.
    void popUpMenu(QMenu* menu) override { menus.emplace_back(menu); }

    // The desktop's side.
    void setMouse(Point p) { m_mouse = p; }
    void setOcclusionVisible(bool visible) {
        m_occlusionVisible = visible;
        // Runs after the value is stored, so the handler reads the new state; it also runs when
        // nothing changed.
        if (m_occlusionHandler)
            m_occlusionHandler();
    }
    // The mouse view's events, with the pointer moved first.
    void press(Point p) {
        // The handlers take no position, so the engine has to read it from mouseLocation, which
        // must already be up to date.
        m_mouse = p;
        if (m_handlers.onDown)
            m_handlers.onDown();
    }
    void drag(Point p) {
        m_mouse = p;
        if (m_handlers.onDrag)
            m_handlers.onDrag();
    }
    // The pointer stays where the last press, drag or setMouse left it.
    void release() {
        if (m_handlers.onUp)
            m_handlers.onUp();
    }
    void rightClick() {
        if (m_handlers.onRightClick)
            m_handlers.onRightClick();
    }

    bool shown() const { return m_shown; }
    // Reports aboveDesktop until the engine has set a level.
    CatLevel level() const { return levels.isEmpty() ? CatLevel::aboveDesktop : levels.last(); }

    int frameSets = 0;
    int originSets = 0;
    int frontOrders = 0;
    int outOrders = 0;
    int ignoreWrites = 0;
    // Each reading of the pointer is a round trip to the X server.
    mutable int mouseReads = 0;
    int behaviorWrites = 0;
    int cursorPushes = 0;
    int cursorPops = 0;
    QList<CatLevel> levels;
    std::vector<std::unique_ptr<QMenu>> menus;

private:
    Rect m_frame{0, 0, 200, 160};
    bool m_shown = false;
    bool m_occlusionVisible = true;
    std::function<void()> m_occlusionHandler;
    bool m_ignoresMouse = true;
    int m_behavior = 81;
    CatMouseHandlers m_handlers;
    // Far outside the starting frame, so the pointer is not over the cat until a test moves it.
    Point m_mouse{-10000, -10000};
};
