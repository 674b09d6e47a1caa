#include "io/GuiDictionary.h"
#include "base/LogCategories.h"

#include "io/IoTypeGuiDesc.h"
#include "dictionaries/AppDictionary.h"

#include <QDebug>

GuiDictionary::GuiDictionary(const AppDictionary *appDictionary, QObject *parent) : QObject(nullptr)
{
    Q_UNUSED(parent);
    shortcuts.insert(0, QKeySequence(Qt::ALT + Qt::Key_0));   // AdcInput
    shortcuts.insert(5, QKeySequence(Qt::ALT + Qt::Key_1));   // AnalogSwitchInput
    shortcuts.insert(4, QKeySequence(Qt::ALT + Qt::Key_2));   // CanbusInput
    shortcuts.insert(102, QKeySequence(Qt::ALT + Qt::Key_A)); // CanbusOutput
    shortcuts.insert(7, QKeySequence(Qt::ALT + Qt::Key_3));   // CompareInput
    shortcuts.insert(101, QKeySequence(Qt::ALT + Qt::Key_B)); // DacOutput
    shortcuts.insert(2, QKeySequence(Qt::ALT + Qt::Key_4));   // DigitalInput
    shortcuts.insert(8, QKeySequence(Qt::ALT + Qt::Key_5));   // DivideInput
    shortcuts.insert(12, QKeySequence(Qt::ALT + Qt::Key_6));  // AhrsInput
    shortcuts.insert(6, QKeySequence(Qt::ALT + Qt::Key_7));   // ConstantValueInput
    shortcuts.insert(11, QKeySequence(Qt::ALT + Qt::Key_F));  // MapInput
    shortcuts.insert(13, QKeySequence(Qt::ALT + Qt::Key_8));  // RbcInput
    shortcuts.insert(104, QKeySequence(Qt::ALT + Qt::Key_C)); // MapOutput
    shortcuts.insert(3, QKeySequence(Qt::ALT + Qt::Key_9));   // PhonicWheelInput
    shortcuts.insert(100, QKeySequence(Qt::ALT + Qt::Key_D)); // PwmOutput
    shortcuts.insert(105, QKeySequence(Qt::ALT + Qt::Key_E)); // SplitterOutput

    if (!appDictionary)
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: no application dictionary";
    ioGuiDictionary = new IoGuiDictionary(appDictionary ? appDictionary->ioTypes() : QMap<int, IoTypeDesc const *>(),
                                          this);
}
