#include "gui/ui/StatusBarWidget.h"

#include "app/ui/AppManager.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/MapDesc.h"
#include "gui/ui/ElidingLabel.h"
#include "gui/ui/FaultStatusWidget.h"
#include "gui/ui/MessageLabel.h"
#include "maps/MapConfGuiIF.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOption>
#include <QToolTip>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QFont &smallFont()
{
    static const QFont f(QStringLiteral("Arial"), 10);
    return f;
}
const QFont &largeFont()
{
    static const QFont f(QStringLiteral("Arial"), 18);
    return f;
}
const QFont &boxFont()
{
    static const QFont f(QStringLiteral("Arial"), 11);
    return f;
}
const QFont &connectionFont()
{
    static const QFont f(QStringLiteral("Arial"), 13);
    return f;
}

const char *const InitialRoundStyle = "margin: 11px;border: 1px solid black;border-radius: 26px;background: red;"
                                      "color: black;qproperty-alignment: AlignCenter;";
const char *const RoundStyle = "margin: 11px; border: 1px solid black; border-radius: 26px; background: %1; "
                               "color: black; qproperty-alignment: AlignCenter;";
// A box without a current value: no status colour, so that none is implied.
const char *const NoValueColour = "#a0a0a0";
const char *const NoValue = "-";

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);
    return label;
}

} // namespace

