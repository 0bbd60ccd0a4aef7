/*
 * Shows the site rules of one scope as a list whose rows carry their own switch and remove button,
 * and provides the dialog that adds a rule. SiteRowsModel supplies each row's texts, pattern, id
 * and check state; the delegate paints them and turns clicks and keys into model edits or a
 * removal by id. Painting, clicks and tooltips share the same two rectangle functions, so what is
 * drawn is what reacts. The view is kept exactly as tall as its rows and leaves scrolling to a
 * QScrollArea around it. The dialog reads its text again at every change and adds the rule through
 * addSite().
 */
#include "settings/view/SiteRowsView.h"

#include "model/DeskSettings.h"
#include "settings/AddSite.h"
#include "settings/SiteRows.h"
#include "settings/view/Controls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Sizes and gaps in logical pixels, shared by painting, hit testing and the tooltip's width test;
// a change here moves all three together.
constexpr int kIcon = 26;
constexpr int kSwitchWidth = 30;
constexpr int kSwitchHeight = 18;
constexpr int kRemove = 22;
constexpr int kSpacing = 10;

// The switch sits flush with the row's right edge, centred in height. QRect::right() is left +
// width - 1, hence the + 1: a row at x 0 and 400 wide has right() 399, so the switch starts at 399
// + 1 - 30 = 370.
QRect switchIn(const QRect& row) {
    return QRect(row.right() + 1 - kSwitchWidth, row.top() + (row.height() - kSwitchHeight) / 2,
                 kSwitchWidth, kSwitchHeight);
}

// Placed from the switch leftwards: with the switch at 370, the button starts at 370 - 10 - 22 =
// 338 and ends one gap before the switch.
QRect removeIn(const QRect& row) {
    return QRect(switchIn(row).left() - kSpacing - kRemove,
                 row.top() + (row.height() - kRemove) / 2, kRemove, kRemove);
}

