/*
 * Collects the IOs of the wanted types as pairs of id and alias, drops the IO being edited and
 * hands the rest to a new picker. Both generators take this path and differ in the picker they
 * build; without a source the picker is still made, with no options.
 */
#include "gui/ui/ComboIoFactory.h"

#include "gui/IoData.h"
#include "io/Io.h"
#include "io/IoDictionary.h"

#include <algorithm>

ComboIoFactory::ComboIoFactory(const IoDataComboIF *source, QObject *parent) : QObject(parent), comboSource(source) {}

QVector<ComboIoOption> ComboIoFactory::getIoOptionList(QList<int> typeIds) const
{
    QVector<ComboIoOption> options;
    if (!comboSource)
        return options;
    // Types come out in the order asked for; a type listed twice would offer its IOs twice.
    for (int type : typeIds) {
        const QMap<int, const IoGuiIF *> ios = comboSource->getIos(type);
        for (auto it = ios.constBegin(); it != ios.constEnd(); ++it)
            if (it.value()) // an io_id the container no longer holds offers nothing
                options.append(ComboIoOption{it.key(), it.value()->getAlias()});
    }
    return options;
}

namespace {

QVector<ComboIoOption> without(QVector<ComboIoOption> options, io_id edited)
{
    // An id of 0 means that no IO is being edited, and the list passes through whole. Otherwise
    // the rest keep their order: ids 3, 5, 8 with 5 edited leave 3, 8.
    if (edited > 0)
        options.erase(std::remove_if(options.begin(), options.end(),
                                     [edited](const ComboIoOption &o) { return o.id == edited; }),
                      options.end());
    return options;
}

} // namespace

ComboIo *ComboIoFactory::generateCombo(bool inputs, QWidget *parent, io_id edited) const
{
    return new ComboIo(without(getIoOptionList(inputs ? IoDictionary::getSelectableInputTypeList()
                                                      : IoDictionary::getSelectableOutputTypeList()),
                               edited),
                       parent);
}

ComboIoMultiselect *ComboIoFactory::generateComboMultiselect(bool inputs, QWidget *parent, io_id edited) const
{
    return new ComboIoMultiselect(without(getIoOptionList(inputs ? IoDictionary::getSelectableInputTypeList()
                                                                 : IoDictionary::getSelectableOutputTypeList()),
                                          edited),
                                  parent);
}
