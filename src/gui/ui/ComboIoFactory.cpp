#include "gui/ui/ComboIoFactory.h"

#include "gui/IoData.h"
#include "io/Io.h"
#include "io/IoDictionary.h"

ComboIoFactory::ComboIoFactory(const IoDataComboIF *source, QObject *parent) : QObject(parent), comboSource(source) {}

QVector<ComboIoOption> ComboIoFactory::getIoOptionList(QList<int> typeIds) const
{
    QVector<ComboIoOption> options;
    if (!comboSource)
        return options;
    for (int type : typeIds) {
        const QMap<int, const IoGuiIF *> ios = comboSource->getIos(type);
        for (auto it = ios.constBegin(); it != ios.constEnd(); ++it)
            if (it.value()) // an io_id the container no longer holds offers nothing
                options.append(ComboIoOption{it.key(), it.value()->getAlias()});
    }
    return options;
}

ComboIo *ComboIoFactory::generateCombo(bool inputs, QWidget *parent) const
{
    return new ComboIo(getIoOptionList(inputs ? IoDictionary::getSelectableInputTypeList()
                                              : IoDictionary::getSelectableOutputTypeList()),
                       parent);
}

ComboIoMultiselect *ComboIoFactory::generateComboMultiselect(bool inputs, QWidget *parent) const
{
    return new ComboIoMultiselect(getIoOptionList(inputs ? IoDictionary::getSelectableInputTypeList()
                                                         : IoDictionary::getSelectableOutputTypeList()),
                                  parent);
}
