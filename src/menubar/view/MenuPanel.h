#pragma once

#include "menubar/MenuBarController.h"
#include "menubar/MenuPanelModel.h"
#include "menubar/PopoverPlacement.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class FocusDial;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class Screens;

// The popover's content, laid out from its model and redrawn whenever the model says.
class MenuPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;

    explicit MenuPanel(MenuPanelModel& model, QWidget* parent = nullptr);
    ~MenuPanel() override;

    // Brings every text and button up to date with the model.
    void sync();

    FocusDial* dial() const { return m_dial; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* turnOnButton() const { return m_turnOn; }
    QLabel* clockLabel() const { return m_clock; }
    QLabel* captionLabel() const { return m_caption; }

private:
    static constexpr int kClockSize = 46;
    // Inside the ring, with a little air on either side.
    static constexpr int kClockRoom = 124;

    void setClockText(const QString& text);
    void rebuildWarnings();
    void rebuildButtons();

    QPointer<MenuPanelModel> m_model;
    class Portrait* m_portrait;
    QLabel* m_name;
    class Dot* m_dot;
    QLabel* m_status;
    QLabel* m_separator;
    QLabel* m_count;
    QPushButton* m_turnOn;
    QToolButton* m_gear;
    QWidget* m_warnings;
    QVBoxLayout* m_warningRows;
    FocusDial* m_dial;
    QLabel* m_clock;
    QLabel* m_caption;
    QWidget* m_buttons;
    QHBoxLayout* m_buttonRow;
    QPushButton* m_start = nullptr;
    bool m_builtRunning = false;
    bool m_builtPlanned = false;
    bool m_built = false;
};

// The frameless popup window that holds a fresh panel at each opening. It stays beside the
// status item whatever its size: every change of size places it again.
class PopoverWindow : public QWidget, public PopoverHost {
    Q_OBJECT
public:
    // `anchor` tells where the status item is at the moment of opening; `screens` where it
    // may go.
    PopoverWindow(std::function<PopoverAnchor()> anchor, const Screens& screens);
    ~PopoverWindow() override;

    void bind(MenuBarController* controller) { m_controller = controller; }

    bool isShown() const override { return isVisible(); }
    void show(MenuPanelModel& model) override;
    void close() override;

    MenuPanel* panel() const { return m_panel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Its size: the panel's height at its width.
    void fit();
    void place();
    // The icon in Qt's coordinates, where the tray tells it.
    QRect iconOnScreen() const;

    std::function<PopoverAnchor()> m_anchor;
    const Screens& m_screens;
    PopoverAnchor m_shownAt;
    QPointer<MenuBarController> m_controller;
    QPointer<MenuPanel> m_panel;
    PopoverCloseReason m_reason = PopoverCloseReason::other;
    bool m_menuAfterClose = false;
};
