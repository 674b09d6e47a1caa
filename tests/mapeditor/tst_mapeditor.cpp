// The map editor over the editor fixture: what the table shows, the tuning
// keys, the clipboard, marks, cell editors, the map widget, and the dock
// area's handling of the map model's calls, gear hiding and the tree of maps.

#include "MapEditorFixture.h"
#include "TypedKeys.h"

#include "gui/ui/ComboFlagMultiselect.h"
#include "gui/ui/ComboIoWidget.h"
#include "gui/ui/ComboNumericWidget.h"
#include "gui/ui/GUI.h"
#include "gui/ui/Shell.h"
#include "maps/ui/CustomAxisWidget.h"
#include "maps/ui/MapDataView.h"
#include "maps/ui/MapDelegate.h"
#include "maps/ui/VerticalLabel.h"

#include <QClipboard>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

class ShellRecorder : public ShellIF
{
public:
    QList<QUrl> opened;
    void openUrl(const QUrl &url) override { opened << url; }
    bool showFolder(const QString &) override { return true; }
};

// Runs `act` on the next modal dialog or popup menu that opens.
void onNextModal(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            w = QApplication::activePopupWidget();
        if (!w)
            return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

// A stored value as a table shows it, by the formats' own definitions: a
// percentage is raw x 100 / 1024 with one decimal; a 1/1024 value is
// raw / 1024, with three decimals in a cell and one on an axis point.
double unitsOf(const QString &format, int raw)
{
    return format == QLatin1String("percent") ? raw * 100.0 / 1024 : raw / 1024.0;
}

QString shownAs(const QString &format, bool axis, int raw)
{
    const int decimals = format == QLatin1String("percent") || axis ? 1 : 3;
    return QString::number(unitsOf(format, raw), 'f', decimals);
}

// What an editor of a percent or 1/1024 value shows: enough decimals that
// every step has a text of its own (steps of 0.0977 % need two, steps of
// 1/1024 = 0.00098 need four).
int editorDecimals(const QString &format)
{
    return format == QLatin1String("percent") ? 2 : 4;
}

QString editorText(const QString &format, int raw)
{
    return QString::number(unitsOf(format, raw), 'f', editorDecimals(format));
}

// Steps between the limits whose table text names another step (2.1 % is
// 21 of 1024 shown, 22 nearest), the first `count` of them.
QList<int> stepsNamedOtherwise(const QString &format, bool axis, int min, int max, int count);

// The step whose value lies nearest a typed number, sought among all steps
// between the limits.
int nearestStep(const QString &format, double typed, int min, int max)
{
    int best = min;
    for (int raw = min; raw <= max; ++raw)
        if (std::abs(unitsOf(format, raw) - typed) < std::abs(unitsOf(format, best) - typed))
            best = raw;
    return best;
}

QList<int> stepsNamedOtherwise(const QString &format, bool axis, int min, int max, int count)
{
    QList<int> out;
    for (int raw = min; raw <= max && out.size() < count; ++raw) {
        const double shown = shownAs(format, axis, raw).toDouble();
        if (std::abs(unitsOf(format, raw) - shown) > std::abs(unitsOf(format, raw + 1) - shown)
            || std::abs(unitsOf(format, raw) - shown) > std::abs(unitsOf(format, raw - 1) - shown))
            out << raw;
    }
    return out;
}

// Shows a map's dock in its window, as the user has it open.
bool showMap(MapEditorFixture &f, const QString &map)
{
    f.dock->mapDocks.value(f.idOf(map))->toggleView(true);
    f.view(map)->window()->show();
    return QTest::qWaitForWindowExposed(f.view(map)->window(), WaitBound::ms());
}

// The editor F2 opens on `index`, clicked; null when none opens.
QAbstractSpinBox *openEditor(MapView *v, const QModelIndex &index)
{
    v->scrollTo(index);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, v->visualRect(index).center());
    QTest::keyClick(v, Qt::Key_F2);
    QAbstractSpinBox *box = nullptr;
    (void)QTest::qWaitFor([&] { return (box = qobject_cast<QAbstractSpinBox *>(v->indexWidget(index))); }, WaitBound::ms());
    return box;
}

// Every axis point and cell of a map, in one list.
QList<int> everyValue(MapConf *c)
{
    QList<int> out;
    for (int k = 0; k < c->getXCount(); ++k)
        out << c->getX(k);
    for (int k = 0; k < c->getYCount(); ++k)
        out << c->getY(k);
    for (int i = 0; i < c->getXCount(); ++i)
        for (int j = 0; j < c->getYCount(); ++j)
            out << c->getZ(i, j);
    return out;
}

// The map of a format in the editor fixtures, and whether its points of
// that format lie on the X axis.
struct FormatMap {
    QString set;
    QString map;
    bool xAxis;
};

FormatMap mapOf(const QString &format)
{
    if (format == QLatin1String("percent"))
        return {QStringLiteral("steps"), QStringLiteral("Percent steps"), true};
    if (format == QLatin1String("1/1024"))
        return {QStringLiteral("steps"), QStringLiteral("Divided steps"), false};
    return {QString(), QStringLiteral("Int"), true};
}

// The editor fixture of a format's map (see mapOf), the map's
// configuration, view and table at hand.
struct FormatFixture : MapEditorFixture {
    explicit FormatFixture(const QString &format) : FormatFixture(mapOf(format)) {}
    explicit FormatFixture(const FormatMap &m)
        : MapEditorFixture(6, m.set), map(m.map), xAxis(m.xAxis), c(conf(m.map)), v(view(m.map)), t(table(m.map))
    {
    }
    // Shown in its window, as the user has it open.
    bool show() { return showMap(*this, map); }
    // The points of the axis the format's points lie on, as a file holds
    // them, in order or not.
    void setAxisPoints(const QList<int> &points)
    {
        for (int k = 0; k < points.size(); ++k) {
            if (xAxis)
                c->setX(k, points.at(k));
            else
                c->setY(k, points.at(k));
        }
    }

    const QString map;
    const bool xAxis;
    MapConf *const c;
    MapView *const v;
    MapModel *const t;
};

// Confirms an open editor the way `way` names: "Return", "Tab" or "click"
// (on another cell); true once the editor is gone.
bool confirmEditor(MapView *v, QAbstractSpinBox *box, const QModelIndex &at, const QString &way)
{
    if (way == QLatin1String("Return"))
        QTest::keyClick(box, Qt::Key_Return);
    else if (way == QLatin1String("Tab"))
        QTest::keyClick(box, Qt::Key_Tab);
    else
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier,
                          v->visualRect(v->model()->index(3, 3)).center());
    return QTest::qWaitFor([v, at] { return !v->indexWidget(at); }, WaitBound::ms());
}

// Where the editor tests type: the cell of the map's second row and column,
// or the second point of the axis the format's points lie on.
QModelIndex placeOf(MapModel *t, bool cell, bool xAxis)
{
    return cell ? t->index(1, 1) : xAxis ? t->index(0, 2) : t->index(2, 0);
}

// Types `text` by keys over all an editor holds.
void typeOver(QAbstractSpinBox *box, const QString &text)
{
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
}

// Whether a dialog's OK button can be pressed.
bool okOn(QWidget *dialog)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (button->text().remove(QLatin1Char('&')) == QLatin1String("OK") && button->isEnabled())
            return true;
    return false;
}

// "yes" while `dialog` is still the open modal one, else "no".
QString stillOpen(QWidget *dialog)
{
    return QApplication::activeModalWidget() == dialog ? QStringLiteral("yes") : QStringLiteral("no");
}

// Asks for a new point from the map's second cell (Ctrl+E on the X axis,
// Ctrl+R on the Y axis) and runs `act` on the dialog's number box, focused;
// returns what `act` returns, or "no number box in" the dialog's title. A
// dialog `act` leaves open is cancelled.
QString inNewPointDialog(MapView *v, bool xAxis, const std::function<QString(QWidget *, QAbstractSpinBox *)> &act)
{
    // Shared: should the dialog never open, the watch outlives this call.
    const auto seen = std::make_shared<QString>();
    onNextModal([seen, act](QWidget *w) {
        auto *box = w->findChild<QAbstractSpinBox *>();
        if (!box) {
            *seen = QStringLiteral("no number box in ") + w->windowTitle();
            static_cast<QDialog *>(w)->reject();
            return;
        }
        box->setFocus();
        *seen = act(w, box);
        if (QApplication::activeModalWidget() == w)
            static_cast<QDialog *>(w)->reject();
    });
    MapEditorFixture::select(v, {QPoint(1, 1)});
    v->setFocus();
    QTest::keyClick(v, xAxis ? Qt::Key_E : Qt::Key_R, Qt::ControlModifier);
    return *seen;
}

// What the fixture's link has sent live since it was last looked at, one
// "(x, y) = value" a write; the writes are forgotten.
QString sentLive(MapEditorFixture &f)
{
    f.link.deliver();
    QStringList sent;
    for (const MapTunerSetMapValueReq &w : qAsConst(f.link.writes))
        sent << QStringLiteral("(%1, %2) = %3").arg(w.x()).arg(w.y()).arg(w.value());
    f.link.writes.clear();
    return sent.join(QLatin1Char(' '));
}

QList<int> hiddenColumns(const MapView *view)
{
    QList<int> out;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (view->isColumnHidden(c))
            out << c;
    return out;
}

QList<int> hiddenRows(const MapView *view)
{
    QList<int> out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->isRowHidden(r))
            out << r;
    return out;
}

} // namespace

class TestMapEditor : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void tableShowsTheMap();
    void formatsDisplayAndEdit_data();
    void formatsDisplayAndEdit();
    void valueColours_data();
    void valueColours();
    void lastUsedCellWhileLiveTuning();
    void openedWhileLiveTuning();
    void writesThatMustNotHappen();

    void tuningKeys_data();
    void tuningKeys();
    void marksToggle();
    void lettersDoNothingDigitsEdit();
    void axisPointsFromTheKeyboard();
    void clipboardRoundTrips();
    void pasteRefusesWhatIsNoNumber();
    void copyAndPasteCarryTheSteps_data();
    void copyAndPasteCarryTheSteps();

    void typedValuesStoreTheNearestStep_data();
    void typedValuesStoreTheNearestStep();
    void textsThatAreNoNumberAreRefused_data();
    void textsThatAreNoNumberAreRefused();
    void emptiedEditorsStoreNothing_data();
    void emptiedEditorsStoreNothing();
    void untouchedEditorsChangeNothing_data();
    void untouchedEditorsChangeNothing();
    void stepsFromBeyondTheLimitsGoToTheLimit_data();
    void stepsFromBeyondTheLimitsGoToTheLimit();
    void typedPastTheLimitsIsRefused_data();
    void typedPastTheLimitsIsRefused();
    void pasteReadsEachValueAsTyping();
    void pasteAcrossFormatsReadsTheText_data();
    void pasteAcrossFormatsReadsTheText();
    void axisPointTypedWhileLiveIsRefusedInWords();
    void everyStepHasATextOfItsOwn_data();
    void everyStepHasATextOfItsOwn();
    void ownShownValueTypedKeepsTheValue_data();
    void ownShownValueTypedKeepsTheValue();
    void cellEditors_data();
    void cellEditors();
    void commitAppliesToTheSelection();
    void unchangedConfirmAppliesToTheSelection_data();
    void unchangedConfirmAppliesToTheSelection();
    void flagCellEditor();
    void flagCellEscapeBacksOutLeavingStores();
    void editorStateFollowsTheEditor();
    void liveReadFromTheContextMenu();
    void sizes();

    void mapWidget();
    void helpOpensOnlyWebPages();
    void customAxes();

    void dockAreaCallbacks();
    void gearHiding();
    void treeOfMaps();
    void hiddenAndStrayMaps();
    void depopulateAndPopulateAgain();
};

void TestMapEditor::cleanup()
{
    if (AppManager::st.gcuConnected)
        AppManager::st.setGcuConnected(false);
    GUI::cheatsOn = false;
    Shell::setInstance(nullptr);
}

