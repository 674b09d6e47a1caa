#include "gui/ui/GUI.h"
#include "base/LogCategories.h"

#include "app/ConfigFile.h"
#include "app/DataFolder.h"
#include "base/ShownText.h"
#include "app/EndSignals.h"
#include "app/GeneralConfData.h"
#include "app/RegularFile.h"
#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/Events.h"
#include "comm/VersionDictionary.h"
#include "dictionaries/AppDictionary.h"
#include "dictionaries/GearboxDescriptor.h"
#include "gui/IoData.h"
#include "gui/IoItemModel.h"
#include "gui/ui/AboutDialog.h"
#include "gui/ui/AdaptationMenuWidget.h"
#include "gui/ui/AdaptationWidget.h"
#include "gui/ui/CandumpWidget.h"
#include "gui/ui/CustomButtonsWidget.h"
#include "gui/ui/DriverIoDataWidget.h"
#include "gui/ui/FaultStatusWidget.h"
#include "gui/ui/FrameOnScreen.h"
#include "comm/ui/GcuChooser.h"
#include "gui/ui/GeneralConfWidget.h"
#include "gui/ui/IoDataWidget.h"
#include "gui/ui/LiveDataWidget.h"
#include "gui/ui/PopupWindow.h"
#include "gui/ui/Question.h"
#include "gui/ui/Shell.h"
#include "gui/ui/StatusBarWidget.h"
#include "io/GuiDictionary.h"
#include "io/IoContainerExtender.h"
#include "loader/ui/NewLoaderGUI.h"
#include "loader/UpdateServer.h"
#include "logger/LogContainer.h"
#include "logger/Logger.h"
#include "logger/ui/LoggerView.h"
#include "logger/ui/LogViewer.h"
#include "maps/MapData.h"
#include "maps/ui/MapDataModel.h"
#include "maps/ui/MapDataView.h"
#include "maps/ui/MapDataWidget.h"
#include "maps/VisualConfig.h"
#include "resources/ui/SuiteResources.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHostAddress>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

bool GUI::cheatsOn = false;

namespace {

const char *const HelpWikiHost = "wiki.daz-suite.example";

const char *const RoundBoxOn = "margin: 11px;border: 1px solid black;border-radius: 26px;background: #65fe08;"
                               "color: black;qproperty-alignment: AlignCenter;";
const char *const RoundBoxOff = "margin: 11px;border: 1px solid black;border-radius: 26px;background: red;"
                                "color: black;qproperty-alignment: AlignCenter;";

const int TransientMessageMs = 750;
const int UpdateCheckDelayMs = 1000;
const int PopupAheadMs = 500;
const int StatusMessageMs = 6000;

void sendPlainEvent(QObject *target, CustomEvent::Type type)
{
    if (!target)
        return;
    QEvent event(CustomEvent::type(type));
    QCoreApplication::sendEvent(target, &event);
}

void postPlainEvent(QObject *target, CustomEvent::Type type)
{
    if (target)
        QCoreApplication::postEvent(target, new QEvent(CustomEvent::type(type)));
}

// The informative text takes no format of its own: a reason that came from
// a port or a GCU is shown as it stands, never as markup.
void setPlainInformativeText(QMessageBox *box, const QString &text)
{
    if (text.isEmpty())
        return;
    if (!Qt::mightBeRichText(text)) {
        box->setInformativeText(text);
        return;
    }
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    box->setInformativeText(QStringLiteral("<p>%1</p>").arg(html));
}

// A log or CAN dump file that failed mid-run is said at once, without
// stopping anything: the box waits for the user while the run goes on.
void sayFileFailed(QWidget *parent, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText); // a path is shown as it stands
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Width a scroll area needs around content of the given width, with room
// for its vertical scroll bar.
int aroundContent(const QScrollArea *area, int contentWidth)
{
    return contentWidth + 2 * area->frameWidth() + area->verticalScrollBar()->sizeHint().width();
}

bool isLoopback(const QString &host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

GUI::GUI(QObject *link, QWidget *parent)
    : QMainWindow(parent), commService(link)
{
    initSuiteResources();

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Images/DAZ_window_icon.png")));
    setWindowTitle(QStringLiteral("ROD UDAVIZ suite"));

    expertShortcut = new QShortcut(QKeySequence(Qt::CTRL + Qt::META + Qt::Key_J), this);
    connect(expertShortcut, &QShortcut::activated, this, &GUI::enableCheats);

    setContentsMargins(0, 0, 0, 0);

    createCentralWidget();
    centralWidget()->show();

    createMenuBar();

    createShortcuts();
    connectLink();

    connect(&AppManager::st, &StateTracker::connectionStatusChanged, this, &GUI::event_gcuConnectionStatusChanged);

    setWindowState(Qt::WindowMaximized);
    setWindowFlags(Qt::CustomizeWindowHint);
    show();

    // The check's network set-up costs about as much as a good part of the
    // window: it waits until the window is up.
    QTimer::singleShot(UpdateCheckDelayMs, this, &GUI::startUpdateCheck);
    // The message popup is first shown at the first Connect, where building
    // it and its window would hold back the GCU's answers; it is built,
    // hidden, once the window is up.
    QTimer::singleShot(PopupAheadMs, this, [this] { popup()->winId(); });

    initialized = true;
}

GUI::~GUI()
{
    // The docks leave while the window is whole: a dock that leaves a tab
    // group makes its neighbour current, which must not happen in a window
    // that is being torn down.
    if (mapDataView)
        mapDataView->setModel(nullptr);
    if (mapDataWidget)
        mapDataWidget->depopulate();
    // The general settings window has no parent; it takes the general
    // configuration widget with it.
    generalConfWidget = nullptr;
    delete generalConfWidgetScroll;
    generalConfWidgetScroll = nullptr;
    if (auto *link = qobject_cast<CommService *>(m_linkGuard.data()))
        link->setPortChooser(nullptr);
}

// ---------------------------------------------------------------- building

void GUI::createStartupScreen(QWidget *parent)
{
    startupScreen = new QWidget(parent);
    startupScreen->setStyleSheet(QStringLiteral("background: black;"));
    auto *layout = new QVBoxLayout(startupScreen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);

    auto *logo = new QLabel(startupScreen);
    logo->setAlignment(Qt::AlignCenter);
    logo->setContentsMargins(0, 0, 20, 0);
    // The logo fills Qt's default widget size (640 x 480), keeping its
    // aspect; it sets the window's least width, so it leaves the window room
    // on a laptop screen. Scaled once, straight to the size it is shown at.
    const QPixmap original(QStringLiteral(":/Images/dazSuiteLogoVantixv2.png"));
    QSize logoSize = original.size().scaled(QSize(640, 480), Qt::KeepAspectRatioByExpanding);
    Qt::TransformationMode mode = Qt::FastTransformation;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const int roomForLogo = screen->availableGeometry().width() * 3 / 4;
        if (logoSize.width() > roomForLogo) {
            logoSize = original.size().scaled(QSize(roomForLogo, QWIDGETSIZE_MAX), Qt::KeepAspectRatio);
            mode = Qt::SmoothTransformation;
        }
    }
    if (!original.isNull())
        logo->setPixmap(original.scaled(logoSize, Qt::IgnoreAspectRatio, mode));
    layout->addWidget(logo);

    welcomeText = new QLabel(startupScreen);
    welcomeText->setObjectName(QStringLiteral("welcomeText"));
    welcomeText->setAlignment(Qt::AlignCenter);
    welcomeText->setText(QStringLiteral("v%1%2").arg(
        VersionDictionary::getLastVersion(),
        QStringLiteral("\nDownload config from GCU or file \n\n Help and guides: ") + QLatin1String(HelpWikiHost)));
    layout->addWidget(welcomeText);
}

void GUI::createCentralWidget()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);
    // Every widget is built in its final parent: moving a built subtree to
    // another parent styles all of it again.
    auto *vertical = new QSplitter(Qt::Vertical, central);
    layout->addWidget(vertical);

    createStartupScreen(vertical);
    vertical->addWidget(startupScreen);

    mainArea = new QWidget(vertical);
    mainArea->hide();
    auto *mainLayout = new QVBoxLayout(mainArea);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    auto *horizontal = new QSplitter(Qt::Horizontal, mainArea);
    mainLayout->addWidget(horizontal);
    vertical->addWidget(mainArea);
    vertical->setStretchFactor(1, 0);

    // Each plot keeps the height it can be read at; many plots scroll in
    // their pane instead of growing the window past the screen.
    loggerScroll = new QScrollArea(vertical);
    loggerScroll->setFrameShape(QFrame::NoFrame);
    loggerScroll->setWidgetResizable(true);
    loggerView = new LoggerView(loggerScroll->viewport());
    loggerScroll->setWidget(loggerView);
    loggerView->hide();
    loggerScroll->hide();
    vertical->addWidget(loggerScroll);
    vertical->setStretchFactor(2, 0);
    m_vertical = vertical;
    m_loggerLeast = loggerView->minimumHeight();
    loggerView->installEventFilter(this);
    // A view that already fills its pane is not resized when its least
    // height falls; the pane is asked to lay it out again.
    loggerScroll->viewport()->installEventFilter(this);
    // Where the user puts the handle holds: nothing is given back past it.
    connect(vertical, &QSplitter::splitterMoved, this, [this] { m_loggerTaken = 0; });

    // The panels are hidden until asked for: each is measured when first shown.
    ioDataScroll = new QScrollArea(horizontal);
    ioDataScroll->hide();
    ioDataScroll->setWidgetResizable(true);
    ioData = new IoDataWidget(commService, ioDataScroll->viewport());
    ioData->resize(ioDataScroll->viewport()->size());
    ioDataScroll->setWidget(ioData);
    // Preferred, not Minimum: a splitter holds a Minimum widget at its size
    // hint, so the panel could not give way as sharePanelWidths() asks.
    ioDataScroll->setSizePolicy(QSizePolicy::Preferred, ioDataScroll->sizePolicy().verticalPolicy());

    driverIoDataScroll = new QScrollArea(horizontal);
    driverIoDataScroll->hide();
    driverIoDataScroll->setWidgetResizable(true);
    driverIoDataWidget = new DriverIoDataWidget(driverIoDataScroll->viewport());
    driverIoDataWidget->resize(driverIoDataScroll->viewport()->size());
    driverIoDataScroll->setWidget(driverIoDataWidget);
    driverIoDataScroll->setSizePolicy(QSizePolicy::Maximum, driverIoDataScroll->sizePolicy().verticalPolicy());

    // The tree of maps beside the dock area, 2 : 9.
    mapsArea = new QSplitter(Qt::Horizontal, horizontal);
    mapsArea->setSizePolicy(QSizePolicy::Preferred, ioDataScroll->sizePolicy().verticalPolicy());
    mapsArea->setHandleWidth(0);
    mapDataView = new MapDataView(mapsArea);
    mapDataView->setHeaderHidden(true);
    mapDataView->collapseAll();
    mapDataWidget = new MapDataWidget(mapsArea);
    mapDataWidget->setObjectName(QStringLiteral("MapDataWidgetObject"));
    // What the GCU refused while live tuning stays in sight a while.
    connect(mapDataWidget, &MapDataWidget::statusMessage, this,
            [this](const QString &text) { statusBar()->showMessage(text, StatusMessageMs); });
    mapsArea->addWidget(mapDataView);
    mapsArea->addWidget(mapDataWidget);
    mapsArea->setStretchFactor(0, 2);
    mapsArea->setStretchFactor(1, 9);
    mapsArea->hide();

    horizontal->addWidget(ioDataScroll);
    horizontal->addWidget(driverIoDataScroll);
    horizontal->addWidget(mapsArea);
    for (int i = 0; i < horizontal->count(); ++i) {
        horizontal->setStretchFactor(i, 0);
        horizontal->setCollapsible(i, false);
    }
    // Width that the window gains or loses goes to the dock area; the
    // panels and the tree keep what sharePanelWidths() gave them.
    horizontal->setStretchFactor(2, 1);
    mapsArea->setStretchFactor(0, 0);
    mapsArea->setStretchFactor(1, 1);
    m_panels = horizontal;

    pauseShortcut = new QShortcut(QKeySequence(Qt::Key_Space), this);
    connect(pauseShortcut, &QShortcut::activated, loggerView, &LoggerView::setPauseLogger);

    setCentralWidget(central);
}

