/*
 * Hands usage events to one process-wide sink, dropping them while none is set.
 */
#include "guard/Usage.h"

namespace {
UsageSink* g_sink = nullptr;
}

UsageSink::~UsageSink() = default;

void setUsageSink(UsageSink* sink) {
    // Borrowed, never deleted here; pass null before the sink dies.
    g_sink = sink;
}

void track(const QString& event, const UsageProperties& properties) {
    if (g_sink)
        g_sink->tracked(event, std::nullopt, false, properties);
}

void trackOnce(const QString& event, const std::optional<QString>& onceKey,
               const UsageProperties& properties) {
    // Repeats are not filtered here; the sink gets the key and flag.
    if (g_sink)
        g_sink->tracked(event, onceKey, true, properties);
}