// One rule's row, drawn: tile, name over subtitle, the remove button while hovered, the
// switch. The rows never shift: the remove button's place is kept when it is not shown.
class SiteRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height is the one the view multiplies by its row count, so the two must stay equal; the
    // width is only a nominal hint.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(200, SiteRowsView::kRowHeight);
    }

    // Draws the whole row itself without calling the base class, so selection and style
    // decorations do not appear. The painter is shared with the other rows, which is why its state
    // is saved first and restored at the end.
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect row = option.rect;
        const bool enabled = option.state & QStyle::State_Enabled;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The separator belongs to the top of each row but the first, so no line appears above or
        // below the list.
        if (index.row() > 0)
            p->fillRect(QRect(row.left(), row.top(), row.width(), 1), QColor(0, 0, 0, 18));

        // A rule list that is switched off as a whole dims its tiles with its texts.
        p->setOpacity(enabled ? 1.0 : 0.4);
        const QRectF tile(row.left(), row.top() + (row.height() - kIcon) / 2.0, kIcon, kIcon);
        SiteIcon::paintIcon(*p, tile, index.data(SiteRowsModel::PatternRole).toString());
        // Full opacity again before the texts: they are dimmed by their own colours, and would
        // otherwise be dimmed twice.
        p->setOpacity(1.0);

        const QRect remove = removeIn(row);
        const int textLeft = row.left() + kIcon + kSpacing;
        // The text ends before the remove button's place even when the button is not drawn, so
        // hovering never elides a name anew. In a 400 wide row at x 0 the text starts at 26 + 10 =
        // 36 and gets 338 - 10 - 36 = 292. A very narrow row gives 0 instead of a negative width.
        const int textWidth = std::max(0, remove.left() - kSpacing - textLeft);
        const QFont nameFont = option.font;
        const QFont subFont = bodyFont(-1.5);
        const QFontMetrics nm(nameFont);
        const QFontMetrics sm(subFont);
        // Name, one pixel of gap and subtitle are centred as one block, so the pair stays in the
        // middle of the row whatever the font sizes.
        const int block = nm.height() + 1 + sm.height();
        const int top = row.top() + (row.height() - block) / 2;
        const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
        p->setFont(nameFont);
        p->setPen(option.palette.color(group, QPalette::WindowText));
        p->drawText(
            QRect(textLeft, top, textWidth, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
            nm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
        QColor secondary = secondaryColour();
        if (!enabled)
            secondary.setAlphaF(0.3f);
        p->setFont(subFont);
        p->setPen(secondary);
        p->drawText(QRect(textLeft, top + nm.height() + 1, textWidth, sm.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(index.data(SiteRowsModel::SubtitleRole).toString(),
                                  Qt::ElideRight, textWidth));

        // The symbol is drawn 3 pixels inside its rectangle on each side, 16 of 22, while the full
        // 22 take the click.
        if (enabled && (option.state & QStyle::State_MouseOver))
            Symbols::paint(*p, Symbol::minusCircle, QRectF(remove).adjusted(3, 3, -3, -3),
                           secondaryColour());
        SwitchButton::paintSwitch(*p, QRectF(switchIn(row)),
                                  index.data(Qt::CheckStateRole).toInt() == Qt::Checked, enabled,
                                  false);
        if (option.state & QStyle::State_HasFocus)
            paintFocusRing(*p, QRectF(row).adjusted(1, 2, -1, -2), 6);
        p->restore();
    }

    // Handles the events the view forwards for a row; true means the event was used here. A
    // disabled list changes nothing. No editor widget is ever opened: the switch and the remove
    // button act directly.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (!(option.state & QStyle::State_Enabled))
            return false;
        // Holds because SiteRowsView installs this delegate together with its own SiteRowsModel;
        // over another model, such as a proxy, the cast would be invalid.
        auto* rows = static_cast<SiteRowsModel*>(model);
        // Writes the opposite of the check state through the model and passes on whether the model
        // took it.
        const auto toggle = [&] {
            const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        };
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            const QPoint at = mouse->position().toPoint();
            const bool onSwitch = switchIn(option.rect).contains(at);
            const bool onRemove = removeIn(option.rect).contains(at);
            // Press and double click are only claimed when they fall on a control; the action
            // itself waits for the release.
            if (event->type() != QEvent::MouseButtonRelease)
                return onSwitch || onRemove;
            if (onSwitch)
                return toggle();
            if (onRemove) {
                // After the click is done with this row: the list is made anew without it.
                const QUuid id = index.data(SiteRowsModel::IdRole).toUuid();
                // The id is copied into the queued call, since the index may no longer be valid
                // when it runs. The model is the call's context object: if it is destroyed first,
                // the call is dropped.
                QMetaObject::invokeMethod(
                    rows, [rows, id] { removeRule(rows->settings(), id); }, Qt::QueuedConnection);
                return true;
            }
            return false;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Select)
                return toggle();
            return false;
        }
        default:
            return false;
        }
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip && removeIn(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Remove"), view);
            return true;
        }
        // A name longer than its row shows whole under the pointer.
        const QString name = index.data(Qt::DisplayRole).toString();
        // The same width paint() gives the name, so the full name is offered exactly when it was
        // elided; a change to the text's place there must be made here too.
        const int room =
            removeIn(option.rect).left() - kSpacing - (option.rect.left() + kIcon + kSpacing);
        if (event->type() == QEvent::ToolTip &&
            QFontMetrics(option.font).horizontalAdvance(name) > room) {
            QToolTip::showText(event->globalPos(), name, view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

} // namespace

// The model is a child of the view and is built before the body runs, as fitRows() and the size
// hints read it.
SiteRowsView::SiteRowsView(DeskSettings& settings, RuleScope scope, QWidget* parent)
    : QListView(parent), m_model(new SiteRowsModel(settings, scope, this)) {
    setObjectName(QStringLiteral("siteRows"));
    setModel(m_model);
    setItemDelegate(new SiteRowDelegate(this));
    setUniformItemSizes(true);
    // No row is ever selected, but the current row still moves with the keys and is the one that
    // shows the focus ring and takes Space.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::TabFocus);
    // Tracking and hover make the view repaint rows as the pointer moves with no button down; the
    // remove button is drawn only for the row under it.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAccessibleName(scope == RuleScope::Always ? QStringLiteral("Always closed")
                                                 : QStringLiteral("Also closed during focus"));
    // These signals cover the changes in row count; without them the fixed height would cut off
    // new rows or leave a gap after removed ones.
    connect(m_model, &QAbstractItemModel::modelReset, this, &SiteRowsView::fitRows);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &SiteRowsView::fitRows);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &SiteRowsView::fitRows);
    fitRows();
}

