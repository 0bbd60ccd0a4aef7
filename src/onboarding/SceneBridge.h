#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The desk scene page of the tour's first step: which address loads it, and the calls that
// switch its cat.
namespace SceneBridge {

// The page's address with the cat and the bezel flag, in that order; none without a page.
std::optional<QUrl> sceneUrl(const std::optional<QUrl>& page, const QString& breed);
// The text as a JSON string literal, which is also a script string literal.
QString scriptLiteral(const QString& text);
QString setBreedScript(const QString& breed);

} // namespace SceneBridge

// Remembers the cat the page shows, so that only a change is sent, and sends a change made
// while the page was still loading once it is ready.
class SceneCoordinator {
public:
    explicit SceneCoordinator(const QString& loadedBreed)
        : m_pageBreed(loadedBreed), m_breed(loadedBreed) {}

    // The script to run now, if any.
    std::optional<QString> update(const QString& breed);
    // The page finished loading: the script that brings it up to date, if any.
    std::optional<QString> pageReady(bool ok);

    const QString& breed() const { return m_breed; }
    bool ready() const { return m_ready; }

private:
    QString m_pageBreed; // what the page shows, or will show once loaded
    QString m_breed;     // what it should show
    bool m_ready = false;
};
