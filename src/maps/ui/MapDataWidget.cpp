#include "maps/ui/MapDataWidget.h"
#include "base/LogCategories.h"

#include "dictionaries/MapDesc.h"
#include "gui/ui/NestedLoopGuard.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapDataGuiIF.h"
#include "maps/ui/CustomAxisWidget.h"
#include "maps/ui/MapDataModel.h"
#include "maps/ui/MapDelegate.h"
#include "maps/ui/MapDockWidget.h"
#include "maps/ui/MapModel.h"
#include "maps/ui/MapView.h"
#include "maps/ui/MapWidget.h"
#include "maps/VisualConfig.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QLayout>
#include <QRegion>

#include <utility>

#include <qtadvanceddocking/DockAreaTabBar.h>
#include <qtadvanceddocking/DockAreaTitleBar.h>
#include <qtadvanceddocking/DockAreaWidget.h>
#include <qtadvanceddocking/DockWidgetTab.h>

namespace {

// Rows an open map must show at least: its axis row and three rows of cells.
const int ReadableRows = 4;

// Rows of a map's table that are on screen (a squeezed dock scrolls).
int rowsOnScreen(const MapDockWidget *dock)
{
    const MapView *view = dock->mapWidget->mapView;
    const int rowHeight = view->verticalHeader()->defaultSectionSize();
    return view->viewport()->visibleRegion().boundingRect().height() / qMax(1, rowHeight);
}

} // namespace

MapDataWidget::MapDataWidget(QWidget *parent)
    : ads::CDockManager(parent)
{
    setStyleSheet(QString());
    QDir(QCoreApplication::applicationDirPath()).mkpath(QStringLiteral("Perspectives"));
}

MapDataWidget::~MapDataWidget()
{
    depopulate();
}

QSize MapDataWidget::sizeHint() const
{
    return Size_MapDataWidget;
}

void MapDataWidget::populate(const IoDataItemModelIF *ioModel, const IoGuiDictionary *ioGuiDictionary,
                             MapDataGuiIF *maps, int gearsCount)
{
    mapData = maps;
    model = new MapDataModel(ioModel, ioGuiDictionary, mapData, this);
    connect(model, &MapDataModel::widgetCreated, this, &MapDataWidget::newWidget, Qt::DirectConnection);
    connect(model, &MapDataModel::widgetAboutToBeDeleted, this, &MapDataWidget::widgetAboutToBeDeleted);
    model->createWidgets();
    setGearsCount(gearsCount);
}

void MapDataWidget::depopulate()
{
    if (!model)
        return;
    // A dock the docking library lets go, and its dock area, each leave the
    // window: the window's whole focus chain is walked and all the dock
    // holds is styled again, the cost of the whole window per map. The
    // editors' widgets go first, each in one pass, so that only light docks
    // leave. An editor under a menu or question of its own stays whole; its
    // dock goes once the loop has returned (NestedLoopGuard).
    for (MapDockWidget *dock : qAsConst(mapDocks))
        if (!NestedLoopGuard::runsLoop(dock))
            dock->mapWidget->deleteContents();
    model->deleteAllWidgets();
    delete model;
    model = nullptr;
}

void MapDataWidget::newWidget(MapDockWidget *dock)
{
    mapDocks.insert(dock->mapWidget->mapId, dock);
    addDockWidget(ads::TopDockWidgetArea, dock, nullptr);
    // Put into the dock only now that the dock and its area are in place:
    // the editor is styled once, not again with every parent the docking
    // library moves the dock to.
    dock->setWidget(dock->mapWidget);
    dock->toggleView(false);
    // A number typed that a map's editor could not read is said where the
    // window says what went wrong.
    connect(dock->mapWidget->mapDelegate, &MapDelegate::inputRefused, this, &MapDataWidget::statusMessage);
    connect(dock->mapWidget->mapView, &MapView::inputRefused, this, &MapDataWidget::statusMessage);
    // Judged once the opened docks are in place: maps opened together
    // ("Select all", a whole category) are placed together, before their
    // areas' heights add up and push the window off the screen.
    const map_id id = dock->mapWidget->mapId;
    connect(dock, &ads::CDockWidget::viewToggled, this, [this, id](bool open) {
        if (!m_placing)
            QMetaObject::invokeMethod(this, &MapDataWidget::placeOpenedMaps, Qt::QueuedConnection);
        m_placing = true;
        if (open)
            m_opened.append(id);
    });
}

void MapDataWidget::placeOpenedMaps()
{
    m_placing = false;
    const QList<map_id> opened = std::exchange(m_opened, {});
    for (map_id id : opened)
        keepOpenMapsWithinRoom(id);
    for (map_id id : opened)
        keepOpenMapsReadable(id);
    keepTabNamesWhole();
}