void TestMapEditor::tableShowsTheMap()
{
    MapEditorFixture f;
    MapModel *t = f.table(QStringLiteral("Int"));
    MapConf *c = f.conf(QStringLiteral("Int"));
    c->setZ(2, 1, 777);
    QCOMPARE(t->rowCount(), 4);
    QCOMPARE(t->columnCount(), 4);
    QCOMPARE(t->index(0, 0).data().toString(), QStringLiteral("Y \\ X"));
    QCOMPARE(t->index(0, 2).data().toInt(), 10);   // X point 1
    QCOMPARE(t->index(3, 0).data().toInt(), 300);  // Y point 2
    QCOMPARE(t->index(2, 3).data().toInt(), 777);  // z(ix 2, iy 1)
    QCOMPARE(t->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QCOMPARE(t->index(1, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(t->index(0, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(192, 192, 192));
    QVERIFY(t->index(0, 1).data(Qt::FontRole).value<QFont>().bold());
    // Headers are never selected, cells are.
    QVERIFY(!(t->flags(t->index(0, 1)) & Qt::ItemIsSelectable));
    QVERIFY(t->flags(t->index(1, 1)) & Qt::ItemIsSelectable);
    QVERIFY(!t->index(4, 1).isValid());
}

void TestMapEditor::formatsDisplayAndEdit_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QVariant>("edit");
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<int>("stored");
    QTest::newRow("int") << "Int" << 250 << "250" << QVariant(250) << QVariant(QStringLiteral("12")) << 12;
    QTest::newRow("percent") << "Percent" << 512 << "50.0" << QVariant(50.0) << QVariant(12.34) << 126;
    QTest::newRow("divided") << "Divided" << 1536 << "1.500" << QVariant(1.5) << QVariant(0.7) << 717;
    QTest::newRow("combo label") << "Combo" << 2 << "Fast" << QVariant(2) << QVariant(QStringLiteral("Slow")) << 1;
    QTest::newRow("combo number") << "Combo" << 1 << "Slow" << QVariant(1) << QVariant(0) << 0;
}

void TestMapEditor::formatsDisplayAndEdit()
{
    QFETCH(QString, map);
    QFETCH(int, raw);
    MapEditorFixture f;
    MapConf *c = f.conf(map);
    MapModel *t = f.table(map);
    c->setZ(0, 0, raw);
    const QModelIndex cell = t->index(1, 1);
    QFETCH(QString, display);
    QFETCH(QVariant, typed);
    QCOMPARE(cell.data(Qt::DisplayRole).toString(), display);
    QTEST(cell.data(Qt::EditRole), "edit");
    QVERIFY(t->setData(cell, typed, Qt::EditRole));
    QTEST(c->getZ(0, 0), "stored");
}

void TestMapEditor::valueColours_data()
{
    QTest::addColumn<int>("z");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("low") << 0 << 0 << 1000 << QColor(0, 255, 0);
    QTest::newRow("high") << 1000 << 0 << 1000 << QColor(255, 0, 0);
    QTest::newRow("middle") << 500 << 0 << 1000 << QColor(127, 127, 0);
    QTest::newRow("above") << 1200 << 0 << 1000 << QColor(255, 0, 0);
    QTest::newRow("below") << -50 << 0 << 1000 << QColor(0, 255, 0);
    QTest::newRow("equal limits") << 7 << 7 << 7 << QColor(0, 255, 0);
    QTest::newRow("whole int range") << INT_MAX << INT_MIN << INT_MAX << QColor(255, 0, 0);
}

void TestMapEditor::valueColours()
{
    QFETCH(int, z);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QColor, colour);
    QCOMPARE(MapModel::valueColour(z, {min, max}), colour);
}

void TestMapEditor::lastUsedCellWhileLiveTuning()
{
    MapEditorFixture f;
    MapModel *t = f.table(QStringLiteral("Int"));
    f.conf(QStringLiteral("Int"))->setZ(1, 1, 1000);
    AppManager::st.setGcuConnected(true);
    QSignalSpy changed(t, &QAbstractItemModel::dataChanged);

    // The GCU reports its point: the dock area frames the nearest cell.
    LiveTuningData point;
    point.x = 11;
    point.y = 190;
    point.value = 1000;
    f.conf(QStringLiteral("Int"))->valuesToIndexes(point.x, point.y, &point.xIdx, &point.yIdx);
    f.dock->liveTuning_lastUsed(f.idOf(QStringLiteral("Int")), &point);
    const QModelIndex cell = t->index(2, 2);
    QVERIFY(cell.data(MapModel::MapLastUsedRole).toBool());
    QCOMPARE(cell.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(192, 192, 192));
    QCOMPARE(f.editor(QStringLiteral("Int"))->liveTuningLabel->text(), QStringLiteral("[x: 11, y:190, z:1000]"));
    QVERIFY(!changed.isEmpty());

    // A point outside the table frames nothing new.
    t->highlight(7, 1);
    QVERIFY(cell.data(MapModel::MapLastUsedRole).toBool());

    AppManager::st.setGcuConnected(false);
    QCOMPARE(cell.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    QVERIFY(!cell.data(MapModel::MapLastUsedRole).toBool());
}

void TestMapEditor::openedWhileLiveTuning()
{
    // Docks built while connected (a download, a new gearbox) frame the
    // GCU's cell from the start.
    AppManager::st.setGcuConnected(true);
    MapEditorFixture f;
    MapModel *t = f.table(QStringLiteral("Int"));
    QVERIFY(t->isLiveTuningEnabled());
    QVERIFY(!f.editor(QStringLiteral("Int"))->liveTuningLabel->isHidden());
    t->highlight(0, 0);
    QCOMPARE(t->index(1, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(192, 192, 192));
}

void TestMapEditor::writesThatMustNotHappen()
{
    MapEditorFixture f;
    MapModel *t = f.table(QStringLiteral("Int"));
    MapConf *c = f.conf(QStringLiteral("Int"));
    // The corner, a header while live tuning is on, a role the cells lack.
    QVERIFY(!t->setData(t->index(0, 0), 5));
    AppManager::st.setGcuConnected(true);
    QVERIFY(!t->setData(t->index(0, 2), 15));
    QCOMPARE(c->getX(1), 10);
    {
        DebugLines lines;
        QVERIFY(!t->setData(t->index(1, 1), 5, MapModel::MapLastUsedRole));
        QCOMPARE(lines.count(QStringLiteral("no such a role")), 1);
    }
    f.link.deliver();
    QVERIFY(f.link.writes.isEmpty());
    AppManager::st.setGcuConnected(false);
    // Headers are written when live tuning is off.
    QVERIFY(t->setData(t->index(0, 2), 15));
    QCOMPARE(c->getX(1), 15);
}

// ---- keys --------------------------------------------------------------

void TestMapEditor::tuningKeys_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("live");
    QTest::addColumn<QList<int>>("start");
    QTest::addColumn<QList<int>>("expected");
    const int none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    const int both = Qt::ControlModifier | Qt::ShiftModifier;
    const QString Int = QStringLiteral("Int"), Pct = QStringLiteral("Percent"), Div = QStringLiteral("Divided");
    const QString Combo = QStringLiteral("Combo");
    QTest::newRow("P +10, clamped") << Int << int(Qt::Key_P) << none << false << QList<int>{100, 995} << QList<int>{110, 1000};
    QTest::newRow("Ctrl+P +1") << Int << int(Qt::Key_P) << ctrl << false << QList<int>{100, 995} << QList<int>{101, 996};
    QTest::newRow("Shift+P +100") << Int << int(Qt::Key_P) << shift << false << QList<int>{100, 995} << QList<int>{200, 1000};
    QTest::newRow("Ctrl+Shift+P +10") << Int << int(Qt::Key_P) << both << false << QList<int>{100, 995} << QList<int>{110, 1000};
    QTest::newRow("L -10") << Int << int(Qt::Key_L) << none << false << QList<int>{100, 995} << QList<int>{90, 985};
    QTest::newRow("Ctrl+L -1") << Int << int(Qt::Key_L) << ctrl << false << QList<int>{100, 995} << QList<int>{99, 994};
    QTest::newRow("Shift+L -100") << Int << int(Qt::Key_L) << shift << false << QList<int>{100, 995} << QList<int>{0, 895};
    QTest::newRow("percent P +1.0%") << Pct << int(Qt::Key_P) << none << false << QList<int>{512, 0} << QList<int>{522, 10};
    QTest::newRow("percent Ctrl+P +0.1%") << Pct << int(Qt::Key_P) << ctrl << false << QList<int>{512, 0} << QList<int>{513, 1};
    QTest::newRow("/1024 Ctrl+P keeps the fraction") << Div << int(Qt::Key_P) << ctrl << false << QList<int>{1600, 1030} << QList<int>{2624, 2054};
    QTest::newRow("/1024 Ctrl+L keeps the fraction") << Div << int(Qt::Key_L) << ctrl << false << QList<int>{1600, 1030} << QList<int>{576, 6};
    QTest::newRow("/1024 Shift+L clamps") << Div << int(Qt::Key_L) << shift << false << QList<int>{1600, 0} << QList<int>{-2048, -2048};
    QTest::newRow("combo Ctrl+L") << Combo << int(Qt::Key_L) << ctrl << false << QList<int>{1, 2} << QList<int>{0, 1};
    QTest::newRow("combo P clamps") << Combo << int(Qt::Key_P) << none << false << QList<int>{1, 0} << QList<int>{2, 2};
    QTest::newRow("M upper limit") << Int << int(Qt::Key_M) << none << false << QList<int>{1, 2} << QList<int>{1000, 1000};
    QTest::newRow("M percent raw") << Pct << int(Qt::Key_M) << none << false << QList<int>{1, 2} << QList<int>{1024, 1024};
    QTest::newRow("M combo") << Combo << int(Qt::Key_M) << ctrl << false << QList<int>{0, 1} << QList<int>{2, 2};
    QTest::newRow("N zero inside") << QStringLiteral("Gear") << int(Qt::Key_N) << none << false << QList<int>{50, -20} << QList<int>{0, 0};
    QTest::newRow("N lower limit above 0") << QStringLiteral("Positive") << int(Qt::Key_N) << none << false << QList<int>{500, 900} << QList<int>{100, 100};
    QTest::newRow("N upper limit below 0") << QStringLiteral("Negative") << int(Qt::Key_N) << none << false << QList<int>{-200, -500} << QList<int>{-10, -10};
    QTest::newRow("live P sends, cells wait") << Int << int(Qt::Key_P) << none << true << QList<int>{100, 995} << QList<int>{110, 1000};
    QTest::newRow("live M sends") << Int << int(Qt::Key_M) << none << true << QList<int>{100, 995} << QList<int>{1000, 1000};
}

void TestMapEditor::tuningKeys()
{
    QFETCH(QString, map);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, live);
    QFETCH(QList<int>, start);
    QFETCH(QList<int>, expected);
    MapEditorFixture f;
    MapConf *c = f.conf(map);
    MapView *v = f.view(map);
    // Cells (ix 0, iy 0) and (ix 1, iy 1), the first one current.
    c->setZ(0, 0, start.at(0));
    c->setZ(1, 1, start.at(1));
    MapEditorFixture::select(v, {QPoint(1, 1), QPoint(2, 2)});
    if (live)
        AppManager::st.setGcuConnected(true);

    QTest::keyClick(v, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    f.link.deliver();

    if (!live) {
        QCOMPARE((QList<int>{c->getZ(0, 0), c->getZ(1, 1)}), expected);
        QVERIFY(f.link.writes.isEmpty());
        return;
    }
    // Live: one request per cell with the tuner id and the cell's indexes;
    // the cells keep their values until the GCU accepts.
    QCOMPARE(f.link.writes.size(), 2);
    const int tunerId = f.data->getProtoIdFromMapId(f.idOf(map));
    QCOMPARE(int(f.link.writes.at(0).mapid()), tunerId);
    QCOMPARE((QList<int>{int(f.link.writes.at(0).x()), int(f.link.writes.at(0).y()), f.link.writes.at(0).value()}),
             (QList<int>{0, 0, expected.at(0)}));
    QCOMPARE((QList<int>{int(f.link.writes.at(1).x()), int(f.link.writes.at(1).y()), f.link.writes.at(1).value()}),
             (QList<int>{1, 1, expected.at(1)}));
    QCOMPARE((QList<int>{c->getZ(0, 0), c->getZ(1, 1)}), start);
}

void TestMapEditor::marksToggle()
{
    MapEditorFixture f;
    MapConf *c = f.conf(QStringLiteral("Int"));
    MapView *v = f.view(QStringLiteral("Int"));
    c->setReady(0, 0, 1);
    c->setReady(1, 0, 1);
    MapEditorFixture::select(v, {QPoint(1, 1), QPoint(1, 2), QPoint(1, 3)});
    auto marks = [c] { return QList<int>{c->getReady(0, 0), c->getReady(1, 0), c->getReady(2, 0)}; };

    QSignalSpy repaint(f.table(QStringLiteral("Int")), &QAbstractItemModel::dataChanged);
    QTest::keyClick(v, Qt::Key_O);
    QCOMPARE(marks(), (QList<int>{1, 1, 1}));
    QCOMPARE(repaint.size(), 3);  // the frames show at once
    QTest::keyClick(v, Qt::Key_O);
    QCOMPARE(marks(), (QList<int>{0, 0, 0}));
    QTest::keyClick(v, Qt::Key_I);
    QCOMPARE(marks(), (QList<int>{2, 2, 2}));
    QTest::keyClick(v, Qt::Key_U);
    QCOMPARE(marks(), (QList<int>{3, 3, 3}));
    QTest::keyClick(v, Qt::Key_U);
    QCOMPARE(marks(), (QList<int>{0, 0, 0}));
    // Marks never touch values and never reach the GCU.
    QCOMPARE(c->getZ(0, 0), 0);
    f.link.deliver();
    QVERIFY(f.link.writes.isEmpty());
}

void TestMapEditor::lettersDoNothingDigitsEdit()
{
    MapEditorFixture f;
    MapConf *c = f.conf(QStringLiteral("Int"));
    MapView *v = f.view(QStringLiteral("Int"));
    f.dock->mapDocks.value(f.idOf(QStringLiteral("Int")))->toggleView(true);
    v->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(v->window(), WaitBound::ms()));
    MapEditorFixture::select(v, {QPoint(1, 1)});
    c->setZ(0, 0, 40);
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Z, Qt::Key_R, Qt::Key_E})
        QTest::keyClick(v, key);
    QVERIFY(!v->findChild<QSpinBox *>());
    QCOMPARE(c->getZ(0, 0), 40);
    QCOMPARE(c->getYCount(), 3);

    QTest::keyClick(v, Qt::Key_5);
    auto *box = v->findChild<QSpinBox *>();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("5"));
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_COMPARE(c->getZ(0, 0), 5);
}