void SiteRowsView::fitRows() {
    setFixedHeight(sizeHint().height());
}

// Row count times row height plus the frame's margins; an empty list shrinks to the margins alone.
QSize SiteRowsView::sizeHint() const {
    const QMargins m = contentsMargins();
    return QSize(200, m_model->rowCount() * kRowHeight + m.top() + m.bottom());
}

// The margins are part of the fixed height, so a change in them has to be measured again.
bool SiteRowsView::event(QEvent* event) {
    if (event->type() == QEvent::ContentsRectChange)
        fitRows();
    return QListView::event(event);
}

// Equal to the size hint, so that a layout cannot squeeze rows out of a list that has no scroll
// bars.
QSize SiteRowsView::minimumSizeHint() const {
    return sizeHint();
}

// In viewport coordinates, the same ones the delegate receives in option.rect.
QRect SiteRowsView::switchRect(int row) const {
    return switchIn(visualRect(m_model->index(row)));
}

QRect SiteRowsView::removeRect(int row) const {
    return removeIn(visualRect(m_model->index(row)));
}

// Opened by mouse, the menu is for the row under the pointer; opened by keyboard, it is for the
// current row and appears at that row's centre.
void SiteRowsView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    if (!index.isValid() || !isEnabled())
        return;
    // Read before the menu opens: exec() runs an event loop in which the list may change and leave
    // the index stale, while the id still names the same rule.
    const QUuid id = index.data(SiteRowsModel::IdRole).toUuid();
    QMenu menu(this);
    QAction* remove =
        menu.addAction(QStringLiteral("Remove ") + index.data(Qt::DisplayRole).toString());
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : viewport()->mapToGlobal(visualRect(index).center());
    // Dismissing the menu returns null, which never equals the action, so nothing is removed.
    if (menu.exec(at) == remove)
        removeRule(m_model->settings(), id);
}

void SiteRowsView::focusInEvent(QFocusEvent* event) {
    // Tabbed in: the first row is the one Space switches.
    if (!currentIndex().isValid() && m_model->rowCount() > 0)
        selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
    QListView::focusInEvent(event);
}

void SiteRowsView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    // The list is as tall as its rows: the pane scrolls to the row the keys move to.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            // mapTo() needs a true ancestor, so the check comes first. The search ends at the
            // nearest scroll area either way.
            if (area->widget() && area->widget()->isAncestorOf(this)) {
                const QPoint at = viewport()->mapTo(area->widget(), visualRect(current).center());
                // The vertical margin is counted from the row's centre: one row height each way
                // shows the whole row and half a row on either side, so the next row is already in
                // sight.
                area->ensureVisible(at.x(), at.y(), 0, kRowHeight);
            }
            break;
        }
    }
}

void SiteRowsView::wheelEvent(QWheelEvent* event) {
    // Nothing to scroll here: the pane scrolls.
    event->ignore();
}

