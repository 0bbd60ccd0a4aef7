#pragma once

#include "platform/Preferences.h"

#include <QHash>

// The preferences as one JSON file, each value tagged with its type:
// {"catSize":{"double":150},"breed":{"text":"nori"},"rules":{"data":"<base64>"}}.
// Rewritten atomically, readable by the user only, at every change. A file we cannot
// read is moved aside, never overwritten, and the store starts from the defaults.
class JsonPreferences : public Preferences {
    Q_OBJECT
public:
    explicit JsonPreferences(const QString& path = defaultPath(), QObject* parent = nullptr);

    // preferences.json in the program's XDG config folder.
    static QString defaultPath();
    QString path() const { return m_path; }

    std::optional<PrefValue> value(const QString& key) const override;
    void setValue(const QString& key, const PrefValue& value) override;
    void remove(const QString& key) override;

private:
    void load();
    bool setAside(const QString& why);
    void save();

    QString m_path;
    QHash<QString, PrefValue> m_values;
    // A damaged file that could not be moved aside stays untouched: changes are kept
    // in memory only for this run.
    bool m_readOnly = false;
    bool m_lastSaveFailed = false;
};
