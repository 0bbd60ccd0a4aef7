#pragma once

#include "cat/view/CatLoop.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class QJsonValue;
class RepeatingTimer;
class QWidget;
class Scheduler;

// How the paw comes down in a swat: seconds to the end of the strike, seconds held, the side
// the target lies on (-1 towards smaller x) and where the paw lands, in renderer units
// relative to the foot point, y down.
struct SwatDescription {
    double dur = 1.0;
    double hold = 0.45;
    int side = -1;
    QPointF target{-58, -10};
};

// The web side of the bridge: shows the renderer page, runs scripts in it and hands back its
// messages. The program uses the QtWebEngine one; tests put a recording one in its place.
class CatWebPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CatWebPort() override;

    // The widget that shows the page (and loads it, when it waits to be used); null where
    // nothing is shown.
    virtual QWidget* view() const = 0;
    // Evaluates a script in the page; its result and its errors are ignored.
    virtual void runScript(const QString& script) = 0;
    // Loads the page afresh.
    virtual void reload() = 0;
    // A page may wait to be loaded until it is first used: this says it is.
    virtual void open() {}
    // Loads no page until something is asked of it.
    virtual void openWhenUsed() {}
    // Lets the page go, and its web content process with it, keeping a still of the last
    // picture in its place until a reload brings a page back.
    virtual void release() {}
    // Evaluates an expression in the page and hands back its value; no answer when the page
    // goes first.
    virtual void ask(const QString& expression, std::function<void(const QJsonValue&)> answer);
    // Shows a picture over the page, filling the view, until a null one takes it away.
    virtual void showPicture(const QImage& picture);
    // Shows a picture of `size` device pixels, clear but for `part`, which `crop` draws (a
    // null crop: clear all over); when `changed` is given, the picture differs from the one on
    // show only inside it.
    virtual void showPictureCrop(const QImage& crop, const QRect& part, const QSize& size,
                                 const std::optional<QRect>& changed);
    // The page is about to draw again: it shows under the picture, which stays until the
    // page has drawn.
    virtual void revealPage() {}
    // A picture can stand in for the page: nothing but the cat is drawn there.
    virtual bool canShowPictures() const { return true; }

signals:
    // A message the page posted to its "desk" handler.
    void message(const QJsonValue& body);
    // The page's web content process has gone, or something other than the page took its
    // place: either way the page has to be loaded again.
    void processEnded();
    // The window that shows the view moved on the screen.
    void viewMoved();
};

// The bridge between the program and the renderer page: typed calls become script calls on the
// page's `Desk` object, held back until the page says it is ready; the page's messages come
// back as the cat's box and as log lines. A page whose process ended is loaded again: at once
// the first time, then later and later while it keeps dying, up to once a minute (without a
// scheduler to wait on, a few times at once and then no more). The same page also draws the
// poses of other cats into pictures, for the program's other views.
class CatWebView : public QObject {
    Q_OBJECT
public:
    // Restarts of a page that keeps dying wait this long, one after the other, and then the
    // last wait each time.
    static constexpr double kRestartWaits[] = {0.0, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 60.0};
    // Restarts in a row that go unmentioned; without a scheduler, the ones tried at all.
    static constexpr int kQuietRestarts = 5;
    // A page ready for this long before it died starts the count afresh.
    static constexpr double kSteadySeconds = 30.0;
    // A page paused this long is let go, and made again when drawing resumes.
    static constexpr double kReleaseAfter = 5.0;
    // After the page ran a call, its picture is on the screen this much later.
    static constexpr double kHandBackSeconds = 0.12;
    // Poses kept as pictures, the latest ones.
    static constexpr int kLoopsKept = 16;
    // Of those, the latest ones kept unpacked, ready to play.
    static constexpr int kUnpackedKept = 3;

    // The renderer page from the program's resources, in QtWebEngine. Restarts wait on the
    // scheduler and clock given.
    CatWebView(Scheduler* scheduler, const Clock* clock, QObject* parent = nullptr);
    // Without a scheduler and a clock, as below.
    explicit CatWebView(QObject* parent = nullptr);
    explicit CatWebView(std::unique_ptr<CatWebPort> port, QObject* parent = nullptr);
    // Without a scheduler restarts come at once; without a clock no page counts as steady.
    CatWebView(std::unique_ptr<CatWebPort> port, Scheduler* scheduler, const Clock* clock,
               QObject* parent = nullptr);
    ~CatWebView() override;

    // What shows the page: the web view, and the pictures that stand in for it. Asking for it
    // loads the page.
    QWidget* webView() const;
    CatWebPort* port() const { return m_port.get(); }
    bool isReady() const { return m_ready; }
    // The page let go: paused, or since back playing poses whose pictures were at hand. A
    // page comes back when something needs one.
    bool isReleased() const { return m_released; }
    // The pose is played from its pictures while the page sleeps.
    bool isPlayingPictures() const { return m_picturesPlay; }
    // The pictures of a pose of the cat on show, at the view's size, are at hand.
    bool hasPicturesOf(const QString& name, int facing) const;
    // The scripts that will run, in order, once the page is ready.
    QStringList queue() const;

    // Told the cat's box (renderer units, relative to the foot point, y down) whenever the
    // page reports it.
    std::function<void(const QRectF&)> onBox;

    void configure(const QString& breed, const QString& style);
    void play(const QString& name, int facing, bool restart,
              const std::optional<SwatDescription>& swat = std::nullopt);
    void setPlaying(bool playing);
    // Evaluates the script now when the page is ready, else queues it.
    void run(const QString& script);

