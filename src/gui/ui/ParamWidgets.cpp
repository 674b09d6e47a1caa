#include "gui/ui/ParamWidgets.h"

#include <QVariant>

#include <climits>

namespace OutsideUsual {

namespace {
const char *const UsualMin = "usualMinimum";
const char *const UsualMax = "usualMaximum";
const char *const Marked = "outsideUsualRange";
const char *const Following = "followsUsualRange";

QString rangeTip(const QString &value, const QString &min, const QString &max)
{
    return QStringLiteral("The stored value %1 is outside the usual range %2 to %3. It is written as stored until "
                          "you change it.")
        .arg(value, min, max);
}

template <class Spin, class T>
void follow(Spin *spin)
{
    if (spin->property(Following).toBool())
        return;
    spin->setProperty(Following, true);
    // Once the user brings the value within the usual range, it is no longer
    // outside it.
    QObject::connect(spin, QOverload<T>::of(&Spin::valueChanged), spin, [spin](T v) {
        const T min = spin->property(UsualMin).template value<T>();
        const T max = spin->property(UsualMax).template value<T>();
        if (isMarked(spin) && v >= min && v <= max)
            mark(spin, QString());
    });
}
} // namespace

QString notInListText(const QString &key)
{
    return QStringLiteral("%1 (not in the list)").arg(key);
}

void mark(QWidget *editor, const QString &tip)
{
    if (!editor)
        return;
    const bool on = !tip.isEmpty();
    if (!on && !isMarked(editor))
        return;
    editor->setProperty(Marked, on);
    editor->setToolTip(tip);
    // Dark text on the light mark, also inside the spin box's line edit: the
    // dark style's light text would not be readable on it.
    editor->setStyleSheet(on ? QStringLiteral("%1, %1 QLineEdit { background-color: #ffd27f; color: #1a1a1a; }")
                                   .arg(QLatin1String(editor->metaObject()->className()))
                             : QString());
}

bool isMarked(const QWidget *editor)
{
    return editor && editor->property(Marked).toBool();
}

void showInSpin(QDoubleSpinBox *spin, double value, double min, double max)
{
    spin->setProperty(UsualMin, min);
    spin->setProperty(UsualMax, max);
    follow<QDoubleSpinBox, double>(spin);
    const bool outside = value < min || value > max;
    if (auto *steps = qobject_cast<StepSpinBox *>(spin)) {
        // The limits stay the usual range: typing and stepping keep to them,
        // and a step from the stored value beyond them goes to the limit.
        // Qt's value holds the stored one, which is written until the user
        // changes it.
        steps->setLimits(min, max);
        steps->holdBeyondLimits(value);
    } else {
        spin->setRange(qMin(min, value), qMax(max, value));
    }
    spin->setValue(value);
    const auto text = [spin](double v) { return QString::number(v, 'f', spin->decimals()); };
    mark(spin, outside ? rangeTip(text(value), text(min), text(max)) : QString());
}

void showInWhole(WholeSpinBox *spin, qint64 value, qint64 min, qint64 max)
{
    spin->setProperty(UsualMin, min);
    spin->setProperty(UsualMax, max);
    if (!spin->property(Following).toBool()) {
        spin->setProperty(Following, true);
        const auto follow = [spin](qint64 v) {
            if (isMarked(spin) && v >= spin->property(UsualMin).toLongLong()
                && v <= spin->property(UsualMax).toLongLong())
                mark(spin, QString());
        };
        QObject::connect(spin, &WholeSpinBox::numberChanged, spin, follow);
        // A value the program sets is told by Qt's int alone: a hexadecimal
        // box's int is its 32 bits.
        QObject::connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), spin, [spin, follow](int v) {
            follow(spin->displayIntegerBase() == 16 ? qint64(quint32(v)) : qint64(v));
        });
    }
    const bool outside = value < min || value > max;
    // The limits stay the usual range: typing and stepping keep to them,
    // and a step from the stored value beyond them goes to the limit. Qt's
    // value holds the stored one, which is written until the user changes it.
    spin->setWholeRange(min, max);
    spin->holdBeyondLimits(value);
    spin->showStored(value);
    const auto text = [spin](qint64 v) {
        // Hexadecimal shows the 32 bits, as the editor does: never "0x-1".
        const QString digits = spin->displayIntegerBase() == 16 ? QString::number(quint32(v), 16) : QString::number(v);
        return spin->prefix() + digits + spin->suffix();
    };
    mark(spin, outside ? rangeTip(text(value), text(min), text(max)) : QString());
}

} // namespace OutsideUsual

ParamWidgetBool::ParamWidgetBool(QWidget *parent)
    : QCheckBox(parent)
{
}

void ParamWidgetBool::setData(QVariant value)
{
    setChecked(value.toBool());
}

ParamWidgetInt::ParamWidgetInt(QWidget *parent)
    : WholeSpinBox(parent)
{
    setKeyboardTracking(false);
    setRange(0, 15000);
}

void ParamWidgetInt::setData(QVariant value)
{
    OutsideUsual::showInWhole(this, value.toInt(), 0, 15000);
}

ParamWidgetHex::ParamWidgetHex(QWidget *parent)
    : WholeSpinBox(parent)
{
    setKeyboardTracking(false);
    setPrefix(QStringLiteral("0x"));
    setDisplayIntegerBase(16);
    setRange(0, 0x7fffffff);
}

void ParamWidgetHex::setData(QVariant value)
{
    // The 32 bits as the user reads them: a stored -1 is ffffffff, beyond
    // the top, not below 0.
    OutsideUsual::showInWhole(this, qint64(quint32(value.toLongLong())), 0, 0x7fffffff);
}

ParamWidgetPercent::ParamWidgetPercent(QWidget *parent)
    : WholeSpinBox(parent)
{
    setKeyboardTracking(false);
    setRange(0, 100);
}

void ParamWidgetPercent::setData(QVariant value)
{
    // Rounded to the nearest percent: a percentage the user entered is stored
    // truncated (40 % as 409), and must show as entered when read back.
    // In 64 bits: a stored value near the int limit must not overflow.
    OutsideUsual::showInWhole(
        this, int(qBound<qint64>(INT_MIN, qRound64(double(value.toInt()) * 100.0 / 1024.0), INT_MAX)), 0, 100);
}

ParamWidgetEnum::ParamWidgetEnum(QMap<int, QString> options, QWidget *parent)
    : QComboBox(parent), m_options(options)
{
    for (auto it = options.constBegin(); it != options.constEnd(); ++it)
        addItem(it.value());
    // Picking a listed option is no longer outside the list.
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (!itemData(index).isValid())
            OutsideUsual::mark(this, QString());
    });
}

void ParamWidgetEnum::setData(QVariant value)
{
    int index = findText(value.toString(), Qt::MatchExactly);
    if (index >= 0 && !itemData(index).isValid()) {
        setCurrentIndex(index);
        OutsideUsual::mark(this, QString());
        return;
    }
    // A stored key without an option: shown as it is rather than as the
    // first option, which is not what would be written.
    bool isKey = false;
    const int key = value.toInt(&isKey);
    if (!isKey || value.type() == QVariant::String || m_options.contains(key))
        return;
    index = findData(key);
    if (index < 0) {
        addItem(OutsideUsual::notInListText(QString::number(key)), key);
        index = count() - 1;
    }
    setCurrentIndex(index);
    OutsideUsual::mark(this, QStringLiteral("The stored value %1 is not in the list. It is written as stored until "
                                            "you change it.")
                                 .arg(key));
}
