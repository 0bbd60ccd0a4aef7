#pragma once

#include <QObject>

class CatImageCache;
class Scheduler;

// What a closed window leaves behind goes back a while after the window has gone, once what
// its panes let go later has gone too: the cats' pictures no other window holds, and the pages
// the heap keeps. Again a few seconds on, once what the desk cat does at the close (the cheer
// after the tour) has settled. One per kind of window; windows that go together give back once.
class WindowMemory : public QObject {
    Q_OBJECT
public:
    static constexpr double kGiveBackDelay = 1.0;
    static constexpr double kAgainDelay = 5.0;

    WindowMemory(Scheduler& scheduler, CatImageCache* images, QObject* parent = nullptr);

    // A window has gone, or is about to: its memory goes back kGiveBackDelay later, and the
    // heap's again kAgainDelay after that.
    void windowGone();

private:
    void giveBack();

    Scheduler& m_scheduler;
    CatImageCache* m_images;
    // Counts the windows gone, so only the latest plan gives back again.
    int m_gone = 0;
};