StatusBarWidget::StatusBarWidget(QObject *comm, QWidget *parent)
    : QStatusBar(parent)
{
    liveValueFunctions = {{QStringLiteral("Gear"), FnCurrentGear},
                          {QStringLiteral("Mode"), FnGearboxMode},
                          {QStringLiteral("RPM"), FnEngineRpm},
                          {QStringLiteral("Torque"), FnEngineTorque},
                          {QStringLiteral("TransTemp"), FnTransmissionTemperature},
                          {QStringLiteral("VSS"), FnVehicleSpeed}};
    clutchFunctions = {{QStringLiteral("A"), FnClutchPressureA}, {QStringLiteral("B"), FnClutchPressureB}};
    statusKeys = {{QStringLiteral("Gearbox"), DWS_Gearbox},
                  {QStringLiteral("Config"), DWS_Config},
                  {QStringLiteral("FW"), DWS_FW},
                  {QStringLiteral("No."), DWS_SerialNo},
                  {QStringLiteral("Desc"), DWS_Desc}};

    refreshTimer = new QTimer(parent ? static_cast<QObject *>(parent) : this);
    refreshTimer->setInterval(100);
    connect(refreshTimer, &QTimer::timeout, this, &StatusBarWidget::LoggerDataRequest);
    refreshTimer->start();

    // Live value boxes, in name order.
    for (auto it = liveValueFunctions.constBegin(); it != liveValueFunctions.constEnd(); ++it) {
        auto *box = new QWidget(this);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(plainLabel(it.key(), smallFont(), box));
        QLabel *value = plainLabel(QStringLiteral("N/A"), largeFont(), box);
        layout->addWidget(value);
        box->setMaximumHeight(80);
        liveValueLabels.insert(it.value(), value);
        addWidget(box);
    }

    clutchBox = new QWidget(this);
    clutchLayout = new QVBoxLayout(clutchBox);
    clutchLayout->setContentsMargins(0, 0, 0, 0);
    clutchLayout->addWidget(plainLabel(QStringLiteral("Clutch"), smallFont(), clutchBox));
    clutchBox->setMaximumWidth(320);
    clutchBox->setMaximumHeight(80);
    addWidget(clutchBox);

    // Messages (a refusal, where a file went) are shown beside the live
    // values, never instead of them, over as many lines as the bar is high,
    // with the whole text as the tooltip.
    messageLabel = new MessageLabel(this);
    messageLabel->setObjectName(QStringLiteral("statusMessage"));
    messageLabel->setFont(smallFont());
    messageLabel->setMinimumWidth(MessageMinimumWidth);
    messageLabel->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    addWidget(messageLabel, 1);
    connect(this, &QStatusBar::messageChanged, this, &StatusBarWidget::keepLiveValuesBeside);

    // Status texts: "Config" and "FW" above the fault count, the others in a column of their own.
    auto *column = new QWidget(this);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    statusColumnLayout = new QVBoxLayout();
    for (auto it = statusKeys.constBegin(); it != statusKeys.constEnd(); ++it) {
        // These show what a GCU or a file says: bounded, whatever their length.
        auto *label = new ElidingLabel(column);
        label->setText(QStringLiteral("%1 : -").arg(it.key()));
        label->setAlignment(Qt::AlignCenter);
        label->setFont(smallFont());
        if (it.value() == DWS_Config || it.value() == DWS_FW)
            statusColumnLayout->addWidget(label);
        else
            columnLayout->addWidget(label);
        statusLabels.insert(it.value(), label);
    }
    column->setMaximumHeight(80);
    addPermanentWidget(column);

    auto roundBox = [this](const QString &title, QLabel *status) {
        auto *box = new QWidget(this);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(5, 5, 5, 5);
        layout->addWidget(plainLabel(title, smallFont(), box));
        status->setParent(box);
        status->setStyleSheet(QLatin1String(InitialRoundStyle));
        layout->addWidget(status);
        box->setMinimumWidth(80);
        box->setMinimumHeight(120);
        addPermanentWidget(box);
    };
    adaptationLabel = plainLabel(QStringLiteral("N/A"), boxFont(), nullptr);
    adaptationLabel->setMinimumSize(80, 80);
    roundBox(QStringLiteral("Adaptation"), adaptationLabel);
    clShiftLabel = plainLabel(QStringLiteral("N/A"), boxFont(), nullptr);
    clShiftLabel->setMinimumSize(90, 80);
    roundBox(QStringLiteral("clShift"), clShiftLabel);
    takeUpLabel = plainLabel(QStringLiteral("N/A"), boxFont(), nullptr);
    takeUpLabel->setMinimumSize(90, 80);
    roundBox(QStringLiteral("TakeUp"), takeUpLabel);
    connectionLabel = plainLabel(QStringLiteral("OFF"), connectionFont(), nullptr);
    connectionLabel->setMinimumSize(90, 80);
    roundBox(QStringLiteral("Connection"), connectionLabel);

    // Where the bar is short of room a note gives way, not the boxes beside
    // it: its start says the matter, its tooltip the whole of it.
    const auto addNote = [this](const QString &text, const QString &name, const QString &colour) {
        auto *note = new ElidingLabel(nullptr);
        note->setText(text);
        note->setAlignment(Qt::AlignCenter);
        note->setFont(smallFont());
        note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        note->setObjectName(name);
        note->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(colour));
        note->hide();
        statusColumnLayout->addWidget(note);
        return note;
    };
    liveTuningNote = addNote(AppManager::st.liveTuningOffLabel(), QStringLiteral("liveTuningNote"),
                             QStringLiteral("#b00000"));
    unstoredNote = addNote(StateTracker::UnstoredText, QStringLiteral("unstoredLiveEditsNote"),
                           QStringLiteral("#a05a00"));
    faultStatusWidget = new FaultStatusWidget(comm, this);
    statusColumnLayout->addWidget(faultStatusWidget);
    auto *statusColumn = new QWidget(this);
    statusColumn->setLayout(statusColumnLayout);
    addPermanentWidget(statusColumn);

    createClutchPressureBars();

    connect(&AppManager::st, &StateTracker::connectionStatusChanged, this, [this](bool connected) {
        if (!connected)
            showNoLiveData();
        showLiveTuningState();
    });
    connect(&AppManager::st, &StateTracker::liveTuningStatusChanged, this, &StatusBarWidget::showLiveTuningState);
    connect(&AppManager::st, &StateTracker::unstoredLiveEditsChanged, this, &StatusBarWidget::showUnstoredLiveEdits);
    showLiveTuningState();
}

// Its verdict at least, in the font its style gives it.
static void keepStartShown(QLabel *note, const QString &start)
{
    note->ensurePolished();
    note->setMinimumWidth(note->fontMetrics().horizontalAdvance(start) + 2 * note->margin() + 6);
}

