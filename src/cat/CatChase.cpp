#include "cat/CatChase.h"

#include "cat/CatGround.h"
#include "cat/CatRenderer.h"
#include "cat/CatStage.h"
#include "guard/ScreenGeometry.h"
#include "model/DeskSettings.h"
#include "platform/Workspace.h"

#include <algorithm>
#include <cmath>

namespace {

// A drift this soon after a real swat is a repeat offence: no warning, a quick run.
constexpr double kRecentSwat = 30;
// The paw lands this long into the swat; the cat moves on a little after.
constexpr double kSwatLands = 0.75;
constexpr double kSwatEnds = 1.33;
// Nearer than this, the cat hops straight from where it stands.
constexpr double kRunThreshold = 60;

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

CatChase::CatChase(const DeskSettings& settings, const CatGround& ground, const CatStage& stage,
                   const Workspace& workspace, CatRenderer& renderer)
    : m_settings(settings), m_ground(ground), m_stage(stage), m_workspace(workspace),
      m_renderer(renderer) {}

const QUrl& CatChase::practiceAddress() {
    // A reserved name: it can never be a real site.
    static const QUrl address(QStringLiteral("https://practice.brisko.invalid/shorts"));
    return address;
}

bool CatChase::carriesOn(const Drift& drift, bool practice, bool hopping) {
    if (m_swatDone || !m_drift)
        return false;
    // The same page reported again.
    if (samePage(drift, *m_drift))
        return true;
    // Another guarded page in the browser being chased: that one is now to be closed.
    if (!m_practicing && !practice && m_drift->browser == drift.browser &&
        m_drift->pid == drift.pid) {
        m_drift = drift;
        if (!hopping)
            aim(drift);
        return true;
    }
    return false;
}

CatPlan CatChase::begin(const Drift& drift, bool practice, const Start& start, CatCall goHome) {
    m_practicing = practice;
    m_swatDone = false;
    m_drift = drift;

    const bool recent = !practice && start.now - m_lastSwatAt < kRecentSwat;
    // Written so that a warning time that is no number at all gives the shortest stare
    // instead of one that never ends.
    const double w = m_settings.warningSeconds();
    const double warning = w >= 0.5 ? w : 0.5;
    const CatPose annoyed{QStringLiteral("annoyed"), warning};

    CatPlan plan;
    if (!practice && start.quiet) {
        // On a call the cat swats from where it sits.
        m_perch = start.from;
        m_swatTarget = {-58, -10};
        if (!recent)
            plan << annoyed;
        plan << CatSwatTab{} << CatPose{QStringLiteral("proud"), 1.2};
    } else {
        aim(drift);
        const double s = m_ground.scale();
        const double dist = distance(start.from, m_perch);
        const Point approach = m_ground.clampToScreen(
            {start.from.x < m_perch.x ? m_perch.x - 120 * s : m_perch.x + 120 * s,
             m_perch.y - 70 * s});
        if (start.wasSleeping && !recent)
            plan << CatPose{QStringLiteral("stretch"), 0.6};
        if (!recent)
            plan << annoyed;
        if (dist > kRunThreshold) {
            const double speed = recent ? std::max(dist / 0.9, 900.0) : std::max(dist / 1.4, 560.0);
            plan << CatWalk{approach, speed, QStringLiteral("run")};
        }
        plan << CatHopToPerch{} << CatSwatTab{} << CatPose{QStringLiteral("proud"), 1.8};
    }
    plan << std::move(goHome);
    return plan;
}

void CatChase::aim(const Drift& drift) {
    const Aim a = aimAt(drift);
    m_perch = a.perch;
    m_swatTarget = a.swatTarget;
}

CatChase::Aim CatChase::aimAt(const Drift& drift) const {
    const double s = m_ground.scale();
    ScreenGeometry& geometry = m_ground.geometry();
    const Rect rect =
        drift.window ? *drift.window : geometry.screenFrames(m_stage.mouseLocation()).visible;
    const Point tab = drift.tabPoint ? *drift.tabPoint : Point{rect.midX(), rect.maxY() - 20};
    const Rect f = geometry.screenFrames(tab).frame;

    double px = tab.x + 58 * s;
    // Near the right edge the cat sits left of the tab.
    if (px > f.maxX() - 120 * s)
        px = tab.x - 58 * s;
    px = std::max(px, f.minX() + 120 * s);
    px = std::min(px, f.maxX() - 120 * s);
    const double py = std::min(f.maxY() - 205 * s, tab.y - 10 * s);

    return {{px, py},
            {clampBetween((tab.x - px) / s, -110, 110), clampBetween((py - tab.y) / s, -170, 10)}};
}

Point CatChase::perchForHop() {
    if (!m_practicing && m_watcher && m_drift) {
        // Only for the very page being chased: the same address in another browser is
        // another tab.
        if (const std::optional<Drift> current = m_watcher->current();
            current && samePage(*current, *m_drift))
            aim(*current);
    }
    return m_perch;
}

void CatChase::startSwat() {
    m_swatFired = false;
    m_renderer.play(QStringLiteral("swat"), 1, true,
                    CatSwatMove{1.0, 0.45, m_swatTarget.x < 0 ? -1 : 1, m_swatTarget});
}

bool CatChase::swatFrame(double now, double elapsed) {
    if (!m_swatFired && elapsed >= kSwatLands) {
        m_swatFired = true;
        m_swatDone = true;
        if (m_drift && !m_practicing) {
            // A copy: the loop's callbacks run inside the close and may start another chase.
            const Drift target = *m_drift;
            if (m_watcher)
                m_watcher->closeIfStillDrifting(target);
            m_lastSwatAt = now;
        }
    }
    return elapsed >= kSwatEnds;
}

void CatChase::finish() {
    const bool wasPractice = m_practicing;
    m_drift.reset();
    m_practicing = false;
    if (!wasPractice && m_watcher)
        m_watcher->clearCurrent();
}

Drift CatChase::practiceDrift(std::optional<Rect> window, Point anchor) const {
    const std::optional<RunningApp> front = m_workspace.frontmost();
    const qint64 ownPid = m_workspace.ownPid();
    const qint64 pid = front ? front->pid : ownPid;

    ScreenGeometry& geometry = m_ground.geometry();
    std::optional<Rect> rect = window;
    if (!rect && front && front->pid != ownPid)
        rect = geometry.frontWindowFrame(pid);
    if (!rect) {
        const Rect v = geometry.screenFrames(anchor).visible;
        rect = Rect{v.midX() - 500, v.midY() - 300, 1000, 640};
    }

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
    return drift;
}
