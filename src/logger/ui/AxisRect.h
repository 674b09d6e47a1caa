#pragma once

#include <qcustomplot.h>

#include <QAction>

// One plot of the live logger view, with its own choice of whether the right
// value axis follows the left one.
class AxisRect : public QCPAxisRect
{
    Q_OBJECT

public:
    AxisRect(QCustomPlot *plot, bool setupDefaultAxes = true);
    ~AxisRect() override;

    // "Sync Y axes": shown as the last entry of the view's context menu.
    QAction *syncAction;

public slots:
    void setYAxisSync(bool sync);

private:
    QMetaObject::Connection syncConnection;
};