void StatusBarWidget::showUnstoredLiveEdits()
{
    // Where live tuning is off, its own note says what holds it back.
    const bool shown = AppManager::st.gcuConnected && AppManager::st.liveTuningEnabled
                       && !AppManager::st.unstoredLiveEdits().isEmpty();
    if (shown) {
        keepStartShown(unstoredNote, QStringLiteral("Live edits not…"));
        unstoredNote->setToolTip(AppManager::st.unstoredLiveEditsToolTip());
    }
    unstoredNote->setVisible(shown);
}

void StatusBarWidget::showLiveTuningState()
{
    showUnstoredLiveEdits();
    if (AppManager::st.liveTuningNotesWait())
        return;
    keepStartShown(liveTuningNote, QStringLiteral("Live tuning OFF…"));
    liveTuningNote->setText(AppManager::st.liveTuningOffLabel());
    // Why, and the way back, as what the GCU holds and runs says.
    liveTuningNote->setToolTip(AppManager::st.liveTuningOffToolTip(QStringLiteral("Map and input edits")));
    liveTuningNote->setVisible(AppManager::st.gcuConnected && !AppManager::st.liveTuningEnabled);
}

StatusBarWidget::~StatusBarWidget() = default;

void StatusBarWidget::showNoLiveData()
{
    m_noLiveData = true;
    for (QLabel *label : qAsConst(liveValueLabels))
        label->setText(QLatin1String(NoValue));
    for (QProgressBar *bar : qAsConst(clutchPressureBars))
        bar->reset();
    const QString style = QString::fromLatin1(RoundStyle).arg(QLatin1String(NoValueColour));
    for (QLabel *label : {takeUpLabel, clShiftLabel, adaptationLabel}) {
        label->setText(QLatin1String(NoValue));
        label->setStyleSheet(style);
    }
}

void StatusBarWidget::liveDataArrived()
{
    m_noLiveData = false;
}

void StatusBarWidget::createClutchPressureBars()
{
    for (auto it = clutchFunctions.constBegin(); it != clutchFunctions.constEnd(); ++it) {
        auto *row = new QWidget(parentWidget());
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        QLabel *letter = plainLabel(it.key(), smallFont(), row);
        letter->setMaximumWidth(12);
        layout->addWidget(letter);
        auto *bar = new QProgressBar(row);
        bar->setMaximumHeight(20);
        bar->setFormat(QStringLiteral("%v kPa"));
        bar->setRange(0, ClutchPressureMax);
        layout->addWidget(bar);
        row->setMaximumHeight(80);
        row->setMaximumWidth(300);
        clutchLayout->addWidget(row);
        clutchPressureBars.insert(it.value(), bar);
    }
}

void StatusBarWidget::populate(LoggableContainer *container, const DriverIoFunctionDictionary *dictionary,
                               const MapData *maps, const GearboxDescriptor *gearbox)
{
    faultStatusWidget->populate(dictionary, maps);
    statusColumnLayout->addWidget(faultStatusWidget);
    loggableContainer = container;
    if (gearbox) {
        m_clutchShown = gearbox->isDualClutch;
        clutchBox->setVisible(m_clutchShown);
        QLabel *box = statusLabels[DWS_Gearbox];
        box->setText(QStringLiteral("%1: %2").arg(QStringLiteral("Gearbox"), gearbox->name));
        // A name of the suite's own catalogue, short, and told apart by its
        // end ("VW DQ250", "VW DQ500"): never cut.
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(box->text()) + 2 * box->margin() + 4);
    }
}

void StatusBarWidget::depopulate()
{
    faultStatusWidget->depopulate();
    loggableContainer = nullptr;
}

QString StatusBarWidget::modeText(const QVariant &value) const
{
    if (mapData) {
        if (const MapConfGuiIF *map = mapData->mapByFieldTag(QStringLiteral("mapgearboxmode"))) {
            if (const MapDesc *desc = map->desc())
                return desc->comboOptions.value(value.toInt());
        }
    }
    // No mode names to look the code up in: the code itself is the best there is.
    return value.toString();
}

int StatusBarWidget::clutchBarValue(const QVariant &value)
{
    if (!value.isValid() || std::isnan(value.toDouble()))
        return 0;
    // Clamped: a pressure beyond the scale shows as a full bar, not a stale one.
    const double v = qBound(0.0, value.toDouble(), double(ClutchPressureMax));
    return int(std::lround(v));
}

