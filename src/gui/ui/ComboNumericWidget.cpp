/*
 * Keeps the shown item and numericValue in step through a table sorted by key, where an item's
 * index is the position of its key. Changes made through the setters take the index handler off,
 * move the index and put the handler back, so numericValue is set directly and no option signal
 * goes out.
 */
#include "gui/ui/ComboNumericWidget.h"
#include "base/LogCategories.h"

#include <QDebug>

ComboNumericWidget::ComboNumericWidget(QMap<int, QString> options, QWidget *parent)
    : ComboNumericWidget(options, 0, parent)
{
}

ComboNumericWidget::ComboNumericWidget(QMap<int, QString> options, int t, QWidget *parent)
    : QComboBox(parent), type(t)
{
    setOptions(options);
}

void ComboNumericWidget::setSelectedNumericValue(int value)
{
    numericValue = value;
    disconnectIndex();
    refreshCurrentIndex();
    connectIndex();
}

void ComboNumericWidget::setOptions(QMap<int, QString> options)
{
    optionMap = options;
    // Emptying and refilling the list can move the index; with the handler on, each move would
    // report a passing value.
    disconnectIndex();
    clear();
    for (auto it = optionMap.constBegin(); it != optionMap.constEnd(); ++it)
        addItem(it.value());
    numericValue = 0;
    refreshCurrentIndex();
    connectIndex();
}

void ComboNumericWidget::onCurrentIndexChanged(int currentIdx)
{
    // With keys 1, 2 and 5, index 2 gives 5; index -1, no item, gives 0.
    const QList<int> keys = optionMap.keys();
    numericValue = (currentIdx >= 0 && currentIdx < keys.size()) ? keys.at(currentIdx) : 0;
    emit currentOptionChanged(numericValue);
    emit changeParamWidget(numericValue, type);
}

void ComboNumericWidget::refreshCurrentIndex()
{
    const int position = optionMap.keys().indexOf(numericValue);
    if (position >= 0) {
        setCurrentIndex(position);
    } else if (!optionMap.isEmpty() && numericValue != 0) {
        qCDebug(lcGui) << "void ComboNumericWidget::refreshCurrentIndex()" << "Value not found";
        setCurrentIndex(0);
        numericValue = 0;
    } else {
        // Reached with an empty table, or with value 0 when 0 is no key: no item is shown.
        setCurrentIndex(-1);
    }
}

void ComboNumericWidget::connectIndex()
{
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ComboNumericWidget::onCurrentIndexChanged, Qt::UniqueConnection);
}

void ComboNumericWidget::disconnectIndex()
{
    disconnect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &ComboNumericWidget::onCurrentIndexChanged);
}
