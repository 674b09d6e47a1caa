#include "maps/ui/MapWidget.h"
#include "base/LogCategories.h"

#include "app/ui/AppManager.h"
#include "dictionaries/MapDesc.h"
#include "gui/ui/Shell.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapDataGuiIF.h"
#include "maps/ui/CustomAxisWidget.h"
#include "maps/ui/MapDelegate.h"
#include "maps/ui/MapModel.h"
#include "maps/ui/MapView.h"
#include "maps/ui/VerticalLabel.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString NoLivePoint = QStringLiteral("[x: -, y: -, z: -]");
const QString OffStyle = QStringLiteral("color: #b00000; font-weight: bold;");

// A style sheet set again re-polishes the label against the whole
// application sheet, though it is the same; a connection passes the status
// to every open map several times, so it is set only when it changes.
void setStyleOnce(QLabel* label, const QString& sheet)
{
    if (label->styleSheet() != sheet)
        label->setStyleSheet(sheet);
}

} // namespace

MapWidget::MapWidget(int id, const IoDataItemModelIF* ioModel, MapDataGuiIF* mapData,
                     const IoGuiDictionary* ioGuiDictionary, QWidget* parent)
    : QWidget(parent)
    , mapId(id)
{
    const MapConfGuiIF* map = mapData ? mapData->map(mapId) : nullptr;
    const MapDesc* desc = map ? map->desc() : nullptr;
    if (desc)
        helpUrl = desc->helpUrl;

    mapDelegate = new MapDelegate(mapId, mapData);
    mapModel = new MapModel(mapId, mapData);

    // A missing axis descriptor shows an empty name.
    const AxisDescriptor* axisX = map ? map->getAxisX() : nullptr;
    const AxisDescriptor* axisY = map ? map->getAxisY() : nullptr;
    labelX = new QLabel(axisX ? axisX->axisLabel : QString(), this);
    labelY = new VerticalLabel(axisY ? axisY->axisLabel : QString(), this);

    helpButton = new QPushButton(this);
    helpButton->setStyleSheet(QStringLiteral("border-radius: 10px;"));
    helpButton->setMinimumWidth(30);
    helpButton->setMinimumHeight(20);
    helpButton->setIcon(QIcon(QStringLiteral(":/Images/question.png")));
    connect(helpButton, &QPushButton::clicked, this, &MapWidget::showHelp);

    liveTuningLabel = new QLabel(NoLivePoint, this);
    liveTuningLabel->setTextFormat(Qt::PlainText);
    showLiveTuningState(AppManager::st.liveTuningEnabled);
    // A new label takes its state at once; its look when the map is shown.
    applyLiveTuningText();

    topLayout = new QHBoxLayout();
    topLayout->addWidget(labelX);
    topLayout->addWidget(helpButton, 0, Qt::AlignRight);
    topLayout->addWidget(liveTuningLabel);

    mapView = new MapView(mapId, mapData, this);
    mapView->setModel(mapModel);
    mapView->setItemDelegate(mapDelegate);
    connect(mapDelegate, &MapDelegate::cellEditingFinished, mapView, &MapView::cellEditingFinished);
    mapView->setFrameShape(QFrame::Box);
    mapView->horizontalHeader()->hide();
    mapView->verticalHeader()->hide();
    mapView->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    mapView->resizeColumnsToContents();
    mapView->resizeRowsToContents();

    gridLayout = new QGridLayout();
    gridLayout->addLayout(topLayout, 0, 1);
    gridLayout->addWidget(labelY, 1, 0);
    gridLayout->addWidget(mapView, 1, 1);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(5, 5, 5, 5);
    main->addLayout(gridLayout);

    if (desc && desc->axesCustomizable) {
        customAxisWidget =
            new CustomAxisWidget(mapId, mapData, ioModel, desc->customAxesPresent, ioGuiDictionary, this);
        main->addWidget(customAxisWidget);
    }

    connect(&AppManager::st, &StateTracker::liveTuningStatusChanged, this, &MapWidget::liveTuningStatusChanged);
    connect(&AppManager::st, &StateTracker::connectionStatusChanged, this,
            [this] { showLiveTuningState(AppManager::st.liveTuningEnabled); });
}

