/*
 * Lays out the popover's content and runs the window around it. MenuPanel builds its fixed parts
 * once, then pulls text, colours and progress from the model in sync whenever the model reports a
 * change; the warning rows and the button row are rebuilt separately. Clicks go to the model and
 * the panel does not change its own state for them. PopoverWindow makes a new panel for each
 * opening, follows its height, stays beside the anchor, and tells the controller why it closed.
 * The small painted widgets and their accessibility roles come first.
 */
#include "menubar/view/MenuPanel.h"

#include "menubar/view/FocusDial.h"
#include "menubar/view/Symbols.h"
#include "model/CatBreed.h"
#include "platform/Screens.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const QColor kGreen(52, 199, 89);
const QColor kPurple(175, 82, 222);
const QColor kOrange(255, 149, 0);
const QColor kRed(255, 59, 48);

QColor faded(const QColor& c, double alpha) {
    QColor out = c;
    out.setAlphaF(alpha);
    return out;
}

// Needed for translucent colours in a style sheet, because QColor::name() gives only "#rrggbb" and
// loses the alpha.
QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF());
}

QLabel* plainLabel(QWidget* parent, int pixelSize, QFont::Weight weight) {
    auto* label = new QLabel(parent);
    // Names come from the user's data: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// The ring around the control that has the keyboard focus: the desktop's highlight colour.
QColor focusRing(const QWidget* w) {
    return w->palette().color(QPalette::Highlight);
}

// The style sheet's part that shows the keyboard focus; the transparent border keeps the size.
QString focusStyle(const QString& selector, const QWidget* w) {
    return QStringLiteral(
               "%1 { border: 2px solid transparent; } %1:focus { border: 2px solid %2; }")
        .arg(selector, focusRing(w).name());
}

// Symbol::pawprint stands for "no icon" here. The tint goes into the style sheet through name(),
// so its alpha is dropped; a caller that wants a translucent button has to replace the style
// sheet.
QPushButton* tintedButton(const QString& title, Symbol symbol, const QColor& tint, int height,
                          QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    if (symbol != Symbol::pawprint)
        button->setIcon(Symbols::icon(symbol, Qt::white, 14));
    button->setMinimumHeight(height);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white;"
                       " border-radius: 7px; padding: 4px 10px; font-weight: 600; }"
                       "QPushButton:pressed { background: %2; }")
            .arg(tint.name(), tint.darker(120).name()) +
        focusStyle(QStringLiteral("QPushButton"), button));
    return button;
}

} // namespace

// The cat's picture on its warm rounded tile.
class Portrait : public QWidget {
public:
    explicit Portrait(QWidget* parent) : QWidget(parent) { setFixedSize(52, 52); }
    // The panel calls this at each sync, so an unchanged id returns before the picture is fetched
    // and the tile repainted.
    void setCat(const QString& id) {
        if (id == m_id)
            return;
        m_id = id;
        m_image = catImage(id, CatBreed::named(id).name);
        setAccessibleName(CatBreed::named(id).name);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 14, 14);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor::fromRgbF(1.0f, 0.93f, 0.85f));
        gradient.setColorAt(1, QColor::fromRgbF(0.98f, 0.84f, 0.76f));
        painter.fillPath(tile, gradient);
        // The picture's box reaches the widget's bottom edge at y 52, where it would stick out
        // past the tile's rounded corners without this clip.
        painter.setClipPath(tile);
        if (m_image.isNull())
            return;
        // 46 × 44 at the bottom, aspect kept.
        const QRectF box(3, 8, 46, 44);
        // The picture stands on the box's lower edge and is centred across it. One of 100 × 50
        // pixels becomes 46 × 23 and is drawn at x 3, y 29.
        QSizeF size = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(box.center().x() - size.width() / 2, box.bottom() - size.height(),
                                 size.width(), size.height()),
                          m_image);
    }

private:
    QString m_id;
    QImage m_image;
};

// The status colour's small disc.
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(7, 7); }
    void setColour(const QColor& colour) {
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_colour;
};

