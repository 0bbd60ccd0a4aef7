#pragma once

// Collects what Qt logs while it lives, from any thread; one at a time.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

class LogCapture {
public:
    LogCapture() {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line logged, of any kind.
    QStringList lines() const {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // The warnings alone.
    QStringList warnings() const {
        QMutexLocker lock(&m_mutex);
        return m_warnings;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        LogCapture* self = s_current;
        if (!self)
            return;
        QMutexLocker lock(&self->m_mutex);
        self->m_lines << text;
        if (type == QtWarningMsg)
            self->m_warnings << text;
    }

    static inline LogCapture* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
    QStringList m_warnings;
};
