#pragma once

#include "gui/ui/StepSpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMap>
#include <QSpinBox>
#include <QString>
#include <QVariant>

// An editor shows the value that will be written. A stored value outside the
// editor's usual choices is shown as it is (the range widened to hold it, or
// an extra item for a key without a label), marked, with a tooltip that says
// so; it is written as stored until the user changes it.
namespace OutsideUsual {
// The extra item of a key without a label: "99 (not in the list)".
QString notInListText(const QString &key);
// Marks the editor (tip not empty) or clears its mark (tip empty).
void mark(QWidget *editor, const QString &tip);
bool isMarked(const QWidget *editor);
// Shows `value`; outside [min, max] the range grows to hold it and the spin
// box is marked until the user brings the value back within [min, max]. A
// StepSpinBox's limits stay [min, max]: typing keeps to them, and a step
// from a value beyond them goes to the limit.
void showInSpin(QDoubleSpinBox *spin, double value, double min, double max);
// Shows `value` as it is stored, in the whole range of a 64-bit number (an
// unsigned field's 3000000000; a hexadecimal box's numbers as the user reads
// them, 0 to ffffffff), marked outside [min, max]. The limits stay [min,
// max]: typing keeps to them, and a step from a value beyond them goes to
// the limit.
void showInWhole(WholeSpinBox *spin, qint64 value, qint64 min, qint64 max);
} // namespace OutsideUsual

// The small editors of a CAN device's user parameters, one per data type.
// Each shows a value given in display form (setData) and reports the user's
// changes through its Qt base class's own signal.
class ParamWidgetIF
{
public:
    virtual void setData(QVariant value) { Q_UNUSED(value) }
    virtual void setParameter(QMap<int, QString> options) { Q_UNUSED(options) }

protected:
    // Editors are owned and deleted as widgets, never through this interface.
    ~ParamWidgetIF() = default;
};

// On/off; reports stateChanged(int): 0 unchecked, 2 checked.
class ParamWidgetBool : public QCheckBox, public ParamWidgetIF
{
    Q_OBJECT
public:
    explicit ParamWidgetBool(QWidget *parent = nullptr);
    void setData(QVariant value) override;
};

// The number editors read what is typed as the other whole-number editors
// do (WholeSpinBox): "7,9", "1,998" or "1e1" stays in the box, marked, with
// words that say why, and is not reported; a number is reported when
// confirmed (Return, or leaving the box), never digit by digit, so that a
// text on its way to a refusal stores nothing of it.

// 0 to 15000; reports valueChanged(int).
class ParamWidgetInt : public WholeSpinBox, public ParamWidgetIF
{
    Q_OBJECT
public:
    explicit ParamWidgetInt(QWidget *parent = nullptr);
    void setData(QVariant value) override;
};

// "0x" and lower-case hexadecimal digits, 0 to 0x7fffffff; reports valueChanged(int).
// A stored negative value is shown as the 32 bits it is ("0xffffffff" for -1).
class ParamWidgetHex : public WholeSpinBox, public ParamWidgetIF
{
    Q_OBJECT
public:
    explicit ParamWidgetHex(QWidget *parent = nullptr);
    void setData(QVariant value) override;
};

// 0 to 100 %; shown from the stored form (x 100 / 1024, to the nearest
// percent); reports valueChanged(int) with the shown percentage.
class ParamWidgetPercent : public WholeSpinBox, public ParamWidgetIF
{
    Q_OBJECT
public:
    explicit ParamWidgetPercent(QWidget *parent = nullptr);
    void setData(QVariant value) override;
};

// The option texts in ascending key order; setData selects by text (or by
// key); a key without an option gets the extra item "<key> (not in the
// list)", which carries the key as its item data; reports
// currentTextChanged(QString).
class ParamWidgetEnum : public QComboBox, public ParamWidgetIF
{
    Q_OBJECT
public:
    explicit ParamWidgetEnum(QMap<int, QString> options, QWidget *parent = nullptr);
    void setData(QVariant value) override;

private:
    QMap<int, QString> m_options;
};
