/*
 * Builds the general configuration window and keeps its editors in step with a GeneralConfData.
 * The constructor lays out the category boxes and then calls populate(), which adds the preset
 * blocks, makes one row per driver parameter, connects both directions and finally shows what the
 * model holds. An edit goes from the editor's signal to the model, for parameters through the
 * report lambda in createEditor(); a change in the model comes back through showParam(),
 * showCanbusBaud() or a small lambda. A row and its parameter are tied by the model index looked
 * up in populate(). Without a model the rows are still built, but disabled.
 */
#include "gui/ui/GeneralConfWidget.h"
#include "base/LogCategories.h"

#include "app/GeneralConfData.h"
#include "dictionaries/Limits.h"
#include "gui/ComboIoItemModel.h"
#include "gui/ui/ComboIoWidget.h"
#include "gui/ui/ComboNumericWidget.h"
#include "gui/ui/ParamWidgets.h"
#include "gui/ui/PresetWidgets.h"
#include "gui/ui/StepSpinBox.h"
#include "io/Io.h"
#include "io/IoContainer.h"
#include "io/IoDictionary.h"
#include "presets/PresetData.h"

#include <QCheckBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <google/protobuf/message.h>

#include <climits>

namespace {

// Prefix of the debug line populate() writes when createEditor() has no editor for a parameter.
const char *const PopulateWhere =
    "void GeneralConfWidget::populate(const IoDataItemModelIF*, const IoContainer*, const IoGuiDictionary*, "
    "const PresetData*, GeneralConfDataDesc, QList<DriverParamDesc*>)";

} // namespace

// The combo starts without options; the owner fills it through setOptions() before selecting a
// value.
LabeledComboWidget::LabeledComboWidget(QString title, QWidget *parent)
    : QWidget(parent)
{
    combo = new ComboNumericWidget(QMap<int, QString>(), this);
    // The title is escaped before it goes into the bold markup, so an ampersand or an angle
    // bracket in it shows as typed.
    label = new QLabel(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()), this);
    label->setTextFormat(Qt::RichText);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(combo);
}

// Taken from the model's class, so that both speed combos offer the same list the model publishes.
QMap<int, QString> GeneralConfWidget::canbusSpeedOptions()
{
    return GeneralConfData::canbusSpeedOptions();
}

QString GeneralConfWidget::notStoredMark()
{
    return QStringLiteral(" (not stored)");
}

