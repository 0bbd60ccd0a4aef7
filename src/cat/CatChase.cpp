// The cat's answer to the guard loop: stare, run, hop up beside the tab, swat it.

#include "cat/CatController.h"

#include "guard/ScreenGeometry.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "platform/Workspace.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

using Pose = CatController::Pose;
using Walk = CatController::Walk;
using Call = CatController::Call;

// A drift this soon after a real swat is a repeat offence: no warning, a quick run.
constexpr double kRecentSwat = 30;
constexpr double kHopDuration = 0.9;
// The hop's crouch and landing, as parts of its duration.
constexpr double kTakeOff = 0.28;
constexpr double kLanding = 0.72;
// The paw lands this long into the swat; the cat moves on a little after.
constexpr double kSwatLands = 0.75;
constexpr double kSwatEnds = 1.33;
// Nearer than this, the cat hops straight from where it stands.
constexpr double kRunThreshold = 60;

Pose idlePose() {
    return Pose{QStringLiteral("idle"), std::nullopt};
}

double distance(Point a, Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The same page in the same browser: what the guard loop itself counts as one drift.
bool samePage(const Drift& a, const Drift& b) {
    return a.tab.url == b.tab.url && a.browser == b.browser;
}

double clampBetween(double v, double lo, double hi) {
    return std::min(std::max(v, lo), hi);
}

} // namespace

const QUrl& CatController::practiceAddress() {
    // A reserved name: it can never be a real site.
    static const QUrl address(QStringLiteral("https://practice.brisko.invalid/shorts"));
    return address;
}

Point CatController::hopPosition(Point from, Point perch, double t, double s) {
    if (t < kTakeOff)
        return from;
    if (t >= kLanding)
        return perch;
    const double u = (t - kTakeOff) / (kLanding - kTakeOff);
    const double h = std::abs(perch.y - from.y) * 0.25 + 50 * s;
    return {from.x + u * (perch.x - from.x), from.y + u * (perch.y - from.y) + 4 * u * (1 - u) * h};
}

void CatController::chase(const Drift& drift, bool practice) {
    if (m_activity == Activity::chasing && !m_swatDone && m_chaseDrift) {
        // The same page reported again.
        if (samePage(drift, *m_chaseDrift))
            return;
        // Another guarded page in the browser being chased: that one is now to be closed.
        if (!m_practicing && !practice && m_chaseDrift->browser == drift.browser &&
            m_chaseDrift->pid == drift.pid) {
            m_chaseDrift = drift;
            if (!stepIs<HopToPerch>())
                aim(drift);
            return;
        }
    }

    if (m_dragging) {
        m_dragging = false;
        m_panel->popCursor();
    }
    m_pressing = false;

    m_practicing = practice;
    m_swatDone = false;
    m_chaseDrift = drift;
    const bool wasSleeping = m_activity == Activity::sleeping;

    // A hidden cat comes out for the chase.
    if (m_settings.catHidden())
        m_panel->orderFrontWithoutActivating();

    const double t = now();
    const bool recent = !practice && t - m_lastSwatAt < kRecentSwat;
    // Written so that a warning time that is no number at all gives the shortest stare
    // instead of one that never ends.
    const double w = m_settings.warningSeconds();
    const double warning = w >= 0.5 ? w : 0.5;
    const Pose annoyed{QStringLiteral("annoyed"), warning};

    Plan plan;
    if (!practice && m_quiet) {
        // On a call the cat swats from where it sits.
        m_perch = m_anchor;
        m_swatTarget = {-58, -10};
        if (!recent)
            plan << annoyed;
        plan << SwatTab{} << Pose{QStringLiteral("proud"), 1.2};
    } else {
        aim(drift);
        const double s = scale();
        const double dist = distance(m_anchor, m_perch);
        const Point approach =
            clampToScreen({m_anchor.x < m_perch.x ? m_perch.x - 120 * s : m_perch.x + 120 * s,
                           m_perch.y - 70 * s});
        if (wasSleeping && !recent)
            plan << Pose{QStringLiteral("stretch"), 0.6};
        if (!recent)
            plan << annoyed;
        if (dist > kRunThreshold) {
            const double speed = recent ? std::max(dist / 0.9, 900.0) : std::max(dist / 1.4, 560.0);
            plan << Walk{approach, speed, QStringLiteral("run")};
        }
        plan << HopToPerch{} << SwatTab{} << Pose{QStringLiteral("proud"), 1.8};
    }
    QPointer<CatController> self(this);
    plan << Call{[self] {
        if (self)
            self->goHome();
    }};

    run(std::move(plan), Activity::chasing);
    applyLevel();
    updateRendering();
}

void CatController::aim(const Drift& drift) {
    const double s = scale();
    const Rect rect =
        drift.window ? *drift.window : m_geometry.screenFrames(m_panel->mouseLocation()).visible;
    const Point tab = drift.tabPoint ? *drift.tabPoint : Point{rect.midX(), rect.maxY() - 20};
    const Rect f = m_geometry.screenFrames(tab).frame;

    double px = tab.x + 58 * s;
    // Near the right edge the cat sits left of the tab.
    if (px > f.maxX() - 120 * s)
        px = tab.x - 58 * s;
    px = std::max(px, f.minX() + 120 * s);
    px = std::min(px, f.maxX() - 120 * s);
    const double py = std::min(f.maxY() - 205 * s, tab.y - 10 * s);

    m_perch = {px, py};
    m_swatTarget = {clampBetween((tab.x - px) / s, -110, 110),
                    clampBetween((py - tab.y) / s, -170, 10)};
}