void GUI::createGeneralSettingsWindow()
{
    generalConfWidgetScroll = new QScrollArea();
    generalConfWidgetScroll->setWidgetResizable(true);
    generalConfWidgetScroll->setWindowTitle(QStringLiteral("General settings.."));
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
    const int width = static_cast<int>(screen.width() * 0.7);
    const int height = static_cast<int>(screen.height() * 0.9);
    // Not fixed: the window stays on the screen and scrolls inside itself.
    generalConfWidgetScroll->resize(width, height);
    generalConfWidgetScroll->setMaximumSize(screen.size());
    generalConfWidgetScroll->move(screen.x() + (screen.width() - width) / 2, screen.y());
    generalConfWidgetScroll->installEventFilter(this);
    FrameOnScreen::keep(generalConfWidgetScroll);
    qCDebug(lcGui) << "Size there x: " << width;
    qCDebug(lcGui) << "Size there y: " << height;
}

// As it is shown, the general settings window widens to its columns where
// the screen has the room, and stays on the screen where it has not.
void GUI::fitGeneralSettingsWindow()
{
    QScrollArea *window = generalConfWidgetScroll;
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    window->setMaximumSize(available.size());
    int width = window->width();
    if (QWidget *content = window->widget())
        width = qMax(width, aroundContent(window, content->minimumSizeHint().width()));
    width = qMin(width, available.width());
    const int height = qMin(window->height(), available.height());
    window->resize(width, height);
    window->move(available.left() + (available.width() - window->frameGeometry().width()) / 2, window->y());
    // The frame (title bar and borders) stays on the screen as well.
    FrameOnScreen::place(window);
}

bool GUI::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == generalConfWidgetScroll && event->type() == QEvent::Show)
        fitGeneralSettingsWindow();
    // A plot added raises the plots' least height, which resizes the view;
    // one removed lowers it.
    const bool loggerLaidOut = (watched == loggerView && event->type() == QEvent::Resize)
                               || (loggerScroll && watched == loggerScroll->viewport()
                                   && event->type() == QEvent::LayoutRequest);
    if (loggerLaidOut && loggerView->minimumHeight() != m_loggerLeast) {
        const bool more = loggerView->minimumHeight() > m_loggerLeast;
        m_loggerLeast = loggerView->minimumHeight();
        if (more)
            growLoggerPane();
        else
            shrinkLoggerPane();
    }
    return QMainWindow::eventFilter(watched, event);
}

