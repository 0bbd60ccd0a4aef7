/*
 * Builds the parts of the welcome tour that need the real program: the cat picker and the
 * controller with its window factory. makeWelcomeTour gathers the core's shared objects into one
 * WelcomeServices value, wraps the live cats, site icons and browser lookups as functions the
 * stages can call, and hands that value to the factory. The picker works straight on DeskSettings:
 * a pick is written there, and the settings' change signals bring it back to the grid and the size
 * control. The services hold pointers into the core, so the core has to outlive the controller.
 */
#include "onboarding/view/WelcomeTour.h"

#include "cat/view/LiveCatView.h"
#include "guard/Browser.h"
#include "guard/DeskCore.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "onboarding/view/TourStages.h"
#include "onboarding/view/WelcomeWindow.h"
#include "platform/Clock.h"
#include "platform/linux/GioDefaultBrowser.h"
#include "platform/linux/LinuxBrowsers.h"
#include "settings/PaneTexts.h"
#include "settings/view/BrowserListView.h"
#include "settings/view/CatGrid.h"
#include "settings/view/Controls.h"
#include "settings/view/WindowMemory.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kColumns = 10;
constexpr int kPicture = 46;
// The window's width less a margin of 44 on either side, 672; it has to agree with the page
// holder's width in WelcomeWindow.
constexpr int kPageWidth = 760 - 2 * 44;
constexpr int kColumnGap = 4;

// The widest cat name in `font`, with the room a cell keeps at its sides.
int nameRoom(const QFont& font) {
    const QFontMetrics fm(font);
    int widest = 0;
    for (const CatBreed& cat : CatBreed::all())
        widest = std::max(widest, fm.horizontalAdvance(cat.name));
    return widest + 4 + 2;
}
} // namespace

QWidget* makeTourCatPicker(DeskSettings& settings, CatImageCache* images, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    // The cats' names in the small caption size; the columns widen to the longest name, as
    // far as the page allows, and only past that does the caption shrink.
    const int widest = (kPageWidth - (kColumns - 1) * kColumnGap) / kColumns;
    QFont caption = TourPaint::font(11);
    // Ten columns with nine gaps of 4 leave (672 - 36) / 10 = 63 points for a column. The caption
    // loses a pixel a turn while the longest name needs more, and stops at 9 even if that name is
    // still too wide.
    while (nameRoom(caption) > widest && caption.pixelSize() > 9)
        caption.setPixelSize(caption.pixelSize() - 1);
    box->setFont(caption);
    auto* grid = new CatGrid(kColumns, kPicture, images, box);
    // At least the picture and 8 more, 54, and at most 63: a longest name that needs 50 still gets
    // 54, and one that needs 70 is held to 63.
    const int column = std::clamp(nameRoom(caption), kPicture + 8, widest);
    // cell() returning null ends the loop, so the number of breeds isn't repeated here.
    for (int i = 0; QAbstractButton* cell = grid->cell(i); ++i)
        cell->setFixedWidth(column);
    // At the widest column this is 10 * 63 + 36 = 666, still inside the page's 672.
    grid->setFixedWidth(kColumns * column + (kColumns - 1) * kColumnGap);
    // Each cell keeps room above and below its picture for the selection ring; the tour's
    // page has no height to spare, so here the rows touch and that room is their gap.
    if (auto* rows = qobject_cast<QGridLayout*>(grid->layout()))
        rows->setVerticalSpacing(0);
    // Set before picked is connected, so showing the stored breed can't write it back to the
    // settings.
    grid->setSelection(settings.breed());
    QObject::connect(grid, &CatGrid::picked, grid,
                     [&settings](const QString& id) { settings.setBreed(id); });
    // A breed changed elsewhere moves the selection here too; with the grid as receiver the
    // connection ends when the grid goes.
    QObject::connect(&settings, &DeskSettings::breedChanged, grid, &CatGrid::setSelection);
    v->addWidget(grid, 0, Qt::AlignHCenter);

    QStringList labels;
    for (const CatSizeChoice& c : catSizeChoices())
        labels << c.label;
    auto* size = new SegmentedControl(labels, box);
    size->setObjectName(QStringLiteral("catSize"));
    // The settings keep the size in points and the control an index. The labels were added in the
    // order of catSizeChoices(), which is what lets at(i) below find the choice behind segment i.
    size->setSelected(catSizeIndex(settings.catSize()));
    QObject::connect(size, &SegmentedControl::activated, size,
                     [&settings](int i) { settings.setCatSize(catSizeChoices().at(i).points); });
    QObject::connect(&settings, &DeskSettings::catSizeChanged, size,
                     [size](double value) { size->setSelected(catSizeIndex(value)); });
    size->setFont(TourPaint::font(13));
    size->setFixedSize(340, 22);
    v->addWidget(size, 0, Qt::AlignLeft);
    return box;
}