void TestMapEditor::axisPointsFromTheKeyboard()
{
    MapEditorFixture f;
    MapConf *c = f.conf(QStringLiteral("Int"));
    MapView *v = f.view(QStringLiteral("Int"));

    // Ctrl+R asks for a new Y point and inserts it with its row.
    QString asked;
    onNextModal([&asked](QWidget *w) {
        auto *box = w->findChild<QSpinBox *>();
        QStringList labels;
        for (QLabel *label : w->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                labels << label->text();
        asked = w->windowTitle() + QLatin1Char('|') + labels.join(QLatin1Char('|'));
        if (box) {
            box->setValue(250);
            static_cast<QDialog *>(w)->accept();
        }
    });
    MapEditorFixture::select(v, {QPoint(1, 1)});
    QTest::keyClick(v, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(asked, QStringLiteral("New row|Load:"));
    QCOMPARE(c->getYCount(), 4);
    QCOMPARE(c->getY(2), 250);
    QCOMPARE(f.table(QStringLiteral("Int"))->rowCount(), 5);

    // Delete on a Y header removes that point.
    v->selectionModel()->setCurrentIndex(v->model()->index(3, 0), QItemSelectionModel::NoUpdate);
    QTest::keyClick(v, Qt::Key_Delete);
    QCOMPARE(c->getYCount(), 3);
    QCOMPARE(c->getY(2), 300);

    // A fixed axis keeps its points.
    MapView *gear = f.view(QStringLiteral("Gear"));
    MapConf *gearConf = f.conf(QStringLiteral("Gear"));
    gear->selectionModel()->setCurrentIndex(gear->model()->index(0, 2), QItemSelectionModel::NoUpdate);
    QTest::keyClick(gear, Qt::Key_Delete);
    QTest::keyClick(gear, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(gearConf->getXCount(), 10);

    // While live tuning is on the GCU addresses cells by index: no point
    // comes or goes.
    AppManager::st.setGcuConnected(true);
    v->selectionModel()->setCurrentIndex(v->model()->index(0, 2), QItemSelectionModel::NoUpdate);
    QTest::keyClick(v, Qt::Key_Delete);
    QTest::keyClick(v, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(c->getXCount(), 3);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMapEditor::clipboardRoundTrips()
{
    MapEditorFixture f;
    MapConf *c = f.conf(QStringLiteral("Int"));
    MapView *v = f.view(QStringLiteral("Int"));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c->setZ(i, j, 100 * j + i);

    // A 2 x 3 block: two lines of three fields, each line ended.
    v->selectionModel()->select(QItemSelection(v->model()->index(1, 1), v->model()->index(2, 3)),
                                QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0\t1\t2\n100\t101\t102\n"));

    // Pasted one row lower: the line that falls below the table is dropped.
    MapEditorFixture::select(v, {QPoint(2, 1)});
    QTest::keyClick(v, Qt::Key_V, Qt::ControlModifier);
    auto row = [c](int j) { return QList<int>{c->getZ(0, j), c->getZ(1, j), c->getZ(2, j)}; };
    QCOMPARE(row(0), (QList<int>{0, 1, 2}));
    QCOMPARE(row(1), (QList<int>{0, 1, 2}));
    QCOMPARE(row(2), (QList<int>{100, 101, 102}));

    // Select all, then copy: the whole table in one piece.
    MapEditorFixture::select(v, {QPoint(1, 1)});
    QTest::keyClick(v, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0\t1\t2\n0\t1\t2\n100\t101\t102\n"));

    // Labels of a combo map come back as their keys; percent values as typed.
    MapConf *combo = f.conf(QStringLiteral("Combo"));
    MapView *cv = f.view(QStringLiteral("Combo"));
    combo->setZ(0, 0, 2);
    combo->setZ(1, 0, 1);
    cv->selectionModel()->select(QItemSelection(cv->model()->index(1, 1), cv->model()->index(1, 2)),
                                 QItemSelectionModel::ClearAndSelect);
    cv->copyToClipboard();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Fast\tSlow\n"));
    MapEditorFixture::select(cv, {QPoint(3, 2)});
    cv->pasteFromClipboard();
    QCOMPARE((QList<int>{combo->getZ(1, 2), combo->getZ(2, 2)}), (QList<int>{2, 1}));

    MapConf *pct = f.conf(QStringLiteral("Percent"));
    MapView *pv = f.view(QStringLiteral("Percent"));
    QApplication::clipboard()->setText(QStringLiteral("50.0\t25.0\r\n100.0\t0.0\r\n"));
    MapEditorFixture::select(pv, {QPoint(2, 2)});
    pv->pasteFromClipboard();
    QCOMPARE((QList<int>{pct->getZ(1, 1), pct->getZ(2, 1), pct->getZ(1, 2), pct->getZ(2, 2)}),
             (QList<int>{512, 256, 1024, 0}));
    pv->selectionModel()->select(QItemSelection(pv->model()->index(2, 2), pv->model()->index(3, 3)),
                                 QItemSelectionModel::ClearAndSelect);
    pv->copyToClipboard();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("50.0\t25.0\n100.0\t0.0\n"));
}

void TestMapEditor::pasteRefusesWhatIsNoNumber()
{
    MapEditorFixture f;
    MapConf *c = f.conf(QStringLiteral("Int"));
    MapView *v = f.view(QStringLiteral("Int"));
    c->setZ(0, 0, 40);
    c->setZ(1, 0, 41);
    AppManager::st.setGcuConnected(true);
    QApplication::clipboard()->setText(QStringLiteral("abc\t\n"));
    MapEditorFixture::select(v, {QPoint(1, 1)});
    v->pasteFromClipboard();
    f.link.deliver();
    QVERIFY(f.link.writes.isEmpty());
    QCOMPARE((QList<int>{c->getZ(0, 0), c->getZ(1, 0)}), (QList<int>{40, 41}));
    // A number among them goes to the GCU alone.
    QApplication::clipboard()->setText(QStringLiteral("abc\t7\n"));
    v->pasteFromClipboard();
    f.link.deliver();
    QCOMPARE(f.link.writes.size(), 1);
    QCOMPARE((QList<int>{int(f.link.writes.at(0).x()), f.link.writes.at(0).value()}), (QList<int>{1, 7}));
    // Nothing selected, nothing pasted.
    v->selectionModel()->clearSelection();
    v->pasteFromClipboard();
    f.link.deliver();
    QCOMPARE(f.link.writes.size(), 1);
}

void TestMapEditor::copyAndPasteCarryTheSteps_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QList<int>>("copied");
    // Percent and 1/1024 steps whose table text names a neighbour: the
    // text alone would paste them one step off.
    QTest::newRow("int") << "Int" << QList<int>{7, 900};
    QTest::newRow("percent") << "Percent" << stepsNamedOtherwise(QStringLiteral("percent"), false, 1, 1023, 2);
    QTest::newRow("1/1024") << "Divided" << stepsNamedOtherwise(QStringLiteral("1/1024"), false, -2047, 4095, 2);
    QTest::newRow("combo") << "Combo" << QList<int>{2, 1};
    QTest::newRow("flags") << "Flags" << QList<int>{5, 3};
}

// Cells copied (Ctrl+C) and pasted (Ctrl+V) on the row below hold the
// copied steps; the clipboard's text is what the table shows.
void TestMapEditor::copyAndPasteCarryTheSteps()
{
    QFETCH(QString, map);
    QFETCH(QList<int>, copied);
    QCOMPARE(copied.size(), 2);
    MapEditorFixture f;
    MapConf *c = f.conf(map);
    MapView *v = f.view(map);
    MapModel *t = f.table(map);
    c->setZ(0, 0, copied.at(0));
    c->setZ(1, 0, copied.at(1));
    c->setZ(0, 1, 0);
    c->setZ(1, 1, 0);
    v->selectionModel()->select(QItemSelection(t->index(1, 1), t->index(1, 2)), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             t->index(1, 1).data().toString() + QLatin1Char('\t') + t->index(1, 2).data().toString()
                 + QLatin1Char('\n'));
    MapEditorFixture::select(v, {QPoint(2, 1)});
    QTest::keyClick(v, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE((QList<int>{c->getZ(0, 1), c->getZ(1, 1)}), copied);

    // The same text from another program is read as typed: each number
    // the nearest step.
    const QString text = QApplication::clipboard()->text();
    c->setZ(0, 1, 0);
    c->setZ(1, 1, 0);
    QApplication::clipboard()->setText(text);
    QTest::keyClick(v, Qt::Key_V, Qt::ControlModifier);
    if (map == QLatin1String("Percent") || map == QLatin1String("Divided")) {
        const QString unit = map == QLatin1String("Percent") ? QStringLiteral("percent") : QStringLiteral("1/1024");
        const QStringList fields = text.trimmed().split(QLatin1Char('\t'));
        QCOMPARE((QList<int>{c->getZ(0, 1), c->getZ(1, 1)}),
                 (QList<int>{nearestStep(unit, fields.at(0).toDouble(), -2048, 4096),
                             nearestStep(unit, fields.at(1).toDouble(), -2048, 4096)}));
    } else {
        QCOMPARE((QList<int>{c->getZ(0, 1), c->getZ(1, 1)}), copied);
    }
}

// ---- cell editors ----------------------------------------------------------

void TestMapEditor::typedValuesStoreTheNearestStep_data()
{
    QTest::addColumn<QString>("place");   // "cell", "axis point" or "new point"
    QTest::addColumn<QString>("format");  // "percent" or "1/1024"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("step");        // the step whose table text is typed, or -1
    QTest::addColumn<int>("start");       // the value typed over, or -1 for a far one
    struct Typed {
        const char *text;
        int stored;  // the nearest step, from the format's definition
    };
    // Whole steps, numbers between steps (8 % lies between 81 and 82 of
    // 1024, nearer 82), the limits, and steps that only the editor's
    // decimals name (2.05 % is 21, 0.9570 is 980, 3.5625 is 3648).
    const QList<Typed> percent{{"0", 0},       {"0.1", 1},    {"2.1", 22},    {"7.9", 81},
                               {"8", 82},      {"12.5", 128}, {"33.3", 341},  {"50", 512},
                               {"66.7", 683},  {"99.9", 1023}, {"100", 1024}, {"2.05", 21},
                               {"8.01", 82},   {"99.80", 1022}};
    const QList<Typed> cells1024{{"-2", -2048}, {"-1.999", -2047}, {"0.001", 1},    {"0.5", 512},
                                 {"0.7", 717},  {"0.977", 1000},   {"0.98", 1004},  {"1.5", 1536},
                                 {"2.718", 2783}, {"3.999", 4095}, {"4", 4096},     {"0.9570", 980},
                                 {"3.5625", 3648}, {"-1.9990", -2047}};
    const QList<Typed> axis1024{{"0.5", 512}, {"0.7", 717},     {"0.96", 983},    {"0.977", 1000},
                                {"1", 1024},  {"1.333", 1365},  {"1.999", 2047},  {"2", 2048},
                                {"0.9570", 980}, {"1.0430", 1068}, {"0.6992", 716}};
    struct Place {
        const char *place;
        const char *format;
        const QList<Typed> *typed;
        int min, max;
    };
    // Cells within the maps' limits; the middle axis point between its
    // neighbours; a new point within the axis's limits.
    const Place places[] = {
        {"cell", "percent", &percent, 0, 1024},         {"cell", "1/1024", &cells1024, -2048, 4096},
        {"axis point", "percent", &percent, 0, 1024},   {"axis point", "1/1024", &axis1024, 512, 2048},
        {"new point", "percent", &percent, 0, 1024},    {"new point", "1/1024", &axis1024, 512, 2048},
    };
    for (const Place &p : places) {
        const QString format = QLatin1String(p.format);
        const bool axis = QLatin1String(p.place) != QLatin1String("cell");
        QSet<int> steps;
        for (const Typed &t : *p.typed) {
            QTest::addRow("%s %s: %s", p.place, p.format, t.text)
                << QString::fromLatin1(p.place) << format << QString::fromLatin1(t.text) << t.stored << -1 << -1;
            // The shown value of each step beside the one typed.
            for (int step : {t.stored - 1, t.stored + 1})
                if (step >= p.min && step <= p.max)
                    steps.insert(step);
        }
        QList<int> sorted = steps.values();
        std::sort(sorted.begin(), sorted.end());
        for (int step : sorted) {
            const QString shown = shownAs(format, axis, step);
            QTest::addRow("%s %s: %s, shown by %d", p.place, p.format, qPrintable(shown), step)
                << QString::fromLatin1(p.place) << format << shown
                << nearestStep(format, shown.toDouble(), p.min, p.max) << step << -1;
        }
        if (!axis || QLatin1String(p.place) == QLatin1String("axis point")) {
            // Typed over a value whose table text it is, where the value's
            // editor shows another number: the step the number names (the
            // fourth point of "Lambda efficiency", 980, shows "1.0" in the
            // table and 0.9570 in its editor; 1 typed there is 1024).
            QList<int> over = stepsNamedOtherwise(format, axis, p.min + 1, p.max - 1, 3);
            if (format == QLatin1String("1/1024") && axis)
                over = QList<int>{980, 1068, 716};
            for (int start : over) {
                const QString shown = shownAs(format, axis, start);
                QTest::addRow("%s %s: %s over %d", p.place, p.format, qPrintable(shown), start)
                    << QString::fromLatin1(p.place) << format << shown
                    << nearestStep(format, shown.toDouble(), p.min, p.max) << -1 << start;
            }
        }
    }
    // The example of the Lambda axis typed as the user types it.
    QTest::newRow("axis point 1/1024: 1 over 980") << "axis point" << "1/1024" << "1" << 1024 << -1 << 980;
    QTest::newRow("axis point 1/1024: 1 over 1068") << "axis point" << "1/1024" << "1" << 1024 << -1 << 1068;
}

// The user types a number in a cell's or an axis point's editor, or in the
// dialog of a new row or column, by keys: it is stored as the nearest step,
// and typed again as its editor shows it, it stays. A number is judged
// against what the editor showed, not the table's shorter text: the table's
// text typed over a step whose editor shows another number stores the step
// that number names.
void TestMapEditor::typedValuesStoreTheNearestStep()
{
    QFETCH(QString, place);
    QFETCH(QString, format);
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(int, step);
    QFETCH(int, start);
    const bool percent = format == QLatin1String("percent");
    const bool cell = place == QLatin1String("cell");
    // Percent points on the X axis, 1/1024 ones on the Y axis.
    const FormatMap fm = mapOf(format);
    const bool xAxis = fm.xAxis;
    MapEditorFixture f(6, fm.set);
    const QString map = fm.map;
    MapConf *c = f.conf(map);
    MapView *v = f.view(map);
    QVERIFY(showMap(f, map));
    v->resizeColumnsToContents();

    // Types `text` in the editor F2 opens on `index`, clicked, and Return.
    auto typeAt = [v](const QModelIndex &index, const QString &text) -> bool {
        QAbstractSpinBox *box = openEditor(v, index);
        if (!box) {
            qWarning() << "no editor opened";
            return false;
        }
        typeOver(box, text);
        if (box->text() != text) {
            qWarning() << "the editor took" << box->text() << "of" << text;
            return false;
        }
        return confirmEditor(v, box, index, QStringLiteral("Return"));
    };
    auto points = [c, xAxis] {
        QList<int> out;
        for (int k = 0; k < (xAxis ? c->getXCount() : c->getYCount()); ++k)
            out << (xAxis ? c->getX(k) : c->getY(k));
        return out;
    };
    auto setValue = [c, cell, xAxis](int raw) {
        if (cell)
            c->setZ(0, 0, raw);
        else if (xAxis)
            c->setX(1, raw);
        else
            c->setY(1, raw);
    };

    // Where the value lies, and the value it starts from.
    QModelIndex at;
    std::function<int()> value;
    if (cell) {
        c->setZ(0, 0, start >= 0 ? start : percent ? 1024 : -2048);
        at = placeOf(f.table(map), true, xAxis);
        value = [c] { return c->getZ(0, 0); };
    } else if (place == QLatin1String("axis point")) {
        at = placeOf(f.table(map), false, xAxis);
        value = [c, xAxis] { return xAxis ? c->getX(1) : c->getY(1); };
        if (start >= 0)
            setValue(start);
    } else {
        const QList<int> before = points();
        const QString asked = inNewPointDialog(v, xAxis, [typed](QWidget *w, QAbstractSpinBox *box) {
            if (!qobject_cast<QDoubleSpinBox *>(box))
                return QStringLiteral("no box for a number with decimals in ") + w->windowTitle();
            typeOver(box, typed);
            const QString text = box->text();
            QTest::keyClick(box, Qt::Key_Return);
            return text;
        });
        QCOMPARE(asked, typed);
        QList<int> added = points();
        for (int p : before)
            added.removeOne(p);
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.first(), stored);
        // Of two equal points, the one whose editor takes typing: a point
        // between an equal one and the axis's end can take no other value.
        const int axisMax = percent ? 1024 : 2048;
        const int k = stored == axisMax ? points().indexOf(stored) : points().lastIndexOf(stored);
        at = xAxis ? f.table(map)->index(0, k + 1) : f.table(map)->index(k + 1, 0);
        value = [c, xAxis, k] { return xAxis ? c->getX(k) : c->getY(k); };
    }
    if (start >= 0)
        QCOMPARE(value(), start);
    if (place != QLatin1String("new point")) {
        QVERIFY(typeAt(at, typed));
        QCOMPARE(value(), stored);
    }
    // The table shows it with its decimals; what its editor shows, typed
    // again, changes nothing.
    QCOMPARE(at.data(Qt::DisplayRole).toString(), shownAs(format, !cell, stored));
    QVERIFY(typeAt(at, editorText(format, stored)));
    QCOMPARE(value(), stored);

    // A step whose table text is typed over it: kept where its editor shows
    // that number too, else the step the number names.
    if (step < 0 || place == QLatin1String("new point"))
        return;
    setValue(step);
    QCOMPARE(value(), step);
    QCOMPARE(at.data(Qt::DisplayRole).toString(), typed);
    QVERIFY(typeAt(at, typed));
    QCOMPARE(value(), editorText(format, step).toDouble() == typed.toDouble() ? step : stored);
}

void TestMapEditor::textsThatAreNoNumberAreRefused_data()
{
    QTest::addColumn<QString>("place");  // "cell", "axis point" or "new point"
    QTest::addColumn<QString>("format"); // "percent", "1/1024" or "whole"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("words");  // what the words say
    const char *places[] = {"cell", "axis point", "new point"};
    const char *formats[] = {"percent", "1/1024", "whole"};
    struct Text {
        const char *typed;
        const char *words;
    };
    // A comma is no decimal mark here (not 79 % of "7,9"), and no
    // thousands separator; an exponent is not read (not 11 of "1e1"). A
    // whole number is read by the same rule.
    const Text texts[] = {{"7,9", "the decimal mark is a point"},
                          {"0,5", "the decimal mark is a point"},
                          {"1e1", "without an exponent"},
                          {"1E-1", "without an exponent"}};
    for (const char *place : places)
        for (const char *format : formats)
            for (const Text &t : texts)
                QTest::addRow("%s %s: %s", place, format, t.typed)
                    << QString::fromLatin1(place) << QString::fromLatin1(format) << QString::fromLatin1(t.typed)
                    // A whole number has no decimal mark to point to.
                    << (qstrcmp(format, "whole") == 0 && std::strchr(t.typed, ',')
                            ? QStringLiteral("a whole number in plain digits: no comma")
                            : QString::fromLatin1(t.words));
}

// A text typed by keys that is no number in the form the editor shows
// stays in sight, is not taken by Return, and says why; the editor closed
// on it stores nothing and says so in the window. A dialog of a new point
// keeps its OK off and says why.
void TestMapEditor::textsThatAreNoNumberAreRefused()
{
    QFETCH(QString, place);
    QFETCH(QString, format);
    QFETCH(QString, typed);
    QFETCH(QString, words);
    FormatFixture f(format);
    QVERIFY(f.show());
    QSignalSpy told(f.dock.get(), &MapDataWidget::statusMessage);
    f.c->setZ(0, 0, 600);
    const QList<int> before = everyValue(f.c);

    if (place == QLatin1String("new point")) {
        const QString seen = inNewPointDialog(f.v, f.xAxis, [typed, words](QWidget *w, QAbstractSpinBox *box) {
            typeOver(box, typed);
            const QString text = box->text();
            QTest::keyClick(box, Qt::Key_Return);
            QStringList said;
            bool cut = false;
            for (QLabel *label : w->findChildren<QLabel *>())
                if (label->isVisible() && label->text().contains(words)) {
                    said << label->text();
                    // Every wrapped line of the words inside the dialog.
                    const int needs = label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                                 : label->sizeHint().height();
                    cut = cut || label->height() < needs
                          || !w->rect().contains(QRect(label->mapTo(w, QPoint(0, 0)), label->size()));
                }
            return QStringLiteral("text %1, open %2, OK %3, said %4")
                .arg(text, stillOpen(w), okOn(w) ? QStringLiteral("on") : QStringLiteral("off"),
                     said.isEmpty() ? QStringLiteral("nothing")
                     : cut          ? QStringLiteral("why, cut")
                                    : QStringLiteral("why"));
        });
        QCOMPARE(seen, QStringLiteral("text %1, open yes, OK off, said why").arg(typed));
        QCOMPARE(everyValue(f.c), before);
        return;
    }

    const QModelIndex at = placeOf(f.t, place == QLatin1String("cell"), f.xAxis);
    QPointer<QAbstractSpinBox> box = openEditor(f.v, at);
    QVERIFY(box);
    typeOver(box, typed);
    QCOMPARE(box->text(), typed);
    QTest::keyClick(box, Qt::Key_Return);
    // Not taken: the editor stays with the text to be mended, and says why.
    QVERIFY(box);
    QCOMPARE(f.v->indexWidget(at), box.data());
    QCOMPARE(box->text(), typed);
    QVERIFY2(box->toolTip().contains(words), qPrintable(box->toolTip()));
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.last().first().toString().contains(words), qPrintable(told.last().first().toString()));
    QCOMPARE(everyValue(f.c), before);

    // Closed by a click on another cell: nothing stored, and said again.
    QVERIFY(confirmEditor(f.v, box, at, QStringLiteral("click")));
    QCOMPARE(everyValue(f.c), before);
    QCOMPARE(told.size(), 2);
}

// ---- what is stored is what the editor shows when confirmed ----------------

void TestMapEditor::emptiedEditorsStoreNothing_data()
{
    QTest::addColumn<QString>("place");  // "cell", "live cell", "axis point" or "new point"
    QTest::addColumn<QString>("format"); // "percent", "1/1024" or "whole"
    QTest::addColumn<QString>("typed");  // typed, then erased to `left`
    QTest::addColumn<QString>("left");   // what the box holds when confirmed
    QTest::addColumn<QString>("way");    // "Return", "Tab" or "click"
    struct Emptied {
        const char *typed;
        const char *left;
    };
    // The box passes through numbers on the way ("1.1" of "1.12"); what it
    // holds when confirmed names none.
    const Emptied emptied[] = {{"5", ""}, {"1.12", ""}, {"-5", "-"}, {".9", "."}};
    for (const char *place : {"cell", "live cell", "axis point", "new point"})
        for (const char *format : {"percent", "1/1024", "whole"})
            for (const Emptied &e : emptied)
                for (const char *way : {"Return", "Tab", "click"}) {
                    // A dialog is confirmed by Return alone.
                    if (qstrcmp(place, "new point") == 0 && qstrcmp(way, "Return") != 0)
                        continue;
                    // A whole number has no decimal mark to stop at.
                    if (qstrcmp(format, "whole") == 0 && (qstrcmp(e.left, ".") == 0 || std::strchr(e.typed, '.')))
                        continue;
                    QTest::addRow("%s %s: %s to \"%s\", %s", place, format, e.typed, e.left, way)
                        << QString::fromLatin1(place) << QString::fromLatin1(format) << QString::fromLatin1(e.typed)
                        << QString::fromLatin1(e.left) << QString::fromLatin1(way);
                }
}

// An editor emptied by keys (or left at "-" or ".") and confirmed by
// Return, Tab or a click elsewhere stores nothing and sends nothing live:
// never the last number the box held on the way. A new point's dialog
// keeps OK off and adds no point.
void TestMapEditor::emptiedEditorsStoreNothing()
{
    QFETCH(QString, place);
    QFETCH(QString, format);
    QFETCH(QString, typed);
    QFETCH(QString, left);
    QFETCH(QString, way);
    FormatFixture f(format);
    QVERIFY(f.show());
    f.c->setZ(0, 0, 600);
    // Cells are tuned offline and live (a live write leaves the cell as it
    // is until the GCU takes it: judged by what is sent); axis points only
    // offline (they stay as the GCU has them while live).
    const bool cell = place.endsWith(QLatin1String("cell"));
    if (place == QLatin1String("live cell"))
        AppManager::st.setGcuConnected(true);
    const QList<int> before = everyValue(f.c);
    const auto typeAndErase = [&typed, &left](QAbstractSpinBox *box) {
        typeOver(box, typed);
        for (int k = left.size(); k < typed.size(); ++k)
            QTest::keyClick(box, Qt::Key_Backspace);
        return box->text();
    };

    if (place == QLatin1String("new point")) {
        const QString seen = inNewPointDialog(f.v, f.xAxis, [typeAndErase](QWidget *w, QAbstractSpinBox *box) {
            const QString text = typeAndErase(box);
            QTest::keyClick(box, Qt::Key_Return);
            return QStringLiteral("text \"%1\", open %2, OK %3")
                .arg(text, stillOpen(w), okOn(w) ? QStringLiteral("on") : QStringLiteral("off"));
        });
        QCOMPARE(seen, QStringLiteral("text \"%1\", open yes, OK off").arg(left));
        QCOMPARE(everyValue(f.c), before);
        return;
    }

    const QModelIndex at = placeOf(f.t, cell, f.xAxis);
    QPointer<QAbstractSpinBox> box = openEditor(f.v, at);
    QVERIFY(box);
    QCOMPARE(typeAndErase(box), left);
    QVERIFY(confirmEditor(f.v, box, at, way));
    QCOMPARE(everyValue(f.c), before);
    const QString sent = sentLive(f);
    QVERIFY2(sent.isEmpty(), qPrintable(QStringLiteral("sent live: ") + sent));
}

void TestMapEditor::untouchedEditorsChangeNothing_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QList<int>>("points"); // the axis's points, as a file holds them
    QTest::addColumn<QString>("shown");     // what the second point's editor shows
    QTest::addColumn<QString>("way");
    struct Axis {
        const char *format;
        QList<int> points;
        const char *shown;
    };
    // The second point lies below the first (0.6836 % of 700 below 717;
    // 1.0000 of 1024 below 1100; 10 below 15): its editor, bounded by its
    // neighbours, cannot hold it.
    const QList<Axis> axes{{"percent", {717, 700, 1024}, "68.36"},
                           {"1/1024", {1100, 1024, 2048}, "1.0000"},
                           {"whole", {15, 10, 20}, "10"}};
    for (const Axis &a : axes)
        for (const char *way : {"Return", "Tab", "click"})
            QTest::addRow("%s, %s", a.format, way) << QString::fromLatin1(a.format) << a.points
                                                   << QString::fromLatin1(a.shown) << QString::fromLatin1(way);
}

// An axis point outside its neighbours (a file may hold one) opens its
// editor on the point as it is, and confirming it untouched changes
// nothing: not the neighbour the editor's limits would make of it.
void TestMapEditor::untouchedEditorsChangeNothing()
{
    QFETCH(QString, format);
    QFETCH(QList<int>, points);
    QFETCH(QString, shown);
    QFETCH(QString, way);
    FormatFixture f(format);
    QVERIFY(f.show());
    f.setAxisPoints(points);
    const QList<int> before = everyValue(f.c);
    const QModelIndex at = placeOf(f.t, false, f.xAxis);
    QPointer<QAbstractSpinBox> box = openEditor(f.v, at);
    QVERIFY(box);
    QCOMPARE(box->text(), shown);
    // Untouched, it is no typing to refuse.
    QVERIFY2(!box->toolTip().contains(QStringLiteral("not taken")), qPrintable(box->toolTip()));
    QVERIFY(confirmEditor(f.v, box, at, way));
    QCOMPARE(everyValue(f.c), before);
}

void TestMapEditor::stepsFromBeyondTheLimitsGoToTheLimit_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QList<int>>("points"); // the axis's points, as a file holds them
    QTest::addColumn<QString>("key");       // "<Up>", "<Down>", "<PgUp>", "<PgDown>", "<wheel>", "<wheel down>"
    QTest::addColumn<QString>("shown");     // the second point's editor after the step
    QTest::addColumn<int>("stored");        // the second point after Return
    // The second point lies below the first, its editor's lower limit
    // (70.02 %, 1.0742, 15): a step either way goes to that limit, never
    // further in by a whole step or further out.
    struct Axis {
        const char *format;
        QList<int> points;
        const char *limit;
        int stored;
    };
    const QList<Axis> axes{{"percent", {717, 700, 1024}, "70.02", 717},
                           {"1/1024", {1100, 1024, 2048}, "1.0742", 1100},
                           {"whole", {15, 10, 20}, "15", 15}};
    for (const Axis &a : axes)
        for (const char *key : {"<Up>", "<Down>", "<PgUp>", "<PgDown>", "<wheel>", "<wheel down>"})
            QTest::addRow("%s, %s", a.format, key) << QString::fromLatin1(a.format) << a.points
                                                   << QString::fromLatin1(key) << QString::fromLatin1(a.limit)
                                                   << a.stored;
}

// An axis point outside its neighbours (a file may hold one), stepped by
// keys or the wheel in its editor: the step lands on the limit the point
// lies beyond, which Return stores.
void TestMapEditor::stepsFromBeyondTheLimitsGoToTheLimit()
{
    QFETCH(QString, format);
    QFETCH(QList<int>, points);
    QFETCH(QString, key);
    QFETCH(QString, shown);
    QFETCH(int, stored);
    FormatFixture f(format);
    QVERIFY(f.show());
    f.setAxisPoints(points);
    const QModelIndex at = placeOf(f.t, false, f.xAxis);
    QPointer<QAbstractSpinBox> box = openEditor(f.v, at);
    QVERIFY(box);
    QVERIFY(pressKeys(box, {key}));
    QCOMPARE(box->text(), shown);
    QVERIFY(confirmEditor(f.v, box, at, QStringLiteral("Return")));
    QCOMPARE(f.xAxis ? f.c->getX(1) : f.c->getY(1), stored);
}

void TestMapEditor::typedPastTheLimitsIsRefused_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("typed");
    // Cells: percent 0..100, 1/1024 -2..4, whole 0..1000. Second axis
    // points between their neighbours: percent 0..100, 1/1024 0.5..2, whole
    // 0..20. New points within the axis's limits: percent 0..100, 1/1024
    // 0..4 (of ADIV), whole -50..50.
    struct Past {
        const char *place;
        const char *format;
        const char *typed;
    };
    const QList<Past> past{
        {"cell", "percent", "100.01"},  {"cell", "percent", "-0.1"},  {"cell", "percent", "150"},
        {"cell", "1/1024", "4.0010"},   {"cell", "1/1024", "-2.001"}, {"cell", "whole", "1001"},
        {"cell", "whole", "-1"},        {"axis point", "percent", "100.1"}, {"axis point", "1/1024", "0.4990"},
        {"axis point", "1/1024", "2.001"}, {"axis point", "whole", "21"},  {"axis point", "whole", "-1"},
        {"new point", "percent", "100.01"}, {"new point", "whole", "51"},  {"new point", "whole", "-51"},
    };
    for (const Past &p : past)
        QTest::addRow("%s %s: %s", p.place, p.format, p.typed)
            << QString::fromLatin1(p.place) << QString::fromLatin1(p.format) << QString::fromLatin1(p.typed);
}

// A number past an editor's limits, typed by keys, is refused in words and
// stays in sight: neither taken by Return nor cut to the limit when the
// editor is left, and nothing is sent live.
void TestMapEditor::typedPastTheLimitsIsRefused()
{
    QFETCH(QString, place);
    QFETCH(QString, format);
    QFETCH(QString, typed);
    FormatFixture f(format);
    QVERIFY(f.show());
    const bool cell = place == QLatin1String("cell");
    if (cell)
        AppManager::st.setGcuConnected(true);
    const QList<int> before = everyValue(f.c);
    const QString words = QStringLiteral("is not taken: this value lies between");

    if (place == QLatin1String("new point")) {
        const QString seen = inNewPointDialog(f.v, f.xAxis, [typed, words](QWidget *w, QAbstractSpinBox *box) {
            typeOver(box, typed);
            QTest::keyClick(box, Qt::Key_Return);
            bool said = false;
            for (QLabel *label : w->findChildren<QLabel *>())
                said = said || (label->isVisible() && label->text().contains(words));
            return QStringLiteral("text %1, open %2, said %3")
                .arg(box->text(), stillOpen(w), said ? QStringLiteral("why") : QStringLiteral("nothing"));
        });
        QCOMPARE(seen, QStringLiteral("text %1, open yes, said why").arg(typed));
        QCOMPARE(everyValue(f.c), before);
        return;
    }
    const QModelIndex at = placeOf(f.t, cell, f.xAxis);
    QPointer<QAbstractSpinBox> box = openEditor(f.v, at);
    QVERIFY(box);
    typeOver(box, typed);
    QCOMPARE(box->text(), typed);
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(box);
    QCOMPARE(box->text(), typed);
    QVERIFY2(box->toolTip().contains(words), qPrintable(box->toolTip()));
    QCOMPARE(everyValue(f.c), before);
    QVERIFY(confirmEditor(f.v, box, at, QStringLiteral("click")));
    QCOMPARE(everyValue(f.c), before);
    f.link.deliver();
    QCOMPARE(f.link.writes.size(), 0);
}

// A block from another program is read value by value as typing reads it:
// what typing refuses is not taken (not cut to the limit, not skipped
// without a word), and the window says which values were not.
void TestMapEditor::pasteReadsEachValueAsTyping()
{
    MapEditorFixture f;
    QSignalSpy told(f.dock.get(), &MapDataWidget::statusMessage);
    MapConf *pct = f.conf(QStringLiteral("Percent"));
    MapView *pv = f.view(QStringLiteral("Percent"));
    MapConf *whole = f.conf(QStringLiteral("Int"));
    MapView *wv = f.view(QStringLiteral("Int"));
    // Offline, then live: what is stored, then what is sent, is the same.
    for (const bool live : {false, true}) {
        AppManager::st.setGcuConnected(false);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                pct->setZ(i, j, 100);
        whole->setZ(0, 0, 40);
        whole->setZ(1, 0, 41);
        if (live)
            AppManager::st.setGcuConnected(true);
        sentLive(f);
        QApplication::clipboard()->setText(QStringLiteral("150\t7,9\t1e1\n25\t2.055\t100.00\n"));
        MapEditorFixture::select(pv, {QPoint(1, 1)});
        pv->setFocus();
        QTest::keyClick(pv, Qt::Key_V, Qt::ControlModifier);
        // 25 % is 256 of 1024 and 100 % is 1024; the rest is kept.
        if (live)
            QCOMPARE(sentLive(f), QStringLiteral("(0, 1) = 256 (2, 1) = 1024"));
        else
            QCOMPARE((QList<int>{pct->getZ(0, 0), pct->getZ(1, 0), pct->getZ(2, 0), pct->getZ(0, 1), pct->getZ(1, 1),
                                 pct->getZ(2, 1)}),
                     (QList<int>{100, 100, 100, 256, 100, 1024}));
        QVERIFY(!told.isEmpty());
        const QString said = told.last().first().toString();
        for (const QString &refused :
             {QStringLiteral("\"150\" is not taken: this value lies between 0.00 and 100.00"),
              QStringLiteral("\"7,9\" is not taken: the decimal mark is a point"),
              QStringLiteral("\"1e1\" is not taken: type the number in plain digits, without an exponent")})
            QVERIFY2(said.contains(refused), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("4 values were not taken")) && said.contains(QStringLiteral("1 more")),
                 qPrintable(said));

        // Decimals in a whole-number map are refused, and said.
        told.clear();
        QApplication::clipboard()->setText(QStringLiteral("7.5\t12\n"));
        MapEditorFixture::select(wv, {QPoint(1, 1)});
        wv->setFocus();
        QTest::keyClick(wv, Qt::Key_V, Qt::ControlModifier);
        if (live)
            QCOMPARE(sentLive(f), QStringLiteral("(1, 0) = 12"));
        else
            QCOMPARE((QList<int>{whole->getZ(0, 0), whole->getZ(1, 0)}), (QList<int>{40, 12}));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.last().first().toString().contains(
                     QStringLiteral("\"7.5\" is not taken: this value takes whole numbers only")),
                 qPrintable(told.last().first().toString()));
        told.clear();
    }
}