void GUI::growLoggerPane()
{
    if (!loggerScroll->isVisible() || !mainArea->isVisible())
        return;
    QList<int> sizes = m_vertical->sizes();
    const int logger = m_vertical->indexOf(loggerScroll);
    const int main = m_vertical->indexOf(mainArea);
    const int needed = m_loggerLeast + 2 * loggerScroll->frameWidth();
    if (sizes.value(logger) >= needed)
        return;
    // The main area keeps the least it needs (more with maps shown).
    const int mainLeast = qMax(mainArea->minimumSizeHint().height(), mainArea->minimumHeight());
    const int spare = qMax(0, sizes.at(main) - mainLeast);
    const int taken = qMin(spare, needed - sizes.at(logger));
    sizes[main] -= taken;
    sizes[logger] += taken;
    m_loggerTaken += taken;
    m_vertical->setSizes(sizes);
}

void GUI::shrinkLoggerPane()
{
    if (m_loggerTaken <= 0 || !loggerScroll->isVisible() || !mainArea->isVisible())
        return;
    QList<int> sizes = m_vertical->sizes();
    const int logger = m_vertical->indexOf(loggerScroll);
    const int main = m_vertical->indexOf(mainArea);
    const int needed = m_loggerLeast + 2 * loggerScroll->frameWidth();
    const int given = qMin(m_loggerTaken, qMax(0, sizes.at(logger) - needed));
    if (given <= 0)
        return;
    sizes[logger] -= given;
    sizes[main] += given;
    m_loggerTaken -= given;
    m_vertical->setSizes(sizes);
}

void GUI::createMenuBar()
{
    QMenuBar *bar = menuBar();

    fileMenu = bar->addMenu(QStringLiteral("File"));
    saveAction = fileMenu->addAction(QStringLiteral("Save config to file..."));
    connect(saveAction, &QAction::triggered, this, &GUI::saveToFile);
    loadAction = fileMenu->addAction(QStringLiteral("Load config from file..."));
    connect(loadAction, &QAction::triggered, this, &GUI::loadFromFile);
    openDataFolderAction = fileMenu->addAction(QStringLiteral("Open DAZ data folder"));
    connect(openDataFolderAction, &QAction::triggered, this, &GUI::openFileDictionary);

    ioMenu = bar->addMenu(QStringLiteral("I/O Configuration"));
    ioMenuShowIoConfAction = ioMenu->addAction(QStringLiteral("Show I/O configuration"));
    ioMenuShowIoConfAction->setCheckable(true);
    ioMenuShowIoConfAction->setChecked(false);
    connect(ioMenuShowIoConfAction, &QAction::triggered, ioDataScroll, &QWidget::setVisible);
    viewAllAction = ioMenu->addAction(QStringLiteral("View all"));
    connect(viewAllAction, &QAction::triggered, this, &GUI::viewAllIoTypes);
    hideAllAction = ioMenu->addAction(QStringLiteral("Hide all"));
    connect(hideAllAction, &QAction::triggered, this, &GUI::hideAllIoTypes);
    ioMenu->addSeparator();

    systemMenu = bar->addMenu(QStringLiteral("System setup"));
    deviceModeAction = systemMenu->addAction(QStringLiteral("Device mode..."));
    connect(deviceModeAction, &QAction::triggered, this, &GUI::triggerGearboxSelection);
    generalSettingsAction = systemMenu->addAction(QStringLiteral("General settings..."));
    generalSettingsAction->setEnabled(false);

    deviceMenu = bar->addMenu(QStringLiteral("Device"));
    deviceMenu->addSeparator();
    connectAction = deviceMenu->addAction(QStringLiteral("Connect to device"));
    m_connectActionConnection = connect(connectAction, &QAction::triggered, this, &GUI::triggerGcuConnect);
    downloadAction = deviceMenu->addAction(QStringLiteral("Download configuration from DAZ"));
    connect(downloadAction, &QAction::triggered, this, &GUI::triggerConfigDownload);
    sendAction = deviceMenu->addAction(QStringLiteral("Send configuration to DAZ"));
    connect(sendAction, &QAction::triggered, this, &GUI::triggerConfigUpload);
    rebootAction = deviceMenu->addAction(QStringLiteral("Reboot device"));
    connect(rebootAction, &QAction::triggered, this, &GUI::triggerGcuReset);
    candumpAction = deviceMenu->addAction(QStringLiteral("Open Candump Window"));
    connect(candumpAction, &QAction::triggered, this, &GUI::triggerStartCandump);
    loaderAction = deviceMenu->addAction(QStringLiteral("Firmware loader"));
    connect(loaderAction, &QAction::triggered, this, &GUI::triggerStartLoader);
    startLoggerAction = deviceMenu->addAction(QStringLiteral("Start data logger"));
    startLoggerAction->setCheckable(true);
    startLoggerAction->setChecked(false);
    connect(startLoggerAction, &QAction::triggered, this, &GUI::triggerDataLogger);
    connect(loggerView, &LoggerView::loggerStatusChanged, startLoggerAction, &QAction::setChecked);
    adaptationAction = deviceMenu->addAction(QStringLiteral("Adaptation (GCU)"));
    connect(adaptationAction, &QAction::triggered, this, [this] { adaptationMenu()->show(); });

    viewMenu = bar->addMenu(QStringLiteral("View"));
    showLoggerAction = viewMenu->addAction(QStringLiteral("Show data logger"));
    showLoggerAction->setCheckable(true);
    showLoggerAction->setChecked(false);
    connect(showLoggerAction, &QAction::triggered, this, [this](bool shown) {
        loggerScroll->setVisible(shown);
        loggerView->setVisible(shown);
    });
    showMapsAction = viewMenu->addAction(QStringLiteral("Show Maps"));
    showMapsAction->setCheckable(true);
    connect(showMapsAction, &QAction::triggered, mapsArea, &QWidget::setVisible);
    emit showMapsAction->triggered(true);
    showMapsAction->setChecked(true);
    showIoConfAction = viewMenu->addAction(QStringLiteral("Show I/O configuration"));
    showIoConfAction->setCheckable(true);
    showIoConfAction->setChecked(false);
    connect(showIoConfAction, &QAction::triggered, ioDataScroll, &QWidget::setVisible);
    showIoAssignmentAction = viewMenu->addAction(QStringLiteral("Show I/O assignment"));
    showIoAssignmentAction->setCheckable(true);
    showIoAssignmentAction->setChecked(false);
    connect(showIoAssignmentAction, &QAction::triggered, driverIoDataScroll, &QWidget::setVisible);
    ioSummaryAction = viewMenu->addAction(QStringLiteral("Show DAZ IO summary"));
    connect(ioSummaryAction, &QAction::triggered, this, &GUI::triggerGcuIoSummary);
    liveDataAction = viewMenu->addAction(QStringLiteral("Show DAZ live data"));
    liveDataAction->setEnabled(false);
    connect(liveDataAction, &QAction::triggered, this, &GUI::triggerGcuLiveData);
    openLogAction = viewMenu->addAction(QStringLiteral("Open Log"));
    connect(openLogAction, &QAction::triggered, this, &GUI::openNewLogViewer);

    aboutAction = bar->addAction(QStringLiteral("About"));
    connect(aboutAction, &QAction::triggered, this, &GUI::triggerShowAbout);

    ioDataScroll->hide();
    driverIoDataScroll->hide();

    for (QAction *panel : {ioMenuShowIoConfAction, showMapsAction, showIoConfAction, showIoAssignmentAction})
        connect(panel, &QAction::triggered, this, &GUI::schedulePanelWidths);

    installButtonStrip();
    updateDeviceActions();
}