void MapDataWidget::keepTabNamesWhole()
{
    // The docking library squeezes the tabs of an area into its width and
    // cuts their names; as wide as their names, they scroll instead.
    const QList<ads::CDockAreaWidget *> areas = openedDockAreas();
    for (ads::CDockAreaWidget *area : areas) {
        ads::CDockAreaTabBar *bar = area->titleBar() ? area->titleBar()->tabBar() : nullptr;
        QWidget *tabs = bar ? bar->widget() : nullptr;
        if (!tabs || !tabs->layout())
            continue;
        tabs->layout()->invalidate();
        tabs->setMinimumWidth(tabs->layout()->minimumSize().width());
    }
    // The tab of the map in view stays in view.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (ads::CDockAreaWidget *area : areas) {
        ads::CDockAreaTabBar *bar = area->titleBar() ? area->titleBar()->tabBar() : nullptr;
        if (bar && area->currentDockWidget())
            bar->ensureWidgetVisible(area->currentDockWidget()->tabWidget(), 0, 0);
    }
}

void MapDataWidget::keepOpenMapsWithinRoom(map_id openedId)
{
    MapDockWidget *opened = mapDocks.value(openedId, nullptr);
    if (!opened || opened->isClosed() || opened->isFloating() || !opened->dockAreaWidget() || !isVisible())
        return;
    ads::CDockAreaWidget *own = opened->dockAreaWidget();
    if (own->openDockWidgetsCount() > 1)
        return;
    // Each area and the splitter handle beside it.
    const int handle = 4;
    const QList<ads::CDockAreaWidget *> areas = openedDockAreas();
    int needed = 0;
    for (ads::CDockAreaWidget *area : areas)
        needed += area->minimumSizeHint().height() + handle;
    if (needed <= height())
        return;
    // The area holding the most maps (already a stack of tabs), else the
    // tallest.
    ads::CDockAreaWidget *target = nullptr;
    for (ads::CDockAreaWidget *area : areas) {
        if (area == own)
            continue;
        if (!target || area->openDockWidgetsCount() > target->openDockWidgetsCount()
            || (area->openDockWidgetsCount() == target->openDockWidgetsCount() && area->height() > target->height()))
            target = area;
    }
    if (target)
        addDockWidgetTabToArea(opened, target);
}

void MapDataWidget::keepOpenMapsReadable(map_id openedId)
{
    MapDockWidget *opened = mapDocks.value(openedId, nullptr);
    if (!opened || opened->isClosed() || opened->isFloating() || !opened->dockAreaWidget() || !isVisible())
        return;
    // A tab among others adds no height.
    if (opened->dockAreaWidget()->openDockWidgetsCount() > 1)
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    bool squeezed = false;
    for (MapDockWidget *dock : qAsConst(mapDocks))
        squeezed = squeezed || (dock->mapWidget->isVisible() && rowsOnScreen(dock) < ReadableRows);
    if (!squeezed)
        return;
    ads::CDockAreaWidget *own = opened->dockAreaWidget();
    ads::CDockAreaWidget *target = nullptr;
    for (ads::CDockAreaWidget *area : openedDockAreas())
        if (area != own && (!target || area->height() > target->height()))
            target = area;
    if (target)
        addDockWidgetTabToArea(opened, target);
}

void MapDataWidget::widgetAboutToBeDeleted(map_id id)
{
    MapDockWidget *dock = dockOf(id, "void MapDataWidget::widgetAboutToBeDeleted(map_id)");
    if (!dock)
        return;
    removeDockWidget(dock);
    mapDocks.remove(id);
}

MapDockWidget *MapDataWidget::dockOf(map_id id, const char *signature) const
{
    MapDockWidget *dock = mapDocks.value(id, nullptr);
    if (!dock)
        qCDebug(lcMaps) << signature << "No widget with id" << id;
    return dock;
}

void MapDataWidget::resizeMaps()
{
    for (MapDockWidget *dock : qAsConst(mapDocks))
        dock->mapWidget->mapView->resizeAll();
}

QVector<int> MapDataWidget::getVisibleMapIds() const
{
    QVector<int> ids;
    for (auto it = mapDocks.constBegin(); it != mapDocks.constEnd(); ++it) {
        if (it.value()->mapWidget->isVisible())
            ids.append(it.key());
    }
    return ids;
}

void MapDataWidget::setGearsCount(int gearsCount)
{
    for (MapDockWidget *dock : qAsConst(mapDocks)) {
        const MapConfGuiIF *map = mapData ? mapData->map(dock->mapWidget->mapId) : nullptr;
        if (!map || gearsCount >= 8)
            continue;
        MapView *view = dock->mapWidget->mapView;
        const AxisDescriptor *x = map->getAxisX();
        const AxisDescriptor *y = map->getAxisY();
        if (x && x->axisId == MapCodes::AXIS_GEAR) {
            for (int section = 10; section >= gearsCount + 3; --section)
                view->hideColumn(section);
        } else if (y && y->axisId == MapCodes::AXIS_GEAR) {
            for (int section = 10; section >= gearsCount + 3; --section)
                view->hideRow(section);
        }
    }

    if (!mapData)
        return;
    for (map_id id : mapData->maps()) {
        const MapConfGuiIF *map = mapData->map(id);
        MapDockWidget *dock = mapDocks.value(id, nullptr);
        // A map without a dock has no table to hide sections in.
        if (!map || !map->desc() || !dock)
            continue;
        const QString code = map->desc()->gearsToHide;
        QList<int> sections;
        if (code == QLatin1String("27"))
            sections = {1, 2, 3};
        else if (code == QLatin1String("16"))
            sections = {1, 2, gearsCount + 2};
        else if (code == QLatin1String("17"))
            sections = {1, 2};
        const AxisDescriptor *x = map->getAxisX();
        const bool columns = x && x->axisId == MapCodes::AXIS_GEAR;
        MapView *view = dock->mapWidget->mapView;
        for (int section : sections) {
            if (columns)
                view->hideColumn(section);
            else
                view->hideRow(section);
        }
    }
}

