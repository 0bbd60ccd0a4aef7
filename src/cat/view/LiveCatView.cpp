/*
 * Shows a cat in a widget, turning changes of breed or animation into calls on a CatWebView. The
 * setters pass the wanted pair to the coordinator, which compares it with the pair it last
 * applied, so repeating a pair sends nothing.
 */
#include "cat/view/LiveCatView.h"

#include "cat/view/CatWebView.h"

#include <QVBoxLayout>

LiveCatView::Coordinator::Coordinator(std::unique_ptr<CatWebView> cat) : m_cat(std::move(cat)) {}

LiveCatView::Coordinator::~Coordinator() = default;

void LiveCatView::Coordinator::apply(const QString& breed, const QString& anim) {
    // A new cat replays the current animation; the page was reconfigured from scratch.
    if (breed != m_breed) {
        m_breed = breed;
        m_cat->configure(breed, QStringLiteral("sketch"));
        m_cat->play(anim, 1, true);
        // Stored here so the check below sees no change; otherwise a new breed with a new
        // animation would play it twice.
        m_anim = anim;
    }
    if (anim != m_anim) {
        m_anim = anim;
        m_cat->play(anim, 1, true);
    }
}

LiveCatView::LiveCatView(const QString& breed, const QString& anim, QWidget* parent)
    : LiveCatView(std::make_unique<CatWebView>(), breed, anim, parent) {}

LiveCatView::LiveCatView(std::unique_ptr<CatWebView> cat, const QString& breed, const QString& anim,
                         QWidget* parent)
    : QWidget(parent), m_coordinator(std::move(cat)), m_breed(breed), m_anim(anim) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    if (QWidget* view = m_coordinator.cat().webView()) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    }
    // The page need not be ready yet: CatWebView queues the calls until it is.
    m_coordinator.apply(m_breed, m_anim);
}

LiveCatView::~LiveCatView() = default;

void LiveCatView::setBreed(const QString& breed) {
    setCat(breed, m_anim);
}

void LiveCatView::setAnim(const QString& anim) {
    setCat(m_breed, anim);
}

// Changing both here plays once; setBreed and then setAnim would start the old animation on the
// new cat first.
void LiveCatView::setCat(const QString& breed, const QString& anim) {
    m_breed = breed;
    m_anim = anim;
    m_coordinator.apply(m_breed, m_anim);
}

QSize LiveCatView::sizeHint() const {
    return {205, 160};
}