void GUI::createShortcuts()
{
    saveAction->setShortcut(QKeySequence::Save);
    loadAction->setShortcut(QKeySequence::Open);
    connectAction->setShortcut(QKeySequence(Qt::SHIFT + Qt::Key_C));
    downloadAction->setShortcut(QKeySequence(Qt::SHIFT + Qt::Key_D));
    sendAction->setShortcut(QKeySequence(Qt::SHIFT + Qt::Key_S));
    rebootAction->setShortcut(QKeySequence(Qt::SHIFT + Qt::Key_R));
    startLoggerAction->setShortcut(QKeySequence(Qt::SHIFT + Qt::Key_E));
    showLoggerAction->setShortcut(QKeySequence(Qt::SHIFT + Qt::Key_W));
    showMapsAction->setShortcut(QKeySequence(Qt::SHIFT + Qt::Key_M));
    showIoConfAction->setShortcut(QKeySequence(Qt::SHIFT + Qt::Key_Q));
    showIoAssignmentAction->setShortcut(QKeySequence(Qt::SHIFT + Qt::Key_A));
    liveDataAction->setShortcut(QKeySequence(Qt::SHIFT + Qt::Key_G));
    openLogAction->setShortcut(QKeySequence(Qt::SHIFT + Qt::Key_F));
}

// The link reports to the user through signals; the window shows them and
// lends the link its GCU chooser.
void GUI::connectLink()
{
    m_linkGuard = commService;
    auto *link = qobject_cast<CommService *>(commService);
    if (!link)
        return;
    link->setPortChooser([this](const QList<ListedGcu> &gcus) { return chooseGcu(this, gcus); });
    connect(link, &CommService::statusTextChanged, this, &GUI::setStatusText);
    connect(link, &CommService::inputParamRefused, this, [this](int inputId, int paramId, int status) {
        statusBar()->showMessage(ioData->inputParamRefused(inputId, paramId, status), StatusMessageMs);
    });
    connect(link, &CommService::inputParamAccepted, this,
            [this](int inputId, int paramId) {
                if (ioData)
                    ioData->inputParamAccepted(inputId, paramId);
            });
    connect(link, &CommService::userMessage, this,
            [this](CommService::MessageLevel level, const QString &title, const QString &text,
                   const QString &detail) {
                if (m_downloadPending && level != CommService::Information)
                    downloadFailed(); // the download ended without a configuration
                QMessageBox box(level == CommService::Critical  ? QMessageBox::Critical
                                : level == CommService::Warning ? QMessageBox::Warning
                                                                : QMessageBox::Information,
                                title, text, QMessageBox::Ok, this);
                box.setTextFormat(Qt::PlainText);
                setPlainInformativeText(&box, detail);
                box.setDefaultButton(QMessageBox::Ok);
                box.exec();
            });
}

void GUI::installButtonStrip()
{
    if (enlargeButton) {
        enlargeButton->hide();
        enlargeButton->deleteLater();
        enlargeButton = nullptr;
    }
    customButtonsWidget = new CustomButtonsWidget(this, menuBar());
    menuBar()->setCornerWidget(customButtonsWidget, Qt::TopRightCorner);
    customButtonsWidget->show();
}

// ---------------------------------------------------------------- window modes

void GUI::goFullScreen()
{
    savedGeometry = saveGeometry();
    setWindowState(Qt::WindowMaximized);
    setWindowFlags(Qt::CustomizeWindowHint);
    installButtonStrip();
    show();
}

void GUI::FrameWindow()
{
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    if (customButtonsWidget) {
        // Called from the strip's own button: delete it later.
        customButtonsWidget->hide();
        customButtonsWidget->deleteLater();
        customButtonsWidget = nullptr;
    }
    enlargeButton = new QPushButton(menuBar());
    enlargeButton->setFixedSize(18, 18);
    enlargeButton->setIcon(QIcon(QStringLiteral(":/Images/icons8-enlarge-90.png")));
    enlargeButton->setIconSize(QSize(18, 18));
    if (!savedGeometry.isEmpty())
        restoreGeometry(savedGeometry);
    connect(enlargeButton, &QPushButton::released, this, &GUI::goFullScreen);
    menuBar()->setCornerWidget(enlargeButton, Qt::TopRightCorner);
    enlargeButton->show();
    show();
}

void GUI::minimizeWindow()
{
    showMinimized();
}

void GUI::closeEvent(QCloseEvent *event)
{
    // What the GCU runs and has not stored outlives the suite, but is lost
    // when the GCU restarts: said before the last chance to send it.
    const QString unstored = AppManager::st.unstoredLiveEdits();
    const QString question = unstored.isEmpty() ? QStringLiteral("Are you sure you want to quit?")
                                                : QStringLiteral("%1.\n\nAre you sure you want to quit?").arg(unstored);
    // A signal (a logout, a shutdown) has nobody to answer.
    const bool quit = EndSignals::received()
                      || Question::ask(this, QMessageBox::Warning, QApplication::applicationName(), question,
                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No);
    if (!quit) {
        event->ignore();
        return;
    }
    if (generalConfWidgetScroll)
        generalConfWidgetScroll->close();
    event->accept();
}

void GUI::showMainArea()
{
    startupScreen->hide();
    mainArea->show();
    // The splitter does not pass on that its least width has fallen with
    // the logo gone: the window would keep the logo's width as its least
    // until some other change, wider than a laptop screen where the
    // screen it was made for is a large one.
    centralWidget()->updateGeometry();
    schedulePanelWidths();
}

void GUI::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    schedulePanelWidths();
}

void GUI::schedulePanelWidths()
{
    if (m_panelWidthsPending)
        return;
    m_panelWidthsPending = true;
    QTimer::singleShot(0, this, [this] {
        m_panelWidthsPending = false;
        sharePanelWidths();
    });
}

namespace {

// Width of the tree of maps that shows the names whole: categories alone,
// or every name (whether its category is expanded or not).
int treeWidth(const QTreeView *tree, bool categoriesOnly)
{
    const QAbstractItemModel *model = tree->model();
    if (!model)
        return 0;
    QStyleOptionViewItem option;
    option.initFrom(tree);
    const int indent = tree->indentation();
    int widest = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex category = model->index(row, 0);
        widest = qMax(widest, indent + tree->itemDelegate()->sizeHint(option, category).width());
        if (categoriesOnly)
            continue;
        for (int child = 0; child < model->rowCount(category); ++child)
            widest = qMax(widest, 2 * indent
                                      + tree->itemDelegate()->sizeHint(option, model->index(child, 0, category)).width());
    }
    return widest + 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width() + 4;
}

} // namespace

