#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QMouseEvent;

// The view inside the cat's panel that takes the mouse: the press, drag, release and right
// press of the left and right buttons go to its callbacks. It hosts the renderer's view, which
// sees no mouse events at all, and shows the open hand over the whole of itself.
class CatMouseView : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void(QMouseEvent*)>;

    explicit CatMouseView(QWidget* parent = nullptr);
    ~CatMouseView() override;

    Handler onDown;
    Handler onDrag;
    Handler onUp;
    Handler onRightClick;

    // Puts the renderer's view inside, filling this view and blind to the mouse. The view is
    // borrowed: its owner may delete it at any time.
    void setCatView(QWidget* view);
    QWidget* catView() const { return m_catView; }

    // A click on the cat acts at once, even while another program is active.
    bool acceptsFirstMouse() const { return true; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeBlind(QWidget* widget);
    void unwatch(QWidget* view);

    QPointer<QWidget> m_catView;
};