    // Draws one round of a pose of any cat, facing right, at a view's size in device pixels
    // and at most `maxFps` pictures a second, leaving the cat on show alone, and hands the
    // pictures to `done` while `receiver` lives (none when the page cannot draw them). A page
    // let go comes back for it and, paused, goes again once it has drawn.
    void drawLoop(const QString& breed, const QString& anim, const QSize& pixels, double maxFps,
                  QObject* receiver, std::function<void(std::optional<CatLoop>)> done);
    // Drawings asked for and not handed back yet.
    int drawingsPending() const { return int(m_drawings.size()); }

    // The program is quitting: a page that ends from now on stays down, and a restart on its
    // way is called off. Called when the application is about to quit.
    void stopRestarting();

    // Script literals: strings as JSON string literals, maps as compact JSON.
    static QString literal(const QString& text);
    static QString literal(const QJsonObject& map);

private:
    enum class Kind { Other, Configure, Play, SetPlaying };
    struct Call {
        Kind kind;
        QString script;
    };

    // Still there to hear an answer of its page's: not gone, nor going.
    static bool alive(const QPointer<CatWebView>& self);
    void submit(Kind kind, const QString& script);
    void remember(const Call& call);
    void evaluate(const Call& call, bool restoring = false);
    QList<Call> restoreCalls() const;
    void releaseWhenStillPaused();
    struct Loop {
        double fps = 0;
        QList<QByteArray> pictures;
        // A pose that ends: its last picture stays.
        bool holds = false;
        // The cat's box in the pose, as the page reports it.
        std::optional<QRectF> box;
    };
    static QString playScript(const QString& name, int facing, bool restart,
                              const std::optional<SwatDescription>& swat);
    static std::optional<Loop> loopFrom(const QJsonValue& answer);
    // At most this many pictures a second for the pose a play script asks for.
    static int pictureRate(const QString& play);
    QSize viewPixels() const;
    QString loopKey() const;
    QString keyOf(const QString& play) const;
    bool paused() const;
    bool canPlayPictures() const;
    const Loop* cachedLoop();
    const Loop* loopFor(const QString& key);
    void keep(const QString& key, const Loop& loop);
    void askForLoop();
    void drawAhead();
    struct Unpacked {
        QString key;
        CatLoop loop;
    };
    // The pose's pictures unpacked, the latest kept; none when they cannot be read.
    const Unpacked* unpack(const QString& key, const Loop& loop);
    void playPictures(const Loop& loop);
    bool playKnownPose(Kind kind, bool restoring);
    void showPictureAt();
    void followMove();
    void stopPictures(bool pageDraws);
    void handBackToPage();
    void release();
    void wake();
    struct Drawing {
        int id = 0;
        QString expression;
        QPointer<QObject> receiver;
        std::function<void(std::optional<CatLoop>)> done;
        // The page it was asked of (counted by its "ready"); 0 for none yet.
        int askedOf = 0;
    };
    void askDrawings();
    void drawn(int id, int load, const QJsonValue& answer);
    void receive(const QJsonValue& body);
    void processEnded();
    void restart();
    double now() const;

    std::unique_ptr<CatWebPort> m_port;
    bool m_ending = false;
    Scheduler* m_scheduler = nullptr;
    const Clock* m_clock = nullptr;
    bool m_ready = false;
    // When the page last said it was ready, on the clock's uptime; none since it ended.
    std::optional<double> m_readySince;
    // Restarts since the page was last steady.
    int m_restarts = 0;
    bool m_restartPending = false;
    // Quitting, or given up on the page.
    bool m_stayDown = false;
    bool m_released = false;
    // Counts pauses and resumptions, so a release planned for an earlier pause stays off.
    int m_pauses = 0;
    // Counts the cat's calls the page was given, so a picture shown for an older one stays.
    int m_calls = 0;
    // Counts the cats and poses the page was given, so a loop of an older one is not played.
    int m_poses = 0;
    // Pages that said they were ready, so an answer of an older page is not taken.
    int m_loads = 0;
    // The restarts in a row were logged: the page coming back is too.
    bool m_restartsLogged = false;
    QList<Drawing> m_drawings;
    int m_lastDrawing = 0;
    // Looping poses the page drew, by cat, pose and view size, in PNG; the oldest goes first.
    QList<std::pair<QString, Loop>> m_loops;
    // The pose played now from its pictures: the pictures, whether the last one stays, the
    // timer, when it started on the clock, what it is and which picture is on show.
    CatLoop m_pictures;
    // The poses played last, unpacked; the latest last.
    QList<Unpacked> m_unpacked;
    bool m_picturesPlay = false;
    bool m_holds = false;
    double m_loopFps = 0;
    double m_loopStart = 0;
    std::unique_ptr<RepeatingTimer> m_loopTimer;
    QString m_playingKey;
    qsizetype m_shownIndex = -1;
    // The cat on show, for the poses drawn ahead of their first use.
    QString m_breed;
    bool m_drawingAhead = false;
    // The last box the page reported, or that came with a pose's pictures.
    std::optional<QRectF> m_box;
    bool m_pictureShown = false;
    // When the pose on the page began, on the clock.
    double m_playedAt = 0;
    QList<Call> m_queue;
    // After a crash: the calls that bring the reloaded page back to where the old one was.
    QList<Call> m_restore;
    // The last configure, play and setPlaying the page was given.
    QString m_lastConfigure;
    QString m_lastPlay;
    QString m_lastSetPlaying;
};
