#pragma once

#include "platform/Preferences.h"

#include <QHash>
#include <QList>

// An in-memory store that logs every write and removal.
class FakePreferences : public Preferences {
public:
    struct Write {
        QString key;
        std::optional<PrefValue> value; // none for a removal
    };

    std::optional<PrefValue> value(const QString& key) const override {
        auto it = m_values.find(key);
        if (it == m_values.end())
            return std::nullopt;
        return *it;
    }
    void setValue(const QString& key, const PrefValue& value) override {
        m_values.insert(key, value);
        m_log.push_back({key, value});
        emit changed(key);
    }
    void remove(const QString& key) override {
        m_values.remove(key);
        m_log.push_back({key, std::nullopt});
        emit changed(key);
    }

    // Seeds a value without logging it, as if stored by an earlier run.
    void seed(const QString& key, const PrefValue& value) { m_values.insert(key, value); }
    const QList<Write>& log() const { return m_log; }
    QStringList writtenKeys() const {
        QStringList keys;
        for (const auto& w : m_log)
            keys << w.key;
        return keys;
    }
    void clearLog() { m_log.clear(); }
    QStringList keys() const { return m_values.keys(); }

private:
    QHash<QString, PrefValue> m_values;
    QList<Write> m_log;
};
