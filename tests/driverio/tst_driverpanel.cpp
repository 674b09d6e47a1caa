// The driver IO assignment panel as a user meets it in the main window:
// binding input functions through the row's picker, publishing output
// functions on outputs through the tick list; the configuration written
// carries the bindings (several outputs through a splitter) and a fresh
// session shows them again.
#include "AppFixture.h"

#include "dictionaries/DriverIoDesc.h"
#include "gui/ui/DriverIoDataWidget.h"
#include "io/DriverInputContainer.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListView>

#include <memory>

namespace {

QModelIndex rowOf(QListView *view)
{
    return view->model()->index(0, 0);
}

// The row's editor as the view opens it on a double click: made, placed
// and loaded by the row's delegate. The caller deletes it.
QComboBox *openEditor(QListView *view)
{
    QStyleOptionViewItem option;
    option.rect = view->visualRect(rowOf(view));
    QAbstractItemDelegate *delegate = view->itemDelegate();
    auto *combo = qobject_cast<QComboBox *>(delegate->createEditor(view->viewport(), option, rowOf(view)));
    if (!combo)
        return nullptr;
    delegate->updateEditorGeometry(combo, option, rowOf(view));
    delegate->setEditorData(combo, rowOf(view));
    combo->hidePopup();
    return combo;
}

// Picks the io_id (0: "[Not selected]") in an input row's editor and leaves it.
bool pickInput(DriverInputWidget *w, int ioId)
{
    std::unique_ptr<QComboBox> combo(openEditor(w->view));
    if (!combo)
        return false;
    const int row = combo->findData(ioId, Qt::UserRole);
    if (row < 0)
        return false;
    combo->setCurrentIndex(row);
    w->view->itemDelegate()->setModelData(combo.get(), w->view->model(), rowOf(w->view));
    return true;
}

// Ticks or unticks an output in an output row's list, as a click on its box does.
bool tickOutput(DriverOutputWidget *w, int ioId)
{
    std::unique_ptr<QComboBox> combo(openEditor(w->view));
    if (!combo)
        return false;
    const int row = combo->findData(ioId, Qt::UserRole);
    if (row < 0)
        return false;
    const QModelIndex index = combo->model()->index(row, 0);
    return combo->model()->setData(index, index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? Qt::Unchecked
                                                                                                : Qt::Checked,
                                   Qt::CheckStateRole);
}

QList<int> listedIds(QComboBox *combo)
{
    QList<int> ids;
    for (int row = 0; row < combo->count(); ++row)
        ids << combo->itemData(row, Qt::UserRole).toInt();
    return ids;
}

QString aliasOf(Session &s, int ioId)
{
    Io *io = s.app->ioContainerObject()->ios.value(ioId, nullptr);
    return io ? io->getAlias() : QString();
}

QString shown(QListView *view)
{
    return rowOf(view).data().toString();
}

} // namespace

class TstDriverPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyFunctionStandsInItsCategoryBox();
    void bindingsReachTheFileAndComeBack();

private:
    QTemporaryDir home;
    ModalWatcher watcher;
};

void TstDriverPanel::initTestCase()
{
    QVERIFY(prepareEnvironment(home));
}

void TstDriverPanel::everyFunctionStandsInItsCategoryBox()
{
    Session s;
    s.select(QStringLiteral("VW DQ250"));
    DriverIoDataWidget *panel = s.gui()->driverIoDataWidget;
    QCOMPARE(panel->categoryBoxes.size(), 19);
    const QList<DriverIoDesc *> descs = s.app->selectedGearbox()->driverIoData.ioDescs;
    QCOMPARE(panel->inputWidgets.size() + panel->outputWidgets.size(), descs.size());
    QVERIFY(!panel->inputWidgets.isEmpty());
    QVERIFY(!panel->outputWidgets.isEmpty());
    // Each widget, in the gearbox's order, sits in its category's box.
    int in = 0, out = 0;
    for (const DriverIoDesc *d : descs) {
        QWidget *w = d->direction == DriverIoDesc::DRIVER_IO_INPUT ? static_cast<QWidget *>(panel->inputWidgets.at(in++))
                                                                   : panel->outputWidgets.at(out++);
        QVERIFY2(w->findChild<QLabel *>()->text().startsWith(d->label), qPrintable(d->label));
        QCOMPARE(w->parentWidget(), panel->categoryBoxes.value(d->category).first);
    }
    const auto columnOf = [panel](int c) {
        QWidget *box = panel->categoryBoxes.value(DriverIoCategories_e(c)).first;
        return box->parentWidget();
    };
    QCOMPARE(columnOf(5), panel->inputsBox);
    QCOMPARE(columnOf(12), panel->strategiesBox);
    QCOMPARE(columnOf(18), panel->torqueFuelBox);
    QCOMPARE(columnOf(13), panel->outputsBox);
    QCOMPARE(columnOf(17), panel->outputsBox);

    // Another gearbox: only its functions, the same boxes.
    s.select(QStringLiteral("ZF 8HP"));
    QCOMPARE(panel->categoryBoxes.size(), 19);
    QCOMPARE(panel->inputWidgets.size() + panel->outputWidgets.size(),
             s.app->selectedGearbox()->driverIoData.ioDescs.size());
    QCOMPARE(panel->findChildren<DriverInputWidget *>().size(), panel->inputWidgets.size());
}

