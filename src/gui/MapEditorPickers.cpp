/*
 * Reads and sets the io id stored under Qt::UserRole in a combo box's rows; the two factories
 * return null, and the readers accept that.
 */
#include "gui/MapEditorPickers.h"

#include <QComboBox>
#include <QVariant>

namespace MapEditorPickers {

QComboBox *createAxisInputPicker(const IoDataItemModelIF *, const IoGuiDictionary *, QWidget *)
{
    return nullptr;
}

int axisInputAt(const QComboBox *picker, int row)
{
    return picker ? picker->itemData(row, Qt::UserRole).toInt() : 0;
}

void selectAxisInput(QComboBox *picker, int ioId)
{
    if (!picker)
        return;
    const QSignalBlocker quiet(picker);
    // findData() gives -1 for an unknown id, which then selects row 0.
    const int row = picker->findData(ioId, Qt::UserRole);
    picker->setCurrentIndex(row < 0 ? 0 : row);
}

QWidget *createFlagEditor(const QMap<int, QString> &, QWidget *)
{
    return nullptr;
}

void setFlagEditorValue(QWidget *, int)
{
}

int flagEditorValue(const QWidget *)
{
    return 0;
}

void openFlagEditorPopup(QWidget *)
{
}

} // namespace MapEditorPickers
