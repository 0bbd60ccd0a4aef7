#pragma once

#include <QObject>

class QSocketNotifier;

// Routes SIGTERM, SIGINT and SIGHUP to the event loop through a socket pair, so a
// logout or `kill` quits the same way as the Quit command.
class UnixSignals : public QObject {
    Q_OBJECT
public:
    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;
    bool isValid() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};