namespace {

// The orange box that holds the rows of browsers we cannot read.
class WarningBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(box, faded(kOrange, 0.12));
    }
};

// A preset chip: the number on a capsule, purple when chosen. A style sheet cannot round a
// box narrower than its height, so it is painted here.
class ChipButton : public QAbstractButton {
public:
    ChipButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(28);
        // Room for two digits; the start button beside them keeps its whole title.
        setMinimumWidth(24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont f = font();
        f.setPixelSize(13);
        f.setWeight(QFont::DemiBold);
        setFont(f);
    }
    QSize sizeHint() const override { return {36, 28}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor text = palette().color(QPalette::WindowText);
        const QRectF box = QRectF(rect());
        // Half of the shorter side keeps the ends round at either shape: 14 for a chip of 36 × 28,
        // and 12 for one squeezed to 24 × 28.
        const double radius = std::min(box.width(), box.height()) / 2;
        QPainterPath capsule;
        capsule.addRoundedRect(box, radius, radius);
        painter.fillPath(capsule, isChecked() ? kPurple : faded(text, isDown() ? 0.14 : 0.07));
        if (hasFocus()) {
            painter.setPen(QPen(focusRing(this), 2));
            // The pen is 2 wide and centred on its line, so moving the line in by 1 keeps the ring
            // within the widget. The radius shrinks by the same 1 to stay parallel to the capsule.
            const QRectF ring = box.adjusted(1, 1, -1, -1);
            painter.drawRoundedRect(ring, radius - 1, radius - 1);
        }
        painter.setPen(isChecked() ? QColor(Qt::white) : text);
        painter.drawText(box, Qt::AlignCenter, this->text());
    }
};

} // namespace

namespace {

// The dial as a screen reader hears it: a progress bar whose value is the ring's fill.
class DialAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit DialAccessible(FocusDial* dial) : QAccessibleWidget(dial, QAccessible::ProgressBar) {}
    // The result travels as a void pointer, so the cast to the value interface must happen here:
    // with two base classes that part of the object has a different address from the object's
    // start. Other interface types are left to QAccessibleWidget.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }
    // Reports the target and not the sliding value, which agrees with the number FocusDial
    // announces in its change event. A target of 0.256 reads as 26.
    QVariant currentValue() const override {
        return std::round(std::clamp(dial()->progress(), 0.0, 1.0) * 100.0);
    }
    // The ring only shows progress, so a screen reader's attempt to set it is ignored.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }

private:
    FocusDial* dial() const { return static_cast<FocusDial*>(widget()); }
};

// Our drawn widgets with the roles they play; the buttons are Qt's own buttons.
QAccessibleInterface* panelAccessible(const QString&, QObject* object) {
    // FocusDial has its own meta-object and is found by qobject_cast. Portrait, Dot and WarningBox
    // declare no Q_OBJECT and report QWidget's, so the check below drops widgets with a class of
    // their own before the slower dynamic casts. A null result leaves the object to Qt's other
    // factories.
    if (auto* dial = qobject_cast<FocusDial*>(object))
        return new DialAccessible(dial);
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || widget->metaObject() != &QWidget::staticMetaObject)
        return nullptr;
    if (dynamic_cast<Portrait*>(widget) || dynamic_cast<Dot*>(widget) ||
        dynamic_cast<SymbolView*>(widget))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    if (dynamic_cast<WarningBox*>(widget))
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    return nullptr;
}

} // namespace

