#pragma once

#include "cat/CatPlan.h"
#include "cat/CatWatcher.h"
#include "guard/DriftWatcher.h"

#include <memory>
#include <optional>

class CatGround;
class CatRenderer;
class CatStage;
class DeskSettings;
class Workspace;

// The cat's answer to the guard loop. When the loop reports a page under a rule, the cat
// stares for the warning time, runs to the browser window, hops onto a perch beside the tab
// and swats it; at the swat the loop is asked to close the tab. The same choreography runs
// as a practice run against any window, closing nothing.
class CatChase {
public:
    // How the chase begins.
    struct Start {
        bool wasSleeping = false;
        // A camera is in use: the cat swats from where it sits.
        bool quiet = false;
        Point from;
        double now = 0;
    };

    CatChase(const DeskSettings& settings, const CatGround& ground, const CatStage& stage,
             const Workspace& workspace, CatRenderer& renderer);

    // The guard loop; without one the swat closes nothing.
    void setWatcher(std::unique_ptr<CatWatcher> watcher) { m_watcher = std::move(watcher); }

    // The drift chased, until the walk home begins.
    const std::optional<Drift>& drift() const { return m_drift; }
    bool practicing() const { return m_practicing; }

    // A report while the cat chases: before the swat, the same page again changes nothing,
    // and another page of the browser chased becomes the one to close. True when the
    // running chase goes on; false when the report needs a chase of its own.
    bool carriesOn(const Drift& drift, bool practice, bool hopping);
    // A new chase: forgets the one before and gives the plan, which ends with `goHome`.
    CatPlan begin(const Drift& drift, bool practice, const Start& start, CatCall goHome);

    // Where the cat sits to swat the drift's tab, and where its paw lands from there,
    // relative to the perch in renderer units with y down.
    struct Aim {
        Point perch;
        Point swatTarget;
        friend bool operator==(const Aim&, const Aim&) = default;
    };
    Aim aimAt(const Drift& drift) const;

    // Before the hop: the loop's latest report of the page carries its window where it is
    // now. Gives where the hop lands.
    Point perchForHop();
    void startSwat();
    // Each frame of the swat step: the paw lands, and the tab is closed, 0.75 s in; the step
    // is over at 1.33 s.
    bool swatFrame(double now, double elapsed);
    // The walk home begins: the chase is forgotten, and after a real one the loop forgets
    // its page too, so that a page still open is reported again.
    void finish();

    // A drift that stands for no real page, at the given window, else the front window of
    // another program, else a made-up one in the middle of the cat's screen.
    Drift practiceDrift(std::optional<Rect> window, Point anchor) const;
    // The address the practice drift stands for; it is never opened or closed.
    static const QUrl& practiceAddress();

private:
    void aim(const Drift& drift);

    const DeskSettings& m_settings;
    const CatGround& m_ground;
    const CatStage& m_stage;
    const Workspace& m_workspace;
    CatRenderer& m_renderer;
    std::unique_ptr<CatWatcher> m_watcher;

    std::optional<Drift> m_drift;
    Point m_perch;
    Point m_swatTarget{-58, -10};
    bool m_practicing = false;
    // The running chase has swatted, and the running swat step has landed.
    bool m_swatDone = false;
    bool m_swatFired = false;
    double m_lastSwatAt = -1000;
};
