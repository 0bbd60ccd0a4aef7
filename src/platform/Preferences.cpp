/*
 * Turns a store's untyped values into typed answers, all through the virtual value(), so a store
 * only has to supply raw access. The strict reads give none on a type mismatch. The converting
 * reads try the variant's types in turn and fall back to false or zero, which is also what a byte
 * array gives.
 */
#include "platform/Preferences.h"

#include <cmath>
#include <limits>

Preferences::~Preferences() = default;

void Preferences::flush() {}

namespace {
// Never converts: a stored integer 1 gives none through boolValue, while readBool gives true.
template <typename T> std::optional<T> exactly(const std::optional<PrefValue>& v) {
    if (v && std::holds_alternative<T>(*v))
        return std::get<T>(*v);
    return std::nullopt;
}

std::optional<double> numberFromText(const QString& text) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (ok && std::isfinite(d))
        return d;
    return std::nullopt;
}

qint64 toInteger(double d) {
    if (!std::isfinite(d))
        return 0;
    // The largest qint64 rounds up to 2^63 as a double, which no longer fits, so equality must
    // clamp too; casting it would be undefined.
    if (d >= static_cast<double>(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    if (d <= static_cast<double>(std::numeric_limits<qint64>::min()))
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}
} // namespace

std::optional<QString> Preferences::text(const QString& key) const {
    return exactly<QString>(value(key));
}

std::optional<QByteArray> Preferences::data(const QString& key) const {
    return exactly<QByteArray>(value(key));
}

std::optional<bool> Preferences::boolValue(const QString& key) const {
    return exactly<bool>(value(key));
}

std::optional<qint64> Preferences::intValue(const QString& key) const {
    return exactly<qint64>(value(key));
}

// A stored bool is no number here, though readDouble turns it into 1 or 0.
std::optional<double> Preferences::numberValue(const QString& key) const {
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    if (const auto* i = std::get_if<qint64>(&*v))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&*v))
        return *d;
    return std::nullopt;
}

bool Preferences::readBool(const QString& key) const {
    const auto v = value(key);
    if (!v)
        return false;
    if (const auto* b = std::get_if<bool>(&*v))
        return *b;
    if (const auto* i = std::get_if<qint64>(&*v))
        return *i != 0;
    if (const auto* d = std::get_if<double>(&*v))
        return *d != 0.0;
    if (const auto* s = std::get_if<QString>(&*v)) {
        // "YES" and "0.5" read as true; "0", "on" and empty text as false.
        const QString t = s->trimmed().toLower();
        if (t == u"yes" || t == u"true")
            return true;
        const auto n = numberFromText(t);
        return n && *n != 0.0;
    }
    return false;
}

qint64 Preferences::readInteger(const QString& key) const {
    const auto v = value(key);
    if (!v)
        return 0;
    // Returned directly, since a detour through double would lose digits above 2^53.
    if (const auto* i = std::get_if<qint64>(&*v))
        return *i;
    if (const auto* d = std::get_if<double>(&*v))
        return toInteger(*d);
    if (const auto* b = std::get_if<bool>(&*v))
        return *b ? 1 : 0;
    // Fractions are cut toward zero: "-2.7" gives -2.
    if (const auto* s = std::get_if<QString>(&*v))
        return toInteger(numberFromText(*s).value_or(0.0));
    return 0;
}

double Preferences::readDouble(const QString& key) const {
    const auto v = value(key);
    if (!v)
        return 0.0;
    if (const auto* i = std::get_if<qint64>(&*v))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&*v))
        return *d;
    if (const auto* b = std::get_if<bool>(&*v))
        return *b ? 1.0 : 0.0;
    if (const auto* s = std::get_if<QString>(&*v))
        return numberFromText(*s).value_or(0.0);
    return 0.0;
}