MenuPanel::MenuPanel(MenuPanelModel& model, QWidget* parent) : QWidget(parent), m_model(&model) {
    // Factories are registered for the whole process, while a panel is made at each opening. The
    // static initialiser makes sure that this one is installed once.
    static const bool accessible = [] {
        QAccessible::installFactory(panelAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setFixedWidth(kWidth);
    const QColor text = palette().color(QPalette::WindowText);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 6);
    header->setSpacing(12);
    m_portrait = new Portrait(this);
    header->addWidget(m_portrait);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    m_name = plainLabel(this, 17, QFont::Bold);
    m_name->setWordWrap(true);
    titles->addWidget(m_name);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    m_dot = new Dot(this);
    m_status = plainLabel(this, 12, QFont::Medium);
    m_separator = plainLabel(this, 12, QFont::Normal);
    m_separator->setText(QStringLiteral("·"));
    m_count = plainLabel(this, 12, QFont::Normal);
    // Beside "Turn On" a long count goes on to a second line rather than lose its end.
    m_count->setWordWrap(true);
    m_count->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setTextColour(m_status, faded(text, 0.55));
    setTextColour(m_count, faded(text, 0.55));
    setTextColour(m_separator, faded(text, 0.3));
    line->addWidget(m_dot);
    line->addWidget(m_status);
    line->addWidget(m_separator);
    line->addWidget(m_count);
    line->addStretch();
    titles->addLayout(line);
    header->addLayout(titles, 1);
    m_turnOn = tintedButton(QStringLiteral("Turn On"), Symbol::pawprint, kGreen, 22, this);
    connect(m_turnOn, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->turnOn();
    });
    header->addWidget(m_turnOn);
    m_gear = new QToolButton(this);
    m_gear->setToolTip(QStringLiteral("Settings"));
    m_gear->setAccessibleName(QStringLiteral("Settings"));
    m_gear->setFocusPolicy(Qt::StrongFocus);
    m_gear->setIcon(Symbols::icon(Symbol::gear, faded(text, 0.55), 14));
    m_gear->setFixedSize(26, 26);
    m_gear->setAutoRaise(true);
    m_gear->setPopupMode(QToolButton::InstantPopup);
    m_gear->setStyleSheet(QStringLiteral("QToolButton { border-radius: 13px; background: %1; }"
                                         "QToolButton::menu-indicator { image: none; }")
                              .arg(rgba(faded(text, 0.06))) +
                          focusStyle(QStringLiteral("QToolButton"), m_gear));
    auto* gearMenu = new QMenu(m_gear);
    // The entries are read once per panel. That is enough to keep them current, since
    // PopoverWindow::show makes a new panel for each opening.
    for (const auto& item : model.gearMenu()) {
        if (item.isDivider()) {
            gearMenu->addSeparator();
            continue;
        }
        QAction* action = gearMenu->addAction(item.title);
        action->setEnabled(item.enabled);
        // Copied because the lambda runs long after the loop's item has gone.
        const auto command = item.command;
        connect(action, &QAction::triggered, this, [this, command] {
            if (m_model)
                m_model->perform(command);
        });
    }
    m_gear->setMenu(gearMenu);
    header->addWidget(m_gear);
    root->addLayout(header);

    // Warnings.
    m_warnings = new WarningBox(this);
    m_warnings->setAccessibleName(QStringLiteral("Browsers out of sight"));
    m_warningRows = new QVBoxLayout(m_warnings);
    m_warningRows->setContentsMargins(10, 10, 10, 10);
    m_warningRows->setSpacing(6);
    auto* warningsPad = new QHBoxLayout;
    warningsPad->setContentsMargins(14, 6, 14, 0);
    warningsPad->addWidget(m_warnings);
    root->addLayout(warningsPad);

    // Focus section.
    auto* focus = new QVBoxLayout;
    focus->setContentsMargins(16, 10, 16, 16);
    focus->setSpacing(14);
    auto* center = new QWidget;
    auto* centerLayout = new QVBoxLayout(center);
    centerLayout->setContentsMargins(0, 0, 0, 0);
    centerLayout->setSpacing(2);
    m_clock = plainLabel(center, kClockSize, QFont::DemiBold);
    m_clock->setAlignment(Qt::AlignCenter);
    m_caption = plainLabel(center, 12, QFont::Medium);
    m_caption->setAlignment(Qt::AlignCenter);
    setTextColour(m_caption, faded(text, 0.55));
    centerLayout->addWidget(m_clock);
    centerLayout->addWidget(m_caption);
    // FocusDial bounds its centre by the minimum and maximum size, so this fixed size wins over
    // the layout's hint. In a dial of 176 × 176 the centre lands at (13, 48). The dial also
    // becomes its parent, which is why it is created without one.
    center->setFixedSize(150, 80);
    m_dial = new FocusDial(center, this);
    focus->addWidget(m_dial, 0, Qt::AlignHCenter);
    m_buttons = new QWidget(this);
    m_buttonRow = new QHBoxLayout(m_buttons);
    m_buttonRow->setContentsMargins(0, 0, 0, 0);
    focus->addWidget(m_buttons);
    root->addLayout(focus);

    connect(&model, &MenuPanelModel::changed, this, &MenuPanel::sync);
    connect(&model, &MenuPanelModel::warningsChanged, this, &MenuPanel::rebuildWarnings);
    // The running state has to be set before the dial first shows, because its showEvent starts
    // the breathing only for a session already running. The first progress is set without a slide,
    // so that opening the panel does not animate up from zero.
    m_dial->setRunning(model.running());
    m_dial->setProgressNow(model.dialProgress());
    rebuildWarnings();
    sync();
}

