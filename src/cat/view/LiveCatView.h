#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class CatWebView;

// One cat playing one animation, for the settings and welcome windows. Each view runs its own
// renderer page; the owner sets the breed and the animation whenever its bound values change.
class LiveCatView : public QWidget {
    Q_OBJECT
public:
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
    LiveCatView(std::unique_ptr<CatWebView> cat, const QString& breed, const QString& anim,
                QWidget* parent = nullptr);
    ~LiveCatView() override;

    void setBreed(const QString& breed);
    void setAnim(const QString& anim);
    void setCat(const QString& breed, const QString& anim);

    const QString& breed() const { return m_breed; }
    const QString& anim() const { return m_anim; }
    Coordinator& coordinator() { return m_coordinator; }

    QSize sizeHint() const override;

private:
    Coordinator m_coordinator;
    QString m_breed;
    QString m_anim;
};
