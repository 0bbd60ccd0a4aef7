/*
 * Gives the delegate callbacks for the tray item, its refresh, its menu and the undo toast, and
 * builds the menu bar behind them once the first of these is called. The delegate's requests come
 * in through those callbacks; the menu bar's requests go back through hooks that look up the
 * watcher and the cat at each call, since either may not exist yet. Both directions hold a
 * QPointer, so a call after one side has gone does nothing or gets a default.
 */
#include "app/DeskMenuBar.h"

#include "app/AppDelegate.h"
#include "cat/CatController.h"
#include "guard/Browser.h"
#include "guard/DeskCore.h"
#include "guard/DriftWatcher.h"
#include "menubar/view/MenuBar.h"
#include "platform/Platform.h"
#include "settings/BrowserPermissions.h"

#include <QCoreApplication>
#include <QMenu>

DeskMenuBar::DeskMenuBar(AppDelegate& delegate, DeskCore& core)
    : m_delegate(&delegate), m_core(core) {
    QPointer<DeskMenuBar> self(this);
    delegate.createStatusItem = [self] {
        if (self)
            self->create();
    };
    delegate.refreshStatusItem = [self] {
        if (self && self->m_menuBar)
            self->m_menuBar->refresh();
    };
    // Before the item exists the caller gets an empty menu, not null, and can show and delete it
    // like the real one.
    delegate.statusMenu = [self] {
        return self && self->m_menuBar ? self->m_menuBar->newMenu() : new QMenu;
    };
    delegate.showToast = [self](const ClosedTabToast& toast) {
        if (self && self->m_menuBar)
            self->m_menuBar->showToast(toast.text, toast.button, toast.undo, toast.anchor);
    };
}

DeskMenuBar::~DeskMenuBar() {
    if (m_delegate) {
        m_delegate->createStatusItem = nullptr;
        m_delegate->refreshStatusItem = nullptr;
        m_delegate->statusMenu = nullptr;
        m_delegate->showToast = nullptr;
    }
    // The menu bar keeps a hook with a bare pointer to the permissions, so it has to go first.
    m_menuBar.reset();
    m_permissions.reset();
}

void DeskMenuBar::create() {
    if (m_menuBar)
        return;
    QPointer<AppDelegate> delegate = m_delegate;
    MenuBar::Hooks hooks;
    hooks.guardStatus = [delegate] {
        DriftWatcher* watcher = delegate ? delegate->watcher() : nullptr;
        return watcher ? watcher->status() : GuardStatus::guarding;
    };
    hooks.pollNow = [delegate] {
        if (delegate && delegate->watcher())
            delegate->watcher()->tick();
    };
    hooks.practice = [delegate] {
        if (delegate && delegate->cat())
            delegate->cat()->practice(std::nullopt);
    };
    hooks.openSettings = [delegate](std::optional<QString> pane) {
        if (delegate && delegate->openSettings)
            delegate->openSettings(pane);
    };
    hooks.quit = [] { QCoreApplication::quit(); };
    const PlatformServices& platform = m_core.platform();
    m_permissions = std::make_unique<BrowserPermissions>(m_core.script(), *platform.workspace,
                                                         *platform.scheduler);
    BrowserPermissions* permissions = m_permissions.get();
    // An unknown browser is answered at once, as no state change would ever come for it. For the
    // others the connection is made before ask(), so an answer given during that call is not
    // missed. The handle is shared because connect() returns it only after the lambda has been
    // built.
    hooks.askPermission = [permissions](const QString& bundleID, std::function<void()> answered) {
        if (!Browser::find(bundleID)) {
            answered();
            return;
        }
        // One answer per question: the connection goes with it.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(permissions, &BrowserPermissions::stateChanged, permissions,
                                       [connection, bundleID, answered](const QString& changed) {
                                           // Another browser's change leaves this question
                                           // waiting.
                                           if (changed != bundleID)
                                               return;
                                           QObject::disconnect(*connection);
                                           answered();
                                       });
        permissions->ask(bundleID);
    };
    m_menuBar = std::make_unique<MenuBar>(m_core, std::move(hooks));
}