MapWidget::~MapWidget()
{
    // The view goes with the widget's children; it must not outlive its
    // model and delegate, so it goes first.
    delete mapView;
    mapView = nullptr;
    delete mapModel;
    delete mapDelegate;
}

void MapWidget::updateAxisLabel(Qt::Orientation orientation, QString text)
{
    if (!labelX)
        return; // its widgets are gone with the window's maps
    if (orientation == Qt::Horizontal)
        labelX->setText(text);
    else
        labelY->setText(text);
}

void MapWidget::updateLiveTuningLabel(int x, int y, int z)
{
    if (!liveTuningLabel)
        return;
    liveTuningLabel->setText(QStringLiteral("[x: %1, y:%2, z:%3]").arg(x).arg(y).arg(z));
    // The point reported is the one to show, whenever the map is shown.
    livePointOwed = false;
}

void MapWidget::liveTuningStatusChanged(bool status)
{
    showLiveTuningState(status);
}

void MapWidget::showLiveTuningState(bool live)
{
    if (!live && AppManager::st.liveTuningNotesWait())
        return;
    if (live) {
        liveLook = LiveLook::Live;
        livePointOwed = true;
    } else if (AppManager::st.gcuConnected) {
        // Connected, yet edits no longer reach the GCU (a file was loaded, an
        // upload runs or failed):
        // said where the user looks while tuning.
        liveLook = LiveLook::Off;
    } else {
        liveLook = LiveLook::Hidden;
    }
    // Most maps sit in closed docks. Showing, hiding and restyling each of
    // their labels against the application's sheet (and writing its
    // tooltip) at every change of the status cost a connection more than its
    // reads: a map nobody sees takes its label's state when it is shown.
    if (isVisible())
        applyLiveTuningLook();
    else
        liveLookOwed = true;
}

void MapWidget::applyLiveTuningLook()
{
    liveLookOwed = false;
    if (!liveTuningLabel)
        return;
    applyLiveTuningText();
    switch (liveLook) {
    case LiveLook::Live:
        setStyleOnce(liveTuningLabel, QString());
        liveTuningLabel->setToolTip(QString());
        break;
    case LiveLook::Off:
        // The note and its tooltip from the same moment.
        setStyleOnce(liveTuningLabel, OffStyle);
        liveTuningLabel->setToolTip(AppManager::st.liveTuningOffToolTip(QStringLiteral("Map edits")));
        break;
    case LiveLook::Hidden:
        // Not shown: its look stays until it is.
        break;
    }
}

void MapWidget::applyLiveTuningText()
{
    switch (liveLook) {
    case LiveLook::Live:
        if (livePointOwed)
            liveTuningLabel->setText(NoLivePoint);
        livePointOwed = false;
        liveTuningLabel->show();
        break;
    case LiveLook::Off:
        liveTuningLabel->setText(AppManager::st.liveTuningOffLabel());
        liveTuningLabel->show();
        break;
    case LiveLook::Hidden:
        liveTuningLabel->hide();
        break;
    }
}

void MapWidget::showEvent(QShowEvent* event)
{
    if (liveLookOwed)
        applyLiveTuningLook();
    QWidget::showEvent(event);
}

void MapWidget::showHelp()
{
    if (helpUrl == QUrl(QStringLiteral("none")))
        return;
    // The address comes from a description file: only web pages are opened.
    const QString scheme = helpUrl.scheme().toLower();
    if (!helpUrl.isValid() || helpUrl.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qCDebug(lcMaps) << "void MapWidget::showHelp()" << "not a web address, not opened:" << helpUrl.toString();
        return;
    }
    Shell::instance()->openUrl(helpUrl);
}

void MapWidget::deleteContents()
{
    disconnect(&AppManager::st, nullptr, this, nullptr);
    // The table before its model and delegate, as in the destructor.
    delete mapView;
    mapView = nullptr;
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    customAxisWidget = nullptr;
    labelX = nullptr;
    labelY = nullptr;
    liveTuningLabel = nullptr;
    helpButton = nullptr;
    liveLookOwed = false;
}
