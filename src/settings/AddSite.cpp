#include "settings/AddSite.h"

#include "model/DeskSettings.h"

#include <QLocale>
#include <QUrl>

namespace {

// How many pieces the sheet spells out before it only counts the rest.
constexpr int kPiecesShown = 3;

bool isSeparator(QChar c) {
    return c == u' ' || c == u',';
}

bool allDigits(QStringView text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isDigit())
            return false;
    return true;
}

bool isAscii(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

QString quoted(const QString& text) {
    return QStringLiteral("\u201c") + text + QStringLiteral("\u201d");
}

QString count(qsizetype n) {
    return QLocale(QLocale::English).toString(n);
}

// One piece of what was typed (no space or comma in it), made into what the guard meets.
struct Piece {
    QString pattern;
    QString name;
    QString match;
    QString problem;
    bool leftOutQuery = false;
    bool leftOutPort = false;
    // The host as typed and as stored, when they differ in more than letter case.
    QString unicodeHost;
    QString asciiHost;
};

Piece readPiece(QString p) {
    Piece out;
    const bool anchored = p.endsWith(u'$');
    if (anchored)
        p.chop(1);
    // Rules look at the host and the path only: a query or fragment would never match.
    qsizetype query = 0;
    while (query < p.size() && p[query] != u'?' && p[query] != u'#')
        ++query;
    if (query < p.size()) {
        p.truncate(query);
        out.leftOutQuery = true;
    }
    while (p.startsWith(u'/'))
        p.remove(0, 1);
    if (p.startsWith(QLatin1String("www.")))
        p.remove(0, 4);
    const qsizetype slash = p.indexOf(u'/');
    QString host = slash < 0 ? p : p.left(slash);
    QString path = slash < 0 ? QString() : p.mid(slash);
    const qsizetype colon = host.lastIndexOf(u':');
    if (colon > 0 && allDigits(QStringView(host).mid(colon + 1))) {
        host.truncate(colon);
        out.leftOutPort = true;
    }
    if (host.isEmpty())
        return out;
    // Browsers report the path decoded; the guard lowercases it.
    path = QUrl::fromPercentEncoding(path.toUtf8()).toLower();
    if (!anchored)
        while (path.endsWith(u'/'))
            path.chop(1);

    const QString ascii = QString::fromLatin1(QUrl::toAce(host));
    const QString marker = anchored ? QStringLiteral("$") : QString();
    if (ascii.isEmpty()) {
        out.pattern = host + path + marker;
        out.name = out.pattern;
        out.problem = quoted(host) + QStringLiteral(" is not a host name a browser can show.");
        return out;
    }
    if (ascii.size() > kMaxHostLength) {
        out.pattern = ascii + path + marker;
        out.name = out.pattern;
        out.problem =
            QStringLiteral("A host name has at most %1 characters.").arg(count(kMaxHostLength));
        return out;
    }
    const QString shown = QUrl::fromAce(ascii.toLatin1());
    out.pattern = ascii + path + marker;
    out.name = shown + path + marker;
    if (!isAscii(host)) {
        out.unicodeHost = shown;
        out.asciiHost = ascii;
    }
    if (anchored)
        out.match = QStringLiteral("Only the page ") + shown +
                    (path.isEmpty() ? QStringLiteral("/") : path);
    else if (!path.isEmpty())
        out.match = shown + path + QStringLiteral(" and the pages under it");
    else if (!ascii.contains(u'.'))
        // A bare word is a host, and covers every host under it: "news" is every ".news" site.
        out.match = QStringLiteral("Every site whose name ends in ") +
                    quoted(QLatin1Char('.') + shown) + QStringLiteral(", and ") + shown +
                    QStringLiteral(" itself");
    else
        out.match =
            QStringLiteral("Every page on ") + shown + QStringLiteral(" and its subdomains");
    return out;
}

} // namespace

SiteEntry readSiteEntry(const QString& typed) {
    QString text = typed.trimmed().toLower();
    text.remove(QStringLiteral("https://"));
    text.remove(QStringLiteral("http://"));

    SiteEntry entry;
    QList<Piece> pieces;
    // Each piece is read on its own; the spaces and commas between them stay as typed.
    for (qsizetype i = 0; i < text.size();) {
        if (isSeparator(text[i])) {
            entry.pattern += text[i];
            entry.name += text[i];
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        const Piece piece = readPiece(text.mid(i, end - i));
        entry.pattern += piece.pattern;
        entry.name += piece.name;
        if (!piece.pattern.isEmpty())
            pieces.push_back(piece);
        i = end;
    }
    // A piece that named no site leaves its separators; at the ends they are nothing.
    const auto trimEnds = [](QString& s) {
        while (!s.isEmpty() && (isSeparator(s.front()) || s.front() == u'/'))
            s.remove(0, 1);
        while (!s.isEmpty() && (isSeparator(s.back()) || s.back() == u'/'))
            s.chop(1);
    };
    trimEnds(entry.pattern);
    trimEnds(entry.name);
    if (entry.pattern.isEmpty())
        return entry;

    bool query = false;
    bool port = false;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if (entry.problem.isEmpty())
            entry.problem = piece.problem;
        if (i < kPiecesShown && !piece.match.isEmpty())
            entry.matches << piece.match;
        query = query || piece.leftOutQuery;
        port = port || piece.leftOutPort;
    }
    if (pieces.isEmpty())
        entry.problem = QStringLiteral("This names no site.");
    if (pieces.size() > kPiecesShown)
        entry.matches << QStringLiteral("and %1 more").arg(pieces.size() - kPiecesShown);
    for (const Piece& piece : pieces) {
        if (!piece.unicodeHost.isEmpty()) {
            entry.matches << piece.unicodeHost + QStringLiteral(" is kept as ") + piece.asciiHost +
                                 QStringLiteral(", the form browsers report.");
            break;
        }
    }
    if (query)
        entry.matches << QStringLiteral("What follows \u201c?\u201d or \u201c#\u201d is left out: "
                                        "a rule looks at the site and the path only.");
    if (port)
        entry.matches << QStringLiteral("The port is left out: the rule covers every port.");
    if (entry.problem.isEmpty() &&
        (entry.pattern.size() > kMaxSiteLength || entry.name.size() > kMaxSiteLength))
        entry.problem =
            QStringLiteral("A rule holds at most %1 characters.").arg(count(kMaxSiteLength));
    return entry;
}

QString cleanedSite(const QString& typed) {
    return readSiteEntry(typed).pattern;
}

QString siteLimitsText() {
    return QStringLiteral("A host name has up to %1 characters, the whole entry up to %2.")
        .arg(count(kMaxHostLength), count(kMaxSiteLength));
}

std::optional<QUuid> addSite(DeskSettings& settings, const QString& typed, RuleScope scope) {
    const SiteEntry entry = readSiteEntry(typed);
    if (!entry.canAdd())
        return std::nullopt;
    QList<SiteRule> rules = settings.rules();
    // The list keeps no more than its limit: a rule past it would be dropped unseen.
    if (rules.size() >= SiteRule::kMaxRules)
        return std::nullopt;
    // The name only labels the row; a long entry's name is shortened here rather than cut
    // where it is stored.
    QString name = entry.name;
    if (name.size() > SiteRule::kMaxNameLength)
        name = name.left(SiteRule::kMaxNameLength - 1) + QChar(0x2026);
    SiteRule rule = SiteRule::make(name, entry.pattern, true, scope);
    rules.push_back(rule);
    settings.setRules(std::move(rules));
    return rule.id;
}
