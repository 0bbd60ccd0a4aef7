/*
 * Forwards the cat's requests through a QPointer, which turns null once the loop is destroyed.
 */
#include "cat/DriftWatcherLink.h"

std::optional<Drift> DriftWatcherLink::current() const {
    if (!m_watcher)
        return std::nullopt;
    return m_watcher->current();
}

void DriftWatcherLink::clearCurrent() {
    if (m_watcher)
        m_watcher->setCurrent(std::nullopt);
}

bool DriftWatcherLink::closeIfStillDrifting(const Drift& drift) {
    if (!m_watcher)
        return false;
    m_watcher->closeIfStillDrifting(drift);
    // The request was handed over; no tab need have closed.
    return true;
}