// The settings are held by reference and must outlive the dialog. The scope passed in only
// preselects the control; the user can change it before adding.
AddSiteDialog::AddSiteDialog(DeskSettings& settings, RuleScope scope, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Add a Site"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(16);
    // The dialog keeps to its layout's size, so it grows and shrinks as the summary wraps, appears
    // or hides.
    v->setSizeConstraint(QLayout::SetFixedSize);
    // 340: a dialog 380 wide less its 20 pixel margins. The field and the wrapping labels share
    // it, so long text adds lines and not width.
    constexpr int kColumn = 380 - 2 * 20;

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_icon = new SiteIcon(QString(), 40, this);
    header->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Add a Site"), this);
    title->setFont(bodyFont(1, QFont::DemiBold));
    auto* sub = new QLabel(QStringLiteral("A site or one page of it."), this);
    QPalette pal = sub->palette();
    pal.setColor(QPalette::WindowText, secondaryColour());
    sub->setPalette(pal);
    texts->addWidget(title);
    texts->addWidget(sub);
    header->addLayout(texts, 1);
    v->addLayout(header);

    auto* entry = new QVBoxLayout;
    entry->setSpacing(6);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("e.g. reddit.com/r/popular"));
    m_field->setAccessibleName(QStringLiteral("Site"));
    m_field->setMinimumHeight(30);
    m_field->setFixedWidth(kColumn);
    m_field->setMaxLength(int(kMaxSiteLength));
    entry->addWidget(m_field);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("matchSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->setFixedWidth(kColumn);
    m_summary->setFont(bodyFont(-1));
    entry->addWidget(m_summary);
    auto* limits = new QLabel(siteLimitsText(), this);
    limits->setObjectName(QStringLiteral("siteLimits"));
    limits->setTextFormat(Qt::PlainText);
    limits->setWordWrap(true);
    limits->setFixedWidth(kColumn);
    limits->setFont(bodyFont(-1.5));
    limits->setPalette(pal);
    entry->addWidget(limits);
    v->addLayout(entry);

    auto* scopeRow = new QHBoxLayout;
    scopeRow->addWidget(new QLabel(QStringLiteral("Close it"), this));
    m_scope =
        new SegmentedControl({QStringLiteral("Always"), QStringLiteral("During focus")}, this);
    m_scope->setAccessibleName(QStringLiteral("Close it"));
    // Segment 0 is Always and segment 1 is During focus; scope() reads the choice back by the same
    // order.
    m_scope->setSelected(scope == RuleScope::Always ? 0 : 1);
    scopeRow->addWidget(m_scope, 1);
    v->addLayout(scopeRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default, and a focused Cancel would become the default
    // button; switched off, Add stays the default.
    cancel->setAutoDefault(false);
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setDefault(true);
    add->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    v->addLayout(buttons);
    m_add = add;
    m_cancel = cancel;

    connect(m_field, &QLineEdit::textChanged, this, &AddSiteDialog::describe);
    // Return in the field reaches the default button, and only it: one Return, one rule.
    connect(add, &QAbstractButton::clicked, this, &AddSiteDialog::add);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // Puts the icon, button and summary in the state for empty text, as textChanged has not fired
    // yet.
    describe(QString());
}

// One reading of the text drives the icon, the Add button and the summary, so they cannot
// disagree. A problem takes the place of the matches, which are otherwise listed one to a line;
// with neither, the label is hidden and gives up its space.
void AddSiteDialog::describe(const QString& text) {
    const SiteEntry entry = readSiteEntry(text);
    m_icon->setPattern(entry.pattern);
    m_add->setEnabled(entry.canAdd());
    QPalette pal = m_summary->palette();
    // The normal colour comes from the dialog's palette, since the label's own may still hold the
    // red of the last problem.
    pal.setColor(QPalette::WindowText, entry.problem.isEmpty()
                                           ? palette().color(QPalette::WindowText)
                                           : QColor(200, 40, 30));
    m_summary->setPalette(pal);
    const QString shown =
        entry.problem.isEmpty() ? entry.matches.join(QLatin1Char('\n')) : entry.problem;
    m_summary->setText(shown);
    m_summary->setVisible(!shown.isEmpty());
}

// With no segment selected, the answer falls back to Always.
RuleScope AddSiteDialog::scope() const {
    return m_scope->selected().value_or(0) == 1 ? RuleScope::Focus : RuleScope::Always;
}

void AddSiteDialog::add() {
    // A second press while the dialog closes adds nothing more.
    if (result() == QDialog::Accepted || !isVisible())
        return;
    // The field is read afresh here. When addSite() returns false the dialog stays open with the
    // text as typed.
    if (addSite(m_settings, m_field->text(), scope()))
        accept();
}
