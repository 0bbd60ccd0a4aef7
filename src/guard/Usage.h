#pragma once

#include <QMap>
#include <QString>

#include <optional>
#include <variant>

// Usage events. The hook records, stores and sends nothing, whatever "shareUsage"
// says; the events are named at their call sites so the contract stays visible.
using UsageValue = std::variant<QString, qint64, bool>;
using UsageProperties = QMap<QString, UsageValue>;

void track(const QString& event, const UsageProperties& properties = {});
void trackOnce(const QString& event, const std::optional<QString>& onceKey = std::nullopt,
               const UsageProperties& properties = {});

// Tests observe the call sites through a sink; the program never installs one.
class UsageSink {
public:
    virtual ~UsageSink();
    virtual void tracked(const QString& event, const std::optional<QString>& onceKey, bool once,
                         const UsageProperties& properties) = 0;
};
void setUsageSink(UsageSink* sink);