void TestMapEditor::pasteAcrossFormatsReadsTheText_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("copied");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("stored"); // the nearest step of the copied text, read in the target's unit
    // 21 of 1024 shows as 2.1 %: on a 1/1024 cell 2.1 is 2150 (2150.4),
    // never the 21 (0.0205) the copied step would be there.
    QTest::newRow("percent to 1/1024") << "Percent" << 21 << "Divided" << 2150;
    // 0.500 of a 1/1024 cell has three decimals, more than a percent cell's
    // editor takes: not taken, as typed.
    QTest::newRow("1/1024 to percent") << "Divided" << 512 << "Percent" << -1;
    // 50 of a whole-number map is 50 %: 512.
    QTest::newRow("whole to percent") << "Int" << 50 << "Percent" << 512;
    // 2.1 % on a whole-number map is no whole number: not taken.
    QTest::newRow("percent to whole") << "Percent" << 21 << "Int" << -1;
}

// Cells copied from one map and pasted on a map of another format keep the
// copied stored steps only where the target shows them as the copied text;
// otherwise the text is read in the target's format, and what is stored is
// what is sent live.
void TestMapEditor::pasteAcrossFormatsReadsTheText()
{
    QFETCH(QString, from);
    QFETCH(int, copied);
    QFETCH(QString, to);
    QFETCH(int, stored);
    MapEditorFixture f;
    MapConf *source = f.conf(from);
    MapConf *target = f.conf(to);
    MapView *sv = f.view(from);
    MapView *tv = f.view(to);
    // Offline, then live: what is stored, then what is sent.
    for (const bool live : {false, true}) {
        AppManager::st.setGcuConnected(false);
        source->setZ(0, 0, copied);
        target->setZ(0, 0, 7);
        if (live)
            AppManager::st.setGcuConnected(true);
        f.link.deliver();
        f.link.writes.clear();
        sv->selectionModel()->select(sv->model()->index(1, 1), QItemSelectionModel::ClearAndSelect);
        sv->setFocus();
        QTest::keyClick(sv, Qt::Key_C, Qt::ControlModifier);
        MapEditorFixture::select(tv, {QPoint(1, 1)});
        tv->setFocus();
        QTest::keyClick(tv, Qt::Key_V, Qt::ControlModifier);
        f.link.deliver();
        QList<int> sent;
        for (const MapTunerSetMapValueReq &w : qAsConst(f.link.writes))
            sent << w.value();
        if (live)
            QCOMPARE(sent, stored < 0 ? QList<int>() : QList<int>{stored});
        else
            QCOMPARE(target->getZ(0, 0), stored < 0 ? 7 : stored);
    }
}

