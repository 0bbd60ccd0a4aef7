/*
 * Answers permission requests and status reads from a single status the test sets, and logs posts
 * whatever that status is. Holding affects status reads only: their callbacks wait in a first-in,
 * first-out queue, while permission requests are still answered at once.
 */
#pragma once

#include "platform/Notifications.h"

#include <QList>

#include <deque>

// User notifications with a scripted authorisation. Status answers come at once, or,
// with holdAnswers(), stay queued until the test releases them.
class FakeNotifications : public Notifications {
public:
    struct Post {
        QString identifier;
        QString title;
        QString body;
    };

    void requestAuthorization(std::function<void(bool granted)> done) override {
        ++m_requests;
        if (done)
            done(granted());
    }
    void authorizationStatus(std::function<void(NotificationAuthorization)> done) override {
        ++m_statusReads;
        // A null callback is queued too and counts as pending, but is skipped when its turn comes.
        if (m_hold)
            m_pending.push_back(std::move(done));
        else if (done)
            done(m_status);
    }
    void post(const QString& identifier, const QString& title, const QString& body) override {
        m_posts.push_back({identifier, title, body});
    }

    void setStatus(NotificationAuthorization status) { m_status = status; }
    // Turning the hold off does not release reads already queued; later reads are then answered
    // ahead of them.
    void holdAnswers(bool hold = true) { m_hold = hold; }
    int pendingAnswers() const { return static_cast<int>(m_pending.size()); }
    // Answers the oldest held status read with the status set now.
    void answerNext() {
        if (m_pending.empty())
            return;
        // Taken off the queue before it runs, so a callback that starts another read or answers
        // the next one finds the queue consistent.
        auto done = std::move(m_pending.front());
        m_pending.pop_front();
        if (done)
            done(m_status);
    }
    // Also answers reads that the callbacks queue while this runs.
    void answerAll() {
        while (!m_pending.empty())
            answerNext();
    }

    int requests() const { return m_requests; }
    int statusReads() const { return m_statusReads; }
    const QList<Post>& posts() const { return m_posts; }

private:
    bool granted() const {
        return m_status == NotificationAuthorization::Authorized ||
               m_status == NotificationAuthorization::Provisional;
    }

    NotificationAuthorization m_status = NotificationAuthorization::Authorized;
    bool m_hold = false;
    std::deque<std::function<void(NotificationAuthorization)>> m_pending;
    int m_requests = 0;
    int m_statusReads = 0;
    QList<Post> m_posts;
};
