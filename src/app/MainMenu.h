#pragma once

#include <QObject>

// The program's standard keyboard commands. Linux has no menu bar for an accessory
// program, so Close Window is an application-wide Ctrl+W; Undo, Redo, Cut, Copy,
// Paste and Select All come from the text fields and web views themselves.
class MainMenu : public QObject {
    Q_OBJECT
public:
    explicit MainMenu(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

void buildMainMenu();