void StatusBarWidget::showStatus(QLabel *label, int code, dictionaries_e dictionary)
{
    const singleStatus status = dictionaries.getStatusByDict(code, dictionary);
    label->setText(status.text);
    // A style sheet set again re-styles the box even when unchanged: only on a change.
    const QString style = QString::fromLatin1(RoundStyle).arg(status.color);
    if (label->styleSheet() != style)
        label->setStyleSheet(style);
}

void StatusBarWidget::LoggerDataRequest()
{
    if (!loggableContainer || m_noLiveData)
        return;

    for (auto it = liveValueLabels.constBegin(); it != liveValueLabels.constEnd(); ++it) {
        const QVariant value = loggableContainer->getLoggerValueByFunction(it.key());
        if (!value.isValid())
            it.value()->setText(QStringLiteral("N/A"));
        else if (it.key() == FnGearboxMode)
            it.value()->setText(modeText(value));
        else
            it.value()->setText(value.toString());
    }

    for (auto it = clutchPressureBars.constBegin(); it != clutchPressureBars.constEnd(); ++it) {
        it.value()->setValue(clutchBarValue(loggableContainer->getLoggerValueByFunction(it.key())));
    }

    showStatus(takeUpLabel, loggableContainer->getCurentTakeupStatus(), takeUpStatuses);
    const QVariant clShift = loggableContainer->getLoggerValueByFunction(FnClShiftMode);
    showStatus(clShiftLabel, clShift.isValid() ? clShift.toInt() : 0, clShiftModeStatuses);
    const QVariant adaptation = loggableContainer->getLoggerValueByFunction(FnAdaptationGear);
    showStatus(adaptationLabel, adaptation.isValid() ? adaptation.toInt() : 0, adaptationStatuses);
}

// ------------------------------------------------------------ message text

void StatusBarWidget::keepLiveValuesBeside(const QString &message)
{
    // QStatusBar hides its left-hand widgets while a message shows; here the
    // message has a place of its own, and the live values stay in sight.
    messageLabel->setText(message);
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w == clutchBox)
            w->setVisible(m_clutchShown);
        else if (w->parentWidget() == this && isLeftHandWidget(w))
            w->show();
    }
}

bool StatusBarWidget::isLeftHandWidget(const QWidget *w) const
{
    if (w == messageLabel || w == clutchBox)
        return true;
    for (QLabel *value : liveValueLabels)
        if (value->parentWidget() == w)
            return true;
    return false;
}

QString StatusBarWidget::shownMessage() const
{
    return currentMessage().isEmpty() ? QString() : messageLabel->shownText();
}

QString StatusBarWidget::messageTip() const
{
    return currentMessage().isEmpty() ? QString() : messageLabel->fullTextTip();
}

QVector<QPair<QRect, int>> StatusBarWidget::placesOfBoxes() const
{
    QVector<QPair<QRect, int>> places;
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        places.append({w->isVisible() ? w->geometry() : QRect(), w->isVisible() ? w->minimumSizeHint().height() : 0});
    return places;
}

bool StatusBarWidget::event(QEvent *event)
{
    // A live value that changes its text asks for a new layout, and the
    // base class paints the whole bar again for each such request, several
    // times a second while logging. Its layout has been done before this
    // runs: where no box moved or asked for another height, the value's own
    // label has already asked to be painted, and that is all that changed.
    if (event->type() == QEvent::LayoutRequest) {
        const QVector<QPair<QRect, int>> places = placesOfBoxes();
        if (places == m_laidOut)
            return true;
        const bool handled = QStatusBar::event(event);
        m_laidOut = placesOfBoxes();
        return handled;
    }
    return QStatusBar::event(event);
}

void StatusBarWidget::paintEvent(QPaintEvent *)
{
    // As the base class paints the bar, but without painting the message over
    // the live values: the message label shows it.
    QPainter painter(this);
    QStyleOption panel;
    panel.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &panel, &painter, this);
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible() || w == messageLabel)
            continue;
        QStyleOption frame(0);
        frame.rect = w->geometry().adjusted(-2, -1, 2, 1);
        frame.palette = palette();
        frame.state = QStyle::State_None;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &painter, w);
    }
}
