#pragma once

#include "FakeBrowserTabs.h" // the printer of AutomationError
#include "platform/AutomationQuery.h"

#include <QHash>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

// Answers the permission query with a code per bundle identifier (the fallback, not
// running, for the others) and records every call. Safe from any thread.
class FakeAutomationQuery : public AutomationQuery {
public:
    struct Call {
        QString bundleID;
        bool ask = false;
    };

    AutomationError query(const QString& bundleID, bool askUserIfNeeded) override {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({bundleID, askUserIfNeeded});
        return m_codes.value(bundleID, m_fallback);
    }

    void setCode(const QString& bundleID, AutomationError code) {
        std::lock_guard lock(m_mutex);
        m_codes.insert(bundleID, code);
    }
    void setFallback(AutomationError code) {
        std::lock_guard lock(m_mutex);
        m_fallback = code;
    }

    QList<Call> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int callCount() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_calls.size());
    }
    int callCount(const QString& bundleID) const {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (const Call& c : m_calls)
            n += c.bundleID == bundleID ? 1 : 0;
        return n;
    }
    // `ask` of the latest call for that browser; none when it was never asked about.
    std::optional<bool> lastAsk(const QString& bundleID) const {
        std::lock_guard lock(m_mutex);
        for (auto it = m_calls.crbegin(); it != m_calls.crend(); ++it) {
            if (it->bundleID == bundleID)
                return it->ask;
        }
        return std::nullopt;
    }
    void clearCalls() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

private:
    mutable std::mutex m_mutex;
    QHash<QString, AutomationError> m_codes;
    AutomationError m_fallback = AutomationError::notRunning;
    QList<Call> m_calls;
};
