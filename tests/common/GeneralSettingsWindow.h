#pragma once

// General settings as the window tests work it: CAN devices chosen as the
// user chooses them, the window shown and active, a save read back whole.

#include "WaitBound.h"
#include "gui/ui/ComboNumericWidget.h"
#include "gui/ui/GUI.h"
#include "gui/ui/GeneralConfWidget.h"
#include "gui/ui/PresetWidgets.h"
#include "presets/PresetCategoryConf.h"

#include <QAction>
#include <QFile>
#include <QList>
#include <QPair>
#include <QScrollArea>
#include <QtTest>

namespace GeneralSettingsWindow {

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The entry of `value` chosen in a device or bus list.
inline bool pickOption(ComboNumericWidget *combo, int value)
{
    const int index = combo->optionMap.keys().indexOf(value);
    if (index < 0)
        return false;
    combo->setCurrentIndex(index);
    return combo->numericValue == value;
}

// A device on bus 1 in every category that has one, so that their lists
// and parameters show too; the paddles stay with none. False, with a
// warning, when a device or its bus cannot be chosen.
inline bool chooseDevices(GeneralConfWidget *w)
{
    const QList<QPair<PresetCategory_e, QString>> devices{{PRESET_SHIFTER, QStringLiteral("Blink marine")},
                                                         {PRESET_ECU, QStringLiteral("Porsche 911 991.2")},
                                                         {PRESET_DASHBOARD, QStringLiteral("Vag")}};
    for (const auto &device : devices) {
        const int key = w->presetCategoryConfs.value(device.first)->getOptionMap().key(device.second, -1);
        if (key < 0 || !pickOption(w->presetCategoryWidgets.value(device.first)->presetCombo, key)
            || !pickOption(w->presetCategoryWidgets.value(device.first)->canbusCombo, 1)) {
            qWarning() << "cannot choose" << device.second << "on bus 1";
            return false;
        }
    }
    return true;
}

// General settings opened from the menu, raised and active; its page.
inline QScrollArea *showActive(GUI *gui)
{
    gui->generalSettingsAction->trigger();
    QScrollArea *page = gui->generalConfWidgetScroll;
    if (!QTest::qWaitForWindowExposed(page->window(), WaitBound::ms()))
        return nullptr;
    page->window()->raise();
    page->window()->activateWindow();
    return QTest::qWaitForWindowActive(page->window(), WaitBound::ms()) ? page : nullptr;
}

} // namespace GeneralSettingsWindow
