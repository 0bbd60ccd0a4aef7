/*
 * Opens the settings window on the delegate's request and builds it at the first one, from the
 * core's objects, the platform's services and the delegate's window hooks. The same SettingsWindow
 * serves later requests, while the view inside it may be a new one each time; each new view is
 * watched so that its destruction reaches the window memory. The links it offers come from build
 * settings and pass through one check first.
 */
#include "app/DeskSettingsWindow.h"

#include "app/AppDelegate.h"
#include "guard/DeskCore.h"
#include "menubar/FocusLength.h"
#include "platform/Platform.h"
#include "platform/Scheduler.h"
#include "settings/view/SettingsWindow.h"
#include "settings/view/WindowMemory.h"

// The operators' addresses, set when the program is built (the menu bar's items use the
// same two); an empty one disables its row.
#ifndef BRISKO_COMMUNITY_URL
#define BRISKO_COMMUNITY_URL ""
#endif
#ifndef BRISKO_FEEDBACK_URL
#define BRISKO_FEEDBACK_URL ""
#endif

// Host and scheme are both checked because a bare host name parses as a relative path, with
// neither set. QUrl lowercases the scheme, so an address typed in capitals still passes.
QUrl webLink(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const bool web =
        url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    return web ? url : QUrl();
}

QUrl communityURL() {
    return webLink(QStringLiteral(BRISKO_COMMUNITY_URL));
}

QUrl feedbackURL() {
    return webLink(QStringLiteral(BRISKO_FEEDBACK_URL));
}

DeskSettingsWindow::DeskSettingsWindow(AppDelegate& delegate, DeskCore& core)
    : m_delegate(&delegate), m_core(core),
      m_minutes(std::make_unique<PanelMinutes>(*core.platform().preferences)),
      m_memory(std::make_unique<WindowMemory>(*core.platform().scheduler, &core.images())) {
    QPointer<DeskSettingsWindow> self(this);
    delegate.openSettings = [self](std::optional<QString> pane) {
        if (self)
            self->open(pane);
    };
}

DeskSettingsWindow::~DeskSettingsWindow() {
    if (m_delegate)
        m_delegate->openSettings = nullptr;
    // The window goes while the memory and the minutes it was built with still stand.
    m_window.reset();
}

void DeskSettingsWindow::open(const std::optional<QString>& pane) {
    if (!m_window) {
        const PlatformServices& p = m_core.platform();
        // No updater: this build updates with the system's packages, and the window says so
        // instead of offering switches that would do nothing.
        SettingsServices services{&m_core.settings(), m_minutes.get(), nullptr,
                                  &m_core.script(),   p.workspace,     p.scheduler,
                                  p.loginItem,        &m_core.images()};
        services.hooks = m_delegate ? &m_delegate->windowHooks() : nullptr;
        services.clock = p.clock;
        services.idle = p.idle;
        services.communityURL = communityURL();
        services.feedbackURL = feedbackURL();
        m_window = std::make_unique<SettingsWindow>(std::move(services));
    }
    m_window->show(pane);
    SettingsView* view = m_window->window();
    // Showing the same view again must not connect it twice, or its end would be reported twice.
    // m_shown turns null when the view is destroyed, so a new view is connected even if it lands
    // at the old address.
    if (view && view != m_shown) {
        m_shown = view;
        connect(view, &QObject::destroyed, m_memory.get(), &WindowMemory::windowGone);
    }
}
