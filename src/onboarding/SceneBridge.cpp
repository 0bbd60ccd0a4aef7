/*
 * Prepares the scene page's address and the script calls that change its cat, and decides when
 * such a call is due. The coordinator keeps the wanted cat apart from the one last handed to the
 * page, so changes made during loading collapse into at most one script at pageReady().
 */
#include "onboarding/SceneBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace SceneBridge {

std::optional<QUrl> sceneUrl(const std::optional<QUrl>& page, const QString& breed) {
    if (!page || !page->isValid() || page->isEmpty())
        return std::nullopt;
    QUrl url = *page;
    if (!url.isValid())
        return std::nullopt;
    // Encoded by hand: the query would leave "+" and "&" in a cat id as they are.
    const QByteArray id = QUrl::toPercentEncoding(breed);
    // Strict mode keeps the escapes as written, so "a+b" travels as "a%2Bb". Any query the page
    // address already had is replaced.
    url.setQuery(QStringLiteral("breed=") + QString::fromLatin1(id) + QStringLiteral("&bezel=1"),
                 QUrl::StrictMode);
    return url;
}

QString scriptLiteral(const QString& text) {
    // A JSON document needs an array or object at its root, so the text is wrapped in an array and
    // the brackets are cut off again, leaving the quotes and escapes.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    QString literal = QString::fromUtf8(json.mid(1, json.size() - 2));
    // JSON lets the two line separators through; older script engines end a line there.
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}

QString setBreedScript(const QString& breed) {
    return QStringLiteral("Scene.setBreed(") + scriptLiteral(breed) + QStringLiteral(")");
}

} // namespace SceneBridge

std::optional<QString> SceneCoordinator::update(const QString& breed) {
    if (breed == m_breed)
        return std::nullopt;
    m_breed = breed;
    if (!m_ready)
        return std::nullopt;
    m_pageBreed = breed;
    return SceneBridge::setBreedScript(breed);
}

std::optional<QString> SceneCoordinator::pageReady(bool ok) {
    // After a failed load, update() goes on remembering the cat without returning scripts.
    if (!ok)
        return std::nullopt;
    m_ready = true;
    // Switching from A to B and back to A while loading ends here with nothing to send.
    if (m_pageBreed == m_breed)
        return std::nullopt;
    m_pageBreed = m_breed;
    return SceneBridge::setBreedScript(m_breed);
}
