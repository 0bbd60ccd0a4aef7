/*
 * Ties the welcome window's life to a fresh tour state: show() builds both together through the
 * factory, and windowWillClose() tears both down. Closing is a round trip: closeWindow() asks the
 * window to close, and the window's notice comes back through windowWillClose(), where the
 * bookkeeping happens.
 */
#include "onboarding/OnboardingWindow.h"

#include "guard/WindowHooks.h"
#include "model/DeskSettings.h"
#include "onboarding/TourFlow.h"
#include "platform/Workspace.h"

namespace {
QPointer<OnboardingWindow> g_shared;
}

WelcomeWindowPort::~WelcomeWindowPort() = default;

OnboardingWindow::OnboardingWindow(Context context, WindowFactory factory, QObject* parent)
    : QObject(parent), m_context(context), m_factory(std::move(factory)) {}

OnboardingWindow::~OnboardingWindow() {
    // Not inside the window's close handler here: it can go at once.
    m_window.reset();
    // The flow goes before the members its close callback reaches through this controller.
    delete m_flow;
}

OnboardingWindow* OnboardingWindow::shared() {
    return g_shared.data();
}

void OnboardingWindow::setShared(OnboardingWindow* controller) {
    g_shared = controller;
}

void OnboardingWindow::show() {
    if (!m_window) {
        auto* flow = new TourFlow(
            m_context.settings, m_context.loginItem, [this] { closeWindow(); }, this);
        m_flow = flow;
        m_window = m_factory(*this, *flow);
        // A factory that yields nothing leaves the controller closed: no opened() signal, and the
        // next show() tries again.
        if (!m_window) {
            delete flow;
            return;
        }
        m_window->present();
        emit opened();
    }
    if (m_context.appWindows)
        m_context.appWindows->activateApp();
    m_window->bringToFront();
}

void OnboardingWindow::windowWillClose() {
    if (!m_window)
        return;
    // The window is released only once its close handler has returned.
    std::unique_ptr<WelcomeWindowPort> window = std::move(m_window);
    // With m_window already empty, a second close notice returns at the top.
    window.release()->release();
    // Deferred because the flow's own finish() may still be on the call stack, having asked for
    // this close.
    if (m_flow)
        m_flow->deleteLater();
    m_flow = nullptr;
    if (!m_quitting) {
        m_context.settings.setDidOnboard(true);
        m_context.hooks.onboardingClosed();
    }
    emit closed();
}

void OnboardingWindow::practiceOnWindow() {
    if (!m_window)
        return;
    if (const auto frame = m_window->frame())
        m_context.hooks.practiceOn(*frame);
}

void OnboardingWindow::closeWindow() {
    if (m_window)
        m_window->close();
}

void OnboardingWindow::applicationWillQuit() {
    m_quitting = true;
}

void OnboardingWindow::bringBack() {
    if (m_context.appWindows)
        m_context.appWindows->activateApp();
    if (m_window)
        m_window->bringToFront();
}