// An axis point typed while live tuning is on is not taken (the GCU
// addresses live writes by index), and the window says so and why.
void TestMapEditor::axisPointTypedWhileLiveIsRefusedInWords()
{
    MapEditorFixture f;
    MapConf *c = f.conf(QStringLiteral("Int"));
    MapView *v = f.view(QStringLiteral("Int"));
    MapModel *t = f.table(QStringLiteral("Int"));
    QVERIFY(showMap(f, QStringLiteral("Int")));
    QSignalSpy told(f.dock.get(), &MapDataWidget::statusMessage);
    AppManager::st.setGcuConnected(true);
    const QList<int> before = everyValue(c);
    const QModelIndex at = t->index(0, 2);
    QPointer<QAbstractSpinBox> box = openEditor(v, at);
    QVERIFY(box);
    typeOver(box, QStringLiteral("12"));
    QVERIFY(confirmEditor(v, box, at, QStringLiteral("Return")));
    QCOMPARE(everyValue(c), before);
    QCOMPARE(told.size(), 1);
    const QString said = told.last().first().toString();
    QVERIFY2(said.contains(QStringLiteral("12")) && said.contains(QStringLiteral("not taken"))
                 && said.contains(QStringLiteral("live tuning")),
             qPrintable(said));
}

void TestMapEditor::everyStepHasATextOfItsOwn_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    // Every percent and 1/1024 scale the shipped descriptions use: the
    // cells' limits of each map and the points' limits of each axis.
    QSet<QString> seen;
    const auto add = [&seen](const QString &where, const QString &format, const QJsonArray &limits) {
        if (format != QLatin1String("MFT_PERCENT") && format != QLatin1String("MFT_DIVIDED_BY_1024"))
            return;
        const int min = limits.at(0).toInt();
        const int max = limits.at(1).toInt();
        const QString key = QStringLiteral("%1 %2..%3").arg(format).arg(min).arg(max);
        if (seen.contains(key))
            return;
        seen.insert(key);
        QTest::addRow("%s: %s", qPrintable(where), qPrintable(key)) << format << min << max;
    };
    auto read = [](const QString &name) {
        QFile file(QStringLiteral(SHIPPED_JSON_DIR "/") + name);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(file.fileName()));
        return QJsonDocument::fromJson(file.readAll()).object();
    };
    const QJsonObject maps = read(QStringLiteral("maps.json"));
    for (auto it = maps.constBegin(); it != maps.constEnd(); ++it) {
        const QJsonObject m = it.value().toObject();
        add(m.value(QLatin1String("label")).toString(), m.value(QLatin1String("mapFieldType")).toString(),
            m.value(QLatin1String("limits")).toArray());
    }
    const QJsonArray axes = read(QStringLiteral("configData.json")).value(QLatin1String("axisType")).toArray();
    for (const QJsonValue &a : axes) {
        const QJsonObject axis = a.toObject();
        add(axis.value(QLatin1String("id")).toString(), axis.value(QLatin1String("field_type")).toString(),
            axis.value(QLatin1String("limits")).toArray());
    }
    if (seen.size() < 2)
        qFatal("the shipped descriptions name fewer scales than they do");
}

