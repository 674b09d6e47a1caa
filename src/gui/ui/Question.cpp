#include "gui/ui/Question.h"

#include "app/EndSignals.h"

#include <QAbstractButton>
#include <QString>

namespace Question {

QAbstractButton *chosenButton(const QMessageBox &box)
{
    // A box the program's end closed names no button; one closed by a
    // signal in the moment a button was pressed has nobody left to see
    // the work through either.
    if (EndSignals::received())
        return nullptr;
    return box.clickedButton();
}

bool answeredYes(const QMessageBox &box, const QAbstractButton *yes)
{
    if (!yes || box.escapeButton() == yes || box.buttons().size() < 2)
        return false;
    return chosenButton(box) == yes;
}

bool ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
         QMessageBox::StandardButtons buttons, QMessageBox::StandardButton yes,
         QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // Escape and the close button stand for the first "no" the box offers.
    for (const QMessageBox::StandardButton no :
         {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Close, QMessageBox::Abort, QMessageBox::NoToAll}) {
        if (no != yes && (buttons & no)) {
            box.setEscapeButton(no);
            break;
        }
    }
    box.exec();
    return answeredYes(box, box.button(yes));
}

} // namespace Question