// The descriptors are kept as pointers and read again whenever a value is shown, so they must live
// as long as the window. The category boxes have to exist before populate() runs, since it puts
// its rows into their layouts.
GeneralConfWidget::GeneralConfWidget(QWidget *parent, const IoDataItemModelIF *ioModel,
                                     const IoContainer *container, const IoGuiDictionary *guiDictionary,
                                     const PresetData *presets, GeneralConfDataDesc generations,
                                     QList<DriverParamDesc *> paramDescs, GeneralConfData *confModel)
    : QWidget(parent, Qt::Window),
      ioDataModel(ioModel),
      ioContainer(container),
      ioGuiDictionary(guiDictionary),
      presetData(presets),
      driverParamDescs(paramDescs),
      m_model(confModel)
{
    setWindowIcon(QIcon(QStringLiteral(":/Images/DAZ_window_icon.png")));
    // No modality: the widget lives inside the general settings window, and a
    // modal child there would block the main window with nothing to release it.
    setWindowTitle(QStringLiteral("General configuration"));

    gearboxVersionWidget = new LabeledComboWidget(QStringLiteral("Gearbox version"), this);
    gearboxVersionWidget->combo->setMinimumHeight(25);

    deviceDescLabel = new QLabel(QStringLiteral("Device description"), this);
    deviceDescLabel->setTextFormat(Qt::RichText);
    deviceDescEdit = new QLineEdit(this);
    // The parent's class is not known here, so the slot is looked up by its signature and
    // connected by name only if the parent has it. textEdited tells the user's typing only; a
    // description set from the model does not pass this way.
    if (parent && parent->metaObject()->indexOfSlot("setDeviceDescStatusBar(QString)") >= 0)
        connect(deviceDescEdit, SIGNAL(textEdited(QString)), parent, SLOT(setDeviceDescStatusBar(QString)));
    auto *descBlock = new QWidget(this);
    auto *descLayout = new QVBoxLayout(descBlock);
    descLayout->addWidget(deviceDescLabel);
    descLayout->addWidget(deviceDescEdit);

    canbus1SpeedWidget = new LabeledComboWidget(QStringLiteral("CAN bus 1 speed"), this);
    canbus2SpeedWidget = new LabeledComboWidget(QStringLiteral("CAN bus 2 speed"), this);
    for (auto *w : {canbus1SpeedWidget, canbus2SpeedWidget}) {
        w->combo->setOptions(canbusSpeedOptions());
        w->combo->setMinimumHeight(25);
    }

    // Makes one titled box for each category and files it under the category's key. The code below
    // and populate() find their layouts through this map.
    for (auto it = paramCategories.constBegin(); it != paramCategories.constEnd(); ++it) {
        categoryLayputPair_t pair;
        // A title is plain text: "&" is no mnemonic ("DBW mod / Cuts & Blips").
        QString title = it.value();
        pair.groupBox = new QGroupBox(title.replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        pair.layout = new QVBoxLayout(pair.groupBox);
        categoryLayouts.insert(it.key(), pair);
    }
    // A category missing from the map would give a pair of null pointers, and the calls below use
    // the pointers unchecked. Each category named there must therefore have an entry in
    // paramCategories.
    auto group = [this](DriverParamDesc::paramCategory_e c) { return categoryLayouts.value(c); };

    leftColumn = new QVBoxLayout();
    // Only the boxes that stand directly in a column are placed here. The injection, queue and
    // selector boxes are put inside two of these at the end of populate().
    for (auto c : {DriverParamDesc::PC_TRANSMISSION, DriverParamDesc::PC_DBW_MOD, DriverParamDesc::PC_AUTOMODE,
                   DriverParamDesc::PC_VEHICLE_SPEED})
        leftColumn->addWidget(group(c).groupBox);
    group(DriverParamDesc::PC_TRANSMISSION).layout->addWidget(gearboxVersionWidget);
    group(DriverParamDesc::PC_TRANSMISSION).layout->addWidget(descBlock);
    group(DriverParamDesc::PC_CAN_BUS).layout->addWidget(canbus1SpeedWidget);
    group(DriverParamDesc::PC_CAN_BUS).layout->addWidget(canbus2SpeedWidget);
    middleColumn = new QVBoxLayout();
    middleColumn->addWidget(group(DriverParamDesc::PC_CAN_BUS).groupBox);
    rightColumn = new QVBoxLayout();
    rightColumn->addWidget(group(DriverParamDesc::PC_ENGINE_PARAMETERS).groupBox);
    auto *columns = new QHBoxLayout(this);
    // The stretch factors give each column about a third of the spare width.
    columns->addLayout(leftColumn, 33);
    columns->addLayout(middleColumn, 34);
    columns->addLayout(rightColumn, 33);
    for (QVBoxLayout *column : {leftColumn, middleColumn, rightColumn})
        column->setAlignment(Qt::AlignTop);

    populate(generations);
}

// Runs once, from the constructor. Options and rows are filled in before the model is connected
// and its values are shown last, so that setting up the window is not taken for an edit.
void GeneralConfWidget::populate(GeneralConfDataDesc generations)
{
    // The presets come before the parameter rows, so in the CAN bus box they stand below the two
    // speeds and above any parameter of that category.
    populatePresets();

    QMap<int, QString> generationOptions;
    for (auto it = generations.generations.constBegin(); it != generations.generations.constEnd(); ++it)
        generationOptions.insert(it.key(), it->name);
    gearboxVersionWidget->combo->setOptions(generationOptions);

    for (DriverParamDesc *desc : qAsConst(driverParamDescs)) {
        // A null descriptor gets no row, which lets showParam() and paramRow() use the descriptor
        // of a row without checking it.
        if (!desc)
            continue;
        // Without a model the index is -1, which showParam() ignores.
        const int modelIndex = m_model ? m_model->indexOfParam(desc->name) : -1;
        QWidget *editor = createEditor(desc, modelIndex);
        // No editor means no row at all: neither a label nor an entry in paramWidgets is made.
        if (!editor) {
            qCDebug(lcGui) << PopulateWhere << "Param of type that isn't handled for param" << desc->name;
            continue;
        }
        const bool stored = m_model && m_model->isParamStored(modelIndex);
        auto *label = new QLabel(stored ? desc->label : desc->label + notStoredMark(), this);
        if (!stored) {
            // The driver message has no field for it: nothing set here would
            // reach the GCU or a file.
            label->setEnabled(false);
            editor->setEnabled(false);
            editor->setToolTip(QStringLiteral("This value is not stored in the configuration."));
        }
        auto *row = new QHBoxLayout();
        row->addWidget(label);
        row->addWidget(editor);
        // A parameter whose category has no box goes to the transmission box, so it stays visible
        // and no null layout is used.
        categoryLayouts.value(desc->category, categoryLayouts.value(DriverParamDesc::PC_TRANSMISSION))
            .layout->addLayout(row);
        paramWidgets.append(ParamDesc{desc, editor, row, modelIndex});
    }

    // The inner boxes are added after the loop, so that they stand below the parameter rows of the
    // box around them.
    QVBoxLayout *engine = categoryLayouts.value(DriverParamDesc::PC_ENGINE_PARAMETERS).layout;
    engine->addWidget(categoryLayouts.value(DriverParamDesc::PC_PRIMARY_INJECTION).groupBox);
    engine->addWidget(categoryLayouts.value(DriverParamDesc::PC_SECONDARY_INJECTION).groupBox);
    QVBoxLayout *transmission = categoryLayouts.value(DriverParamDesc::PC_TRANSMISSION).layout;
    transmission->addWidget(categoryLayouts.value(DriverParamDesc::PC_QUEUES_AND_GEARS).groupBox);
    transmission->addWidget(categoryLayouts.value(DriverParamDesc::PC_SELECTOR_AND_FILTERS).groupBox);

    // Everything below uses the model unchecked, showAll() included, so a window without a model
    // stops here.
    if (!m_model)
        return;
    // The user's edits go to the model; the model's changes come back only
    // as silent updates of the editors.
    connect(gearboxVersionWidget->combo, &ComboNumericWidget::currentOptionChanged, m_model,
            &GeneralConfData::setGeneration);
    // The lambda supplies the bus number, which the combo's signal does not carry. With the model
    // as context object, the connection also ends if the model is destroyed.
    connect(canbus1SpeedWidget->combo, &ComboNumericWidget::currentOptionChanged, m_model,
            [this](int baud) { m_model->setCanbusBaud(1, baud); });
    connect(canbus2SpeedWidget->combo, &ComboNumericWidget::currentOptionChanged, m_model,
            [this](int baud) { m_model->setCanbusBaud(2, baud); });
    // Only the user's typing reaches the model: a line edit keeps at most
    // 32767 characters, so showing a longer stored description must not
    // write the cut text back.
    connect(deviceDescEdit, &QLineEdit::textEdited, m_model, &GeneralConfData::setDescription);
    // The window is the context object here: the model outlives it, and its later signals must not
    // reach a destroyed window.
    connect(m_model, &GeneralConfData::generationChanged, this,
            [this](int generation) { gearboxVersionWidget->combo->setSelectedNumericValue(generation); });
    connect(m_model, &GeneralConfData::canbusBaudChanged, this, &GeneralConfWidget::showCanbusBaud);
    // While the user types, the model can send back the very text the field holds. Setting it
    // again would move the cursor to the end, so equal text is left alone.
    connect(m_model, &GeneralConfData::descriptionChanged, this, [this](const QString &text) {
        if (deviceDescEdit->text() != text)
            deviceDescEdit->setText(text);
    });
    connect(m_model, &GeneralConfData::paramChanged, this, &GeneralConfWidget::showParam);
    // The model may have been filled before the window was made, and no signal will come for those
    // values.
    showAll();
}

// Makes one box per preset category inside the CAN bus box, each bound both ways to its
// PresetCategoryConf. Without preset data the maps stay empty and the box holds no presets.
void GeneralConfWidget::populatePresets()
{
    if (!presetData)
        return;
    presetCategoryConfs = presetData->categories;
    QVBoxLayout *canbusGroup = categoryLayouts.value(DriverParamDesc::PC_CAN_BUS).layout;
    for (auto it = presetCategoryConfs.constBegin(); it != presetCategoryConfs.constEnd(); ++it) {
        const PresetCategory_e category = it.key();
        PresetCategoryConf *conf = it.value();
        if (!conf)
            continue;
        // A category without a description still gets its block, with an empty name.
        const QString name = conf->categoryDesc ? conf->categoryDesc->name : QString();
        auto *categoryWidget = new PresetCategoryWidget(name, category, this);
        auto *layout = new QVBoxLayout();
        layout->addWidget(categoryWidget);
        presetLayouts.insert(category, layout);
        presetParamWidgets.insert(category, {});
        // The options are set before the connections below, so filling the combo cannot choose a
        // preset in the model.
        categoryWidget->presetCombo->setOptions(conf->getOptionMap());
        presetCategoryWidgets.insert(category, categoryWidget);

        ComboNumericWidget *presetCombo = categoryWidget->presetCombo;
        ComboNumericWidget *canbusCombo = categoryWidget->canbusCombo;
        connect(presetCombo, &ComboNumericWidget::currentOptionChanged, conf,
                QOverload<int>::of(&PresetCategoryConf::setPreset));
        connect(conf, &PresetCategoryConf::presetChanged, presetCombo, &ComboNumericWidget::setSelectedNumericValue);
        connect(canbusCombo, &ComboNumericWidget::currentOptionChanged, conf, &PresetCategoryConf::setCanbus);
        connect(conf, &PresetCategoryConf::canbusChanged, canbusCombo, &ComboNumericWidget::setSelectedNumericValue);
        // The order of these two connections matters: slots run in the order they were connected,
        // so the old device's rows are deleted before the new device's rows are made. The other
        // way round, the new rows would be deleted at once.
        connect(presetCombo, &ComboNumericWidget::changeParamWidget, this, &GeneralConfWidget::deleteParamWidgets);
        connect(presetCombo, &ComboNumericWidget::changeParamWidget, this, &GeneralConfWidget::createParamWidget);
        // Here nothing is deleted first. createParamWidget() skips the parameters already shown
        // and adds what is still absent.
        connect(conf, &PresetCategoryConf::paramFound, this, &GeneralConfWidget::createParamWidget);
        // A binding made by hand is not replaced without a word.
        connect(conf, &PresetCategoryConf::functionsTakenOver, this,
                [this, name](const QString &device, const QStringList &functions, const QStringList &inputs) {
                    QString lines;
                    // The two lists are read in parallel by position; value() gives an empty name
                    // if the list of inputs is the shorter one.
                    for (int i = 0; i < functions.size(); ++i)
                        lines += QStringLiteral("\n- \"%1\", taken from \"%2\"").arg(functions.at(i), inputs.value(i));
                    const QString text =
                        QStringLiteral("The CAN device \"%1\" chosen as %2 now supplies these functions on "
                                       "inputs of its own:%3\n\nThe inputs named are no longer bound to them.")
                            .arg(device, name, lines);
                    auto *box = new QMessageBox(QMessageBox::Information,
                                                QStringLiteral("Functions taken over by a CAN device"), text,
                                                QMessageBox::Ok, window());
                    box->setAttribute(Qt::WA_DeleteOnClose);
                    // open() returns at once, so the code that sent the signal is not held up
                    // until the user answers. The box then deletes itself when closed.
                    box->open();
                });

        auto *box = new QGroupBox(this);
        box->setLayout(layout);
        presetGroupBoxes.append(box);
        canbusGroup->addWidget(box);

        // The model may already hold a choice (a configuration read before
        // the window was made): show it. The bus shows only once it was
        // picked or read; the model's default is no choice of the user's.
        presetCombo->setSelectedNumericValue(conf->preset);
        if (conf->canbusChosen)
            canbusCombo->setSelectedNumericValue(conf->canbus);
        // The rows for the current preset are asked for directly, whether or not selecting it
        // above made the combo send its signal. Should both happen, the second call finds the
        // labels present and adds nothing.
        createParamWidget(conf->preset, int(category));
    }
}

// The second argument is the preset category as a number; the first, the new selection, is not
// needed. The rows are deleted at once rather than later, so they have left the layout when
// createParamWidget() runs next.
void GeneralConfWidget::deleteParamWidgets(int, int type)
{
    QList<PresetParamWidget *> &list = presetParamWidgets[PresetCategory_e(type)];
    for (PresetParamWidget *w : qAsConst(list))
        delete w;
    // The pointers are dangling by now, and createParamWidget() reads the label of every row still
    // in this list.
    list.clear();
}

// Adds the rows missing for the chosen device and leaves existing ones alone, so it can be called
// repeatedly. If a device has the labels A and B and A is already shown, only B is added. An
// unknown category, the "none" preset or a preset without a device adds nothing.
void GeneralConfWidget::createParamWidget(int selectedPreset, int type)
{
    const PresetCategory_e category = PresetCategory_e(type);
    PresetCategoryConf *conf = presetCategoryConfs.value(category, nullptr);
    if (!conf || selectedPreset == conf->presetNone)
        return;
    const CanEntityDesc *device = conf->presetOptions.value(selectedPreset, nullptr);
    QVBoxLayout *layout = presetLayouts.value(category, nullptr);
    if (!device || !layout)
        return;
    QList<PresetParamWidget *> &list = presetParamWidgets[category];
    for (const CanEntityParameterDesc *param : device->getCanEntityParams()) {
        bool shown = false;
        // Rows are compared by label, so of two parameters with equal labels only the first gets a
        // row.
        for (const PresetParamWidget *w : qAsConst(list))
            shown = shown || w->label->text() == param->label;
        if (shown)
            continue;
        auto *w = new PresetParamWidget(param->label, param->dataType, conf, param->options, this);
        list.append(w);
        layout->addWidget(w);
        // Saved choices are filed under the parameter's name, not its label. A parameter without
        // one keeps the state its editor was made with.
        auto saved = conf->paramSelections.constFind(param->name);
        if (saved != conf->paramSelections.constEnd())
            w->setEditorData(saved.value(), param->options);
    }
}

// Makes the editor for a parameter and connects it so that a user's change reaches the model under
// modelIndex. Each editor gets its limits or options before it is connected: a spin box whose
// range starts at 10 moves from 0 to 10 by itself, and that must not count as an edit. The widget
// type chosen for each kind is what showParam() casts to, so the two switches must change
// together.
QWidget *GeneralConfWidget::createEditor(const DriverParamDesc *desc, int modelIndex)
{
    GeneralConfData *model = m_model;
    // Holds copies of the model pointer and the index, so it stays usable in the connections after
    // this function returns. Without a model it does nothing.
    auto report = [model, modelIndex](const QVariant &shown) {
        if (model)
            model->setShownValue(modelIndex, shown);
    };
    switch (desc->editorKind) {
    case DriverParamDesc::EDITOR_DOUBLE: {
        // Shown with enough decimals to name every stored step (a ratio in
        // 1024ths takes four, whatever the description asks).
        const double multiplier = desc->multiplier == 0.0 ? 1.0 : desc->multiplier;
        // A multiplier of zero has become 1 above, because the step count is divided by it below.
        // With a multiplier of 1024, 512 steps are reported as 0.5.
        auto *spin = new StepSpinBox(multiplier, desc->decimals, this);
        spin->setMinimumHeight(25);
        // The value reaches the model when the user is done with it; the
        // editor then shows what will be stored (the nearest step).
        spin->setKeyboardTracking(false);
        const limits_d l = desc->limits.value<limits_d>();
        spin->setRange(l.min, l.max);
        // The step the number names, judged against what the box showed.
        connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [report, spin, multiplier](double) { report(spin->steps() / multiplier); });
        return spin;
    }
    case DriverParamDesc::EDITOR_INT: {
        // Read as the decimal ones are: "7,9" is refused, not 79.
        auto *spin = new WholeSpinBox(this);
        // Without this, typing 120 would report 1, then 12, then 120.
        spin->setKeyboardTracking(false);
        const limits_i l = desc->limits.value<limits_i>();
        spin->setWholeRange(l.min, l.max);
        // Told in the whole range: an unsigned field's 3000000000 stays so.
        // Qt's int value is told only while it is the number the box holds.
        connect(spin, &WholeSpinBox::numberChanged, this, [report](qint64 v) { report(QVariant(v)); });
        // If the box holds 3000000000 and Qt tells an int such as 2147483647, the two differ and
        // the int is dropped; numberChanged is the way for that number. If number() gives none,
        // Qt's value is reported.
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, [report, spin](int v) {
            qint64 held = v;
            if (!spin->number(&held) || held == v)
                report(v);
        });
        return spin;
    }
    case DriverParamDesc::EDITOR_COMBO: {
        auto *combo = new ComboNumericWidget(desc->enumLabels, this);
        combo->setMaxVisibleItems(100);
        combo->setMinimumHeight(25);
        connect(combo, &ComboNumericWidget::currentOptionChanged, this, [report](int key) { report(key); });
        return combo;
    }
    case DriverParamDesc::EDITOR_IO: {
        // The IOs of the parameter's direction, following the IO model.
        auto *combo = new ComboIoWidget(this);
        // A non-zero direction offers the output types, zero the input types.
        const QList<int> types = desc->ioDirection ? IoDictionary::getSelectableOutputTypeList()
                                                   : IoDictionary::getSelectableInputTypeList();
        combo->setComboIoItemModel(new ComboIoItemModel(types, ioGuiDictionary, ioDataModel, combo));
        combo->setMaxVisibleItems(100);
        combo->setMinimumHeight(25);
        // activated comes only from a choice by the user, so changes in the list of IOs are not
        // reported as edits. The row number is ignored in favour of the IO's id, since rows can
        // move as IOs come and go.
        connect(combo, QOverload<int>::of(&QComboBox::activated), this,
                [report, combo](int) { report(int(combo->getId())); });
        return combo;
    }
    case DriverParamDesc::EDITOR_CHECKBOX: {
        auto *box = new QCheckBox(this);
        // This signal also comes when the box is set by code; the blocker in showParam() keeps
        // such a change from being reported.
        connect(box, &QCheckBox::stateChanged, this, [report](int state) { report(state != Qt::Unchecked); });
        return box;
    }
    default:
        // populate() takes null as a kind it cannot edit, logs it and goes on with the next
        // parameter.
        return nullptr;
    }
}

