#pragma once

#include <qcustomplot.h>

#include <QCheckBox>
#include <QList>
#include <QMap>
#include <QWidget>

class LogContainer;

// One channel's check box: shows and hides the channel's graph.
class LabeledCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    LabeledCheckBox(QString label, QCPGraph *graph, QCPAxis *axis, QCustomPlot *plot, QWidget *parent = nullptr);

    QString label;
    QCPGraph *graph;
    QCPAxis *axis;
    QCustomPlot *plot;
    // The names of the list, which the shown one is told apart from.
    QStringList listNames;

protected:
    // Within its width the name is shortened where it is shared with another
    // (PlotStyle::shortName); the whole name is the tooltip.
    void resizeEvent(QResizeEvent *event) override;

signals:
    // Asks whether the axis is still needed by another shown channel.
    void axisToCheck(QCPAxis *axis, QString label);

private slots:
    void hideGraph();
};

// The logo drawn scaled into an area of the plot and centred in it.
class CentredPixmapItem : public QCPAbstractItem
{
    Q_OBJECT

public:
    CentredPixmapItem(QCustomPlot *plot, const QPixmap &pixmap);

    double selectTest(const QPointF &pos, bool onlySelectable, QVariant *details = nullptr) const override;
    // Top left corner of the drawn image at the last draw (pixels).
    QPoint drawnAt() const { return lastTopLeft; }

    QCPItemPosition *const topLeft;
    QCPItemPosition *const bottomRight;

protected:
    void draw(QCPPainter *painter) override;

private:
    QPixmap pixmap;
    QPixmap scaled;
    QSize scaledFor;
    QPoint lastTopLeft;
};

// A window of its own that plots one read log file: one graph per channel,
// one value axis per unit, and a check box per channel to show it.
class LogViewer : public QWidget
{
    Q_OBJECT

public:
    struct axisGraphPair {
        QCPAxis *axis = nullptr;
        QCPGraph *graph = nullptr;
    };

    LogViewer(LogContainer *container, QWidget *parent = nullptr);

    void createCheckBoxes();

    QCustomPlot *plot;
    LogContainer *logContainer;
    QMap<QString, axisGraphPair> axisGraphs;
    QList<LabeledCheckBox *> checkBoxes;
    CentredPixmapItem *logo = nullptr;

    // Share of the plot's width the value axes may take together at most.
    static constexpr double AxesWidthShare = 1.0 / 3.0;

public slots:
    void axisToCheckSlot(QCPAxis *axis, QString label);
    // Shows the value axes of the shown channels, each named after them and
    // in their colour, within their share of the width.
    void refreshAxes();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void graphClicked(QMouseEvent *event);

private:
    void buildGraphs();
    bool axesFit();
    static QColor channelColor(int position);

    struct UnitAxis {
        QCPAxis *axis = nullptr;
        QString unit;     // unit text of the title, empty for plain numbers
        QString idleLabel; // title while no channel on it is shown
        // The axis's spacing as made, kept for when it has room again.
        int padding = 0;
        int labelPadding = 0;
        int tickLengthIn = 0;
    };
    static void compact(QCPAxis *axis);
    // The value axes of a file with units, in creation order.
    QList<UnitAxis> unitAxes;
    bool refreshQueued = false;
};