void TstDriverPanel::bindingsReachTheFileAndComeBack()
{
    const QString path = home.filePath(QStringLiteral("driver.gcu"));
    QStringList inputRows, outputRows;
    {
        Session s;
        s.select(QStringLiteral("VW DQ250"));
        DriverIoDataWidget *panel = s.gui()->driverIoDataWidget;
        DriverInputWidget *first = panel->inputWidgets.at(0);
        DriverInputWidget *second = panel->inputWidgets.at(1);
        QCOMPARE(shown(first->view), QStringLiteral("[Not selected]"));
        std::unique_ptr<QComboBox> picker(openEditor(first->view));
        QVERIFY(picker);
        const QList<int> inputs = listedIds(picker.get());
        QVERIFY(inputs.size() >= 3);
        QCOMPARE(inputs.first(), 0);
        const int a = inputs.at(1), b = inputs.at(2);

        // Binding, moving to another input, and freeing.
        QVERIFY(pickInput(first, a));
        QCOMPARE(shown(first->view), aliasOf(s, a));
        QVERIFY(pickInput(first, b));
        QCOMPARE(shown(first->view), aliasOf(s, b));
        QVERIFY(!s.app->ioContainerObject()->ios.value(a)->function_getAll().contains(first->model->function));
        QVERIFY(pickInput(second, a));
        QVERIFY(pickInput(second, 0));
        QCOMPARE(shown(second->view), QStringLiteral("[Not selected]"));
        QVERIFY(pickInput(second, a));
        QCOMPARE(rowOf(first->view).data(Qt::BackgroundRole).value<QBrush>().style(), Qt::LinearGradientPattern);
        // No input: nothing changes.
        DriverInputContainer *container = first->model->inputContainer;
        QVERIFY(!container->setInputFunction(nullptr, first->model->function));
        QCOMPARE(shown(first->view), aliasOf(s, b));
        QVERIFY(!first->model->setData(rowOf(first->view), 999999, Qt::EditRole));
        QCOMPARE(shown(first->view), aliasOf(s, b));

        // Outputs: a function on two outputs, another on one that it then loses.
        DriverOutputWidget *out1 = nullptr;
        QList<int> outs;
        for (DriverOutputWidget *w : panel->outputWidgets) {
            std::unique_ptr<QComboBox> list(openEditor(w->view));
            const QList<int> ids = list ? listedIds(list.get()) : QList<int>();
            if (ids.size() >= 2 && !out1) {
                out1 = w;
                outs = ids;
            }
        }
        QVERIFY(out1);
        DriverOutputWidget *out2 = nullptr;
        for (DriverOutputWidget *w : panel->outputWidgets) {
            std::unique_ptr<QComboBox> list(w != out1 ? openEditor(w->view) : nullptr);
            if (list && listedIds(list.get()).contains(outs.at(0)) && !out2)
                out2 = w;
        }
        QVERIFY(out2);
        QCOMPARE(shown(out1->view), QStringLiteral("[Not selected]"));
        QVERIFY(tickOutput(out2, outs.at(0)));
        QCOMPARE(shown(out2->view), aliasOf(s, outs.at(0)) + QStringLiteral(", "));
        QVERIFY(tickOutput(out1, outs.at(0)));
        QVERIFY(tickOutput(out1, outs.at(1)));
        QCOMPARE(shown(out1->view),
                 aliasOf(s, outs.at(0)) + QStringLiteral(", ") + aliasOf(s, outs.at(1)) + QStringLiteral(", "));
        QCOMPARE(shown(out2->view), QStringLiteral("[Not selected]"));
        // Unticking removes only this function.
        QVERIFY(tickOutput(out1, outs.at(1)));
        QVERIFY(tickOutput(out1, outs.at(1)));

        for (auto *w : panel->inputWidgets)
            inputRows << shown(w->view);
        for (auto *w : panel->outputWidgets)
            outputRows << shown(w->view);
        s.app->saveConfigToFile(path);
    }
    Session fresh;
    fresh.select(QStringLiteral("ZF 8HP"));
    fresh.app->loadConfigFromFilePath(path);
    QCOMPARE(fresh.app->selectedGearbox()->name, QStringLiteral("VW DQ250"));
    DriverIoDataWidget *panel = fresh.gui()->driverIoDataWidget;
    QStringList inputsAgain, outputsAgain;
    for (auto *w : panel->inputWidgets)
        inputsAgain << shown(w->view);
    for (auto *w : panel->outputWidgets)
        outputsAgain << shown(w->view);
    QCOMPARE(inputsAgain, inputRows);
    QCOMPARE(outputsAgain, outputRows);
    QVERIFY(watcher.seen.isEmpty());
}

QTEST_MAIN(TstDriverPanel)
#include "tst_driverpanel.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_AppFixture.cpp"
