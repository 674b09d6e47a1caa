#pragma once

#include "maps/MapTypes.h"

#include <QUrl>
#include <QWidget>

class CustomAxisWidget;
class IoDataItemModelIF;
class IoGuiDictionary;
class MapDataGuiIF;
class MapDelegate;
class MapModel;
class MapView;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class VerticalLabel;

// The editor of one map inside its dock: axis names, help button, the GCU's
// last used point while live tuning is on, the table, and for maps whose
// axes may be redefined the axis choosers under it.
class MapWidget : public QWidget
{
    Q_OBJECT

public:
    MapWidget(int mapId, const IoDataItemModelIF* ioModel, MapDataGuiIF* mapData,
              const IoGuiDictionary* ioGuiDictionary, QWidget* parent = nullptr);
    ~MapWidget() override;

    void updateAxisLabel(Qt::Orientation orientation, QString text);
    void updateLiveTuningLabel(int x, int y, int z);
    // Deletes the editor's widgets, its table first, leaving it empty, just
    // before the editor goes: nothing of it may be used after.
    void deleteContents();

    const map_id mapId;
    MapModel* mapModel;
    MapView* mapView;
    CustomAxisWidget* customAxisWidget = nullptr;
    MapDelegate* mapDelegate;
    QLabel* labelX;
    QLabel* liveTuningLabel;
    QHBoxLayout* topLayout;
    VerticalLabel* labelY;
    QGridLayout* gridLayout;
    QPushButton* helpButton;
    QUrl helpUrl;

public slots:
    void liveTuningStatusChanged(bool status);
    void showHelp();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class LiveLook { Hidden, Live, Off };

    void showLiveTuningState(bool live);
    void applyLiveTuningLook();
    void applyLiveTuningText();

    LiveLook liveLook = LiveLook::Hidden;
    bool liveLookOwed = false;
    // Live tuning came on since the label last showed a point: it shows none.
    bool livePointOwed = false;
};
