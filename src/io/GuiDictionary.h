#pragma once

#include <QKeySequence>
#include <QMap>
#include <QObject>

class AppDictionary;
class IoGuiDictionary;

// Per-gearbox GUI catalogue: the table descriptions of the IO types and the
// keys of the IO menu's show/hide actions.
class GuiDictionary : public QObject
{
public:
    // Created without a Qt parent whatever is passed: the application core
    // deletes it on the next gearbox selection.
    explicit GuiDictionary(AppDictionary const *appDictionary, QObject *parent = nullptr);

    // Key of a type's show/hide action; empty for a type without one.
    QKeySequence shortcut(int typeId) const { return shortcuts.value(typeId, QKeySequence()); }

    IoGuiDictionary *ioGuiDictionary = nullptr;
    QMap<int, QKeySequence> shortcuts;
};
