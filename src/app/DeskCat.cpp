#include "app/DeskCat.h"

#include "cat/CatController.h"
#include "cat/view/CatPanel.h"
#include "cat/view/CatWebRenderer.h"
#include "cat/view/CatWebView.h"
#include "cat/view/LiveCatView.h"
#include "guard/DeskCore.h"
#include "guard/FocusSession.h"
#include "platform/Platform.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {
// Watches the screens present now, and later ones as they arrive. With the cat as context object,
// Qt drops the connections when it is destroyed.
void followScreens(CatController* cat) {
    QPointer<CatController> guard(cat);
    auto changed = [guard] {
        if (guard)
            guard->screenParametersChanged();
    };
    auto watch = [cat, changed](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, cat, changed);
        // The usable area can change while the screen's size stays the same, for instance when a
        // dock or taskbar moves.
        QObject::connect(screen, &QScreen::availableGeometryChanged, cat, changed);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, cat, [watch, changed](QScreen* s) {
        watch(s);
        changed();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, cat, changed);
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, cat, changed);
}
} // namespace

std::unique_ptr<CatController> makeDeskCat(DeskCore& core) {
    const PlatformServices& p = core.platform();
    auto web = std::make_unique<CatWebView>(p.scheduler, p.clock);
    auto panel = std::make_unique<CatPanel>(*p.scheduler, p.workspace, p.panelHints);
    const CatPanel* shown = panel.get();
    // The page goes into the panel before the panel is first shown.
    panel->setCatView(web->webView());
    // The windows' cats play pictures this page draws: one page for the whole program.
    LiveCatView::drawWith(web.get(), p.windows);
    FocusSession* focus = &core.focus();
    CatController::Services services{core.settings(), core.stats(),
                                     *p.clock,        *p.scheduler,
                                     *p.random,       core.geometry(),
                                     *p.screens,      *p.workspace,
                                     *p.idle,         [focus] { return focus->isActive(); }};
    auto cat = std::make_unique<CatController>(std::move(services), std::move(panel),
                                               std::make_unique<CatWebRenderer>(std::move(web)));
    followScreens(cat.get());
    // A cat hidden from the start is not drawn either: the page hears so, and can let go.
    if (!shown->isVisible())
        cat->updateRendering();
    return cat;
}
