#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <variant>

// One stored preferences value. The type is kept: reads that take a value only
// when it has the expected type depend on it.
using PrefValue = std::variant<QString, qint64, double, bool, QByteArray>;

// The per-user key-value preferences store (the user defaults).
class Preferences : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Preferences() override;

    // The untyped read: the stored value with its type, or none.
    virtual std::optional<PrefValue> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const PrefValue& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Stores held-back changes for good now; called when the program quits. Stores
    // that write at once have nothing to do.
    virtual void flush();

    bool contains(const QString& key) const { return value(key).has_value(); }

    // Typed reads that give none unless the stored value has exactly that type.
    std::optional<QString> text(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;
    // A number: an integer or a double.
    std::optional<double> numberValue(const QString& key) const;

    // The store's converting reads with their "absent" defaults (false, 0, 0.0):
    // numbers convert to each other and to bools, texts that hold a number convert.
    bool readBool(const QString& key) const;
    qint64 readInteger(const QString& key) const;
    double readDouble(const QString& key) const;

signals:
    // Emitted after a key's value was set or removed.
    void changed(const QString& key);
};