MenuPanel::~MenuPanel() = default;

// Copies the model's whole visible state into the widgets without asking what changed. That stays
// cheap because the portrait, the dial, the clock text and the button row each return early when
// their value is the same.
void MenuPanel::sync() {
    if (!m_model)
        return;
    const MenuPanelModel& model = *m_model;
    const GuardStatus status = model.status();
    m_portrait->setCat(model.catID());
    m_name->setText(model.catName());
    const auto label = model.statusLabel(status);
    m_status->setText(label.text);
    switch (label.colour) {
    case MenuPanelModel::StatusColour::green:
        m_dot->setColour(kGreen);
        break;
    case MenuPanelModel::StatusColour::purple:
        m_dot->setColour(kPurple);
        break;
    case MenuPanelModel::StatusColour::secondary:
        m_dot->setColour(faded(palette().color(QPalette::WindowText), 0.55));
        break;
    }
    const QString count = model.countText();
    // The separator goes with the count, so an empty count leaves no lone dot after the status.
    m_separator->setVisible(!count.isEmpty());
    m_count->setVisible(!count.isEmpty());
    m_count->setText(count);
    const QString tip = model.statusToolTip();
    for (QWidget* w : {static_cast<QWidget*>(m_dot), static_cast<QWidget*>(m_status),
                       static_cast<QWidget*>(m_count)})
        w->setToolTip(tip);
    m_turnOn->setVisible(model.showsTurnOn());

    m_dial->setRunning(model.running());
    m_dial->setProgress(model.dialProgress());
    setClockText(model.dialClockText());
    m_caption->setText(model.dialCaption());
    m_dial->setAccessibleName(model.running() ? QStringLiteral("Focus session")
                                              : QStringLiteral("Focus length"));
    // The clock and its caption are joined into one description, so a screen reader on the dial
    // hears the figures drawn inside it.
    m_dial->setAccessibleDescription(model.dialClockText() + QStringLiteral(", ") +
                                     model.dialCaption());
    m_dot->setAccessibleName(label.text);
    rebuildButtons();
}

void MenuPanel::setClockText(const QString& text) {
    if (text == m_clock->text())
        return;
    m_clock->setText(text);
    // 46 points where it fits inside the ring; our fonts are wider than the one it was drawn
    // for, and an hour or more has more digits.
    QFont font = m_clock->font();
    font.setPixelSize(kClockSize);
    const int width = QFontMetrics(font).horizontalAdvance(text);
    // The width is measured at full size each time, so a shorter text grows back. A text twice as
    // wide as the room gets half of kClockSize, but never less than 16 pixels.
    if (width > kClockRoom)
        font.setPixelSize(std::max(16, kClockSize * kClockRoom / width));
    m_clock->setFont(font);
}

