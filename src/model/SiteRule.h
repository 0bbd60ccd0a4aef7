#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>
#include <QUuid>

#include <array>
#include <optional>

// When a rule applies: whenever the guard is guarding, or only during a focus session.
enum class RuleScope { Always, Focus };

inline constexpr std::array<RuleScope, 2> allRuleScopes{RuleScope::Always, RuleScope::Focus};

// The stored text of a scope: "always" or "focus".
QString scopeText(RuleScope scope);
std::optional<RuleScope> scopeFromText(const QString& text);

// One site rule: which pages the cat closes. The list order of the rules is their priority.
struct SiteRule {
    QUuid id;
    QString name;
    // Pattern pieces separated by spaces or commas.
    QString pattern;
    bool enabled = true;
    RuleScope scope = RuleScope::Always;
    // What the rule leaves open, shown under its name.
    std::optional<QString> detail;

    friend bool operator==(const SiteRule&, const SiteRule&) = default;

    // What the model holds of a rule, however long what was typed or stored: a host name has
    // at most 253 characters, and a pattern of a few addresses fits in 4096.
    static constexpr qsizetype kMaxNameLength = 253;
    static constexpr qsizetype kMaxPatternLength = 4096;
    static constexpr qsizetype kMaxDetailLength = 253;
    // The longest rule list the model keeps. With the limits above it bounds the stored list.
    static constexpr qsizetype kMaxRules = 10000;

    // The rule cut to the limits: name and detail at their length, the pattern after its last
    // whole piece that fits (a piece cut short could cover more pages than the one given).
    SiteRule withinLimits() const;
    bool isWithinLimits() const;

    // A rule with a fresh random id.
    static SiteRule make(const QString& name, const QString& pattern, bool enabled = true,
                         RuleScope scope = RuleScope::Always,
                         std::optional<QString> detail = std::nullopt);

    // One rule object of the stored list. Reading gives none when the object cannot be
    // read, which makes the whole list unreadable.
    static std::optional<SiteRule> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    // The built-in lists. Made once per process: every call in the same run gives the same
    // rules with the same ids, so restoring the defaults puts back exactly what a fresh start
    // of this run showed.
    static const QList<SiteRule>& shortVideoDefaults();
    static const QList<SiteRule>& feedDefaults();
    // The rule list of a fresh installation: the short-video rules, then the feed rules.
    static QList<SiteRule> defaultRules();

    // Whole patterns of old focus rules that the rule-list migration drops.
    static const QSet<QString>& legacyFeedHosts();
};

size_t qHash(const SiteRule& rule, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(SiteRule)

// Old whole pattern to its new whole pattern, for the rule-list migration.
const QHash<QString, QString>& patternUpgrades();

// The stored rule list: a JSON array of rule objects. A rule that cannot be read is left out
// and the others kept, each within the limits, at most SiteRule::kMaxRules of them; what was
// left out or cut goes to `problems`. None when the bytes are no JSON array at all.
std::optional<QList<SiteRule>> decodeRules(const QByteArray& json, QStringList* problems = nullptr);
// None when the list cannot be encoded; then nothing should be stored.
std::optional<QByteArray> encodeRules(const QList<SiteRule>& rules);

// The pieces of a pattern: cut at every space and comma, empty pieces dropped.
QStringList splitPattern(const QString& pattern);

// Whether one pattern piece covers the page at `host` and `path`. The caller lowercases all
// three. With `wholeSite` only the host is looked at.
bool patternMatches(const QString& piece, const QString& host, const QString& path, bool wholeSite);

// One pattern piece taken apart once, for testing many pages against it.
class PatternPiece {
public:
    // `piece` lowercased by the caller.
    explicit PatternPiece(const QString& piece);
    // What patternMatches says of this piece.
    bool matches(QStringView host, QStringView path, bool wholeSite) const;

private:
    bool m_valid = false; // false: no host part, so it never matches
    bool m_anchored = false;
    bool m_hasPath = false;
    QString m_host; // the rule host, without "www."
    QString m_path; // the rule path, "/" without a path part
};

// The rule list as the decision reads it: every pattern lowercased and split into pieces
// once, when the list is set, instead of at every decision.
class CompiledRules {
public:
    CompiledRules() = default;
    explicit CompiledRules(const QList<SiteRule>& rules);

    // The rule decision: the first rule in list order that applies to `url` now, or none.
    // Focus rules count only while `focusActive`, and cover their whole hosts with
    // `focusWholeSites`. A focus rule in `letThrough` (let through for this session) gives
    // way to the first always rule after it that covers the page; later focus rules are
    // not looked at. The rule returned lives as long as this object.
    const SiteRule* decide(const QUrl& url, bool focusActive, bool focusWholeSites,
                           const QSet<QUuid>& letThrough = {}) const;

private:
    struct Entry {
        SiteRule rule;
        QList<PatternPiece> pieces;
    };
    QList<Entry> m_entries;
};

// What the rule decision looks at in an address.
struct AddressParts {
    // Without port, in its ASCII (punycode) form; none when the address has no host.
    std::optional<QString> host;
    // Percent-decoded, without query and fragment, without a trailing "/" unless it is the
    // root; empty when the address has no path.
    QString path;
    friend bool operator==(const AddressParts&, const AddressParts&) = default;
};

AddressParts addressParts(const QUrl& url);
// Reads `address` with parseAddress: text that is no address has no host.
AddressParts addressParts(const QString& address);

// An address as a browser reports it. Browsers leave some characters unescaped ("|", "{",
// "^", a "%" that starts no escape, ...), so it is read tolerantly. None for text that is
// no address: empty, with spaces or control characters in it, without a scheme, or a web
// address without a host.
std::optional<QUrl> parseAddress(const QString& text);