std::unique_ptr<OnboardingWindow> makeWelcomeTour(DeskCore& core, WindowHooks& hooks) {
    // Static, because the services keep a pointer to it and the extensionsPage function uses it
    // after this call has returned.
    static GioDefaultBrowser defaultBrowser;
    const PlatformServices& p = core.platform();
    WelcomeServices services{core.settings(), core.stats(), *p.scheduler, *p.workspace,
                             *p.automation};
    services.focus = &core.focus();
    services.windows = p.windows;
    services.hooks = &hooks;
    services.defaultBrowser = &defaultBrowser;
    // The functions below capture plain pointers by value rather than this call's locals, since
    // they run after it has returned.
    const Clock* clock = p.clock;
    services.stages.wallTime = [clock] { return clock->wallTime(); };
    services.stages.random = p.random;
    services.stages.liveCat = [](const QString& breed, const QString& anim, QWidget* parent) {
        return new LiveCatView(breed, anim, parent);
    };
    services.stages.setCatBreed = [](QWidget* cat, const QString& breed) {
        if (auto* live = qobject_cast<LiveCatView*>(cat))
            live->setBreed(breed);
    };
    services.stages.drawCatAhead = [](const QString& breed, const QString& anim, const QSize& size,
                                      double ratio) {
        return LiveCatView::drawAhead(breed, anim, size, ratio);
    };
    // The extensions page of the default browser when it is one of ours, else of the first
    // one installed.
    Workspace* installedOn = p.workspace;
    services.stages.extensionsPage = [installedOn] {
        std::optional<QString> id;
        if (const auto handler = defaultBrowser.httpsHandler())
            id = handler->bundleID;
        QStringList ids;
        if (id)
            ids << *id;
        for (const Browser& b : Browser::installed(*installedOn))
            ids << b.bundleID;
        // The default browser's id comes first and may turn up again in the installed list, which
        // does no harm as the first match wins. A default browser without a row, or with no page
        // in its row, is passed over for the next candidate; if none fits, the caller gets an
        // empty string.
        for (const QString& candidate : ids) {
            if (const LinuxBrowser* row = linuxBrowser(candidate);
                row && !row->extensionsPage.empty())
                return toQString(row->extensionsPage);
        }
        return QString();
    };
    services.stages.siteIcon = [](QPainter& painter, const QString& pattern, const QRectF& r) {
        SiteIcon::paintIcon(painter, r, pattern);
    };
    DeskSettings* settings = &core.settings();
    CatImageCache* images = &core.images();
    services.catPicker = [settings, images](QWidget* parent) {
        return makeTourCatPicker(*settings, images, parent);
    };
    BrowserScript* script = &core.script();
    Workspace* workspace = p.workspace;
    Scheduler* scheduler = p.scheduler;
    services.permissionList = [script, workspace, scheduler](QWidget* parent) {
        return new BrowserListView(*script, *workspace, *scheduler, parent);
    };
    // The factory keeps its own copy of the services, so the local one may end with this function.
    auto controller = std::make_unique<OnboardingWindow>(
        OnboardingWindow::Context{core.settings(), hooks, p.appWindows, p.loginItem},
        welcomeWindowFactory(services));
    watchForQuit(*controller);
    // The window and its cats' pictures go once its close has returned.
    auto* memory = new WindowMemory(*p.scheduler, images, controller.get());
    QObject::connect(controller.get(), &OnboardingWindow::closed, memory,
                     &WindowMemory::windowGone);
    return controller;
}
