/*
 * Builds a titled pair of preset and bus boxes, and a labelled parameter editor whose kind follows
 * the parameter's data type. A user's change runs from the editor's own signal through
 * saveParamState() to paramChanged, and on to the category configuration if one was given. Stored
 * values come in the other way through setEditorData(), which keeps the editor silent meanwhile,
 * so loading is not reported as a change.
 */
#include "gui/ui/PresetWidgets.h"

#include "gui/ui/ComboNumericWidget.h"
#include "gui/ui/ParamWidgets.h"
#include "presets/PresetCategoryConf.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

PresetCategoryWidget::PresetCategoryWidget(QString name, PresetCategory_e category, QWidget *parent)
    : QWidget(parent)
{
    presetCombo = new ComboNumericWidget(QMap<int, QString>(), int(category), this);
    presetCombo->setMaxVisibleItems(100);
    presetCombo->setMinimumHeight(25);
    // The label renders rich text, so the name is escaped first: "A<B" would otherwise be read as
    // markup.
    label = new QLabel(QStringLiteral("<b>%1</b>").arg(name.toHtmlEscaped()), this);
    label->setTextFormat(Qt::RichText);
    canbusCombo = new ComboNumericWidget({{1, QStringLiteral("Bus 1")}, {2, QStringLiteral("Bus 2")}}, this);
    canbusCombo->setMinimumHeight(25);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    top->addWidget(label);
    top->addWidget(canbusCombo);
    layout->addLayout(top);
    layout->addWidget(presetCombo);
}

PresetParamWidget::PresetParamWidget(QString labelText, CanEntityParamDataType_e type, PresetCategoryConf *conf,
                                     QMap<int, QString> enumOptions, QWidget *parent)
    : QWidget(parent), dataType(type), presetCategoryConf(conf), options(enumOptions)
{
    label = new QLabel(labelText, this);
    label->setTextFormat(Qt::RichText);
    auto *layout = new QHBoxLayout();
    layout->addWidget(label);
    layout->setContentsMargins(20, 0, 20, 0);

    auto report = [this](const QVariant &v) { saveParamState(v); };
    switch (dataType) {
    case PARAM_BOOL: {
        auto *w = new ParamWidgetBool(this);
        connect(w, &QCheckBox::stateChanged, this, [report](int s) { report(s); });
        // Both pointers name the same object: the interface takes the data, while the QWidget
        // pointer serves the layout and signal blocking. The widget parent owns it.
        paramWidget = w;
        m_editor = w;
        break;
    }
    case PARAM_INT:
    case PARAM_HEX:
    case PARAM_PERCENT: {
        QSpinBox *spin = nullptr;
        if (dataType == PARAM_INT) {
            auto *w = new ParamWidgetInt(this);
            paramWidget = w;
            spin = w;
        } else if (dataType == PARAM_HEX) {
            auto *w = new ParamWidgetHex(this);
            paramWidget = w;
            spin = w;
        } else {
            auto *w = new ParamWidgetPercent(this);
            paramWidget = w;
            spin = w;
        }
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, [report](int v) { report(v); });
        m_editor = spin;
        break;
    }
    case PARAM_ENUM: {
        auto *w = new ParamWidgetEnum(options, this);
        // The extra item of a stored key without an option reports that key.
        connect(w, &QComboBox::currentTextChanged, this, [report, w](const QString &t) {
            const QVariant key = w->currentData();
            report(key.isValid() ? key : QVariant(t));
        });
        paramWidget = w;
        m_editor = w;
        break;
    }
    }
    if (m_editor)
        layout->addWidget(m_editor);
    if (presetCategoryConf)
        connect(this, &PresetParamWidget::paramChanged, presetCategoryConf, &PresetCategoryConf::saveParamSelection);
    setLayout(layout);
}

QWidget *PresetParamWidget::editor() const
{
    return m_editor;
}

// The second argument is ignored: enum keys are looked up in the options given to the constructor.
void PresetParamWidget::setEditorData(QVariant value, QMap<int, QString>)
{
    // With options {3: "Fast"}, a stored 3 becomes "Fast", while 99 stays a number and gets the
    // editor's extra item. A string is left alone, so the text "3" is not taken for key 3.
    if (!paramWidget || !m_editor)
        return;
    // Enums are saved by option key; the editor picks by text.
    if (dataType == PARAM_ENUM && value.type() != QVariant::String && options.contains(value.toInt()))
        value = options.value(value.toInt());
    // Must precede setData() and last until it returns. A stored 409 shows as 40 percent, and
    // without the block that 40 would be reported as a user's change.
    QSignalBlocker blocker(m_editor);
    paramWidget->setData(value);
}

void PresetParamWidget::saveParamState(QVariant data)
{
    // The label's text, markup included, tells the receiver which parameter changed, so rewording
    // a label also changes what is sent.
    emit paramChanged(data, label->text());
}