// Each panel first gets what it holds: the IO tables the width of their
// widest shown table, the assignment panel the width of its columns, the
// tree of maps its longest name; the dock area takes the rest. When that is
// more than the window has, the assignment panel goes to fewer columns, the
// dock area gives way first, then the IO tables ("+" and "Del" stand first
// in every table), then the assignment panel (it scrolls sideways), then the
// tree down to its category names.
void GUI::sharePanelWidths()
{
    if (!m_panels || !mainArea->isVisible())
        return;
    const bool io = ioDataScroll->isVisibleTo(mainArea);
    const bool assignment = driverIoDataScroll->isVisibleTo(mainArea);
    const bool maps = mapsArea->isVisibleTo(mainArea);

    int ioNeed = 0;
    if (io) {
        int widest = 0;
        for (IoWidget *table : qAsConst(ioData->ioWidgets)) {
            if (!table || !table->isVisibleTo(ioData))
                continue;
            const int tableWidth = table->view->horizontalHeader()->length() + 2 * table->view->frameWidth();
            widest = qMax(widest, qMax(tableWidth, table->titleLabel->sizeHint().width()));
        }
        const QMargins m = ioData->layout()->contentsMargins();
        ioNeed = aroundContent(ioDataScroll, widest + m.left() + m.right());
    }
    const int treeAll = maps ? treeWidth(mapDataView, false) : 0;
    const int treeCategories = maps ? treeWidth(mapDataView, true) : 0;
    const int docksWanted = Size_MapDataWidget.width();
    const int docksLeast = 150;

    const int handles = m_panels->handleWidth() * (int(io) + int(assignment) + int(maps) - 1);
    const int width = m_panels->width() - qMax(0, handles);

    // The assignment panel takes as many columns as fit beside the whole
    // tree, the least dock area and the IO tables (which keep at least half
    // of what is left, or all they need): its labels are never cut by a
    // sideways scroll where one column less would fit.
    int assignmentNeed = 0;
    if (assignment) {
        const int forPanels = width - treeAll - (maps ? docksLeast : 0);
        const int room = forPanels - (io ? qMin(ioNeed, forPanels / 2) : 0);
        int columns = 3;
        while (columns > 1 && aroundContent(driverIoDataScroll, driverIoDataWidget->widthFor(columns)) > room)
            --columns;
        if (columns != driverIoDataWidget->columnCount()) {
            driverIoDataWidget->setColumnCount(columns);
            // The scroll area sizes its content anew only when asked: the
            // content's height changes with its columns.
            QCoreApplication::postEvent(driverIoDataScroll, new QEvent(QEvent::LayoutRequest));
        }
        assignmentNeed = aroundContent(driverIoDataScroll, driverIoDataWidget->widthFor(columns));
    }
    int tree = treeAll;
    int docks = maps ? docksWanted : 0;
    int over = ioNeed + assignmentNeed + tree + docks - width;
    auto giveWay = [&over](int &part, int least) {
        if (over <= 0 || part <= least)
            return;
        const int taken = qMin(over, part - least);
        part -= taken;
        over -= taken;
    };
    if (maps)
        giveWay(docks, docksLeast);
    if (over > 0) {
        // Then the IO tables ("+" and "Del" stand first, the tables scroll
        // inside), and only then the assignment panel, whose labels it cuts.
        const int panelLeast = 300;
        giveWay(ioNeed, qMin(ioNeed, panelLeast));
        giveWay(assignmentNeed, qMin(assignmentNeed, panelLeast));
    }
    if (maps)
        giveWay(tree, treeCategories);

    // What is left over goes to the dock area, or to the last panel shown.
    const int rest = width - ioNeed - assignmentNeed - tree - docks;
    if (maps)
        docks += qMax(0, rest);
    else if (assignment)
        assignmentNeed += qMax(0, rest);
    else
        ioNeed += qMax(0, rest);
    qCDebug(lcGui) << "panel widths" << ioNeed << assignmentNeed << tree << docks << "of" << width;
    m_panels->setSizes({ioNeed, assignmentNeed, tree + docks});
    // Before the first population the tree has nothing to measure.
    if (maps && tree > 0)
        mapsArea->setSizes({tree, docks});
}

// ---------------------------------------------------------------- messages

PopupWindow *GUI::popup()
{
    if (!popupWindow) {
        popupWindow = new PopupWindow(QStringLiteral("Text not set"), this);
        popupWindow->hide();
    }
    return popupWindow;
}

StatusBarWidget *GUI::ensureStatusBarWidget()
{
    if (!statusBarWidget) {
        statusBarWidget = new StatusBarWidget(commService, this);
        statusBarWidget->hide();
    }
    return statusBarWidget;
}

void GUI::showTransientMessage(const QString &text)
{
    statusBar()->showMessage(text, StatusMessageMs);
    popup()->setMessage(text);
    popupWindow->show();
    QTimer::singleShot(TransientMessageMs, popupWindow, &QWidget::hide);
}

void GUI::showProgressMessage(const QString &text)
{
    statusBar()->showMessage(text);
    popup()->setMessage(text);
    popupWindow->show();
}

void GUI::setStatusText(int box, const QString &text)
{
    if (QLabel *label = ensureStatusBarWidget()->statusLabels.value(static_cast<DriverWidgetStatus_e>(box))) {
        // What a GCU or a file reports is shown as it is, never as markup;
        // a serial number (of the GCU linked, or of a file loaded) so that
        // it cannot read as another.
        label->setTextFormat(Qt::PlainText);
        label->setText(box == DWS_SerialNo ? shownName(text) : text);
    }
}

void GUI::setDeviceDescStatusBar(QString s)
{
    setStatusText(4, s);
}

// ---------------------------------------------------------------- device requests

void GUI::updateDeviceActions()
{
    const bool deviceFree = m_connected && !m_sendRunning;
    sendAction->setEnabled(deviceFree);
    downloadAction->setEnabled(deviceFree);
    rebootAction->setEnabled(deviceFree);
    adaptationAction->setEnabled(deviceFree);
    candumpAction->setEnabled(m_connected);
    loaderAction->setEnabled(!m_sendRunning);
    // The link takes no request while an upload runs, a disconnection
    // neither: the item waits for the upload's end.
    connectAction->setEnabled(!m_sendRunning);
}

void GUI::setSendProcedureRunning(bool running)
{
    m_sendRunning = running;
    updateDeviceActions();
}

void GUI::event_gcuConnectionStatusChanged(bool gcuIsConnected)
{
    m_connected = gcuIsConnected;
    updateDeviceActions();
    disconnect(m_connectActionConnection);
    QLabel *box = ensureStatusBarWidget()->connectionLabel;
    if (gcuIsConnected) {
        connectAction->setText(QStringLiteral("Disconnect from GCU"));
        if (initialized)
            sendPlainEvent(commService, CustomEvent::MapTunerStart);
        m_connectActionConnection = connect(connectAction, &QAction::triggered, this, &GUI::triggerGcuDisconnect);
        box->setText(QStringLiteral("ON"));
        box->setStyleSheet(QLatin1String(RoundBoxOn));
        popup()->setMessage(QStringLiteral("GCU Connected"));
    } else {
        // No GCU, no fault count: an old one must not look current.
        statusBarWidget->faultStatusWidget->setText(QStringLiteral("Faults: -"));
        connectAction->setText(QStringLiteral("Connect to GCU"));
        m_connectActionConnection = connect(connectAction, &QAction::triggered, this, &GUI::triggerGcuConnect);
        box->setText(QStringLiteral("OFF"));
        box->setStyleSheet(QLatin1String(RoundBoxOff));
        popup()->setMessage(QStringLiteral("GCU Disconnected"));
    }
    popupWindow->show();
    QTimer::singleShot(TransientMessageMs, popupWindow, &QWidget::hide);
}

void GUI::triggerGcuConnect()
{
    if (!initialized)
        return;
    sendPlainEvent(commService, CustomEvent::Connect);
    postPlainEvent(commService, CustomEvent::FaultGetFaultsReq);
}

void GUI::triggerGcuDisconnect()
{
    if (!initialized)
        return;
    sendPlainEvent(commService, CustomEvent::Disconnect);
}

