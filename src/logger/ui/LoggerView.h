#pragma once

#include <qcustomplot.h>

#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include "logger/ui/AxisRect.h"
class GraphContainer;
class Logger;
class QAction;

// The data logger pane: starts and stops live logging and draws the logger's
// channels while their samples arrive, in a column of plots that share one
// time axis in seconds. Each plot shows at most one channel per side.
class LoggerView : public QCustomPlot
{
    Q_OBJECT

public:
    explicit LoggerView(QWidget *parent = nullptr);

    void populate(Logger *logger);

    bool paused() const { return m_paused; }
    bool started() const { return m_started; }
    AxisRect *pressedAxisRect() const { return lastPressedAxisRect; }
    // The plot's side a point (view pixels) on an axis rect stands for.
    static QCPAxis::AxisType sideAt(const QPointF &position, QCPAxisRect *rect);
    // The time axis's tick step for a span of seconds.
    static double timeTickStep(double span);
    // Text order in which runs of digits compare as numbers.
    static bool naturalLess(const QString &a, const QString &b);
    QCPGraph *graphAtSide(QCPAxisRect *rect, QCPAxis::AxisType side) const;

    // Every plot by id; ascending ids are creation order.
    QMap<int, AxisRect *> axisRects;
    GraphContainer *graphContainer = nullptr;
    QAction *selectChannelAction = nullptr;
    QAction *addPlotAction = nullptr;
    QAction *removePlotAction = nullptr;
    // The search field of the channel menu while it is open.
    QPointer<QLineEdit> channelEdit;
    // The channel menu while it is open (null otherwise).
    QPointer<QMenu> channelMenu;
    QCPRange timeWindow{0, 350};
    // Time between a sample's arrival and its drawing while a run goes on:
    // the poll period for a light plot, longer for a plot that is costly to draw.
    static constexpr int LiveReplotMinIntervalMs = 37;
    static constexpr int LiveReplotMaxIntervalMs = 1000;
    double headroom = 0.03;
    // Height of a plot's area, and so length of its value axes, at least.
    static constexpr int MinimumPlotHeight = 100;

public slots:
    void setDataLoggerStarted(bool started);
    void setPauseLogger();

signals:
    void loggerStatusChanged(bool started);

private slots:
    void addAxisRect();
    void deleteAxisRect(AxisRect *rect);
    void selectChannel(AxisRect *rect, QCPAxis::AxisType whichVerticalAxis);
    void startDataLogger();
    void stopDataLogger();
    void onConnectionStatusChanged(bool status);
    void newLogAvailable(double timestamp);
    void timeRangeChanged(const QCPRange &newRange);
    void graphRemoveRequested(QCPGraph *graph);
    void edit();

protected:
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setupAxisRect(QCPAxisRect *rect);
    QCPAxis *ensureSingleAxis(QCPAxisRect *rect, QCPAxis::AxisType type);
    void viewTimespan(QCPRange range);
    void showChannel();
    void executeContextMenuAction(QAction *action, AxisRect *rect, QPointF position);
    void dropGraph(QCPGraph *graph);
    bool isRegistered(AxisRect *rect) const;
    void updateRemovePlotAction();
    void keepPlotsReadable();

    // Guarded: the application core deletes a logger before the view is given the next one.
    QPointer<Logger> logger;
    int nextAxisRectId = 1;
    bool m_paused = false;
    bool m_started = false;
    float lastTimestamp = 0;
    QPointF menuPosition;
    bool menuPositionValid = false;
    QPointer<AxisRect> lastPressedAxisRect;
    QString typedChannelText;
    QMap<QString, int> channelByText;
    QMap<QAction *, int> channelByAction;
    int selectedChannel = -1;
    QMetaObject::Connection stateConnection;
    QTimer replotPending;
};