// The pointer leads into paramWidgets and is good only until that list changes.
const GeneralConfWidget::ParamDesc *GeneralConfWidget::paramRow(const QString &name) const
{
    for (const ParamDesc &row : paramWidgets)
        if (row.desc->name == name)
            return &row;
    return nullptr;
}

// Runs for each paramChanged of the model and for every row in showAll(). A negative index or one
// without a row is ignored.
void GeneralConfWidget::showParam(int modelIndex)
{
    if (!m_model || modelIndex < 0)
        return;
    const ParamDesc *row = nullptr;
    for (const ParamDesc &r : qAsConst(paramWidgets))
        if (r.modelIndex == modelIndex)
            row = &r;
    if (!row)
        return;
    const QVariant shown = m_model->shownValue(modelIndex);
    // Holds the editor's signals back until the function returns. Otherwise showing a value would
    // run the report lambda and store the value as the editor rounded or limited it.
    QSignalBlocker blocker(row->widget);
    // A stored value outside the editor's limits is shown as it is, marked:
    // it is what will be written.
    switch (row->desc->editorKind) {
    case DriverParamDesc::EDITOR_DOUBLE: {
        const limits_d l = row->desc->limits.value<limits_d>();
        auto *spin = static_cast<StepSpinBox *>(row->widget);
        OutsideUsual::showInSpin(spin, shown.toDouble(), l.min, l.max);
        const qint64 raw = m_model->storedValue(modelIndex).toLongLong();
        // The stored step count is limited to the range of an int before the cast, so 3000000000
        // is passed on as 2147483647 and not as a wrapped number.
        spin->showSteps(int(qBound<qint64>(INT_MIN, raw, INT_MAX)));
        break;
    }
    case DriverParamDesc::EDITOR_INT: {
        const limits_i l = row->desc->limits.value<limits_i>();
        // Read as 64 bits, because an unsigned value such as 3000000000 does not fit an int.
        OutsideUsual::showInWhole(static_cast<WholeSpinBox *>(row->widget), shown.toLongLong(), l.min, l.max);
        break;
    }
    case DriverParamDesc::EDITOR_IO:
        static_cast<ComboIoWidget *>(row->widget)->setToId(io_id(shown.toInt()));
        break;
    case DriverParamDesc::EDITOR_COMBO: {
        auto *combo = static_cast<ComboNumericWidget *>(row->widget);
        const int key = shown.toInt();
        // Checked against the descriptor, not the combo: the combo may already have an extra item
        // for this key, which would make the value look ordinary. With labels for 0 to 2 and a
        // stored 7, item 7 is added once and the value is marked each time it is shown.
        const bool listed = row->desc->enumLabels.contains(key);
        if (!listed) {
            qCDebug(lcGui) << "void GeneralConfWidget::decodeParams(const google::protobuf::Message*)"
                     << "value out of range for param" << row->desc->name << key;
            // An extra item, so that the key is shown, not the first label.
            if (!combo->optionMap.contains(key)) {
                QMap<int, QString> options = combo->optionMap;
                options.insert(key, OutsideUsual::notInListText(QString::number(key)));
                combo->setOptions(options);
            }
        }
        // Selected only after the options were extended, so that an unlisted key has an item to
        // select.
        combo->setSelectedNumericValue(key);
        OutsideUsual::mark(combo, listed ? QString()
                                         : QStringLiteral("The stored value %1 is not in the list. It is written as "
                                                          "stored until you change it.")
                                               .arg(key));
        break;
    }
    case DriverParamDesc::EDITOR_CHECKBOX:
        static_cast<QCheckBox *>(row->widget)->setChecked(shown.toBool());
        break;
    default:
        break;
    }
}

