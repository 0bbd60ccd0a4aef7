#pragma once

#include "menubar/ToastController.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class WindowManagerHints;

// The toast's window: paw, message, action button and close button, on a rounded card.
// It never takes the focus, and shows above normal windows on every desktop.
class ToastWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;
    static constexpr int kShadow = 6;
    static constexpr int kFadeMs = 200;

    explicit ToastWindow(const ToastContent& content, bool translucent);

    QPushButton* actionButton() const { return m_action; }
    QPushButton* closeButton() const { return m_close; }
    QLabel* message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_translucent;
    QLabel* m_message;
    QPushButton* m_action;
    QPushButton* m_close;
};

// The toast controller's surface over a ToastWindow, in y-up global points.
class ToastWindowSurface : public ToastSurface {
public:
    // Without window-manager hints, or without a compositor, the card is opaque.
    ToastWindowSurface(const ToastContent& content, WindowManagerHints* hints);
    ~ToastWindowSurface() override;

    Size fittingSize() const override;
    void showAt(Point origin) override;
    void fadeOut() override;

    ToastWindow* window() const { return m_window; }

private:
    WindowManagerHints* m_hints;
    QPointer<ToastWindow> m_window;
    bool m_fading = false;
};
