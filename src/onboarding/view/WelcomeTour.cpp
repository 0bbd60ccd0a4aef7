/*
 * Builds the welcome tour from the program's shared objects and finds out which browser the
 * desktop opens web links with. makeWelcomeTour fills a WelcomeServices with pointers and small
 * functions, so that the window code gets its clock, cats, site tiles, picker and browser list
 * without reaching into the core itself. It then creates the controller, gives it a factory for
 * the window and attaches the quit handling. The services point into the DeskCore, so the core and
 * the hooks must outlive the returned controller.
 */
#include "onboarding/view/WelcomeTour.h"

#include "cat/view/LiveCatView.h"
#include "guard/DeskCore.h"
#include "model/DeskSettings.h"
#include "onboarding/view/TourStages.h"
#include "onboarding/view/WelcomeWindow.h"
#include "platform/Clock.h"
#include "platform/linux/LinuxBrowsers.h"
#include "settings/PaneTexts.h"
#include "settings/view/BrowserListView.h"
#include "settings/view/CatGrid.h"
#include "settings/view/Controls.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

// Compares file names, so "/usr/bin/foo" and "foo" give the same result; a launcher can also match
// by its full path. The first match in table order wins when two browsers share a name. A path
// that ends in a slash has no file name and matches nothing.
std::optional<QString> XdgDefaultBrowser::bundleIDForProgram(const QString& program) {
    const QString base = QFileInfo(program).fileName();
    if (base.isEmpty())
        return std::nullopt;
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        for (std::string_view c : filled(b.commands)) {
            if (toQString(c) == base)
                return toQString(b.bundleID);
        }
        for (std::string_view l : filled(b.launchers)) {
            if (toQString(l) == program || QFileInfo(toQString(l)).fileName() == base)
                return toQString(b.bundleID);
        }
    }
    return std::nullopt;
}

// Gets the entry's id from the tool, finds that file and reads its name and program. The calling
// thread can block for about five seconds. A program outside the table still gives a handler, with
// a name but no bundleID.
std::optional<DefaultWebHandler> XdgDefaultBrowser::httpsHandler() const {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-settings"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess query;
    query.start(tool, {QStringLiteral("get"), QStringLiteral("default-web-browser")});
    // False when the tool can't start as well as when it runs past the limit; in the second case
    // QProcess kills it as query goes out of scope.
    if (!query.waitForFinished(5000) || query.exitCode() != 0)
        return std::nullopt;
    const QString id = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    // A desktop entry's id, nothing that could climb out of the applications folders.
    if (!id.endsWith(QLatin1String(".desktop")) || id.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    if (file.isEmpty())
        return std::nullopt;
    QSettings entry(file, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    DefaultWebHandler handler;
    handler.displayName = entry.value(QStringLiteral("Name")).toString();
    const QString exec = entry.value(QStringLiteral("Exec")).toString();
    // Only the program counts, without its arguments: "/usr/bin/foo %u" becomes "/usr/bin/foo".
    handler.bundleID = bundleIDForProgram(exec.section(QLatin1Char(' '), 0, 0));
    // Cuts the eight characters of ".desktop", which the check above has made certain are there:
    // "foo.desktop" gives "foo".
    if (handler.displayName.isEmpty())
        handler.displayName = id.chopped(8);
    return handler;
}

QWidget* makeTourCatPicker(DeskSettings& settings, CatImageCache* images, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    // The cats' names in the small caption size.
    box->setFont(TourPaint::font(11));
    auto* grid = new CatGrid(10, 46, images, box);
    // Each cell keeps room above and below its picture for the selection ring; the tour's
    // page has no height to spare, so here the rows touch and that room is their gap.
    if (auto* rows = qobject_cast<QGridLayout*>(grid->layout()))
        rows->setVerticalSpacing(0);
    grid->setSelection(settings.breed());
    // A click only writes to the settings, and their signal moves the selection, so a breed
    // changed elsewhere shows here too. The grid is the context of both connections, which end
    // with it.
    QObject::connect(grid, &CatGrid::picked, grid,
                     [&settings](const QString& id) { settings.setBreed(id); });
    QObject::connect(&settings, &DeskSettings::breedChanged, grid, &CatGrid::setSelection);
    v->addWidget(grid, 0, Qt::AlignHCenter);

    QStringList labels;
    for (const CatSizeChoice& c : catSizeChoices())
        labels << c.label;
    auto* size = new SegmentedControl(labels, box);
    size->setObjectName(QStringLiteral("catSize"));
    size->setSelected(catSizeIndex(settings.catSize()));
    // The labels were added in the order of catSizeChoices(), so a segment's index is also the
    // index of its choice. catSizeIndex goes the other way, from points back to the segment.
    QObject::connect(size, &SegmentedControl::activated, size,
                     [&settings](int i) { settings.setCatSize(catSizeChoices().at(i).points); });
    QObject::connect(&settings, &DeskSettings::catSizeChanged, size,
                     [size](double value) { size->setSelected(catSizeIndex(value)); });
    // Set on the control itself, which would otherwise inherit the box's smaller caption font.
    size->setFont(TourPaint::font(13));
    size->setFixedSize(340, 22);
    v->addWidget(size, 0, Qt::AlignLeft);
    return box;
}

std::unique_ptr<OnboardingWindow> makeWelcomeTour(DeskCore& core, WindowHooks& hooks) {
    // Registers the resources that hold the scene page; Qt needs this call when they are linked in
    // from a static library.
    Q_INIT_RESOURCE(scene);
    // Static because the services keep a plain pointer to it for as long as the tour lives.
    static XdgDefaultBrowser defaultBrowser;
    const PlatformServices& p = core.platform();
    WelcomeServices services{core.settings(), core.stats(), *p.scheduler, *p.workspace,
                             *p.automation};
    services.focus = &core.focus();
    services.hooks = &hooks;
    services.defaultBrowser = &defaultBrowser;
    const Clock* clock = p.clock;
    services.stages.wallTime = [clock] { return clock->wallTime(); };
    services.stages.random = p.random;
    services.stages.liveCat = [](const QString& breed, const QString& anim, QWidget* parent) {
        return new LiveCatView(breed, anim, parent);
    };
    services.stages.siteIcon = [](QPainter& painter, const QString& pattern, const QRectF& r) {
        SiteIcon::paintIcon(painter, r, pattern);
    };
    // The functions below run after this one has returned, so they capture pointers by value and
    // no reference to a local.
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
    services.scenePage = QUrl(QStringLiteral("qrc:/desk-scene.html"));
    auto controller = std::make_unique<OnboardingWindow>(
        OnboardingWindow::Context{core.settings(), hooks, p.appWindows, p.loginItem},
        welcomeWindowFactory(services));
    // The watcher keeps a reference to the controller, which stays valid on return because only
    // the unique_ptr moves, not the object.
    watchForQuit(*controller);
    return controller;
}
