#pragma once

#include "platform/Geometry.h"

#include <functional>
#include <optional>

class QMenu;

// The window levels the cat's panel moves between.
enum class CatLevel {
    aboveDesktop, // just over the desktop icons, under every normal window
    status,       // over normal windows
};

// Collection behaviour bits of the panel, as the desktop knows them.
namespace CatCollection {
inline constexpr int joinAllSpaces = 1;
inline constexpr int stationary = 16;
inline constexpr int ignoresCycle = 64;
inline constexpr int fullScreenAuxiliary = 256;
inline constexpr int resting = joinAllSpaces | stationary | ignoresCycle; // 81
inline constexpr int elevated = resting | fullScreenAuxiliary;            // 337
} // namespace CatCollection

// What the mouse view reports. The handlers read the pointer themselves, never the event.
struct CatMouseHandlers {
    std::function<void()> onDown;
    std::function<void()> onDrag;
    std::function<void()> onUp;
    std::function<void()> onRightClick;
};

// The cat's window and the pointer around it, as the behaviour engine sees them: a
// borderless panel that never takes the focus, in global points with y growing upwards.
class CatStage {
public:
    virtual ~CatStage();

    virtual Rect frame() const = 0;
    // Sets the whole frame and redraws.
    virtual void setFrame(const Rect& frame) = 0;
    virtual void setOrigin(Point origin) = 0;

    // Shows the panel without activating the program.
    virtual void orderFrontWithoutActivating() = 0;
    virtual void orderOut() = 0;
    // At least part of the panel can be seen on a screen.
    virtual bool occlusionVisible() const = 0;
    // Called whenever what occlusionVisible answers may have changed.
    virtual void setOcclusionHandler(std::function<void()> handler) = 0;

    virtual bool ignoresMouse() const = 0;
    virtual void setIgnoresMouse(bool ignores) = 0;
    // Where the cat is, in global points: a stage that cannot follow the pointer elsewhere
    // keeps taking the mouse there while it lets the rest through. None while the cat takes
    // no mouse at all (hidden, or out on a chase).
    virtual void setMouseRegion(const std::optional<Rect>& region) { (void)region; }
    virtual void setLevel(CatLevel level) = 0;
    virtual int collectionBehavior() const = 0;
    virtual void setCollectionBehavior(int behavior) = 0;

    virtual void setMouseHandlers(CatMouseHandlers handlers) = 0;
    // The global pointer location now.
    virtual Point mouseLocation() const = 0;
    // The closed hand while the cat is dragged; pushes and pops pair up.
    virtual void pushClosedHand() = 0;
    virtual void popCursor() = 0;
    // Pops the menu up at the pointer over the cat for the last mouse event, and takes it
    // over: the stage deletes it once it has closed.
    virtual void popUpMenu(QMenu* menu) = 0;
};