// The editor of a value (cell or axis point) shows every step between the
// limits with a text no neighbour has, which reads back to that step.
void TestMapEditor::everyStepHasATextOfItsOwn()
{
    QFETCH(QString, format);
    QFETCH(int, min);
    QFETCH(int, max);
    const QString unit = format == QLatin1String("MFT_PERCENT") ? QStringLiteral("percent") : QStringLiteral("1/1024");
    QWidget parent;
    auto *box = qobject_cast<QDoubleSpinBox *>(MapDelegate::generateSpinBox(&parent, limits_i{min, max}, format));
    QVERIFY(box);
    const int decimals = box->decimals();
    const double stepsPerUnit = 1 / unitsOf(unit, 1);
    QString previous;
    for (int raw = min; raw <= max; ++raw) {
        const QString text = QString::number(unitsOf(unit, raw), 'f', decimals);
        if (text == previous)
            QFAIL(qPrintable(QStringLiteral("steps %1 and %2 both show \"%3\"").arg(raw - 1).arg(raw).arg(text)));
        const double back = text.toDouble() * stepsPerUnit;
        if (std::abs(back - raw) >= 0.5)
            QFAIL(qPrintable(QStringLiteral("\"%1\" of step %2 reads back as %3").arg(text).arg(raw).arg(back)));
        previous = text;
    }
    // The box shows a step as that text.
    for (int raw = min; raw <= max; raw += std::max(1, (max - min) / 97)) {
        box->setValue(unitsOf(unit, raw));
        QCOMPARE(box->text(), QString::number(unitsOf(unit, raw), 'f', decimals));
    }
}

void TestMapEditor::ownShownValueTypedKeepsTheValue_data()
{
    QTest::addColumn<QString>("place"); // "cell" or "axis point"
    QTest::addColumn<QString>("format"); // "percent" or "1/1024"
    QTest::addColumn<int>("value");
    // "typed": over the value in its editor, as the editor shows it;
    // "pasted back": the cell copied and pasted onto itself.
    QTest::addColumn<QString>("entry");
    // Values whose text as the table shows it lies nearer another step:
    // 21 of 1024 is 2.051 %, shown "2.1", which is nearest 22; 491 is
    // 47.949 % ("47.9", nearest 490); 1003 is 97.949 % ("97.9", nearest
    // 1002 or 1003, a half between them); -2027 / 1024 is -1.97949
    // ("-1.979", nearest -2026); 3648 / 1024 is 3.5625 ("3.563" or "3.562",
    // neither nearest 3648); on an axis point, 1000 / 1024 shows "1.0" and
    // 1535 "1.5", nearest 1024 and 1536.
    const struct {
        const char *place;
        const char *format;
        int value;
    } rows[] = {{"cell", "percent", 21},         {"cell", "percent", 491},     {"cell", "percent", 1003},
                {"axis point", "percent", 21},   {"axis point", "percent", 491}, {"axis point", "percent", 1003},
                {"cell", "1/1024", -2027},       {"cell", "1/1024", 3648},
                {"axis point", "1/1024", 1000},  {"axis point", "1/1024", 1535}};
    for (const auto &r : rows) {
        QTest::addRow("%s %s: %d, typed", r.place, r.format, r.value)
            << QString::fromLatin1(r.place) << QString::fromLatin1(r.format) << r.value << QStringLiteral("typed");
        if (QLatin1String(r.place) == QLatin1String("cell"))
            QTest::addRow("%s %s: %d, pasted back", r.place, r.format, r.value)
                << QString::fromLatin1(r.place) << QString::fromLatin1(r.format) << r.value
                << QStringLiteral("pasted back");
    }
}

// The user opens a value's editor and types over it the very number it
// shows, then Return, or copies a cell and pastes it onto itself: the value
// stays what it was, in every editor and format, also where the number
// shown lies nearer another step (what is kept is what the user saw, not
// the step nearest its text).
void TestMapEditor::ownShownValueTypedKeepsTheValue()
{
    QFETCH(QString, place);
    QFETCH(QString, format);
    QFETCH(int, value);
    QFETCH(QString, entry);
    const bool cell = place == QLatin1String("cell");
    // Percent points on the X axis, 1/1024 ones on the Y axis.
    const FormatMap fm = mapOf(format);
    const bool xAxis = fm.xAxis;
    MapEditorFixture f(6, fm.set);
    const QString map = fm.map;
    MapConf *c = f.conf(map);
    MapView *v = f.view(map);
    QVERIFY(showMap(f, map));
    v->resizeColumnsToContents();
    const QModelIndex at = placeOf(f.table(map), cell, xAxis);
    std::function<int()> current;
    if (cell) {
        c->setZ(0, 0, value);
        current = [c] { return c->getZ(0, 0); };
    } else {
        if (xAxis)
            c->setX(1, value);
        else
            c->setY(1, value);
        current = [c, xAxis] { return xAxis ? c->getX(1) : c->getY(1); };
    }
    QCOMPARE(current(), value);
    const QString tableText = at.data(Qt::DisplayRole).toString();

    if (entry == QLatin1String("pasted back")) {
        MapEditorFixture::select(v, {QPoint(1, 1)});
        v->setFocus();
        QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(!QApplication::clipboard()->text().isEmpty());
        QTest::keyClick(v, Qt::Key_V, Qt::ControlModifier);
        QVERIFY2(current() == value, qPrintable(QStringLiteral("%1 copied as \"%2\" and pasted back became %3")
                                                    .arg(value)
                                                    .arg(QApplication::clipboard()->text().trimmed())
                                                    .arg(current())));
        QCOMPARE(at.data(Qt::DisplayRole).toString(), tableText);
        return;
    }
    QPointer<QAbstractSpinBox> box = openEditor(v, at);
    QVERIFY(box);
    const QString shown = box->text();
    QVERIFY(!shown.isEmpty());
    typeOver(box, shown);
    QVERIFY(box);
    QCOMPARE(box->text(), shown);
    QVERIFY(confirmEditor(v, box, at, QStringLiteral("Return")));
    QVERIFY2(current() == value,
             qPrintable(QStringLiteral("%1, shown \"%2\" in its editor and typed so, became %3").arg(value).arg(shown).arg(current())));
    QCOMPARE(at.data(Qt::DisplayRole).toString(), tableText);
}

void TestMapEditor::cellEditors_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("editor");  // class name, or empty for none
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("step");
    QTest::newRow("corner") << "Int" << 0 << 0 << "" << 0.0 << 0.0 << 0.0;
    // Whole numbers: a QSpinBox that reads by the same rule.
    QTest::newRow("int cell") << "Int" << 1 << 1 << "WholeSpinBox" << 0.0 << 1000.0 << 1.0;
    // The editor of stored steps, a QDoubleSpinBox that judges a number
    // against what it showed.
    QTest::newRow("percent cell") << "Percent" << 1 << 1 << "StepSpinBox" << 0.0 << 100.0 << 0.1;
    QTest::newRow("/1024 cell") << "Divided" << 1 << 1 << "StepSpinBox" << -2.0 << 4.0 << 0.01;
    // X point 1 lies between its neighbours 0 and 20.
    QTest::newRow("editable X header") << "Int" << 0 << 2 << "WholeSpinBox" << 0.0 << 20.0 << 1.0;
    QTest::newRow("first Y header") << "Int" << 1 << 0 << "WholeSpinBox" << 0.0 << 200.0 << 1.0;
    QTest::newRow("fixed gear axis") << "Gear" << 0 << 1 << "" << 0.0 << 0.0 << 0.0;
    QTest::newRow("combo cell") << "Combo" << 1 << 1 << "ComboNumericWidget" << 0.0 << 0.0 << 0.0;
    QTest::newRow("combo header") << "Combo" << 0 << 1 << "" << 0.0 << 0.0 << 0.0;
    QTest::newRow("flag cell") << "Flags" << 1 << 1 << "ComboFlagMultiselect" << 0.0 << 0.0 << 0.0;
    QTest::newRow("flag header") << "Flags" << 1 << 0 << "" << 0.0 << 0.0 << 0.0;
}

void TestMapEditor::cellEditors()
{
    QFETCH(QString, map);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, editor);
    MapEditorFixture f;
    MapWidget *w = f.editor(map);
    QWidget parent;
    QWidget *e = w->mapDelegate->createEditor(&parent, QStyleOptionViewItem(), w->mapModel->index(row, column));
    // No editor, nothing being edited: the last used frame keeps moving.
    QCOMPARE(f.conf(map)->getBeingEdited(), e != nullptr);
    if (editor.isEmpty()) {
        QVERIFY(!e);
        return;
    }
    QVERIFY(e);
    QCOMPARE(QString::fromLatin1(e->metaObject()->className()), editor);
    if (auto *box = qobject_cast<QSpinBox *>(e)) {
        QTEST(double(box->minimum()), "min");
        QTEST(double(box->maximum()), "max");
        QTEST(double(box->singleStep()), "step");
        QVERIFY(!box->hasFrame());
    } else if (auto *dbox = qobject_cast<QDoubleSpinBox *>(e)) {
        QTEST(dbox->minimum(), "min");
        QTEST(dbox->maximum(), "max");
        QTEST(dbox->singleStep(), "step");
    }
    w->mapDelegate->destroyEditor(e, w->mapModel->index(row, column));
    QVERIFY(!f.conf(map)->getBeingEdited());
}

void TestMapEditor::commitAppliesToTheSelection()
{
    MapEditorFixture f;
    MapConf *c = f.conf(QStringLiteral("Int"));
    MapWidget *w = f.editor(QStringLiteral("Int"));
    MapEditorFixture::select(w->mapView, {QPoint(1, 1), QPoint(1, 2), QPoint(2, 2)});
    QWidget parent;
    const QModelIndex edited = w->mapModel->index(1, 1);
    auto *box = qobject_cast<QSpinBox *>(w->mapDelegate->createEditor(&parent, QStyleOptionViewItem(), edited));
    QVERIFY(box);
    w->mapDelegate->setEditorData(box, edited);
    box->setValue(12);
    w->mapDelegate->setModelData(box, w->mapModel, edited);
    QCOMPARE((QList<int>{c->getZ(0, 0), c->getZ(1, 0), c->getZ(1, 1), c->getZ(2, 2)}), (QList<int>{12, 12, 12, 0}));

    // An axis point edit stays on its header.
    const QModelIndex header = w->mapModel->index(0, 2);
    auto *hbox = qobject_cast<QSpinBox *>(w->mapDelegate->createEditor(&parent, QStyleOptionViewItem(), header));
    w->mapDelegate->setEditorData(hbox, header);
    hbox->setValue(15);
    w->mapDelegate->setModelData(hbox, w->mapModel, header);
    QCOMPARE(c->getX(1), 15);
    QCOMPARE((QList<int>{c->getZ(0, 0), c->getZ(1, 0), c->getZ(1, 1)}), (QList<int>{12, 12, 12}));

    // Confirming an unchanged /1024 value rewrites nothing and sends nothing,
    // though the box shows fewer decimals than the cell has.
    MapConf *div = f.conf(QStringLiteral("Divided"));
    MapWidget *dw = f.editor(QStringLiteral("Divided"));
    div->setZ(0, 0, 1603);
    AppManager::st.setGcuConnected(true);
    const QModelIndex cell = dw->mapModel->index(1, 1);
    auto *dbox = qobject_cast<QDoubleSpinBox *>(dw->mapDelegate->createEditor(&parent, QStyleOptionViewItem(), cell));
    dw->mapDelegate->setEditorData(dbox, cell);
    QSignalSpy finished(dw->mapDelegate, &MapDelegate::cellEditingFinished);
    dw->mapDelegate->setModelData(dbox, dw->mapModel, cell);
    f.link.deliver();
    QVERIFY(f.link.writes.isEmpty());
    QVERIFY(finished.isEmpty());
    QCOMPARE(div->getZ(0, 0), 1603);
    // A changed one goes to the GCU.
    dbox->setValue(2.0);
    dw->mapDelegate->setModelData(dbox, dw->mapModel, cell);
    f.link.deliver();
    QCOMPARE(f.link.writes.size(), 1);
    QCOMPARE(f.link.writes.first().value(), 2048);
}

void TestMapEditor::unchangedConfirmAppliesToTheSelection_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QList<int>>("before");  // cells (0,0), (1,0), (1,1)
    QTest::addColumn<int>("selected");       // the first one or all three
    QTest::addColumn<QList<int>>("after");
    QTest::newRow("int, three cells") << "Int" << QList<int>{7, 3, 900} << 3 << QList<int>{7, 7, 7};
    // The box shows 1.57: the cells take the stored 1603, not the rounding.
    QTest::newRow("/1024, three cells") << "Divided" << QList<int>{1603, 0, -1000} << 3
                                        << QList<int>{1603, 1603, 1603};
    QTest::newRow("int, one cell") << "Int" << QList<int>{7, 3, 900} << 1 << QList<int>{7, 3, 900};
}

// The user selects cells, opens the first one's editor in the table and
// confirms its value with Return without changing it.
void TestMapEditor::unchangedConfirmAppliesToTheSelection()
{
    QFETCH(QString, map);
    QFETCH(QList<int>, before);
    QFETCH(int, selected);
    QFETCH(QList<int>, after);
    MapEditorFixture f;
    MapConf *c = f.conf(map);
    MapView *v = f.view(map);
    f.dock->mapDocks.value(f.idOf(map))->toggleView(true);
    v->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(v->window(), WaitBound::ms()));
    const QList<QPoint> cells{QPoint(0, 0), QPoint(1, 0), QPoint(1, 1)};
    auto load = [&] {
        for (int k = 0; k < cells.size(); ++k)
            c->setZ(cells.at(k).x(), cells.at(k).y(), before.at(k));
    };
    auto values = [&] {
        QList<int> out;
        for (const QPoint &p : cells)
            out << c->getZ(p.x(), p.y());
        return out;
    };
    auto confirmUnchanged = [&]() -> bool {
        QList<QPoint> chosen;
        for (int k = 0; k < selected; ++k)
            chosen << QPoint(cells.at(k).y() + 1, cells.at(k).x() + 1);
        MapEditorFixture::select(v, chosen);
        const QModelIndex first = f.table(map)->index(1, 1);
        v->edit(first);
        auto *box = v->viewport()->findChild<QAbstractSpinBox *>();
        if (!box)
            return false;
        QTest::keyClick(box, Qt::Key_Return);
        return QTest::qWaitFor([v, first] { return !v->indexWidget(first); }, WaitBound::ms(30000));
    };

    load();
    QCOMPARE(values(), before);
    QVERIFY(confirmUnchanged());
    QCOMPARE(values(), after);

    // While connected, one cell confirmed as it was sends nothing; with
    // more selected, the other cells are sent the first one's value.
    load();
    AppManager::st.setGcuConnected(true);
    QVERIFY(AppManager::st.liveTuningEnabled);
    QVERIFY(confirmUnchanged());
    f.link.deliver();
    QSet<QPair<int, int>> sent;
    for (const MapTunerSetMapValueReq &w : f.link.writes) {
        QCOMPARE(w.value(), before.first());
        sent.insert(qMakePair(int(w.x()), int(w.y())));
    }
    if (selected == 1) {
        QVERIFY(f.link.writes.isEmpty());
    } else {
        QVERIFY(sent.contains(qMakePair(1, 0)));
        QVERIFY(sent.contains(qMakePair(1, 1)));
    }
}

