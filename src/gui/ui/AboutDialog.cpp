/*
 * Builds a dialog with a selectable help text and an OK button below it. The text is one static
 * constant, decoded as UTF-8 when the dialog is constructed.
 */
#include "gui/ui/AboutDialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

// The compiler joins these literals into one string, so a line ends only where a \n is written; a
// literal without one runs on into the next.
const char *const AboutDialog::KeyBindsText =
    " Key binds of DAZ SUITE \nP = increase\nL = decrease\nShift + P/L = modify COARSE\n"
    "Ctrl + P/L = modify FINE\nShift + C = Connect\nShift + D = Download config from device\n"
    "Shift + W = Open datalogger tab\nShift + E = Start datalogger\nShift + S = Send config to GCU\n"
    "Shift + R = Reboot GCU\nShift + Q = Input Output configuration\nShift + A = Input Output assignments\n"
    "U = Mark cell RED\nI = Mark cell YELLOW\nO = Mark cell GREEN \nN = Minimal value \nM = Maximal value \n"
    "Ctrl + S = save config to file \nCtrl + O = open config from file \n"
    "Ctrl + R = add table row (table has to be selected) \n"
    "Ctrl + E = add table column (table has to be selected) \n"
    "Del = delete table row/column (table row/column has to be selected) \n"
    "Ctrl + P = add datalogger plot \nCtrl + D = delete datalogger plot \n"
    "Powered by Qt & Advanced Docking System";

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    okButton = new QPushButton(QStringLiteral("OK"), this);
    // close() rejects the dialog rather than accepting it, so exec() does not return Accepted
    // after OK.
    connect(okButton, &QPushButton::clicked, this, &QDialog::close);
    textEdit = new QTextEdit(this);
    // Plain text: the key list must not be read as markup.
    textEdit->setPlainText(QString::fromUtf8(KeyBindsText));
    // Leaving out the editing flag makes the text read-only while it can still be copied.
    textEdit->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mainLayout = new QVBoxLayout(this);
    // Created without a parent, as addLayout() below hands it to the main layout.
    buttonLayout = new QHBoxLayout();
    mainLayout->addWidget(textEdit);
    mainLayout->addLayout(buttonLayout);
    buttonLayout->addWidget(okButton);
}
