#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class DeskSettings;
class LoginItem;

// The try's progress as the tour's stage shows it.
enum class TryPhase { ready, watching, done };

// Ready until the try was started in this window; done once a tab was closed since.
TryPhase tryPhaseFor(std::optional<int> tryStart, int closedTotal);

// The footer of one step: which buttons show and what the main one says.
struct TourFooter {
    bool showBack = false;
    bool showSkip = false;
    QString primaryTitle;
    friend bool operator==(const TourFooter&, const TourFooter&) = default;
};

// The state of one welcome window's tour: the step, the direction of the last move, the
// start-at-login box and the try's starting count. A fresh window starts afresh.
class TourFlow : public QObject {
    Q_OBJECT
public:
    static constexpr int kLast = 5;

    // `close` closes the window; it runs the closing steps itself.
    TourFlow(DeskSettings& settings, LoginItem* loginItem, std::function<void()> close,
             QObject* parent = nullptr);

    int step() const { return m_step; }
    bool forward() const { return m_forward; }
    bool login() const { return m_login; }
    bool firstRun() const { return m_firstRun; }
    std::optional<int> tryStart() const { return m_tryStart; }
    TourFooter footer() const { return footerFor(m_step); }
    static TourFooter footerFor(int step);

    void back();
    void skip();
    // On the last step: finish.
    void next();
    void finish();

    // Unticking turns an existing start-at-login entry off at once, so the box never says
    // one thing while the next login does another.
    void setLogin(bool on);
    void setTryStart(std::optional<int> start);

    // The view appeared: the step it shows is counted once.
    void appeared();

signals:
    // `forward` is already set when this comes, so the page transition reads it.
    void stepChanged(int step, bool forward);
    void loginChanged(bool on);
    void tryStartChanged(std::optional<int> start);

private:
    void moveTo(int target);
    static void trackStep(int step);

    DeskSettings& m_settings;
    LoginItem* m_loginItem;
    std::function<void()> m_close;
    int m_step = 0;
    bool m_forward = true;
    bool m_login = true;
    bool m_firstRun = false;
    std::optional<int> m_tryStart;
};
