#include "settings/view/WindowMemory.h"

#include "model/CatBreed.h"
#include "platform/Scheduler.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

WindowMemory::WindowMemory(Scheduler& scheduler, CatImageCache* images, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_images(images) {}

namespace {
void trimHeap() {
    // The heap keeps the pages a closed window freed (10 to 20 MiB after the live cat's pane
    // or the tour); handing them back is what makes closing the window give its memory back.
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
} // namespace

void WindowMemory::windowGone() {
    const int gone = ++m_gone;
    m_scheduler.after(kGiveBackDelay, this, [this, gone] {
        if (gone != m_gone)
            return;
        giveBack();
        m_scheduler.after(kAgainDelay, this, [this, gone] {
            if (gone == m_gone)
                trimHeap();
        });
    });
}

void WindowMemory::giveBack() {
    // The cat grids' twenty pictures are 5 MiB decoded; the next window decodes them again
    // from the program's resources in a few milliseconds.
    if (m_images)
        m_images->letGoUnused();
    trimHeap();
}
