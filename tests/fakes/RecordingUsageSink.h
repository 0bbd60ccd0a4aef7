/*
 * Collects usage events in the order they arrive, for as long as the object lives. The constructor
 * registers it as the sink and the destructor unregisters it, so a test needs only to keep one in
 * scope.
 */
#pragma once

#include "guard/Usage.h"

#include <QList>

// Records usage events while alive; installs itself as the sink.
class RecordingUsageSink : public UsageSink {
public:
    struct Event {
        QString name;
        std::optional<QString> onceKey;
        bool once = false;
        UsageProperties properties;
    };

    RecordingUsageSink() { setUsageSink(this); }
    // Sets no sink rather than the previous one, so two recorders with overlapping lifetimes would
    // not nest: destroying either leaves none registered.
    ~RecordingUsageSink() override { setUsageSink(nullptr); }

    void tracked(const QString& event, const std::optional<QString>& onceKey, bool once,
                 const UsageProperties& properties) override {
        m_events.push_back({event, onceKey, once, properties});
    }

    const QList<Event>& events() const { return m_events; }
    QStringList names() const {
        QStringList out;
        for (const auto& e : m_events)
            out << e.name;
        return out;
    }
    void clear() { m_events.clear(); }

private:
    QList<Event> m_events;
};
