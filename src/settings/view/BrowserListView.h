#pragma once

#include <QWidget>

class BrowserPermissions;
class BrowserScript;
class QVBoxLayout;
class Scheduler;
class Workspace;

// Every installed browser with whether the cat can see it and the one step that moves it on.
// Polls while on screen and stops when it leaves it.
class BrowserListView : public QWidget {
    Q_OBJECT
public:
    BrowserListView(BrowserScript& script, Workspace& workspace, Scheduler& scheduler,
                    QWidget* parent = nullptr);
    ~BrowserListView() override;
    BrowserPermissions& model() { return *m_model; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void rebuild();
    void updateRow(const QString& bundleID);

    BrowserPermissions* m_model;
    QVBoxLayout* m_rows;
};
