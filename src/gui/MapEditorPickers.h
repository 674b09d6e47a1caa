#pragma once

// The one place where the map editor creates the pickers that the IO editing
// widgets provide: the input picker of a custom axis and the flag editor of
// "MFT_COMBO_FLAG_SELECT" cells. Until those widgets are part of the build
// the factories return null; the map editor then offers no input picker for
// a custom axis (the axis type can still be chosen) and no editor for a flag
// cell (the tuning keys and paste still work on it).

#include <QMap>
#include <QString>

class IoDataItemModelIF;
class IoGuiDictionary;
class QComboBox;
class QWidget;

namespace MapEditorPickers {

// A picker of the selectable inputs, with a "[Not selected]" row of io id 0.
QComboBox *createAxisInputPicker(const IoDataItemModelIF *ioModel, const IoGuiDictionary *ioGuiDictionary,
                                 QWidget *parent);
// The io id of a row of such a picker (0 for "[Not selected]").
int axisInputAt(const QComboBox *picker, int row);
// Selects the input with that io id, without emitting the picker's signals.
void selectAxisInput(QComboBox *picker, int ioId);

// An editor of a set of flags (the keys of the options, summed).
QWidget *createFlagEditor(const QMap<int, QString> &options, QWidget *parent);
void setFlagEditorValue(QWidget *editor, int flags);
int flagEditorValue(const QWidget *editor);
void openFlagEditorPopup(QWidget *editor);

} // namespace MapEditorPickers
