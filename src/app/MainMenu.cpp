/*
 * Closes the active titled window on Ctrl+W through an event filter on the whole application. Qt
 * offers a key as ShortcutOverride before it sends KeyPress; the filter claims both but closes
 * only on the second, so the offer alone closes nothing.
 */
#include "app/MainMenu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

MainMenu::MainMenu(QObject* parent) : QObject(parent) {}

bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must match exactly: Ctrl+Shift+W passes through.
        if (key->key() == Qt::Key_W && key->modifiers() == Qt::ControlModifier) {
            QWidget* window = QApplication::activeWindow();
            // Only titled windows close this way; the cat's panel and popups never.
            if (window && !(window->windowFlags() & Qt::FramelessWindowHint)) {
                if (event->type() == QEvent::KeyPress)
                    window->close();
                event->accept();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void buildMainMenu() {
    static MainMenu* menu = nullptr;
    if (menu || !qApp)
        return;
    menu = new MainMenu(qApp);
    qApp->installEventFilter(menu);
}
