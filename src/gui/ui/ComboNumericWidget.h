#pragma once

#include <QComboBox>
#include <QMap>
#include <QString>

// A combo that chooses one value of a value -> text table. Items stand in
// ascending value order; changes made by program are silent.
class ComboNumericWidget : public QComboBox
{
    Q_OBJECT

public:
    explicit ComboNumericWidget(QMap<int, QString> options, QWidget *parent = nullptr);
    ComboNumericWidget(QMap<int, QString> options, int type, QWidget *parent = nullptr);

    QMap<int, QString> optionMap;
    int numericValue = 0;
    int type = 0;

public slots:
    void setSelectedNumericValue(int value);
    void setOptions(QMap<int, QString> _optionMap);

signals:
    void currentOptionChanged(int numericValue);
    void changeParamWidget(int selectedPreset, int type);

private slots:
    void onCurrentIndexChanged(int currentIdx);

private:
    void refreshCurrentIndex();
    void connectIndex();
    void disconnectIndex();
};