void GUI::triggerConfigUpload()
{
    showProgressMessage(QStringLiteral("Uploading configuration..."));
    setSendProcedureRunning(true);
    emit uploadConfigTrigger();
}

void GUI::triggerConfigDownload()
{
    if (!Question::ask(this, QMessageBox::Question, QStringLiteral("Download configuration"),
                       QStringLiteral("Warning! All unsaved data will be lost. Continue?"),
                       QMessageBox::Yes | QMessageBox::No))
        return;
    m_downloadPending = true;
    emit downloadConfigTrigger();
    // The answer may already have come (a synchronous link in tests).
    if (m_downloadPending)
        showProgressMessage(QStringLiteral("Downloading configuration..."));
}

void GUI::triggerGcuReset()
{
    const QString title = QStringLiteral("Reboot GCU");
    const auto gcuThere = [this, &title] {
        if (AppManager::st.gcuConnected)
            return true;
        QMessageBox box(QMessageBox::Warning, title, AdaptationWidget::noGcuText(), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return false;
    };
    if (!gcuThere())
        return;
    const bool yes = Question::ask(this, QMessageBox::Question, title,
                                   QStringLiteral("Warning! Make sure the car is STOPPED. Do you want to continue?"),
                                   QMessageBox::Yes | QMessageBox::No);
    // Asked again: the GCU may have gone while the question was open.
    if (yes && gcuThere())
        emit gcuResetTrigger();
}

void GUI::uploadSuccessful()
{
    setSendProcedureRunning(false);
    showTransientMessage(QStringLiteral("Configuration upload successful!"));
}

void GUI::uploadFailed(QString failType)
{
    setSendProcedureRunning(false);
    showTransientMessage(QStringLiteral("Upload failed: %1").arg(failType));
}

void GUI::downloadFailed()
{
    m_downloadPending = false;
    if (popupWindow)
        popupWindow->hide();
    statusBar()->clearMessage();
}

void GUI::downloadSuccessful()
{
    m_downloadPending = false;
    showTransientMessage(QStringLiteral("Configuration download successful!"));
    showMainArea();
}

void GUI::enableCheats()
{
    QMessageBox::warning(this, QStringLiteral("************************"), QStringLiteral("GOD MODE ON"));
    cheatsOn = true;
}

// ---------------------------------------------------------------- tool windows

void GUI::triggerStartCandump()
{
    delete candumpWidget.data();
    candumpWidget = new CandumpWidget(this);
    candumpWidget->setCommSerive(commService);
    // A dump started from an earlier window goes on: this one can stop it.
    if (commService)
        candumpWidget->setDumping(commService->property("candumpRunning").toBool());
    if (logger)
        logger->setCandumpWidget(candumpWidget);
    candumpWidget->show();
}

void GUI::triggerStartLoader()
{
    // The loader takes the GCU's port: the main window's link ends, and with
    // it the note that the GCU runs live edits it has not stored. That stays
    // true, so it is said.
    const QString unstored = AppManager::st.unstoredLiveEdits();
    delete loaderWindow.data();
    loaderWindow = new NewLoaderGUI(qobject_cast<CommService *>(commService), this);
    loaderWindow->show();
    if (unstored.isEmpty())
        return;
    auto *box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Firmware loader"),
        QStringLiteral("The main window is disconnected: the Firmware loader uses the GCU's port.\n\n%1. To send the "
                       "configuration, close the Firmware loader and connect again.")
            .arg(unstored),
        QMessageBox::Ok, loaderWindow);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void GUI::openNewLogViewer()
{
    // Where the logger writes: the GCU's own "Logs" folder when it has one.
    QDir logs(dataFolderPath());
    const QString serial = DataFolder::gcuFolderName(AppManager::st.connectedGcuSerial);
    if (!(!serial.isEmpty() && logs.cd(serial + QStringLiteral("/Logs"))))
        logs.cd(QStringLiteral("Logs"));
    const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open log file"), logs.absolutePath(),
                                                      QStringLiteral("Log Files (*.log)"));
    if (path.isEmpty())
        return;
    QString notAFile;
    if (!RegularFile::check(path, &notAFile)) {
        QMessageBox::warning(this, QStringLiteral("Open Log"),
                             QStringLiteral("The log file %1 cannot be opened: %2").arg(path, notAFile));
        return;
    }
    auto *container = new LogContainer(this);
    container->readFile(path);
    const QString problem = container->problemText();
    if (container->channelNames.isEmpty()) {
        // Nothing to plot: the message is all there is to show.
        delete container;
        QMessageBox::warning(this, QStringLiteral("Open Log"), problem);
        return;
    }
    auto *viewer = new LogViewer(container, this);
    viewer->show();
    if (!problem.isEmpty())
        QMessageBox::warning(viewer, QStringLiteral("Open Log"), problem);
}

void GUI::triggerDataLogger(bool start)
{
    if (start) {
        // Refused runs say why: the check mark alone going off again tells nothing.
        QString reason;
        if (!AppManager::st.gcuConnected)
            reason = QStringLiteral("No GCU is connected. Connect to the GCU first (Device > Connect to GCU).");
        else if (!logger)
            reason = QStringLiteral("No configuration is open. Choose a gearbox (System setup > Device mode...), "
                                    "load a configuration file or download the configuration from the GCU first.");
        if (!reason.isEmpty()) {
            startLoggerAction->setChecked(false);
            QMessageBox box(QMessageBox::Information, QStringLiteral("Start data logger"), reason, QMessageBox::Ok,
                            this);
            box.setTextFormat(Qt::PlainText);
            box.exec();
            return;
        }
    }
    loggerView->setDataLoggerStarted(start);
}

void GUI::triggerGearboxSelection()
{
    emit gearboxSelectionTrigger();
}

void GUI::triggerGcuIoSummary()
{
    emit gcuioSummaryTrigger();
}

void GUI::triggerGcuLiveData()
{
    if (!liveDataWidget) {
        liveDataWidget = new LiveDataWidget(commService, this);
        liveDataWidget->populate(m_loggableContainer, logger);
    }
    liveDataWidget->show();
}

void GUI::triggerShowAbout()
{
    if (!aboutDialog)
        aboutDialog = new AboutDialog(this);
    aboutDialog->show();
}

AdaptationMenuWidget *GUI::adaptationMenu()
{
    if (!adaptationMenuWidget) {
        adaptationMenuWidget = new AdaptationMenuWidget(this);
        adaptationMenuWidget->hide();
        adaptationMenuWidget->adaptationWidget->commService = commService;
        connect(adaptationMenuWidget->adaptationWidget, &AdaptationWidget::calibrationCancelled, this,
                &GUI::triggerGcuReset);
    }
    return adaptationMenuWidget;
}

// ---------------------------------------------------------------- files

QString GUI::dataFolderPath()
{
    // Only looks: each step is taken when that folder exists, so a missing
    // data folder shows its nearest existing parent.
    QDir dir(QDir::homePath());
    dir.cd(QStringLiteral("Documents"));
    dir.cd(QStringLiteral("ROD UDAVIZ data"));
    return dir.absolutePath();
}