void MapDataWidget::beginResetModel(map_id id)
{
    if (MapDockWidget *dock = dockOf(id, "void MapDataWidget::beginResetModel(map_id)"))
        dock->mapWidget->mapModel->beginResetModel();
}

void MapDataWidget::endResetModel(map_id id)
{
    if (MapDockWidget *dock = dockOf(id, "void MapDataWidget::endResetModel(map_id)"))
        dock->mapWidget->mapModel->endResetModel();
}

void MapDataWidget::axisChanged(map_id id, Qt::Orientation orientation)
{
    MapDockWidget *dock = dockOf(id, "void MapDataWidget::axisChanged(map_id, Qt::Orientation)");
    if (!dock || !mapData)
        return;
    const MapConfGuiIF *map = mapData->map(id);
    const AxisDescriptor *axis = nullptr;
    if (map)
        axis = orientation == Qt::Horizontal ? map->getAxisX() : map->getAxisY();
    MapWidget *editor = dock->mapWidget;
    editor->updateAxisLabel(orientation, axis ? axis->axisLabel : QString());
    if (!editor->customAxisWidget) {
        qCDebug(lcMaps) << "void MapDataWidget::axisChanged(map_id, Qt::Orientation)" << "No axis widget for map with id"
                 << id;
        return;
    }
    const QString type = axis ? axis->axisId : QString();
    if (orientation == Qt::Horizontal)
        editor->customAxisWidget->axisXTypeLoaded(type);
    else
        editor->customAxisWidget->axisYTypeLoaded(type);
}

void MapDataWidget::liveTuning_lastUsed(map_id id, const LiveTuningData *data)
{
    MapDockWidget *dock = dockOf(id, "void MapDataWidget::liveTuning_lastUsed(map_id, const LiveTuningData*)");
    if (!dock || !data)
        return;
    const MapConfGuiIF *map = mapData ? mapData->map(id) : nullptr;
    if (map && !map->getBeingEdited())
        dock->mapWidget->mapModel->highlight(data->xIdx, data->yIdx);
    dock->mapWidget->updateLiveTuningLabel(data->x, data->y, data->value);
}

void MapDataWidget::cellWriteRefused(map_id id, int x, int y, std::optional<int> value, int result)
{
    const MapConfGuiIF *map = mapData ? mapData->map(id) : nullptr;
    const QString label = map && map->desc() ? map->desc()->mapLabel : QStringLiteral("map %1").arg(id);
    MapDockWidget *dock = mapDocks.value(id, nullptr);
    MapModel *table = dock ? dock->mapWidget->mapModel : nullptr;
    // The cell by its axis points, as the table heads it.
    QString xText = QString::number(x + 1);
    QString yText = QString::number(y + 1);
    if (table && x + 1 < table->columnCount() && y + 1 < table->rowCount()) {
        xText = table->index(0, x + 1).data().toString();
        yText = table->index(y + 1, 0).data().toString();
    }
    QString reason;
    switch (result) {
    case 1: reason = QStringLiteral("wrong value"); break;
    case 2: reason = QStringLiteral("validation error"); break;
    case 3: reason = QStringLiteral("map not found"); break;
    default: reason = QStringLiteral("result %1").arg(result); break;
    }
    const QString what = value && table ? QStringLiteral(" %1").arg(table->cellText(*value))
                         : value        ? QStringLiteral(" %1").arg(*value)
                                        : QString();
    emit statusMessage(QStringLiteral("GCU refused the value%1 for \"%2\" at X %3, Y %4 (%5)")
                           .arg(what, label, xText, yText, reason));
    if (table)
        table->markRefused(x, y);
}

void MapDataWidget::cellModified(map_id id, int x, int y)
{
    if (MapDockWidget *dock = dockOf(id, "void MapDataWidget::cellModified(map_id, int, int)"))
        dock->mapWidget->mapModel->cellChanged(x, y);
}

void MapDataWidget::axisIoChanged(map_id id, Qt::Orientation orientation)
{
    MapDockWidget *dock = dockOf(id, "void MapDataWidget::axisIoChanged(map_id, Qt::Orientation)");
    if (!dock)
        return;
    CustomAxisWidget *axes = dock->mapWidget->customAxisWidget;
    if (!axes) {
        qCDebug(lcMaps) << "void MapDataWidget::axisIoChanged(map_id, Qt::Orientation)" << "No axis widget for map with id"
                 << id;
        return;
    }
    if (orientation == Qt::Horizontal)
        axes->axisXIoLoaded();
    else
        axes->axisYIoLoaded();
}
