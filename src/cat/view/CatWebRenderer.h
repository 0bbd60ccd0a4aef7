/*
 * Adapts the web view to the engine's renderer interface and owns it.
 */
#pragma once

#include "cat/CatRenderer.h"

#include <memory>

class CatWebView;

// The renderer page behind the bridge, as the behaviour engine sees it.
class CatWebRenderer : public CatRenderer {
public:
    explicit CatWebRenderer(std::unique_ptr<CatWebView> web);
    // Defined in the source file, where CatWebView is complete, as unique_ptr needs to delete it.
    ~CatWebRenderer() override;

    // The reference lasts only as long as this renderer.
    CatWebView& web() const { return *m_web; }

    void configure(const QString& breed, const QString& style) override;
    void play(const QString& name, int facing, bool restart,
              const std::optional<CatSwatMove>& swat = std::nullopt) override;
    void setPlaying(bool playing) override;
    void setBoxHandler(std::function<void(const Rect&)> handler) override;

private:
    std::unique_ptr<CatWebView> m_web;
};
