// The window side of the cat: where its panel sits, which level it is on, when the mouse
// passes through, the gestures and the four settings the cat follows.

#include "cat/CatController.h"

#include "guard/ScreenGeometry.h"
#include "model/DeskSettings.h"
#include "platform/Preferences.h"
#include "platform/Scheduler.h"
#include "platform/Screens.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

using Pose = CatController::Pose;

// A press held this long without moving pets the cat.
constexpr double kLongPress = 0.35;
// A press that moves further than this is a drag.
constexpr double kDragSlop = 4.0;
// After a drop the cat sits still for a while before it decides anything.
constexpr double kRestAfterDrop = 25;

Pose idlePose() {
    return Pose{QStringLiteral("idle"), std::nullopt};
}

} // namespace

// Works from m_anchor, so callers set that first. The foot point lies 205 units from the panel's
// left edge and 20 above its bottom. When the size is unchanged only the origin is written, which
// spares a drag the redraw that setFrame brings.
void CatController::placePanel() {
    const double s = scale();
    const double size = s * 320;
    // Rounded in floating point: a wild size must not reach an integer conversion.
    const Rect frame{std::round(m_anchor.x - 205 * s), std::round(m_anchor.y - 20 * s),
                     std::round(410 * s), std::round(size)};
    const Rect current = m_panel->frame();
    if (current.width == frame.width && current.height == frame.height) {
        if (current.x != frame.x || current.y != frame.y)
            m_panel->setOrigin({frame.x, frame.y});
    } else {
        m_panel->setFrame(frame);
    }
}

Point CatController::clampToScreen(Point p) const {
    const double s = scale();
    // The screen is looked up with the point as it came in, so the bounds belong to the screen the
    // cat was brought to, not the one it left.
    const Rect f = m_geometry.screenFrames(p).frame;
    // Upper bounds last: on a screen too small for both, they win.
    p.x = std::max(p.x, f.minX() + 120 * s);
    // At scale 1 on a screen from 0 to 1440, x stays within 120 to 1320. On one only 200 wide the
    // bounds are 120 and 80, and x ends at 80.
    p.x = std::min(p.x, f.maxX() - 120 * s);
    p.y = std::max(p.y, f.minY() + 12 * s);
    p.y = std::min(p.y, f.maxY() - 205 * s);
    return p;
}

void CatController::applyLevel() {
    // m_chaseDrift and m_returningHome keep the panel raised while the activity is no longer
    // chasing, so this has to run again when either of them changes.
    const bool elevated =
        m_activity == Activity::chasing || m_chaseDrift.has_value() || m_returningHome;
    m_panel->setLevel(m_settings.alwaysOnTop() || elevated ? CatLevel::status
                                                           : CatLevel::aboveDesktop);
    const int behavior = elevated ? CatCollection::elevated : CatCollection::resting;
    if (m_panel->collectionBehavior() != behavior)
        m_panel->setCollectionBehavior(behavior);
}

Rect CatController::catHitRect() const {
    const double s = scale();
    // The page reports the box with y down and the screen counts upwards: the box's maxY becomes
    // the rectangle's bottom edge.
    const Rect r{m_anchor.x + s * m_catBox.minX(), m_anchor.y - s * m_catBox.maxY(),
                 s * m_catBox.width, s * m_catBox.height};
    return r.insetBy(r.width * 0.12, r.height * 0.06);
}

void CatController::updateMouseAndPet(double now) {
    const bool ignore = m_settings.catHidden() ||
                        !catHitRect().contains(m_panel->mouseLocation()) ||
                        m_activity == Activity::chasing;
    // While a press or drag lasts the setting is left alone. Otherwise a pointer slipping off the
    // cat would turn the mouse away and the panel could miss the release.
    if (!m_pressing && !m_dragging && m_panel->ignoresMouse() != ignore)
        m_panel->setIgnoresMouse(ignore);

    // Testing for petting keeps the plan from restarting on each frame of a long press. m_pressing
    // stays set, so a petted cat can still be dragged, and mouseUp sees the petting activity.
    if (m_pressing && !m_dragging && m_activity != Activity::petting &&
        m_activity != Activity::chasing && now - m_pressedAt > kLongPress) {
        m_lastInteraction = now;
        run({Pose{QStringLiteral("pet"), std::nullopt}}, Activity::petting);
    }
}

void CatController::updateCatBox(const Rect& box) {
    m_catBox = box;
}

void CatController::screenParametersChanged() {
    // With no screen there is nothing to clamp to; the foot point is kept until screens are
    // reported again.
    if (m_screens.screens().isEmpty())
        return;
    m_anchor = clampToScreen(m_anchor);
    placePanel();
}

void CatController::mouseDown() {
    const Point m = m_panel->mouseLocation();
    m_downAt = m;
    // Keeps the cat from jumping to the pointer. Grabbed at (510, 140) with the foot at (500,
    // 100), the offset is (-10, -40); a pointer at (600, 200) then puts the foot at (590, 160).
    m_grabOffset = {m_anchor.x - m.x, m_anchor.y - m.y};
    m_dragging = false;
    m_pressing = true;
    m_pressedAt = now();
}

