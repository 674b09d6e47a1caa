#pragma once

#include "dictionaries/canentities/CanEntityDesc.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

class ComboNumericWidget;
class ParamWidgetIF;
class PresetCategoryConf;
class QLabel;

// The device and bus choice of one preset category.
class PresetCategoryWidget : public QWidget
{
    Q_OBJECT
public:
    PresetCategoryWidget(QString name, PresetCategory_e category, QWidget *parent = nullptr);

    QLabel *label;
    // Carries the category as its type, so that changeParamWidget names it.
    ComboNumericWidget *presetCombo;
    ComboNumericWidget *canbusCombo;
};

// One user parameter of the chosen device: its label and the editor of its
// data type. The user's changes go to the category's saved values.
class PresetParamWidget : public QWidget
{
    Q_OBJECT
public:
    PresetParamWidget(QString label, CanEntityParamDataType_e dataType, PresetCategoryConf *presetCategoryConf,
                      QMap<int, QString> options, QWidget *parent = nullptr);

    // Shows a saved value (stored form; an enum by its option key) without
    // reporting it: showing a value must not change what is saved.
    void setEditorData(QVariant value, QMap<int, QString> options = QMap<int, QString>());
    QWidget *editor() const;

    QLabel *label;
    ParamWidgetIF *paramWidget = nullptr;
    CanEntityParamDataType_e dataType;
    PresetCategoryConf *presetCategoryConf;
    QMap<int, QString> options;

signals:
    void paramChanged(QVariant state, QString param);

private slots:
    void saveParamState(QVariant data);

private:
    QWidget *m_editor = nullptr;
};
