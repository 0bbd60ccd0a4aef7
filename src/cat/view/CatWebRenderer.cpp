/*
 * Hands the engine's calls to the web view it owns, turning swat moves and box reports into the
 * types each side uses.
 */
#include "cat/view/CatWebRenderer.h"

#include "cat/view/CatWebView.h"

CatWebRenderer::CatWebRenderer(std::unique_ptr<CatWebView> web) : m_web(std::move(web)) {}

CatWebRenderer::~CatWebRenderer() = default;

void CatWebRenderer::configure(const QString& breed, const QString& style) {
    m_web->configure(breed, style);
}

void CatWebRenderer::play(const QString& name, int facing, bool restart,
                          const std::optional<CatSwatMove>& swat) {
    // Stays empty without a swat, and the view then leaves `swat` out of the page's options.
    std::optional<SwatDescription> description;
    if (swat)
        description =
            SwatDescription{swat->dur, swat->hold, swat->side, {swat->target.x, swat->target.y}};
    m_web->play(name, facing, restart, description);
}

void CatWebRenderer::setPlaying(bool playing) {
    m_web->setPlaying(playing);
}

void CatWebRenderer::setBoxHandler(std::function<void(const Rect&)> handler) {
    // Wrapped in the lambda, an empty handler would look set to the view and throw at the first
    // box.
    if (!handler) {
        m_web->onBox = nullptr;
        return;
    }
    m_web->onBox = [handler = std::move(handler)](const QRectF& box) {
        handler(Rect{box.x(), box.y(), box.width(), box.height()});
    };
}
