// The IO tables panel: adding and deleting IOs from the tables, showing and
// hiding tables, sizes; and the IO summary view.

#include "IoPanelFixture.h"

#include "gui/ui/IoContainerExtenderView.h"
#include "maps/VisualConfig.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStandardItemModel>
#include <QTimer>
#include <QtTest>

namespace {

const int Analog = Input::AdcInput;
const int Digital = Input::DigitalInput;
const int PinBound = Input::SystemInput;

// Answers the next questions with `answer` and keeps their texts.
class Answerer : public QObject
{
public:
    QStringList seen;
    QMessageBox::StandardButton answer = QMessageBox::No;
    Answerer()
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen << box->windowTitle() + QStringLiteral("|") + box->text();
            box->button(answer)->click();
        });
        timer.start();
    }

private:
    QTimer timer;
};

void press(IoWidget *table, int row, int column, Qt::MouseButton button = Qt::LeftButton)
{
    const QModelIndex cell = table->model->index(row, column);
    table->view->scrollTo(cell);
    QTest::mouseClick(table->view->viewport(), button, Qt::NoModifier, table->view->visualRect(cell).center());
}

} // namespace

class TestIoPanel : public QObject
{
    Q_OBJECT

private slots:
    void init() { p.reset(new IoPanelFixture()); }
    void cleanup() { p.reset(); }

    void plusAddsDelAsksFirst();
    void rightClickDeletesOnlyIoRows();
    void shownTablesGoToTheTop();
    void sizes();
    void depopulateRemovesEveryTable();
    void summaryViewFitsItsColumns();

private:
    std::unique_ptr<IoPanelFixture> p;
};

void TestIoPanel::plusAddsDelAsksFirst()
{
    Answerer user;
    IoWidget *table = p->table(Analog);
    const int del = table->model->columnCount() - 1;
    press(table, 0, del);
    press(table, 1, del);
    QCOMPARE(table->model->rows.size(), 2);
    QVERIFY(user.seen.isEmpty());
    const io_id first = table->model->rows.at(0);

    // "-" asks; No keeps the IO, Yes removes it.
    press(table, 0, del);
    QCOMPARE(user.seen.value(0),
             QStringLiteral("Delete configuration|Are you sure you want to delete this configuration?"));
    QCOMPARE(table->model->rows.size(), 2);
    user.answer = QMessageBox::Yes;
    press(table, 0, del);
    QCOMPARE(table->model->rows.size(), 1);
    QVERIFY(!p->fx->container->ios.contains(first));
    QCOMPARE(table->model->rowCount(), 2);

    // A press on a property cell asks nothing and removes nothing.
    press(table, 0, 1);
    QCOMPARE(user.seen.size(), 2);
    QCOMPARE(table->model->rows.size(), 1);
}

void TestIoPanel::rightClickDeletesOnlyIoRows()
{
    Answerer user;
    user.answer = QMessageBox::Yes;
    IoWidget *table = p->table(Digital);
    p->fx->container->addIo(Digital);
    // The "+" row names no IO: no question, nothing removed.
    press(table, 1, 0, Qt::RightButton);
    QVERIFY(user.seen.isEmpty());
    QCOMPARE(table->model->rows.size(), 1);
    // Any cell of an IO row.
    press(table, 0, 2, Qt::RightButton);
    QCOMPARE(user.seen.size(), 1);
    QCOMPARE(table->model->rows.size(), 0);

    // A pin-bound type's table never deletes.
    p->fx->loadEmpty();
    IoWidget *pins = p->table(PinBound);
    QVERIFY(pins->model->rows.size() > 0);
    const int before = pins->model->rows.size();
    press(pins, 0, 1, Qt::RightButton);
    QCOMPARE(pins->model->rows.size(), before);
    QCOMPARE(user.seen.size(), 1);
    QVERIFY(!pins->view->indexWidget(pins->model->index(0, 1)));
}

void TestIoPanel::shownTablesGoToTheTop()
{
    QBoxLayout *layout = p->panel->boxLayout;
    const int all = layout->count();
    QCOMPARE(all, p->panel->ioWidgets.size());
    IoWidget *analog = p->table(Analog);
    analog->hide();
    QCOMPARE(layout->count(), all - 1);
    QCOMPARE(layout->indexOf(analog), -1);
    analog->show();
    QCOMPARE(layout->count(), all);
    QCOMPARE(layout->indexOf(analog), 0);
    IoWidget *digital = p->table(Digital);
    digital->hide();
    digital->show();
    QCOMPARE(layout->indexOf(digital), 0);
    QCOMPARE(layout->indexOf(analog), 1);

    // Titles in bold, nothing after them.
    QCOMPARE(analog->titleLabel->text(), QStringLiteral("<b>Analog Inputs</b>"));
    QCOMPARE(analog->titleLabel->textFormat(), Qt::RichText);
}

void TestIoPanel::sizes()
{
    QCOMPARE(p->panel->sizeHint(), QSize(450, 60 * p->panel->ioWidgets.size()));
    IoWidget *table = p->table(Analog);
    for (int i = 0; i < 5; ++i)
        p->fx->container->addIo(Analog);
    const QSize minimum = table->view->minimumSizeHint();
    QCOMPARE(minimum.width(), Size_ConfView.width() / 2);
    QCOMPARE(minimum.height(), table->view->horizontalHeader()->height() + 18 + 6 * table->view->rowHeight(0));
    // Every column is at least as wide as the table asks.
    for (int c = 0; c < table->model->columnCount(); ++c)
        QVERIFY(table->view->columnWidth(c) >= table->model->getColWidth(c));
}

void TestIoPanel::depopulateRemovesEveryTable()
{
    QPointer<IoWidget> table = p->table(Analog);
    p->panel->depopulate();
    QVERIFY(p->panel->ioWidgets.isEmpty());
    QVERIFY(!table);
    QCOMPARE(p->panel->boxLayout->count(), 0);
    // The container's notifications reach no table any more.
    p->fx->container->addIo(Analog);
}

void TestIoPanel::summaryViewFitsItsColumns()
{
    IoContainerExtenderView empty;
    QStandardItemModel plain(2, 3);
    IoContainerExtenderView view;
    QCOMPARE(view.minimumSizeHint(), empty.minimumSizeHint());
    view.setModel(&plain);
    view.setColumnWidth(0, 40);
    view.setColumnWidth(1, 60);
    view.setColumnWidth(2, 100);
    QCOMPARE(view.minimumSizeHint().width(), 218);
    QCOMPARE(view.minimumSizeHint().height(), QGuiApplication::primaryScreen()->availableGeometry().height() - 150);

    // With the container: a new IO adds its row and refits the columns.
    IoContainerExtenderView summary;
    summary.setModel(p->fx->container->model());
    summary.show();
    const int rows = summary.model()->rowCount();
    const io_id id = p->fx->container->addIo(Analog);
    p->fx->io(id)->setAlias(QStringLiteral("A considerably long alias for the summary"));
    QCOMPARE(summary.model()->rowCount(), rows + 1);
    int aliasColumn = -1;
    for (int c = 0; c < summary.model()->columnCount(); ++c)
        if (summary.model()->headerData(c, Qt::Horizontal).toString() == QLatin1String("Alias"))
            aliasColumn = c;
    QVERIFY(aliasColumn >= 0);
    // The alias is named after the container's reset: the view refits once
    // the container is done.
    QTRY_VERIFY(summary.columnWidth(aliasColumn)
                >= summary.fontMetrics().horizontalAdvance(QStringLiteral("A considerably long alias for the summary")));
}

QTEST_MAIN(TestIoPanel)
#include "tst_iopanel.moc"
