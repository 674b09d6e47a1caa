/*
 * Offers three adaptation jobs as buttons with explanations and passes each press on to a progress
 * window that it creates hidden. That window checks the connection, asks the user and sends the
 * commands, so the slots here only forward. A note at the top follows the connection state
 * reported by StateTracker.
 */
#include "gui/ui/AdaptationMenuWidget.h"

#include "app/StateTracker.h"
#include "gui/ui/AdaptationWidget.h"

#include <QLabel>

#include <QPushButton>
#include <QTextEdit>

namespace {

QTextEdit *explanation(const QString &text, QWidget *parent)
{
    // The flags set below leave out editing, so the box is read-only but its text can be selected
    // and copied.
    auto *edit = new QTextEdit(parent);
    edit->setPlainText(text);
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return edit;
}

} // namespace

AdaptationMenuWidget::AdaptationMenuWidget(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    // Parented to this menu, which therefore deletes it and also serves as parent for its warning
    // boxes while it is hidden.
    adaptationWidget = new AdaptationWidget(this);
    adaptationWidget->hide();

    outputAdaptationButton = new QPushButton(QStringLiteral("Output Adaptation"), this);
    outputDescription = explanation(
        QStringLiteral("Analyzes connected solenoids to PWR outputs. Battery should be fully charged and solenoids in "
                       "operating temp. Executing and finishing adaptation again will overwrite previous values."),
        this);
    staticAdaptationButton = new QPushButton(QStringLiteral("Static trans Adaptation"), this);
    staticDescription = explanation(
        QStringLiteral("Analyzes transmission parameters: clutch pressures, line pressure, cooling characteristics and "
                       "selector positions with synchronisation phases. Executing and finishing adaptation again will "
                       "overwrite previous values. Erasing dynamic adaptations after re-adapting static is not "
                       "mandatory, but may be required in some cases."),
        this);
    eraseButton = new QPushButton(QStringLiteral("Erase all DYNAMIC adaptations"), this);
    eraseDescription = explanation(
        QStringLiteral("Erases all DYNAMIC adaptations: takeup, gear ratios, drive and shift pressures. Does NOT "
                       "affect solenoid or selector static adaptations. Requires restart of GCU."),
        this);

    connectionNote = new QLabel(QStringLiteral("No GCU is connected: an adaptation needs the GCU. Connect to it "
                                               "first (Device > Connect to GCU)."),
                                this);
    connectionNote->setObjectName(QStringLiteral("connectionNote"));
    connectionNote->setTextFormat(Qt::PlainText);
    // Without wrapping, this long sentence would set the minimum width of the whole menu.
    connectionNote->setWordWrap(true);
    connectionNote->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout.addWidget(connectionNote);
    layout.addWidget(outputAdaptationButton);
    layout.addWidget(outputDescription);
    layout.addWidget(staticAdaptationButton);
    layout.addWidget(staticDescription);
    layout.addWidget(eraseButton);
    layout.addWidget(eraseDescription);
    setLayout(&layout);

    // pressed fires when the mouse button goes down, not on release. The buttons stay enabled
    // without a GCU; the progress window then shows a warning and sends nothing.
    connect(outputAdaptationButton, &QPushButton::pressed, this, &AdaptationMenuWidget::startOutputAdaptation);
    // The "static" button starts what the progress window calls the controller adaptation.
    connect(staticAdaptationButton, &QPushButton::pressed, this, &AdaptationMenuWidget::startControllerAdaptation);
    connect(eraseButton, &QPushButton::pressed, this, &AdaptationMenuWidget::eraseConfigurationSegments);
    connect(&StateTracker::instance(), &StateTracker::connectionStatusChanged, this,
            &AdaptationMenuWidget::gcuConnectionChanged);
    // The signal reports only later changes, so the present state is applied once by hand. If
    // gcuConnected is false now, the note is there when the menu first opens.
    gcuConnectionChanged(StateTracker::instance().gcuConnected);
}

void AdaptationMenuWidget::gcuConnectionChanged(bool connected)
{
    // Hiding it explicitly also keeps it hidden when the menu is shown later.
    connectionNote->setVisible(!connected);
}

// The layout member goes first and unregisters itself from the widget, so
// QWidget's destructor does not delete it again.
AdaptationMenuWidget::~AdaptationMenuWidget() = default;

// Returning from here does not mean that a run began: the user may have cancelled, or no GCU may
// be connected.
void AdaptationMenuWidget::startOutputAdaptation()
{
    adaptationWidget->startOutputAdaptation();
}

void AdaptationMenuWidget::startControllerAdaptation()
{
    adaptationWidget->startControllerAdaptation();
}

// Unlike the two runs, this one never shows the progress window; its question and any warning are
// separate boxes.
void AdaptationMenuWidget::eraseConfigurationSegments()
{
    adaptationWidget->eraseConfigurationSegments();
}