void CatController::startHop() {
    if (!m_practicing && m_watcher && m_chaseDrift) {
        // The loop's latest report carries the window where it is now. Only for the very
        // page being chased: the same address in another browser is another tab.
        if (const std::optional<Drift> current = m_watcher->current();
            current && samePage(*current, *m_chaseDrift))
            aim(*current);
    }
    if (std::abs(m_perch.x - m_anchor.x) > 3)
        m_facing = m_anchor.x < m_perch.x ? -1 : 1;
    m_web->play(QStringLiteral("hop"), m_facing, true);
    if (!m_timerFast)
        startTimer(true);
}

void CatController::advanceHop(double now) {
    const double t = (now - m_stepStart) / kHopDuration;
    if (t >= kTakeOff) {
        const Point p = hopPosition(m_stepFrom, m_perch, t, scale());
        if (t < kLanding || !(m_anchor == p)) {
            m_anchor = p;
            placePanel();
        }
    }
    if (t >= 1)
        nextStep();
}

void CatController::startSwat() {
    m_swatFired = false;
    m_web->play(QStringLiteral("swat"), 1, true,
                CatSwatMove{1.0, 0.45, m_swatTarget.x < 0 ? -1 : 1, m_swatTarget});
}

void CatController::advanceSwat(double now) {
    const double elapsed = now - m_stepStart;
    if (!m_swatFired && elapsed >= kSwatLands) {
        m_swatFired = true;
        m_swatDone = true;
        if (m_chaseDrift && !m_practicing) {
            const quint64 generation = m_planGeneration;
            // A copy: the loop's callbacks run inside the close and may start another chase.
            const Drift target = *m_chaseDrift;
            if (m_watcher)
                m_watcher->closeIfStillDrifting(target);
            m_lastSwatAt = now;
            if (generation != m_planGeneration)
                return;
        }
    }
    if (elapsed >= kSwatEnds)
        nextStep();
}

void CatController::goHome() {
    const bool wasPractice = m_practicing;
    m_chaseDrift.reset();
    m_practicing = false;
    if (!wasPractice && m_watcher)
        m_watcher->clearCurrent();

    m_lastInteraction = now();
    m_nextDecision = now() + uniform(14, 32);

    const Point home = clampToScreen(defaultHome());
    QPointer<CatController> self(this);
    run({Walk{home, 120, QStringLiteral("walk")}, Call{[self] {
             if (self)
                 self->homeReached();
         }},
         idlePose()},
        Activity::idle);
    m_returningHome = true;
    applyLevel();
}

void CatController::homeReached() {
    m_returningHome = false;
    applyLevel();
    updateRendering();
    if (m_settings.catHidden())
        m_panel->orderOut();
}

void CatController::driftCleared(bool userMovedAway) {
    if (m_activity != Activity::chasing || stepIs<SwatTab>())
        return;
    // After the swat the page's fate is the loop's.
    if (const auto* pose = m_step ? std::get_if<Pose>(&*m_step) : nullptr;
        pose && pose->name == QLatin1String("proud"))
        return;
    if (userMovedAway && !m_practicing) {
        m_stats.rolloverIfNeeded();
        m_stats.setSelfClosedToday(m_stats.selfClosedToday() + 1);
        m_stats.persist();
    }
    QPointer<CatController> self(this);
    play({Pose{QStringLiteral("happy"), 1.4}, Call{[self] {
              if (self)
                  self->goHome();
          }}},
         Activity::celebrating);
}

void CatController::practice(std::optional<Rect> window) {
    const std::optional<RunningApp> front = m_workspace.frontmost();
    const qint64 ownPid = m_workspace.ownPid();
    const qint64 pid = front ? front->pid : ownPid;

    std::optional<Rect> rect = window;
    if (!rect && front && front->pid != ownPid)
        rect = m_geometry.frontWindowFrame(pid);
    if (!rect) {
        const Rect v = m_geometry.screenFrames(m_anchor).visible;
        rect = Rect{v.midX() - 500, v.midY() - 300, 1000, 640};
    }

    if (m_activity == Activity::chasing && !m_practicing)
        return;

    Drift drift;
    drift.browser =
        Browser{QStringLiteral("practice"), QStringLiteral("Practice"), Browser::Flavor::chromium};
    drift.pid = pid;
    drift.tab = TabInfo{practiceAddress(), 2, 4};
    drift.ruleName = QStringLiteral("Practice");
    drift.ruleID = std::nullopt;
    drift.scope = RuleScope::Always;
    drift.window = rect;
    drift.tabPoint = ScreenGeometry::tabPoint(Browser::Flavor::chromium, drift.tab, *rect);
    chase(drift, true);
}

void CatController::callHere() {
    if (m_activity == Activity::chasing || m_chaseDrift)
        return;
    const Rect v = m_geometry.screenFrames(m_panel->mouseLocation()).visible;
    const Point home = clampToScreen({v.midX(), v.minY() + 0.3 * v.height});
    storeHome(home);
    if (m_settings.catHidden())
        m_settings.setCatHidden(false);
    run({Walk{home, 260, QStringLiteral("walk")}, Pose{QStringLiteral("happy"), 1.4}, idlePose()},
        Activity::idle);
}