void GUI::saveToFile()
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(dataFolderPath());
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setWindowTitle(QStringLiteral("Save config to file"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("gcu"));
    dialog.setNameFilters({QStringLiteral("DAZ Suite GCU files (*.gcu)"), QStringLiteral("Any files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    emit saveConfigToFile(dialog.selectedFiles().first());
}

void GUI::loadFromFile()
{
    if (!Question::ask(this, QMessageBox::Question, QStringLiteral("Load configuration from file"),
                       QStringLiteral("Warning! All unsaved data will be lost. Continue?"),
                       QMessageBox::Yes | QMessageBox::No))
        return;

    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(dataFolderPath());
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setWindowTitle(QStringLiteral("Load config from file"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({QStringLiteral("DAZ Suite GCU files (*.gcu)"), QStringLiteral("Any files (*)")});
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString path = dialog.selectedFiles().first();
        QByteArray bytes;
        QString error;
        if (!ConfigFile::readBytes(path, &bytes, &error)) {
            qCDebug(lcGui) << "void GUI::loadFromFile()" << "cannot open" << path << error;
            QMessageBox::warning(this, QStringLiteral("Configuration file error"),
                                 QStringLiteral("Couldn't read configuration from file \"%1\": %2")
                                     .arg(QFileInfo(path).fileName(), error));
            return;
        }
        lastOpenedFile = path;
        emit loadConfigFromFile(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    showMainArea();
}

void GUI::openFileDictionary()
{
    const QString path = QDir::toNativeSeparators(dataFolderPath());
    qCDebug(lcGui) << "Path" << path;
    if (Shell::instance()->showFolder(path))
        return;
    // Without a file manager the path is what the user needs: shown, and selectable to copy.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Open DAZ data folder"),
                    QStringLiteral("No file manager could show the data folder. It is:\n\n%1").arg(path),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

// ---------------------------------------------------------------- population

int GUI::selectGearbox(QStringList gearboxList)
{
    if (gearboxList.isEmpty()) {
        qCDebug(lcGui) << "int GUI::selectGearbox(QStringList)" << "no gearbox to choose from";
        return -1;
    }
    QString title = QStringLiteral("Select gearbox. [Warning! All unsaved data will be lost!!!]");
    for (;;) {
        QInputDialog chooser(this);
        chooser.setWindowTitle(title);
        chooser.setLabelText(QStringLiteral("Gearbox model:"));
        chooser.setComboBoxItems(gearboxList);
        chooser.setTextValue(gearboxList.first());
        chooser.setComboBoxEditable(false);
        // Wide enough for the title bar to show the title, warning included,
        // beside the window's icon and buttons.
        // (The dialog sizes itself to its contents: the width goes to its list.)
        QFont titleFont = chooser.font();
        titleFont.setBold(true);
        const int titleButtons = 8 * chooser.fontMetrics().height();
        const int screenWidth = chooser.screen() ? chooser.screen()->availableGeometry().width() : 1024;
        const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title) + titleButtons;
        if (auto *list = chooser.findChild<QComboBox *>())
            list->setMinimumWidth(qMin(screenWidth * 9 / 10, titleWidth));
        if (chooser.exec() != QDialog::Accepted)
            return -1;
        const QString chosen = chooser.textValue();
        const int row = gearboxList.indexOf(chosen);
        if (row >= 0) {
            showMainArea();
            return row;
        }
        QMessageBox::critical(this, QStringLiteral("Selection failed"), QStringLiteral("Selection failed, please repeat"));
        title = QStringLiteral("Select gearbox");
    }
}

void GUI::populateUi(const GuiDictionary *dictionary, const DriverIoFunctionDictionary *driverIoFunctionDictionary,
                     const GearboxDescriptor *gearbox, IoData *ioDataModel, MapData *mapData, LoggerData *,
                     Logger *newLogger, LoggableContainer *loggableContainer, IoContainer *ioContainer,
                     DriverInputContainer *driverInputs, DriverOutputContainer *driverOutputs, PresetData *presetData,
                     const ComboIoFactory *comboIoFactory)
{
    logger = newLogger;
    guiDictionary = dictionary;
    IoGuiDictionary *ioGuiDictionary = dictionary ? dictionary->ioGuiDictionary : nullptr;
    const IoDataItemModelIF *ioItemModel = ioDataModel;

    driverIoDataWidget->populate(ioGuiDictionary, driverIoFunctionDictionary, driverInputs, driverOutputs, ioItemModel,
                                 gearbox ? &gearbox->driverIoData : nullptr, presetData);
    ioData->populate(ioDataModel, ioContainer, comboIoFactory, ioGuiDictionary, driverOutputs, presetData);
    mapDataWidget->populate(ioItemModel, ioGuiDictionary, mapData, gearbox ? gearbox->gearCount : 0);
    mapDataView->setModel(mapDataWidget->model);
    loggerView->populate(logger);
    if (logger) {
        // A file written in the background is worth a word: that it is
        // saved (first, so that it is read however narrow the bar), then where.
        connect(logger, &Logger::logFileClosed, this, [this](const QString &path) {
            statusBar()->showMessage(QStringLiteral("Log saved: %1").arg(QDir::toNativeSeparators(path)));
        });
        connect(logger, &Logger::candumpFileClosed, this, [this](const QString &path) {
            statusBar()->showMessage(QStringLiteral("CAN dump saved: %1").arg(QDir::toNativeSeparators(path)));
        });
        // One that could not be written whole is never called saved.
        connect(logger, &Logger::logFileFailed, this, [this](const QString &, const QString &text) {
            sayFileFailed(this, QStringLiteral("Log file error"), text);
        });
        connect(logger, &Logger::candumpFileFailed, this, [this](const QString &, const QString &text) {
            sayFileFailed(this, QStringLiteral("CAN dump file error"), text);
        });
        // Written again after a cleaning tool took it away or another file took
        // its place: where it is now.
        connect(logger, &Logger::logFileMoved, this,
                [this](const QString &, const QString &text, const QString &title) { sayFileFailed(this, title, text); });
        connect(logger, &Logger::candumpFileMoved, this,
                [this](const QString &, const QString &text, const QString &title) { sayFileFailed(this, title, text); });
        // Cut or overwritten in place: where the recording goes on, what is lost.
        connect(logger, &Logger::logFileChanged, this, [this](const QString &, const QString &text) {
            sayFileFailed(this, QStringLiteral("Log file changed"), text);
        });
        connect(logger, &Logger::candumpFileChanged, this, [this](const QString &, const QString &text) {
            sayFileFailed(this, QStringLiteral("CAN dump file changed"), text);
        });
        connect(logger, &Logger::logFileIncomplete, this,
                [this](const QString &, const QString &text) { statusBar()->showMessage(text); });
        connect(logger, &Logger::candumpFileIncomplete, this,
                [this](const QString &, const QString &text) { statusBar()->showMessage(text); });
    }
    // A CAN dump window that is open goes on receiving frames from the new
    // model's logger.
    if (logger && candumpWidget)
        logger->setCandumpWidget(candumpWidget);
    ensureStatusBarWidget()->populate(loggableContainer, driverIoFunctionDictionary, mapData, gearbox);
    if (logger)
        connect(logger, &Logger::newLogAvailable, statusBarWidget, &StatusBarWidget::liveDataArrived);
    setStatusBar(statusBarWidget);
    m_loggableContainer = loggableContainer;
    if (liveDataWidget)
        liveDataWidget->populate(loggableContainer, logger);

    GeneralConfData *confData = generalConfData;
    if (!confData)
        confData = new GeneralConfData(gearbox ? gearbox->generalConfData : GeneralConfDataDesc(),
                                       gearbox ? gearbox->driverIoData.paramDescs : QList<DriverParamDesc *>(),
                                       gearbox ? gearbox->driverConfigDescriptor : nullptr, ioContainer);
    generalConfWidget = new GeneralConfWidget(this, ioItemModel, ioContainer, ioGuiDictionary, presetData,
                                              gearbox ? gearbox->generalConfData : GeneralConfDataDesc(),
                                              gearbox ? gearbox->driverIoData.paramDescs : QList<DriverParamDesc *>(),
                                              confData);
    if (!confData->parent())
        confData->setParent(generalConfWidget);
    if (!generalConfWidgetScroll)
        createGeneralSettingsWindow();
    generalConfWidgetScroll->setWidget(generalConfWidget);

    disconnect(m_generalSettingsConnection);
    m_generalSettingsConnection = connect(generalSettingsAction, &QAction::triggered, generalConfWidgetScroll, &QWidget::show);
    generalSettingsAction->setEnabled(true);
    liveDataAction->setEnabled(true);

    createIoMenuActions();
    viewAllIoTypes();

    mapDataWidget->resizeMaps();
    statusBarWidget->show();
    schedulePanelWidths();
}

void GUI::depopulateUi()
{
    driverIoDataWidget->depopulate();
    ioData->depopulate();
    mapDataView->setModel(nullptr);
    mapDataWidget->depopulate();
    if (statusBarWidget)
        statusBarWidget->depopulate();

    qDeleteAll(ioTypeActions);
    ioTypeActions.clear();

    generalSettingsAction->setEnabled(false);
    disconnect(m_generalSettingsConnection);
    delete generalConfWidget;
    generalConfWidget = nullptr;
}

void GUI::createIoMenuActions()
{
    for (auto it = ioData->ioWidgets.constBegin(); it != ioData->ioWidgets.constEnd(); ++it) {
        IoWidget *table = it.value();
        if (!table)
            continue;
        auto *action = new QAction(table->title, this);
        action->setCheckable(true);
        ioMenu->addAction(action);
        connect(action, &QAction::toggled, table, &QWidget::setVisible);
        connect(action, &QAction::toggled, this, &GUI::schedulePanelWidths);
        table->hide();
        action->setChecked(false);
        delete ioTypeActions.value(it.key());
        ioTypeActions.insert(it.key(), action);
        action->setShortcut(guiDictionary ? guiDictionary->shortcut(it.key()) : QKeySequence());
        action->setChecked(table->model && table->model->rowCount() > 0);
    }
}

void GUI::viewAllIoTypes()
{
    for (QAction *action : qAsConst(ioTypeActions))
        action->setChecked(true);
}

void GUI::hideAllIoTypes()
{
    for (QAction *action : qAsConst(ioTypeActions))
        action->setChecked(false);
}

// ---------------------------------------------------------------- events

bool GUI::event(QEvent *event)
{
    switch (static_cast<int>(event->type())) {
    case CustomEvent::Unused1014:
        return true;
    case CustomEvent::FaultCountResp:
        if (!m_connected)
            return true; // an answer that was under way when the link closed
        ensureStatusBarWidget()->faultStatusWidget->setActiveFaultCount(
            static_cast<int>(static_cast<EventFaultCountResp *>(event)->payload.activefaultcount()));
        return true;
    case CustomEvent::FaultGetFaultsResp:
        if (!m_connected)
            return true; // as above: the list would pass for a current one
        ensureStatusBarWidget()->faultStatusWidget->handleEvent(static_cast<EventFaultGetFaultsResp *>(event));
        return true;
    case CustomEvent::CalibrationStarted:
        // Only the adaptation window starts a run: without it there is nothing to follow.
        if (adaptationMenuWidget)
            adaptationMenuWidget->adaptationWidget->calibrationStarted();
        return true;
    case CustomEvent::CalibrationStatusResp:
        if (adaptationMenuWidget)
            adaptationMenuWidget->adaptationWidget->handleEvent(static_cast<EventCalibrationStatusResp *>(event));
        return true;
    default:
        return QMainWindow::event(event);
    }
}

// ---------------------------------------------------------------- update check

void GUI::startUpdateCheck()
{
    if (networkManager)
        return;
    networkManager = new QNetworkAccessManager(this);
    connect(networkManager, &QNetworkAccessManager::finished, this, &GUI::checkNewestGuiVersion);
    const QUrl url(updateServerBaseUrl() + QStringLiteral("/version.txt"));
    // The answer offers an installer: only over HTTPS, or from this machine.
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https")
            && !(url.scheme() == QLatin1String("http") && isLoopback(url.host())))) {
        qCDebug(lcGui) << "void GUI::startUpdateCheck()" << "update server address refused:" << url.toString();
        return;
    }
    networkManager->get(QNetworkRequest(url));
}

void GUI::checkNewestGuiVersion(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcGui) << "void GUI::checkNewestGuiVersion(QNetworkReply*)" << reply->errorString();
        return;
    }
    QByteArray body = reply->readAll();
    body.replace('\n', QByteArray());
    if (QString::fromUtf8(body) == VersionDictionary::getLastVersion())
        return;

    QMessageBox box;
    box.setText(tr("There is a new DAZ Suite avilivable. You can download it from our web page"));
    QPushButton *download = box.addButton(QStringLiteral("Download"), QMessageBox::YesRole);
    box.setEscapeButton(box.addButton(QStringLiteral("Later"), QMessageBox::NoRole));
    box.exec();
    if (Question::answeredYes(box, download))
        Shell::instance()->openUrl(QUrl(updateServerBaseUrl() + QStringLiteral("/DAZ-suite-latest.exe")));
}

// ------------------------------------------------- the application manager's view

MainWindowIF *createMainWindow(QObject *link)
{
    return new GUI(link, nullptr);
}

MapDataWidgetIF *GUI::mapEditor() const
{
    return mapDataWidget;
}

void GUI::connectRequests(AppManager *manager)
{
    connect(this, &GUI::saveConfigToFile, manager, &AppManager::saveConfigToFile);
    connect(this, &GUI::loadConfigFromFile, manager, &AppManager::loadConfigFromFile);
    connect(this, &GUI::gearboxSelectionTrigger, manager, &AppManager::selectGearbox);
    connect(this, &GUI::gcuioSummaryTrigger, manager, &AppManager::gcuIoSummary);
    connect(this, &GUI::uploadConfigTrigger, manager, &AppManager::sendConfigToGCU);
    connect(this, &GUI::downloadConfigTrigger, manager, &AppManager::loadConfigFromGCU);
    connect(this, &GUI::gcuResetTrigger, manager, &AppManager::resetGCU);
}

void GUI::showModel(ConfigModel *model, const ComboIoFactory *comboIoFactory)
{
    generalConfData = model->generalConfData();
    populateUi(model->guiDictionary(), model->appDictionary()->driverIoFunctionDictionary, model->gearbox(),
               model->ioData(), model->mapData(), model->loggerData(), model->logger(), model->loggableContainer(),
               model->ioContainer(), model->driverInputContainer(), model->driverOutputContainer(),
               model->presetData(), comboIoFactory);
    if (statusBarWidget)
        statusBarWidget->mapData = model->mapData();
}

QString GUI::statusText(int box) const
{
    if (!statusBarWidget)
        return QString();
    QLabel *label = statusBarWidget->statusLabels.value(static_cast<DriverWidgetStatus_e>(box), nullptr);
    return label ? label->text() : QString();
}

void GUI::showStatusMessage(const QString &text, int timeoutMs)
{
    statusBar()->showMessage(text, timeoutMs);
}

void GUI::stopDataLogger()
{
    if (loggerView)
        loggerView->setDataLoggerStarted(false);
}
