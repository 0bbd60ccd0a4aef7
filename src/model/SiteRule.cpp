/*
 * Reads and writes the list of site rules as JSON and decides which rule, if any, covers a web
 * address. Stored bytes pass through decodeRules, which rebuilds the objects one at a time with
 * SiteRule::fromJson and cuts those that are too long. CompiledRules then lowercases the patterns
 * and turns their pieces into PatternPiece objects, so a decision only compares strings. At
 * decision time addressParts reduces the address to a host and a path in the same normal form as
 * the pieces, and decide walks the rules in list order. Address text goes through parseAddress
 * first, which refuses what is no address.
 */
#include "model/SiteRule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringView>

#include <algorithm>

namespace {
// These keys are the stored format, shared by fromJson and toJson. With another spelling of "name"
// or "pattern", rules already stored would be refused as lacking a required value.
constexpr QLatin1String kId{"id"};
constexpr QLatin1String kName{"name"};
constexpr QLatin1String kPattern{"pattern"};
constexpr QLatin1String kEnabled{"enabled"};
constexpr QLatin1String kScope{"scope"};
constexpr QLatin1String kDetail{"detail"};

// Patterns that the built-in rules and the upgrade table share. Every pattern is built of
// each service's main web domain.
QString instagramReels() {
    // Both spellings are needed because a path matches only at a "/" boundary: "/reel" covers
    // "/reel/abc" but not "/reels".
    return QStringLiteral("instagram.com/reel instagram.com/reels");
}
QString facebookReels() {
    return QStringLiteral("facebook.com/reel facebook.com/reels");
}
QString redditFrontPage() {
    return QStringLiteral("reddit.com/$ old.reddit.com/$ reddit.com/r/all reddit.com/r/popular");
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only the 36-character hyphenated form; QUuid alone would also take braces.
std::optional<QUuid> uuidFromText(const QString& text) {
    // Checking the length first keeps the hyphen positions below meaningful: groups of 8, 4, 4, 4
    // and 12 digits put hyphens at 8, 13, 18 and 23.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHexDigit(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

// Web addresses name a host; "about:blank" or a file address need none.
bool needsHost(const QString& scheme) {
    // QUrl gives the scheme in lowercase, so an exact comparison is enough here.
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"),
                                     QStringLiteral("ws"), QStringLiteral("wss"),
                                     QStringLiteral("ftp")};
    return schemes.contains(scheme);
}

// A missing key and an explicit null count the same, so either leaves an optional field at its
// default.
bool absent(const QJsonValue& v) {
    return v.isUndefined() || v.isNull();
}

// Removes one final "/" from a path longer than the root.
QStringView withoutTrailingSlash(QStringView path) {
    if (path.size() >= 2 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// `host` is `rule` or a subdomain of it.
bool hostCovers(QStringView host, QStringView rule) {
    if (host == rule)
        return true;
    // The dot test stops lookalike endings. For the rule "youtube.com" (11 characters),
    // "m.youtube.com" has a "." at index 13 - 11 - 1 = 1 and is covered, while "notyoutube.com"
    // has a "t" at index 2 and is not. The size test, made first, keeps that index from going
    // negative.
    return host.size() > rule.size() && host.endsWith(rule) &&
           host[host.size() - rule.size() - 1] == u'.';
}

// At most `limit` UTF-16 units, never half of a surrogate pair.
QString cutText(const QString& text, qsizetype limit) {
    if (text.size() <= limit)
        return text;
    // If the last unit kept would be the first half of a pair, the cut moves one unit back, so a
    // limit of 253 can give 252 units.
    if (limit > 0 && text[limit - 1].isHighSurrogate())
        --limit;
    return text.left(limit);
}

bool isSeparator(QChar c) {
    return c == u' ' || c == u',';
}

bool equalsPrefixed(QStringView text, QStringView prefix, QStringView rest) {
    // Compares with prefix + rest without building that string. The size test also keeps the two
    // parts from overlapping in a short text.
    return text.size() == prefix.size() + rest.size() && text.startsWith(prefix) &&
           text.endsWith(rest);
}
} // namespace

QString scopeText(RuleScope scope) {
    switch (scope) {
    case RuleScope::Always:
        return QStringLiteral("always");
    case RuleScope::Focus:
        return QStringLiteral("focus");
    }
    // Reached only by a value outside the enum, which is then written as the default scope.
    return QStringLiteral("always");
}

std::optional<RuleScope> scopeFromText(const QString& text) {
    // Searching with scopeText keeps reading and writing in step. The comparison is exact, so
    // "Focus" with a capital gives none.
    for (RuleScope scope : allRuleScopes)
        if (text == scopeText(scope))
            return scope;
    return std::nullopt;
}

SiteRule SiteRule::make(const QString& name, const QString& pattern, bool enabled, RuleScope scope,
                        std::optional<QString> detail) {
    return SiteRule{QUuid::createUuid(), name, pattern, enabled, scope, std::move(detail)};
}

// A value of the wrong type refuses the whole rule instead of falling back to a default. Name and
// pattern are required; the other fields may be absent.
std::optional<SiteRule> SiteRule::fromJson(const QJsonObject& object) {
    SiteRule rule;

    const QJsonValue id = object.value(kId);
    if (absent(id)) {
        // A rule stored without an id gets a new one at every reading, so its id stays the same
        // only after the list has been written back.
        rule.id = QUuid::createUuid();
    } else {
        if (!id.isString())
            return std::nullopt;
        const auto uuid = uuidFromText(id.toString());
        if (!uuid)
            return std::nullopt;
        rule.id = *uuid;
    }

    const QJsonValue name = object.value(kName);
    const QJsonValue pattern = object.value(kPattern);
    if (!name.isString() || !pattern.isString())
        return std::nullopt;
    rule.name = name.toString();
    rule.pattern = pattern.toString();

    const QJsonValue enabled = object.value(kEnabled);
    if (!absent(enabled)) {
        if (!enabled.isBool())
            return std::nullopt;
        rule.enabled = enabled.toBool();
    }

    const QJsonValue scope = object.value(kScope);
    if (!absent(scope)) {
        if (!scope.isString())
            return std::nullopt;
        const auto s = scopeFromText(scope.toString());
        if (!s)
            return std::nullopt;
        rule.scope = *s;
    }

    const QJsonValue detail = object.value(kDetail);
    if (!absent(detail)) {
        if (!detail.isString())
            return std::nullopt;
        rule.detail = detail.toString();
    }
    return rule;
}

bool SiteRule::isWithinLimits() const {
    // Lengths count UTF-16 units, and a text exactly at its limit still passes.
    return name.size() <= kMaxNameLength && pattern.size() <= kMaxPatternLength &&
           (!detail || detail->size() <= kMaxDetailLength);
}

SiteRule SiteRule::withinLimits() const {
    if (isWithinLimits())
        return *this;
    SiteRule rule = *this;
    rule.name = cutText(name, kMaxNameLength);
    if (detail)
        rule.detail = cutText(*detail, kMaxDetailLength);
    if (pattern.size() > kMaxPatternLength) {
        qsizetype end = kMaxPatternLength;
        // pattern[end] is the first unit that does not fit. If it is a separator, the piece before
        // it is whole and stays; otherwise the loop backs up over the piece that was cut through.
        // The index is valid because the pattern is longer than the limit.
        while (end > 0 && !isSeparator(pattern[end]))
            --end;
        // Drops the separators left at the end. When the first piece alone exceeds the limit, end
        // reaches 0 and the pattern becomes empty, so the rule matches nothing.
        while (end > 0 && isSeparator(pattern[end - 1]))
            --end;
        rule.pattern = pattern.left(end);
    }
    return rule;
}

QJsonObject SiteRule::toJson() const {
    // Without braces the id has the 36 characters that uuidFromText accepts; either letter case
    // can be read back.
    QJsonObject o{{kId, id.toString(QUuid::WithoutBraces).toUpper()},
                  {kName, name},
                  {kPattern, pattern},
                  {kEnabled, enabled},
                  {kScope, scopeText(scope)}};
    // An unset detail is left out, while an empty one is written, so the two stay distinct after
    // reading.
    if (detail)
        o.insert(kDetail, *detail);
    return o;
}

const QList<SiteRule>& SiteRule::shortVideoDefaults() {
    // make draws random ids, so the list has to be static: building it at each call would change
    // the ids.
    static const QList<SiteRule> rules{
        make(QStringLiteral("YouTube Shorts"), QStringLiteral("youtube.com/shorts")),
        make(QStringLiteral("Instagram Reels"), instagramReels()),
        make(QStringLiteral("TikTok"), QStringLiteral("tiktok.com")),
        make(QStringLiteral("Facebook Reels"), facebookReels()),
        make(QStringLiteral("Snapchat Spotlight"), QStringLiteral("snapchat.com/spotlight"), false),
    };
    return rules;
}

const QList<SiteRule>& SiteRule::feedDefaults() {
    const auto focus = RuleScope::Focus;
    static const QList<SiteRule> rules{
        make(QStringLiteral("YouTube home & Trending"),
             QStringLiteral("youtube.com/$ youtube.com/feed/trending youtube.com/feed/explore"),
             true, focus, QStringLiteral("Videos you open still play")),
        make(QStringLiteral("Instagram feed & Explore"),
             QStringLiteral("instagram.com/$ instagram.com/explore"), true, focus,
             QStringLiteral("DMs and profiles stay open")),
        make(QStringLiteral("X timeline"),
             QStringLiteral("x.com/home x.com/explore twitter.com/home"), true, focus,
             QStringLiteral("Single posts and profiles stay open")),
        make(QStringLiteral("Reddit front page"), redditFrontPage(), true, focus,
             QStringLiteral("Subreddits and threads stay open")),
        make(QStringLiteral("Facebook feed"), QStringLiteral("facebook.com/$ facebook.com/watch"),
             true, focus, QStringLiteral("Messenger and groups stay open")),
        make(QStringLiteral("Netflix"), QStringLiteral("netflix.com"), false, focus),
        make(QStringLiteral("Twitch"), QStringLiteral("twitch.tv"), false, focus),
    };
    return rules;
}

QList<SiteRule> SiteRule::defaultRules() {
    // The order matters because the first match wins. When focus covers whole sites, a YouTube
    // Shorts page fits both the Shorts rule and the YouTube home rule, and the Shorts rule
    // decides.
    return shortVideoDefaults() + feedDefaults();
}

const QSet<QString>& SiteRule::legacyFeedHosts() {
    // As a pattern, a bare host covers the entire site with its subdomains, unlike the feed rules
    // above, which for these hosts name single pages and sections.
    static const QSet<QString> hosts{QStringLiteral("youtube.com"), QStringLiteral("instagram.com"),
                                     QStringLiteral("x.com"), QStringLiteral("reddit.com"),
                                     QStringLiteral("facebook.com")};
    return hosts;
}

const QHash<QString, QString>& patternUpgrades() {
    // Keys are complete pattern texts, so a pattern that differs by even one piece or space finds
    // no entry.
    static const QHash<QString, QString> table{
        {QStringLiteral("instagram.com/reel"), instagramReels()},
        {QStringLiteral("facebook.com/reel"), facebookReels()},
        {QStringLiteral("reddit.com/$ reddit.com/r/all reddit.com/r/popular"), redditFrontPage()},
    };
    return table;
}

size_t qHash(const SiteRule& rule, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    // The hash takes in the same fields that equality compares. A field added to SiteRule may be
    // left out here, but one that equality ignores must not be added.
    seed = combine(seed, rule.id);
    seed = combine(seed, rule.name);
    seed = combine(seed, rule.pattern);
    seed = combine(seed, rule.enabled);
    seed = combine(seed, scopeText(rule.scope));
    // Hashing the presence flag as well separates an unset detail from an empty one.
    seed = combine(seed, rule.detail.has_value());
    if (rule.detail)
        seed = combine(seed, *rule.detail);
    return seed;
}

std::optional<QList<SiteRule>> decodeRules(const QByteArray& json, QStringList* problems) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // An empty array is a valid list and gives an empty result, not none.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const auto note = [problems](QString text) {
        if (problems)
            problems->push_back(std::move(text));
    };
    // One damaged rule must not cost the user every other one.
    const QJsonArray array = doc.array();
    QList<SiteRule> rules;
    rules.reserve(std::min(array.size(), SiteRule::kMaxRules));
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue v = array[i];
        auto rule = v.isObject() ? SiteRule::fromJson(v.toObject()) : std::nullopt;
        if (!rule) {
            // Numbers in the notes are positions in the stored array counted from 1, including the
            // entries left out.
            note(QStringLiteral("rule %1 cannot be read and is left out").arg(i + 1));
            continue;
        }
        // Tested only after an entry has been read, so damaged entries use up no room, and a list
        // with exactly the maximum of readable rules gets no note.
        if (rules.size() == SiteRule::kMaxRules) {
            note(QStringLiteral("only the first %1 rules are kept").arg(SiteRule::kMaxRules));
            break;
        }
        if (!rule->isWithinLimits()) {
            note(QStringLiteral("rule %1 is longer than a rule can be and is cut").arg(i + 1));
            *rule = rule->withinLimits();
        }
        rules.push_back(std::move(*rule));
    }
    return rules;
}