void MenuPanel::rebuildWarnings() {
    // Each row is a layout inside the layout, and deleting a layout does not delete the widgets it
    // arranges. So the inner items are taken out and their widgets deleted first, then the row
    // itself.
    while (QLayoutItem* item = m_warningRows->takeAt(0)) {
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    if (!m_model) {
        m_warnings->hide();
        return;
    }
    for (const auto& row : m_model->warnings()) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(new SymbolView(Symbol::warning, kOrange, 14, m_warnings));
        QLabel* text = plainLabel(m_warnings, 13, QFont::Normal);
        // A long cat and browser name take a second line rather than lose their end.
        text->setWordWrap(true);
        text->setText(row.text);
        line->addWidget(text, 1);
        auto* button = new QPushButton(row.button, m_warnings);
        // The button's short title does not say what it is about, so a screen reader gets the
        // row's message with it.
        button->setAccessibleDescription(row.text);
        button->setCursor(Qt::PointingHandCursor);
        // Drawn like the popover's other buttons, and showing the focus as they do.
        const QColor ink = palette().color(QPalette::WindowText);
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border-radius: 6px; padding: 2px 10px; }"
                           "QPushButton:pressed { background: %2; }")
                .arg(rgba(faded(ink, 0.08)), rgba(faded(ink, 0.16))) +
            focusStyle(QStringLiteral("QPushButton"), button));
        // The click comes after this loop has ended, so the handler keeps its own copy of the row.
        const MenuPanelModel::WarningRow copy = row;
        connect(button, &QPushButton::clicked, this, [this, copy] {
            if (m_model)
                m_model->fix(copy);
        });
        line->addWidget(button);
        m_warningRows->addLayout(line);
    }
    m_warnings->setVisible(!m_model->warnings().isEmpty());
    // The popover's window takes the new height from the layout.
    updateGeometry();
}