// A bus number other than 1 or 2 is ignored.
void GeneralConfWidget::showCanbusBaud(int bus, int baudrate)
{
    LabeledComboWidget *w = bus == 1 ? canbus1SpeedWidget : bus == 2 ? canbus2SpeedWidget : nullptr;
    if (w)
        w->combo->setSelectedNumericValue(baudrate);
}

// Needs a model; populate() calls it only after checking for one. Rows with a negative index keep
// the state their editors were made with.
void GeneralConfWidget::showAll()
{
    gearboxVersionWidget->combo->setSelectedNumericValue(m_model->generation());
    showCanbusBaud(1, m_model->canbusBaud(1));
    showCanbusBaud(2, m_model->canbusBaud(2));
    if (deviceDescEdit->text() != m_model->description())
        deviceDescEdit->setText(m_model->description());
    for (const ParamDesc &row : qAsConst(paramWidgets))
        showParam(row.modelIndex);
}

// Writes what the model holds and reads no editor, so a number still being typed is not included
// until its spin box has reported it. Without a model the message is left untouched.
void GeneralConfWidget::encodeParams(google::protobuf::Message *driverMessage) const
{
    if (m_model)
        m_model->encodeParams(driverMessage);
}

// Nothing is refreshed here: the editors change through the model's signals connected in
// populate().
void GeneralConfWidget::decodeParams(const google::protobuf::Message *driverMessage)
{
    if (m_model)
        m_model->decodeParams(driverMessage);
}

// The widget is recognised by its address and only stands for the bus number; the rate comes from
// the model, not from what the combo shows. Without a model the answer is 0 as well.
int GeneralConfWidget::getCanbusBaud(LabeledComboWidget *widget) const
{
    if (!m_model)
        return 0;
    if (widget == canbus1SpeedWidget)
        return m_model->canbusBaud(1);
    if (widget == canbus2SpeedWidget)
        return m_model->canbusBaud(2);
    return 0;
}

// The signal follows the base class's handling. It also comes when a window around this widget is
// hidden, not only when this one is closed.
void GeneralConfWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit becameHidden();
}