std::optional<QByteArray> encodeRules(const QList<SiteRule>& rules) {
    QJsonArray array;
    for (const SiteRule& rule : rules)
        array.append(rule.toJson());
    // An empty list encodes as "[]", which is not empty, so it can be stored and read back.
    QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
    // Qt reports no encoding errors of its own; no bytes at all would be one.
    if (json.isEmpty())
        return std::nullopt;
    return json;
}

QStringList splitPattern(const QString& pattern) {
    QStringList out;
    qsizetype start = 0;
    // The loop runs one step past the last character so that the end closes the final piece; the
    // size test comes first to avoid reading there. In "a.com, b.com", the comma at 5 yields
    // "a.com", the space at 6 yields nothing because start is already 6, and the end at 12 yields
    // "b.com".
    for (qsizetype i = 0; i <= pattern.size(); ++i) {
        if (i == pattern.size() || pattern[i] == u' ' || pattern[i] == u',') {
            if (i > start)
                out.push_back(pattern.mid(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

bool patternMatches(const QString& piece, const QString& host, const QString& path,
                    bool wholeSite) {
    // Takes the piece apart anew at each call; CompiledRules keeps its pieces for repeated use.
    return PatternPiece(piece).matches(host, path, wholeSite);
}

PatternPiece::PatternPiece(const QString& piece) {
    QString stripped = piece;
    // Anywhere in the piece, not only at its start. Most pieces carry no scheme at all.
    if (stripped.contains(u':')) {
        stripped.remove(QLatin1String("https://"));
        stripped.remove(QLatin1String("http://"));
    }
    QStringView p = stripped;

    // "$" must come off before the host and path are cut, or it would become part of one of them.
    m_anchored = p.endsWith(u'$');
    if (m_anchored)
        p.chop(1);

    while (!p.isEmpty() && p.front() == u'/')
        p = p.mid(1);
    if (p.isEmpty())
        return;
    m_valid = true;
    const qsizetype slash = p.indexOf(u'/');
    const QStringView hostPart = slash < 0 ? p : p.left(slash);
    // A lone "/" after the host is no path. "youtube.com/$" becomes "youtube.com/" with the slash
    // at 11 and size 12, so 12 < 12 fails and the path is the root.
    m_hasPath = slash >= 0 && slash + 1 < p.size();

    QStringView ruleHost = hostPart;
    if (ruleHost.startsWith(u"www."))
        ruleHost = ruleHost.mid(4);
    m_host = ruleHost.toString();
    // Browsers report a host in its ASCII form ("xn--bcher-kva.de"); a rule may name it as
    // people write it ("bücher.de").
    if (std::any_of(m_host.cbegin(), m_host.cend(), [](QChar c) { return c.unicode() > 0x7f; })) {
        // toAce gives an empty result for a name it cannot convert; the host then stays as
        // written.
        const QByteArray ascii = QUrl::toAce(m_host);
        if (!ascii.isEmpty())
            m_host = QString::fromLatin1(ascii);
    }
    // "/" and the path part (the piece from its first "/" on), or the root.
    m_path = withoutTrailingSlash(m_hasPath ? p.mid(slash) : QStringView(u"/")).toString();
}

bool PatternPiece::matches(QStringView host, QStringView path, bool wholeSite) const {
    if (!m_valid || !hostCovers(host, m_host))
        return false;
    // Whole-site mode comes before the anchor and path tests, so even "youtube.com/$" then covers
    // every path and subdomain of its host.
    if (wholeSite)
        return true;
    if (!m_anchored) {
        if (!m_hasPath)
            return true;
        // The path must be equal or continue with "/". For "/reel", the path "/reel/abc" has "/"
        // at index 5 and matches, while "/reels" has "s" there and does not.
        return path == m_path || (path.size() > m_path.size() && path.startsWith(m_path) &&
                                  path[m_path.size()] == u'/');
    }
    // A "$" piece is the one page on the bare host and its "www." and "m." forms.
    if (!(host == m_host || equalsPrefixed(host, u"www.", m_host) ||
          equalsPrefixed(host, u"m.", m_host)))
        return false;
    const QStringView q = path.isEmpty() ? QStringView(u"/") : withoutTrailingSlash(path);
    return q == m_path;
}

CompiledRules::CompiledRules(const QList<SiteRule>& rules) {
    m_entries.reserve(rules.size());
    for (const SiteRule& rule : rules) {
        // The entry keeps the rule as written; only the pieces come from lowercased text, so
        // decide returns the name and pattern in their original case.
        Entry entry{rule, {}};
        // Lowered as a whole, so "HTTPS://" and "$" in any case are handled too.
        const QStringList pieces = splitPattern(rule.pattern.toLower());
        entry.pieces.reserve(pieces.size());
        for (const QString& piece : pieces)
            entry.pieces.push_back(PatternPiece(piece));
        m_entries.push_back(std::move(entry));
    }
}

const SiteRule* CompiledRules::decide(const QUrl& url, bool focusActive, bool focusWholeSites,
                                      const QSet<QUuid>& letThrough) const {
    const AddressParts address = addressParts(url);
    if (!address.host)
        return nullptr;
    // Lowercased to suit the pieces, which were lowercased in the constructor; the comparisons in
    // matches are case-sensitive.
    const QString host = address.host->toLower();
    const QString path = address.path.toLower();
    // After a let-through focus rule only an always rule can still apply.
    bool alwaysOnly = false;
    for (const Entry& entry : m_entries) {
        const SiteRule& rule = entry.rule;
        const bool focus = rule.scope == RuleScope::Focus;
        if (focus && (!focusActive || alwaysOnly))
            continue;
        if (!rule.enabled)
            continue;
        // Always rules are never widened, so their paths and anchors hold during focus too.
        const bool wholeSite = focus && focusWholeSites;
        const bool matches =
            std::any_of(entry.pieces.cbegin(), entry.pieces.cend(), [&](const PatternPiece& piece) {
                return piece.matches(host, path, wholeSite);
            });
        if (!matches)
            continue;
        if (focus && letThrough.contains(rule.id)) {
            // The walk goes on instead of returning none. With focus rule A, always rule B and
            // focus rule C all covering the page, letting A through skips C, and B still decides;
            // without the flag, C could close the page just let through.
            alwaysOnly = true;
            continue;
        }
        // Points into m_entries, not to a copy, so assigning a new list to this object also ends
        // the pointer's validity.
        return &rule;
    }
    return nullptr;
}

AddressParts addressParts(const QUrl& url) {
    AddressParts parts;
    if (!url.isValid())
        return parts;
    // The fully encoded form is ASCII, the form PatternPiece converts rule hosts to, so both sides
    // compare equal.
    const QString host = url.host(QUrl::FullyEncoded);
    if (!host.isEmpty())
        parts.host = host;
    // Decoding makes "/%72eel" compare as "/reel". The view refers to a temporary string that
    // lives until the end of this statement, so toString has to copy it here.
    parts.path = withoutTrailingSlash(url.path(QUrl::FullyDecoded)).toString();
    return parts;
}

AddressParts addressParts(const QString& address) {
    const std::optional<QUrl> url = parseAddress(address);
    // Text that cannot be read gives empty parts, for which decide's host test would find no rule.
    return url ? addressParts(*url) : AddressParts{};
}

std::optional<QUrl> parseAddress(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    // A browser escapes these itself, so one of them means the text is not one address.
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    // Qt would take every "%" of a part literally once one of them starts no escape; a
    // browser keeps the good escapes, so only the stray "%" is made "%25".
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the "%", so one in the last two positions is always
        // stray. "/50%/a%20b" becomes "/50%25/a%20b".
        const bool escapes =
            i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
        if (text[i] == u'%' && !escapes)
            escaped += QLatin1String("%25");
        else
            escaped += text[i];
    }
    const QUrl url(escaped, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    if (needsHost(url.scheme()) && url.host().isEmpty())
        return std::nullopt;
    return url;
}
