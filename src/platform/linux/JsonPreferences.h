#pragma once

#include "platform/Preferences.h"

#include <QHash>
#include <QJsonObject>

// The preferences as one JSON file, each value tagged with its type:
// {"catSize":{"double":150},"breed":{"text":"nori"},"rules":{"data":"<base64>"}}.
// Readable by the user only and rewritten atomically, once per turn of the main loop
// however many values changed in it (and at flush() and destruction). Reads always see
// the latest values. A file we cannot read at all is moved aside, never overwritten, and
// the store starts from the defaults. An entry that cannot be read, or whose type a later
// version brought, is not used and is written back as it came, the others are read.
class JsonPreferences : public Preferences {
    Q_OBJECT
public:
    explicit JsonPreferences(const QString& path = defaultPath(), QObject* parent = nullptr);
    // Writes what is still pending.
    ~JsonPreferences() override;

    // preferences.json in the program's XDG config folder.
    static QString defaultPath();
    QString path() const { return m_path; }

    std::optional<PrefValue> value(const QString& key) const override;
    void setValue(const QString& key, const PrefValue& value) override;
    void remove(const QString& key) override;
    // Writes pending changes now instead of at the end of the loop's turn.
    void flush() override;

    // Far above any file of ours: the model holds at most 10,000 rules of bounded length
    // (model/SiteRule.h), some 370 MB even if every character took JSON's longest escape.
    // A bigger file is damage, not settings.
    static constexpr qint64 kMaxFileSize = qint64(512) * 1024 * 1024;

private:
    void load();
    bool setAside(const QString& why);
    void markDirty();
    void save();

    QString m_path;
    QHash<QString, PrefValue> m_values;
    // Entries of a type this build does not know, or damaged, written back as they came.
    QJsonObject m_foreign;
    bool m_dirty = false;
    bool m_saveQueued = false;
    // A damaged file that could not be moved aside stays untouched: changes are kept
    // in memory only for this run.
    bool m_readOnly = false;
    bool m_lastSaveFailed = false;
};