void TestMapEditor::flagCellEditor()
{
    MapEditorFixture f;
    const QString label = QStringLiteral("Flags");
    MapConf *c = f.conf(label);
    MapView *v = f.view(label);
    MapModel *t = f.table(label);
    f.dock->mapDocks.value(f.idOf(label))->toggleView(true);
    v->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(v->window(), WaitBound::ms()));
    // Hold, and a bit (8) no option stands for.
    c->setZ(0, 0, 8 | 1);
    const QModelIndex cell = t->index(1, 1);
    QSignalSpy rewritten(t, &QAbstractItemModel::dataChanged);

    // Opens with its list open, the cell's flags ticked, and writes back the
    // flags ticked when it closes (Return) as one value.
    auto edit = [&](const QStringList &tick, const QStringList &untick) -> QStringList {
        v->setCurrentIndex(cell);
        v->edit(cell);
        // The cell's own editor (one closed before may wait for its
        // deletion), held through a guard: Qt deletes an editor it closes.
        QPointer<ComboFlagMultiselect> editor = qobject_cast<ComboFlagMultiselect *>(v->indexWidget(cell));
        if (!editor)
            return {QStringLiteral("no editor")};
        QStringList ticked;
        if (!QTest::qWaitFor([&editor] { return editor && editor->view()->isVisible(); }, WaitBound::ms(30000)))
            ticked << QStringLiteral("list not open");
        if (!editor)
            return {QStringLiteral("the editor closed")};
        QAbstractItemModel *rows = editor->model();
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->data(rows->index(r, 0), Qt::CheckStateRole).toInt() == Qt::Checked)
                ticked << editor->itemText(r);
        for (const QString &name : tick)
            rows->setData(rows->index(editor->findText(name), 0), Qt::Checked, Qt::CheckStateRole);
        for (const QString &name : untick)
            rows->setData(rows->index(editor->findText(name), 0), Qt::Unchecked, Qt::CheckStateRole);
        editor->hidePopup();
        QTest::keyClick(editor, Qt::Key_Return);
        if (!QTest::qWaitFor([v, cell] { return !v->indexWidget(cell); }, WaitBound::ms(30000)))
            ticked << QStringLiteral("editor still open");
        return ticked;
    };

    // Confirmed untouched: nothing rewritten, the unknown bit kept.
    QCOMPARE(edit({}, {}), QStringList{QStringLiteral("Hold")});
    QCOMPARE(c->getZ(0, 0), 9);
    QVERIFY(rewritten.isEmpty());
    QVERIFY(!c->getBeingEdited());
    // Ticks add their bits: Hold | Kick | Sport, with the unknown bit.
    QCOMPARE(edit({QStringLiteral("Kick"), QStringLiteral("Sport")}, {}), QStringList{QStringLiteral("Hold")});
    QCOMPARE(c->getZ(0, 0), 8 | 1 | 2 | 4);
    QCOMPARE(t->data(cell, Qt::EditRole).toInt(), 15);
    // Unticking clears a flag's bits only.
    QCOMPARE(edit({}, {QStringLiteral("Hold")}),
             (QStringList{QStringLiteral("Hold"), QStringLiteral("Kick"), QStringLiteral("Sport")}));
    QCOMPARE(c->getZ(0, 0), 8 | 2 | 4);

    // While connected an untouched confirm sends nothing, a change one write.
    AppManager::st.setGcuConnected(true);
    QVERIFY(AppManager::st.liveTuningEnabled);
    edit({}, {});
    f.link.deliver();
    QVERIFY(f.link.writes.isEmpty());
    edit({QStringLiteral("Hold")}, {});
    f.link.deliver();
    QCOMPARE(f.link.writes.size(), 1);
    QCOMPARE(f.link.writes.first().value(), 15);
}

void TestMapEditor::flagCellEscapeBacksOutLeavingStores()
{
    MapEditorFixture f;
    const QString label = QStringLiteral("Flags");
    MapConf *c = f.conf(label);
    MapView *v = f.view(label);
    MapModel *t = f.table(label);
    f.dock->mapDocks.value(f.idOf(label))->toggleView(true);
    v->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(v->window(), WaitBound::ms()));
    c->setZ(0, 0, 1);
    const QModelIndex cell = t->index(1, 1);
    const QModelIndex other = t->index(1, 2);

    // Opens the cell's picker, ticks "Kick" in its open list as a click there
    // does, then Escape or not, then a click on another cell.
    const auto tickThenLeave = [&](bool escape) -> QString {
        v->setCurrentIndex(cell);
        v->edit(cell);
        QPointer<ComboFlagMultiselect> editor = qobject_cast<ComboFlagMultiselect *>(v->indexWidget(cell));
        if (!editor
            || !QTest::qWaitFor([&editor] { return editor && editor->view()->isVisible(); }, WaitBound::ms(30000))
            || !editor)
            return QStringLiteral("no open list");
        QAbstractItemModel *rows = editor->model();
        const QModelIndex kick = rows->index(editor->findText(QStringLiteral("Kick")), 0);
        rows->setData(kick, Qt::Checked, Qt::CheckStateRole);
        if (escape) {
            QTest::keyClick(editor->view(), Qt::Key_Escape);
            if (!QTest::qWaitFor([&editor] { return !editor || !editor->view()->isVisible(); }, WaitBound::ms(30000)))
                return QStringLiteral("the list stayed open");
            if (!editor)
                return QStringLiteral("Escape closed the picker itself");
            // Left over the cell, it shows what the cell holds, and holds
            // that too.
            if (editor->placeholderText() != cell.data().toString())
                return QStringLiteral("shows ") + editor->placeholderText();
            if (rows->data(kick, Qt::CheckStateRole).toInt() != Qt::Unchecked)
                return QStringLiteral("the tick stayed after Escape");
        }
        const QPointer<ComboFlagMultiselect> open(editor);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, v->visualRect(other).center());
        if (!QTest::qWaitFor([&] { return open.isNull(); }, WaitBound::ms(30000)))
            return QStringLiteral("the picker stayed");
        return QString();
    };

    QCOMPARE(tickThenLeave(true), QString());
    QCOMPARE(c->getZ(0, 0), 1);
    QCOMPARE(tickThenLeave(false), QString());
    QCOMPARE(c->getZ(0, 0), 1 | 2);

    // The cell's value set again on an open picker (as the view sets it when
    // the cell changes): each flag once, as the cell holds it.
    v->setCurrentIndex(cell);
    v->edit(cell);
    QPointer<ComboFlagMultiselect> editor = qobject_cast<ComboFlagMultiselect *>(v->indexWidget(cell));
    QVERIFY(editor);
    QTRY_VERIFY(editor && editor->view()->isVisible());
    const int flags = editor->count();
    QCOMPARE(flags, c->desc()->comboOptions.size());
    v->itemDelegate()->setEditorData(editor, cell);
    QCOMPARE(editor->count(), flags);
    QCOMPARE(editor->getSelectedFlags(), 1 | 2);
    QTest::keyClick(editor->view(), Qt::Key_Escape);
    QTRY_VERIFY(!editor || !editor->view()->isVisible());
    QVERIFY2(editor, "Escape closed the picker itself");
}

void TestMapEditor::editorStateFollowsTheEditor()
{
    MapEditorFixture f;
    MapConf *c = f.conf(QStringLiteral("Int"));
    MapView *v = f.view(QStringLiteral("Int"));
    f.dock->mapDocks.value(f.idOf(QStringLiteral("Int")))->toggleView(true);
    v->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(v->window(), WaitBound::ms()));
    AppManager::st.setGcuConnected(true);
    MapModel *t = f.table(QStringLiteral("Int"));
    LiveTuningData point;
    point.xIdx = 0;
    point.yIdx = 0;
    f.dock->liveTuning_lastUsed(f.idOf(QStringLiteral("Int")), &point);
    QCOMPARE(t->lastUsedIndex(), t->index(1, 1));

    // While a cell editor is open the frame stays, the live label moves.
    v->edit(t->index(2, 2));
    QVERIFY(c->getBeingEdited());
    point.x = 20;
    point.y = 300;
    point.value = 9;
    point.xIdx = 2;
    point.yIdx = 2;
    f.dock->liveTuning_lastUsed(f.idOf(QStringLiteral("Int")), &point);
    QCOMPARE(t->lastUsedIndex(), t->index(1, 1));
    QCOMPARE(f.editor(QStringLiteral("Int"))->liveTuningLabel->text(), QStringLiteral("[x: 20, y:300, z:9]"));

    // Escape drops the edit and ends it: the frame follows again.
    QWidget *box = v->findChild<QSpinBox *>();
    QVERIFY(box);
    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_VERIFY(!c->getBeingEdited());
    f.dock->liveTuning_lastUsed(f.idOf(QStringLiteral("Int")), &point);
    QCOMPARE(t->lastUsedIndex(), t->index(3, 3));
    f.link.deliver();
    QVERIFY(f.link.writes.isEmpty());
}

void TestMapEditor::liveReadFromTheContextMenu()
{
    MapEditorFixture f;
    MapView *v = f.view(QStringLiteral("Int"));
    AppManager::st.setGcuConnected(true);
    QStringList offered;
    auto chooseFirst = [&offered](QWidget *w) {
        auto *menu = qobject_cast<QMenu *>(w);
        offered.clear();
        if (!menu)
            return;
        for (QAction *a : menu->actions())
            offered << a->text();
        menu->setActiveAction(menu->actions().first());
        QTest::keyClick(menu, Qt::Key_Return);
    };
    onNextModal(chooseFirst);
    QTest::mousePress(v->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(offered, QStringList{QStringLiteral("Start Live Read")});
    QCOMPARE(f.link.started, QList<int>{f.idOf(QStringLiteral("Int"))});
    QCOMPARE(v->liveReadAction->text(), QStringLiteral("Stop Live Read"));
    onNextModal(chooseFirst);
    QTest::mousePress(v->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(offered, QStringList{QStringLiteral("Stop Live Read")});
    QCOMPARE(f.link.stopped, QList<int>{f.idOf(QStringLiteral("Int"))});
    QCOMPARE(v->liveReadAction->text(), QStringLiteral("Start Live Read"));
    QTest::mouseRelease(v->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));

    // Off line the menu edits the axes.
    AppManager::st.setGcuConnected(false);
    onNextModal([&offered](QWidget *w) {
        auto *menu = qobject_cast<QMenu *>(w);
        offered.clear();
        for (QAction *a : menu->actions())
            offered << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
        menu->close();
    });
    MapView *gear = f.view(QStringLiteral("Gear"));
    QTest::mousePress(gear->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(offered, (QStringList{QStringLiteral("Add column   Ctrl + E (off)"), QStringLiteral("Add row   Ctrl + R"),
                                   QStringLiteral("Delete column   Del (off)"), QStringLiteral("Delete row   Del")}));
}

void TestMapEditor::sizes()
{
    MapEditorFixture f;
    MapView *v = f.view(QStringLiteral("Int"));
    QCOMPARE(v->sizeHintForRow(2), 20);
    QCOMPARE(v->sizeHintForColumn(1), 45);
    QCOMPARE(f.view(QStringLiteral("Combo"))->sizeHintForColumn(1), 180);
    v->resizeAll();
    QCOMPARE(v->rowHeight(0), 20);
    QCOMPARE(v->minimumSizeHint(), QSize(400, 4 * 20 + 18));
    // Few rows: at least 90.
    MapConf *c = f.conf(QStringLiteral("Int"));
    c->requestDeleteY(0);
    c->requestDeleteY(0);
    QCOMPARE(v->minimumSizeHint().height(), 90);
    QCOMPARE(f.dock->sizeHint(), QSize(450, 150));
}

// ---- map widget ------------------------------------------------------------

void TestMapEditor::mapWidget()
{
    MapEditorFixture f;
    MapWidget *w = f.editor(QStringLiteral("Int"));
    QCOMPARE(w->labelX->text(), QStringLiteral("Engine speed"));
    QCOMPARE(w->labelY->text(), QStringLiteral("Load"));
    QCOMPARE(w->labelY->sizeHint(), w->labelY->QLabel::sizeHint().transposed());
    QVERIFY(!w->customAxisWidget);
    QVERIFY(w->mapView->horizontalHeader()->isHidden());

    // The live label of a map that is shown follows live tuning at once.
    MapWidget *closed = f.editor(QStringLiteral("Percent"));
    QVERIFY(closed != w);
    f.dock->mapDocks.value(w->mapId)->toggleView(true);
    f.dock->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.dock.get(), WaitBound::ms()));
    QVERIFY(w->isVisible());
    QVERIFY(!closed->isVisible());
    QVERIFY(w->liveTuningLabel->isHidden());
    AppManager::st.setGcuConnected(true);
    QVERIFY(!w->liveTuningLabel->isHidden());
    QCOMPARE(w->liveTuningLabel->text(), QStringLiteral("[x: -, y: -, z: -]"));
    w->updateLiveTuningLabel(1200, 35, 640);
    QCOMPARE(w->liveTuningLabel->text(), QStringLiteral("[x: 1200, y:35, z:640]"));
    AppManager::st.setGcuConnected(false);
    QVERIFY(w->liveTuningLabel->isHidden());
    AppManager::st.setGcuConnected(true);
    QCOMPARE(w->liveTuningLabel->text(), QStringLiteral("[x: -, y: -, z: -]"));

    // Its look follows too, through every change and repeat of the status
    // (the style is set only when it changes); a map in a closed dock takes
    // the label's text, look and tooltip of the status when it is shown.
    const auto looksOff = [](MapWidget *editor) {
        editor->liveTuningLabel->ensurePolished();
        return editor->liveTuningLabel->font().bold()
               && editor->liveTuningLabel->palette().color(QPalette::WindowText) == QColor(0xb0, 0, 0);
    };
    const auto openClosed = [&f, closed](bool open) {
        f.dock->mapDocks.value(closed->mapId)->toggleView(open);
        return closed->isVisible() == open;
    };
    QVERIFY(!looksOff(w));
    for (bool live : {false, false, true, true, false, true}) {
        AppManager::st.setLiveTuningEnabled(live);
        QCOMPARE(looksOff(w), !live);
        QCOMPARE(w->liveTuningLabel->text().startsWith(QStringLiteral("Live tuning OFF")), !live);
        QCOMPARE(w->liveTuningLabel->toolTip().isEmpty(), live);
        QVERIFY(openClosed(true));
        QVERIFY(!closed->liveTuningLabel->isHidden());
        QCOMPARE(closed->liveTuningLabel->text(), w->liveTuningLabel->text());
        QCOMPARE(looksOff(closed), !live);
        QCOMPARE(closed->liveTuningLabel->toolTip(), w->liveTuningLabel->toolTip());
        QVERIFY(openClosed(false));
    }
    // The point the GCU reports for a closed map after live tuning came on
    // is the one it shows when opened; live tuning coming on again shows
    // none. Disconnected, an opened map shows no label.
    AppManager::st.setLiveTuningEnabled(true);
    closed->updateLiveTuningLabel(20, 300, 9);
    QVERIFY(openClosed(true));
    QCOMPARE(closed->liveTuningLabel->text(), QStringLiteral("[x: 20, y:300, z:9]"));
    QVERIFY(openClosed(false));
    AppManager::st.setLiveTuningEnabled(true);
    QVERIFY(openClosed(true));
    QCOMPARE(closed->liveTuningLabel->text(), QStringLiteral("[x: -, y: -, z: -]"));
    QVERIFY(openClosed(false));
    AppManager::st.setGcuConnected(false);
    QVERIFY(openClosed(true));
    QVERIFY(closed->liveTuningLabel->isHidden());
    QVERIFY(openClosed(false));
    AppManager::st.setLiveTuningEnabled(false);
    AppManager::st.setGcuConnected(false);
    AppManager::st.setGcuConnected(true);
    QVERIFY(!looksOff(w));
    AppManager::st.setGcuConnected(false);
}

