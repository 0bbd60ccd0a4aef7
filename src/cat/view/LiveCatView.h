#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

class CatWebView;
class ViewSight;
class WindowList;
struct CatLoop;

// One cat playing one animation, for the settings and welcome windows. Its pose is drawn once
// into pictures by the program's one renderer page (see drawWith) and played here with
// QPainter, at most kPicturesASecond, while the view can be seen: hidden, minimised, covered or on
// another desktop it draws nothing, and a while later keeps only the picture on show. The owner
// sets the breed and the animation whenever its bound values change.
class LiveCatView : public QWidget {
    Q_OBJECT
public:
    // Pictures out of sight for this long are let go, but the one on show.
    static constexpr int kLetGoMs = 5000;
    // Nothing under a playing view drawn anew for this long: it takes what lies under it.
    static constexpr int kBackdropAfterMs = 2000;
    // Pictures a second at most: a window's cat moves smoothly at this rate, at half the cost
    // of the screen's every frame.
    static constexpr double kPicturesASecond = 30;

    // Sends only what changed since the last update.
    class Coordinator {
    public:
        explicit Coordinator(std::unique_ptr<CatWebView> cat);
        ~Coordinator();

        void apply(const QString& breed, const QString& anim);

        CatWebView& cat() const { return *m_cat; }
        const QString& breed() const { return m_breed; }
        const QString& anim() const { return m_anim; }

    private:
        std::unique_ptr<CatWebView> m_cat;
        QString m_breed;
        QString m_anim;
    };

    LiveCatView(const QString& breed, const QString& anim, QWidget* parent = nullptr);
    // `cat` hears the breed and the animation; its page is loaded only to draw this view's
    // pictures when the program has no page for them.
    LiveCatView(std::unique_ptr<CatWebView> cat, const QString& breed, const QString& anim,
                QWidget* parent = nullptr);
    ~LiveCatView() override;

    // The page that draws the pictures of every live cat, and the window list that tells when
    // a window is covered; either may be null. Set by the program before its windows open.
    static void drawWith(CatWebView* page, const WindowList* windows);

    // Has the pictures of a view still to come drawn ahead, one drawing at a time and only
    // while no view waits for its own: a view of that cat, pose and size (in points, at
    // `ratio` pixels a point) then plays them as soon as it is seen. They are kept while the
    // handle lives.
    static std::shared_ptr<void> drawAhead(const QString& breed, const QString& anim,
                                           const QSize& size, qreal ratio);
    // The handle's pictures are at hand.
    static bool isDrawn(const std::shared_ptr<void>& ahead);

    void setBreed(const QString& breed);
    void setAnim(const QString& anim);
    void setCat(const QString& breed, const QString& anim);

    const QString& breed() const { return m_breed; }
    const QString& anim() const { return m_anim; }
    Coordinator& coordinator() { return m_coordinator; }

    QSize sizeHint() const override;

    // The view can be seen, and its pose plays.
    bool isSeen() const;
    bool isPlaying() const { return m_frames.isActive(); }
    // The pictures of the pose on show are at hand (not only the one kept out of sight).
    bool hasPictures() const;
    // The picture on show, or -1 for none.
    qsizetype pictureShown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sightChanged();
    void askForPictures();
    void take(const QString& key, const std::shared_ptr<const CatLoop>& loop);
    void play();
    void showNext();
    void letGo();
    QSize pixels() const;
    QString key() const;
    static QString keyOf(const QString& breed, const QString& anim, const QSize& pixels);
    static void draw(CatWebView* page, const QString& key, const QString& breed,
                     const QString& anim, const QSize& pixels);
    static void aheadSoon();
    static void drawNextAhead();

    Coordinator m_coordinator;
    QString m_breed;
    QString m_anim;
    std::shared_ptr<const CatLoop> m_loop;
    QString m_loopKey;
    // Only the picture on show was kept.
    bool m_stillOnly = false;
    // The pictures asked for and not come yet.
    QString m_asked;
    qsizetype m_shown = -1;
    QElapsedTimer m_clock;
    QTimer m_frames;
    QTimer m_letGo;
    QTimer m_askSoon;
    // What lies under the view, taken from the window when nothing under it has changed for a
    // while: the view then draws it itself, and a new picture repaints nothing else.
    void watchAncestors();
    void takeBackdrop();
    void dropBackdrop();
    QImage m_backdrop;
    bool m_takingBackdrop = false;
    QTimer m_backdropSoon;
    QList<QPointer<QWidget>> m_ancestors;
    std::unique_ptr<ViewSight> m_sight;
};