void CatController::mouseDragged() {
    if (m_activity == Activity::chasing)
        return;
    const Point m = m_panel->mouseLocation();
    if (!m_dragging) {
        // Measured from where the press began, not from the last event, so a slow drag adds up.
        // Exactly 4 points still counts as a click.
        if (std::hypot(m.x - m_downAt.x, m.y - m_downAt.y) <= kDragSlop)
            return;
        // Ending the press here stops updateMouseAndPet from petting a cat that is being carried.
        m_pressing = false;
        m_dragging = true;
        m_panel->pushClosedHand();
        run({Pose{QStringLiteral("annoyed"), std::nullopt}}, Activity::held);
    }
    // Not clamped while held, so the cat can follow the pointer across screen edges; mouseUp
    // clamps it at the drop.
    m_anchor = {m.x + m_grabOffset.x, m.y + m_grabOffset.y};
    placePanel();
}

void CatController::mouseUp() {
    m_pressing = false;
    if (m_activity == Activity::chasing)
        return;
    m_lastInteraction = now();
    if (m_dragging) {
        m_dragging = false;
        m_panel->popCursor();
        // Clamped before it is stored, so the saved home is the place where the cat really stands.
        m_anchor = clampToScreen(m_anchor);
        placePanel();
        storeHome(m_anchor);
        run({idlePose()}, Activity::idle);
        m_nextDecision = now() + kRestAfterDrop;
        return;
    }
    // The answer depends on what the click interrupts: a sleeper stretches first, 3.8 seconds in
    // all; a petted cat has had its petting and is just happy for 1.4; otherwise a short pet and
    // joy take 3 seconds.
    if (m_activity == Activity::sleeping)
        play({Pose{QStringLiteral("stretch"), 2.4}, Pose{QStringLiteral("happy"), 1.4}, idlePose()},
             Activity::celebrating);
    else if (m_activity == Activity::petting)
        play({Pose{QStringLiteral("happy"), 1.4}, idlePose()}, Activity::celebrating);
    else
        play({Pose{QStringLiteral("pet"), 1.8}, Pose{QStringLiteral("happy"), 1.2}, idlePose()},
             Activity::celebrating);
}

void CatController::rightMouseDown() {
    // Without a provider, or when it returns null, the right button does nothing. The panel takes
    // the menu over and deletes it after closing.
    if (!m_menuProvider)
        return;
    if (QMenu* menu = m_menuProvider())
        m_panel->popUpMenu(menu);
}

void CatController::wireMouse() {
    // The panel holds these handlers, so they watch the controller through a QPointer, which turns
    // null when the controller is destroyed; a late event is then dropped.
    QPointer<CatController> self(this);
    CatMouseHandlers handlers;
    handlers.onDown = [self] {
        if (self)
            self->mouseDown();
    };
    handlers.onDrag = [self] {
        if (self)
            self->mouseDragged();
    };
    handlers.onUp = [self] {
        if (self)
            self->mouseUp();
    };
    handlers.onRightClick = [self] {
        if (self)
            self->rightMouseDown();
    };
    m_panel->setMouseHandlers(std::move(handlers));
}

// Runs fn on a later turn of the main loop, or not at all if the controller is gone by then. That
// check is why callers may capture a bare this in fn.
void CatController::later(std::function<void()> fn) {
    QPointer<CatController> self(this);
    m_scheduler.postToMain([self, fn = std::move(fn)] {
        if (self)
            fn();
    });
}

void CatController::bindSettings() {
    // The new breed goes to the page at once; the other three wait for the main loop, after
    // the new value has been stored.
    connect(&m_settings, &DeskSettings::breedChanged, this,
            [this](const QString& breed) { m_web->configure(breed, QStringLiteral("sketch")); });
    connect(&m_settings, &DeskSettings::catSizeChanged, this, [this] {
        later([this] {
            // The clamp margins grow with the scale, so a larger cat near an edge has to move
            // inwards before its panel is placed.
            m_anchor = clampToScreen(m_anchor);
            placePanel();
        });
    });
    connect(&m_settings, &DeskSettings::alwaysOnTopChanged, this,
            [this] { later([this] { applyLevel(); }); });
    connect(&m_settings, &DeskSettings::catHiddenChanged, this, [this](bool hidden) {
        later([this, hidden] {
            if (hidden)
                m_panel->orderOut();
            else
                m_panel->orderFrontWithoutActivating();
            updateRendering();
        });
    });
}

// Stores the foot point, not the panel's origin, so the home stays valid when the cat's size
// changes.
void CatController::storeHome(Point home) {
    Preferences& store = m_settings.store();
    store.setValue(PrefKey::homeX, home.x);
    store.setValue(PrefKey::homeY, home.y);
}