// The row has two shapes: "Stop", with "5 min" before it when the model offers an extension, or
// the length chips followed by "Start Focus". It is rebuilt only when the shape changes. Replacing
// the buttons at each sync would take the keyboard focus from them and lose a click whose press
// came before the change.
void MenuPanel::rebuildButtons() {
    const bool running = m_model->running();
    const bool planned = m_model->showsExtend();
    const int chosen = m_model->minutes();
    if (m_built && running == m_builtRunning && planned == m_builtPlanned && (running || m_start)) {
        // The start button is the last item of the row, so the loop stops one short of it. The
        // chips are matched by the "minutes" property they were given when made.
        if (!running) {
            // Only the chips' selection can have changed.
            for (int i = 0; i < m_buttonRow->count() - 1; ++i)
                if (auto* chip = qobject_cast<QAbstractButton*>(m_buttonRow->itemAt(i)->widget()))
                    chip->setChecked(chip->property("minutes").toInt() == chosen);
        }
        return;
    }
    m_built = true;
    m_builtRunning = running;
    m_builtPlanned = planned;
    while (QLayoutItem* item = m_buttonRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old start button was just deleted with the row. The pointer stays null through a
    // session, because the running branch returns before a new one is made.
    m_start = nullptr;
    const QColor text = palette().color(QPalette::WindowText);
    if (running) {
        m_buttonRow->setSpacing(10);
        if (planned) {
            // The tint and white icon given here are both replaced below: the button gets a faint
            // translucent background, which tintedButton cannot give, and an icon in the text
            // colour.
            auto* extend = tintedButton(QStringLiteral("5 min"), Symbol::plus,
                                        faded(text, 0.45).toRgb(), 30, m_buttons);
            extend->setStyleSheet(QStringLiteral("QPushButton { background: %1;"
                                                 " border-radius: 7px; padding: 4px 10px; }")
                                      .arg(rgba(faded(text, 0.1))) +
                                  focusStyle(QStringLiteral("QPushButton"), extend));
            extend->setIcon(Symbols::icon(Symbol::plus, text, 14));
            connect(extend, &QPushButton::clicked, this, [this] {
                if (m_model)
                    m_model->extendFocus();
            });
            m_buttonRow->addWidget(extend, 1);
        }
        auto* stop = tintedButton(QStringLiteral("Stop"), Symbol::stop, kRed, 30, m_buttons);
        connect(stop, &QPushButton::clicked, this, [this] {
            if (m_model)
                m_model->stopFocus();
        });
        // With the same stretch as "5 min" the two share the row evenly; alone, "Stop" fills it.
        m_buttonRow->addWidget(stop, 1);
        return;
    }
    m_buttonRow->setSpacing(6);
    for (const auto& chip : m_model->chips()) {
        auto* button = new ChipButton(chip.label, m_buttons);
        button->setChecked(chip.selected);
        button->setToolTip(chip.toolTip);
        // Read out as "25 minutes", not "25"; "∞" says nothing at all.
        button->setAccessibleName(chip.toolTip);
        button->setProperty("minutes", chip.minutes);
        const int minutes = chip.minutes;
        // A checkable button has already toggled when `clicked` arrives, so a click on the chosen
        // chip would leave it looking unchosen. Flipping it back restores the old picture, and the
        // new choice shows when the model's change brings sync and rebuildButtons round again.
        connect(button, &QAbstractButton::clicked, this, [this, button, minutes] {
            // The model says which chip is chosen, not the click.
            button->setChecked(!button->isChecked());
            if (m_model)
                m_model->pickMinutes(minutes);
        });
        m_buttonRow->addWidget(button, 1);
    }
    m_start = tintedButton(QStringLiteral("Start Focus"), Symbol::play, kPurple, 30, m_buttons);
    QFont font = m_start->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    m_start->setFont(font);
    m_start->setDefault(true);
    // The title is never cut; the chips share what is left.
    m_start->setStyleSheet(m_start->styleSheet().replace(QStringLiteral("padding: 4px 10px"),
                                                         QStringLiteral("padding: 4px 6px")));
    // Read after the font and the padding are set, since the size hint depends on both.
    m_start->setMinimumWidth(m_start->sizeHint().width());
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->startFocus();
    });
    // Stretch 3 against 1 for each chip: beside four chips the start button would have three of
    // seven shares.
    m_buttonRow->addWidget(m_start, 3);
}

PopoverWindow::PopoverWindow(std::function<PopoverAnchor()> anchor, const Screens& screens)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_anchor(std::move(anchor)),
      m_screens(screens) {
    // The same window is shown again at the next opening and its owner holds it by unique_ptr, so
    // closing may only hide it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Sized by hand to the panel's height at its width: wrapped texts need their second line,
    // which a fixed-size layout does not count.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
}

// The filter sees the request before the panel has handled it, so the resize is queued until that
// is done. The event itself is passed on untouched.
bool PopoverWindow::eventFilter(QObject* watched, QEvent* event) {
    // The panel laid itself out anew (warning rows came or went): the window follows.
    if (watched == m_panel && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &PopoverWindow::fit, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void PopoverWindow::fit() {
    if (!m_panel)
        return;
    // Not adjustSize(): it holds a window to two thirds of the screen.
    layout()->activate();
    // The width is fixed, and the height is what the layout needs at that width, wrapped lines
    // included. When the size changes, resizeEvent places the window again.
    const int width = MenuPanel::kWidth;
    resize(width, layout()->totalHeightForWidth(width));
}

PopoverWindow::~PopoverWindow() = default;

// Starts each opening with a new panel built from the given model and deletes one that is still
// there. The size is settled before placing, because the position depends on it, and the window
// becomes visible last so that it does not jump.
void PopoverWindow::show(MenuPanelModel& model) {
    if (m_panel)
        delete m_panel.data();
    m_panel = new MenuPanel(model, this);
    layout()->addWidget(m_panel);
    m_panel->installEventFilter(this);
    // Placed from the size it will have, not the one it has before its layout ran.
    ensurePolished();
    m_panel->ensurePolished();
    fit();
    // Asked once per opening and kept: later moves and the test for a click on the icon use this
    // same anchor. Without an anchor function a default one is used.
    m_shownAt = m_anchor ? m_anchor() : PopoverAnchor{};
    place();
    m_reason = PopoverCloseReason::other;
    m_menuAfterClose = false;
    // A popup grabs the keyboard while it is open; it needs no activation of its own.
    QWidget::show();
}

// The position is worked out in the program's own global coordinates and turned into Qt's with the
// primary screen's rectangle. Without a primary screen there is nothing to convert by, and the
// window stays where it is.
void PopoverWindow::place() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    const QRectF primaryRect(primary->geometry());
    const QSize size = this->size();
    const Point origin =
        placePopover(m_shownAt, {double(size.width()), double(size.height())}, m_screens.screens());
    const QRectF at = qtFromGlobal(
        {origin.x, origin.y, double(size.width()), double(size.height())}, primaryRect);
    move(at.topLeft().toPoint());
}

// Gives an empty rectangle when the anchor has no icon; mousePressEvent tests the width to tell
// that case apart.
QRect PopoverWindow::iconOnScreen() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary || !m_shownAt.icon)
        return {};
    return qtFromGlobal(*m_shownAt.icon, QRectF(primary->geometry())).toRect();
}

void PopoverWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The warning rows come in after the opening: the grown popover moves to stay beside the
    // item and on the screen.
    if (m_panel)
        place();
}

void PopoverWindow::close() {
    m_reason = PopoverCloseReason::other;
    QWidget::close();
}

void PopoverWindow::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        m_reason = PopoverCloseReason::escape;
        // Calls the base class directly, because this class's own close() would set the reason
        // back to `other` before hideEvent reads it.
        QWidget::close();
        return;
    }
    // Return and Enter are the default action's: "Start Focus", while it is there. A button
    // with the focus takes Space.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_panel &&
        m_panel->startButton() && m_panel->startButton()->isVisible()) {
        // Goes through the button's own click, so the key starts a session by the same path as the
        // mouse.
        m_panel->startButton()->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverWindow::mousePressEvent(QMouseEvent* event) {
    // A popup hears the press that lands outside it, then closes.
    if (!rect().contains(event->position().toPoint())) {
        m_reason = PopoverCloseReason::outsideClick;
        // The popup eats a right click on the icon: it still asks for the menu.
        const QRect icon = iconOnScreen();
        m_menuAfterClose = event->button() == Qt::RightButton && icon.width() > 1 &&
                           icon.contains(event->globalPosition().toPoint());
    }
    // Comes last: for a press outside, the base class closes the popup, and hideEvent then reads
    // the reason and the menu flag set above.
    QWidget::mousePressEvent(event);
}

void PopoverWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Copied and reset before the controller is called, so the next closing starts from `other`
    // unless something sets its reason.
    const PopoverCloseReason reason = m_reason;
    m_reason = PopoverCloseReason::other;
    // The panel goes before its model, which the controller drops next.
    if (m_panel) {
        // Hiding can start from a click on one of the panel's own buttons, so the panel is deleted
        // later and not under that handler. Clearing the pointer at once keeps fit, resizeEvent
        // and keyPressEvent away from it meanwhile.
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    // The controller hears the reason first and the completed closing second. It is null once
    // MenuBar's destructor has unbound it.
    if (m_controller) {
        m_controller->popoverShouldClose(reason);
        m_controller->popoverDidClose();
    }
    // The exchange clears the flag as it reads it, so one right click asks for one menu.
    if (std::exchange(m_menuAfterClose, false)) {
        // Once the popup has let the pointer go.
        QPointer<MenuBarController> controller = m_controller;
        // Queued with this window as context, so the call is dropped if the window is destroyed
        // first; the guarded pointer covers a controller that goes before it.
        QMetaObject::invokeMethod(
            this,
            [controller] {
                if (controller)
                    controller->clicked(true);
            },
            Qt::QueuedConnection);
    }
}