void TestMapEditor::helpOpensOnlyWebPages()
{
    MapEditorFixture f;
    ShellRecorder shell;
    Shell::setInstance(&shell);
    f.editor(QStringLiteral("Int"))->helpButton->click();       // "none"
    f.editor(QStringLiteral("Divided"))->helpButton->click();   // a local file
    QVERIFY(shell.opened.isEmpty());
    f.editor(QStringLiteral("Percent"))->helpButton->click();
    QCOMPARE(shell.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/percent"))});
}

void TestMapEditor::customAxes()
{
    MapEditorFixture f;
    MapWidget *w = f.editor(QStringLiteral("Custom"));
    MapConf *c = f.conf(QStringLiteral("Custom"));
    QVERIFY(w->customAxisWidget);
    CustomAxisWidget *axes = w->customAxisWidget;
    QVERIFY(axes->xTypeCombo->isEnabled());
    QCOMPARE(axes->xTypeCombo->optionMap.value(0), QStringLiteral("Default"));
    QCOMPARE(axes->xTypeCombo->optionMap.value(3), QStringLiteral("Temperature"));

    // Choosing a type switches the map's axis; the label and the combo follow.
    axes->xTypeCombo->setCurrentIndex(axes->xTypeCombo->optionMap.keys().indexOf(3));
    QCOMPARE(c->getAxisX()->axisId, QStringLiteral("AXIS_TEMPERATURE"));
    QCOMPARE(w->labelX->text(), QStringLiteral("Temperature"));
    axes->yTypeCombo->setCurrentIndex(axes->yTypeCombo->optionMap.keys().indexOf(1));
    QCOMPARE(c->getAxisY()->axisId, QStringLiteral("AXIS_CUSTOM"));
    QCOMPARE(w->labelY->text(), QStringLiteral("Custom input"));
    // Only the custom axis offers its input picker, which starts on no input.
    QVERIFY(!axes->yIoCombo->isHidden());
    QVERIFY(axes->xIoCombo->isHidden());
    QCOMPARE(axes->yIoCombo->currentText(), QStringLiteral("[Not selected]"));
    QCOMPARE(axes->yIoCombo->getId(), 0);
    axes->xTypeCombo->setCurrentIndex(0);
    QCOMPARE(c->getAxisX()->axisId, QStringLiteral("AX"));
    QCOMPARE(w->labelX->text(), QStringLiteral("Engine speed"));

    // A loaded axis selects its code without writing back.
    axes->axisYTypeLoaded(QStringLiteral("AXIS_GEAR"));
    QCOMPARE(axes->yTypeCombo->numericValue, 2);
    QCOMPARE(c->getAxisY()->axisId, QStringLiteral("AXIS_CUSTOM"));

    // The input of a custom axis is kept by the map and saved with it.
    c->setAxisIo(Qt::Vertical, 42);
    QCOMPARE(c->getAxisIo(Qt::Vertical), 42);
    DebugLines lines;
    f.dock->axisIoChanged(f.idOf(QStringLiteral("Int")), Qt::Horizontal);
    QCOMPARE(lines.count(QStringLiteral("No axis widget for map with id")), 1);
}

// ---- dock area and tree ------------------------------------------------------

void TestMapEditor::dockAreaCallbacks()
{
    MapEditorFixture f;
    const map_id hidden = f.idOf(QStringLiteral("Hidden"));
    QVERIFY(!f.dock->mapDocks.contains(hidden));
    DebugLines lines;
    f.dock->cellModified(hidden, 0, 0);
    f.dock->beginResetModel(hidden);
    QCOMPARE(lines.count(QStringLiteral("No widget with id")), 2);
    QVERIFY(lines.lines.first().startsWith(QStringLiteral("void MapDataWidget::cellModified(map_id, int, int)")));

    // Every dock starts closed: nothing is visible, nothing polled.
    QVERIFY(f.dock->getVisibleMapIds().isEmpty());
    QVERIFY(f.data->getVisibleMapProtobufIds().isEmpty());
    f.dock->show();
    MapDockWidget *d = f.dock->mapDocks.value(f.idOf(QStringLiteral("Percent")));
    d->toggleView(true);
    QVERIFY(d->viewOpen);
    QCOMPARE(f.dock->getVisibleMapIds(), QVector<int>{f.idOf(QStringLiteral("Percent"))});
    f.dock->hide();
    QVERIFY(f.dock->getVisibleMapIds().isEmpty());
    f.dock->show();

    // A point inserted in the model reaches the open table.
    MapModel *t = f.table(QStringLiteral("Percent"));
    QSignalSpy reset(t, &QAbstractItemModel::modelReset);
    f.conf(QStringLiteral("Percent"))->requestNewX(15);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(t->columnCount(), 5);
}

void TestMapEditor::gearHiding()
{
    {
        // 6 gears, X gear axis, code "16": 9 and 10 (gears), 1, 2 and 8.
        MapEditorFixture f(6);
        QCOMPARE(hiddenColumns(f.view(QStringLiteral("Gear"))), (QList<int>{1, 2, 8, 9, 10}));
        QVERIFY(hiddenRows(f.view(QStringLiteral("Gear"))).isEmpty());
        // Code "17" on a map without a gear axis: rows 1 and 2.
        QCOMPARE(hiddenRows(f.view(QStringLiteral("Seventeen"))), (QList<int>{1, 2}));
        QVERIFY(hiddenColumns(f.view(QStringLiteral("Int"))).isEmpty());
    }
    {
        // 7 gears, Y gear axis, code "27": row 10, then 1, 2 and 3.
        MapEditorFixture f(7);
        QCOMPARE(hiddenRows(f.view(QStringLiteral("Gear rows"))), (QList<int>{1, 2, 3, 10}));
    }
    {
        // 8 gears: only the codes hide.
        MapEditorFixture f(8);
        QCOMPARE(hiddenColumns(f.view(QStringLiteral("Gear"))), (QList<int>{1, 2, 10}));
    }
}

void TestMapEditor::treeOfMaps()
{
    MapEditorFixture f;
    MapDataModel *m = f.dock->model;
    QCOMPARE(m->rowCount(), 15);
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Take-up"));
    QCOMPARE(m->index(14, 0).data().toString(), QStringLiteral("Debug"));
    const QModelIndex takeUp = m->getCategoryIndex(QStringLiteral("MC_TAKE_UP"));
    const QModelIndex general = m->getCategoryIndex(QStringLiteral("MC_GENERAL"));
    const QModelIndex safety = m->getCategoryIndex(QStringLiteral("MC_SAFETY"));
    QCOMPARE(m->rowCount(takeUp), 2);
    // Under a category, maps in ascending map id.
    QCOMPARE(m->index(0, 0, general).data().toString(), QStringLiteral("Int"));
    QCOMPARE(m->index(1, 0, general).data().toString(), QStringLiteral("Positive"));
    QCOMPARE(m->parent(m->index(1, 0, general)), general);
    QCOMPARE(m->rowCount(m->index(0, 0, general)), 0);
    QCOMPARE(m->columnCount(m->index(0, 0, general)), 1);
    QCOMPARE(int(m->flags(general)), 0x70);
    QCOMPARE(int(m->flags(m->index(0, 0, general))), 0xB0);
    QCOMPARE(m->data(general, Qt::CheckStateRole).toInt(), 0);

    f.dock->show();
    MapDataView view;
    view.setModel(m);
    // A map checked: its dock opens and the category reads partly checked.
    QVERIFY(m->setData(m->index(0, 0, general), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(f.dock->mapDocks.value(f.idOf(QStringLiteral("Int")))->viewOpen);
    QCOMPARE(m->data(general, Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    // A double click on a partly checked category changes nothing.
    view.onDoubleClicked(general);
    QCOMPARE(m->data(general, Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    // A click on its box closes its maps.
    QVERIFY(m->setData(general, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(m->data(general, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(!f.dock->mapDocks.value(f.idOf(QStringLiteral("Int")))->viewOpen);
    // Double click on a category opens all its maps, on a map closes it.
    view.onDoubleClicked(takeUp);
    QCOMPARE(m->data(m->index(0, 0, takeUp), Qt::CheckStateRole).toInt(), 2);
    QCOMPARE(m->data(m->index(1, 0, takeUp), Qt::CheckStateRole).toInt(), 2);
    view.onDoubleClicked(m->index(1, 0, takeUp));
    QCOMPARE(m->data(m->index(1, 0, takeUp), Qt::CheckStateRole).toInt(), 0);
    QCOMPARE(m->data(takeUp, Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    // An empty category changes only its own box.
    QVERIFY(m->setData(safety, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(m->data(safety, Qt::CheckStateRole).toInt(), 2);

    // Select all, unselect all.
    view.runMenuChoice(view.selectAllAction);
    for (MapDockWidget *d : f.dock->mapDocks)
        QVERIFY(d->viewOpen);
    QCOMPARE(f.dock->getVisibleMapIds(), f.dock->mapDocks.keys().toVector());
    view.runMenuChoice(view.unselectAllAction);
    for (MapDockWidget *d : f.dock->mapDocks)
        QVERIFY(!d->viewOpen);
    QCOMPARE(m->data(safety, Qt::CheckStateRole).toInt(), 2);
    QCOMPARE(view.contextMenu->actions().size(), 4);
}

void TestMapEditor::hiddenAndStrayMaps()
{
    QStringList critical;
    {
        DebugLines lines;
        MapEditorFixture f;
        critical = lines.lines.filter(QStringLiteral("CRITICAL:"));
        QVERIFY(!f.dock->mapDocks.contains(f.idOf(QStringLiteral("Hidden"))));
        QVERIFY(!f.dock->mapDocks.contains(f.idOf(QStringLiteral("Stray"))));
        QCOMPARE(f.dock->model->rowCount(f.dock->model->getCategoryIndex(QStringLiteral("MC_DEBUG"))), 0);
    }
    QCOMPARE(critical.size(), 1);
    QVERIFY(critical.first().contains(QStringLiteral("Stray")));

    GUI::cheatsOn = true;
    MapEditorFixture expert;
    QVERIFY(expert.dock->mapDocks.contains(expert.idOf(QStringLiteral("Hidden"))));
    QCOMPARE(expert.dock->model->rowCount(expert.dock->model->getCategoryIndex(QStringLiteral("MC_DEBUG"))), 1);
}

void TestMapEditor::depopulateAndPopulateAgain()
{
    MapEditorFixture f;
    f.dock->model->selectAllCategories(true);
    f.dock->depopulate();
    QVERIFY(f.dock->mapDocks.isEmpty());
    QVERIFY(!f.dock->model);
    QVERIFY(f.dock->dockWidgetsMap().isEmpty());
    {
        DebugLines lines;
        f.dock->endResetModel(1);
        LiveTuningData point;
        f.dock->liveTuning_lastUsed(1, &point);
        QCOMPARE(lines.count(QStringLiteral("No widget with id")), 2);
    }
    f.dock->populate(nullptr, nullptr, f.data.get(), 6);
    QCOMPARE(f.dock->mapDocks.size(), 11);
    QCOMPARE(f.dock->dockWidgetsMap().size(), 11);
    for (MapDockWidget *d : f.dock->mapDocks)
        QVERIFY(!d->viewOpen);
}

QTEST_MAIN(TestMapEditor)
#include "tst_mapeditor.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_MapTestSupport.cpp"
