// The general configuration window on a real X server, opened from the main
// window as a user opens it, with values loaded and edited. Screenshots go to
// the build folder's "artifacts" folder.
#include "AppFixture.h"

#include "app/GeneralConfData.h"
#include "gui/ui/DriverIoDataWidget.h"
#include "gui/ui/ParamWidgets.h"
#include "gui/ui/PresetWidgets.h"
#include "presets/PresetData.h"

#include "Config.pb.h"
#include "DualClutchConfig.pb.h"

#include <QSpinBox>

#include <QHash>

#include <cmath>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QAction>

namespace {

// The whole screen, when something was drawn on it.
bool shot(const QString &name)
{
    const QImage image = grabScreen();
    return showsSomething(image) && saveArtifact(image, name);
}

// Relative luminance of a colour, as contrast ratios are reckoned.
double luminance(QColor c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Contrast of an editor's text on its background as drawn: the most common
// colour inside the frame (left of the buttons) is the background, the
// pixel that stands out most from it the text.
double textContrast(QWidget *editor)
{
    const QImage image = editor->grab().toImage();
    const QRect inside = image.rect().adjusted(4, 4, -24, -4);
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    double best = 1.0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        best = qMax(best, contrast(QColor(background), QColor(it.key())));
    return best;
}

} // namespace

class TstGeneralConfScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowOverTheMainWindow_data();
    void windowOverTheMainWindow();
    void driverPanelInTheMainWindow();
    void storedValuesOutsideTheLimitsShowAsStored();

private:
    QTemporaryDir home;
    ModalWatcher watcher;
};

void TstGeneralConfScreen::initTestCase()
{
    QVERIFY(onTheRequiredDisplay());
    QVERIFY(prepareEnvironment(home));
    // Dressed as the program dresses itself at start.
    QVERIFY(applyProgramStyle());
}

void TstGeneralConfScreen::windowOverTheMainWindow_data()
{
    QTest::addColumn<QString>("gearbox");
    QTest::addColumn<QString>("file");
    QTest::newRow("torque converter") << "ZF 8HP" << "generalconf-zf8hp";
    QTest::newRow("dual clutch") << "VW DQ250" << "generalconf-dq250";
}

void TstGeneralConfScreen::windowOverTheMainWindow()
{
    QFETCH(QString, gearbox);
    QFETCH(QString, file);
    Session s;
    QVERIFY(QTest::qWaitForWindowExposed(s.gui(), WaitBound::ms()));
    s.select(gearbox);
    GeneralConfWidget *w = s.gui()->generalConfWidget;
    QVERIFY(pickOption(w->canbus1SpeedWidget->combo, 615000));
    ComboNumericWidget *version = w->gearboxVersionWidget->combo;
    if (version->count() > 0)
        version->setCurrentIndex(version->count() - 1);
    QTest::keyClicks(w->deviceDescEdit, QStringLiteral("Workshop car 7"));
    // A device in every preset category, so that their editors show, each
    // on its bus.
    for (PresetCategoryWidget *cw : w->presetCategoryWidgets) {
        QVERIFY(pickOption(cw->presetCombo, 1));
        QVERIFY(pickOption(cw->canbusCombo, 1));
    }
    // A loaded configuration shows what it holds.
    const QString path = home.filePath(file + QStringLiteral(".gcu"));
    s.app->saveConfigToFile(path);
    s.app->loadConfigFromFilePath(path);
    w = s.gui()->generalConfWidget;
    QCOMPARE(w->canbus1SpeedWidget->combo->currentText(), QStringLiteral("615k"));

    s.gui()->generalSettingsAction->trigger();
    QScrollArea *scroll = s.gui()->generalConfWidgetScroll;
    QVERIFY(QTest::qWaitForWindowExposed(scroll, WaitBound::ms()));
    QTest::qWait(300);
    QVERIFY(shot(file + QStringLiteral("-screen.png")));
    QVERIFY(showsSomething(scroll->grab().toImage()));
    QVERIFY(scroll->grab().save(artifactPath(file + QStringLiteral("-top.png"))));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTest::qWait(100);
    QVERIFY(scroll->grab().save(artifactPath(file + QStringLiteral("-bottom.png"))));
    scroll->close();
    QVERIFY(watcher.seen.isEmpty());
}

void TstGeneralConfScreen::driverPanelInTheMainWindow()
{
    Session s;
    QVERIFY(QTest::qWaitForWindowExposed(s.gui(), WaitBound::ms()));
    s.select(QStringLiteral("VW DQ250"));
    // A configuration read from a file brings up the main area.
    const QString path = home.filePath(QStringLiteral("driverpanel.gcu"));
    s.app->saveConfigToFile(path);
    s.app->loadConfigFromFilePath(path);
    DriverIoDataWidget *panel = s.gui()->driverIoDataWidget;
    QVERIFY(!panel->inputWidgets.isEmpty());
    s.gui()->showIoAssignmentAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(s.gui()->driverIoDataScroll, WaitBound::ms()));
    QTest::qWait(300);
    QVERIFY(shot(QStringLiteral("driverpanel-screen.png")));
    QVERIFY(watcher.seen.isEmpty());
}

void TstGeneralConfScreen::storedValuesOutsideTheLimitsShowAsStored()
{
    // A queue size of 57 where the editor goes to 7, a cut mode key without
    // a label, a shifter key count above the editor's 15000.
    const QString path = home.filePath(QStringLiteral("outside.gcu"));
    {
        Session a;
        a.select(QStringLiteral("VW DQ250"));
        PresetCategoryConf *shifter = a.app->presetDataObject()->categories.value(PRESET_SHIFTER);
        shifter->setPreset(shifter->getOptionMap().key(QStringLiteral("Blink marine"), 0));
        QVERIFY(shifter->chosenDevice());
        shifter->paramSelections.insert(QStringLiteral("buttoncount"), 20000);
        ConfigData config = a.app->encodeConfigData();
        DualClutchConfigData driver;
        QVERIFY(driver.ParseFromString(config.drivers(0).config()));
        driver.set_paramqueuesizeup(57);
        driver.set_cutmode(DualClutchConfigData_CutMode(99));
        config.mutable_drivers(0)->set_config(driver.SerializeAsString());
        const std::string body = config.SerializeAsString();
        QByteArray bytes(4, 0);
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((body.size() >> (8 * i)) & 0xff);
        QVERIFY(writeAll(path, bytes + QByteArray(body.data(), int(body.size()))));
    }
    Session s;
    QVERIFY(QTest::qWaitForWindowExposed(s.gui(), WaitBound::ms()));
    s.app->loadConfigFromFilePath(path);
    GeneralConfWidget *w = s.gui()->generalConfWidget;
    auto *queue = qobject_cast<QSpinBox *>(w->paramRow(QStringLiteral("paramqueuesizeup"))->widget);
    auto *cut = qobject_cast<QComboBox *>(w->paramRow(QStringLiteral("cutmode"))->widget);
    QWidget *keys = nullptr;
    for (PresetParamWidget *p : w->presetParamWidgets.value(PRESET_SHIFTER))
        if (p->label->text() == QStringLiteral("Key count:"))
            keys = p->editor();
    QVERIFY(queue && cut && keys);

    s.gui()->generalSettingsAction->trigger();
    QScrollArea *scroll = s.gui()->generalConfWidgetScroll;
    QVERIFY(QTest::qWaitForWindowExposed(scroll, WaitBound::ms()));
    scroll->ensureWidgetVisible(queue);
    QTest::qWait(300);
    QCOMPARE(queue->text(), QStringLiteral("57"));
    QCOMPARE(cut->currentText(), QStringLiteral("99 (not in the list)"));
    QCOMPARE(qobject_cast<QSpinBox *>(keys)->text(), QStringLiteral("20000"));
    for (QWidget *e : {static_cast<QWidget *>(queue), static_cast<QWidget *>(cut), keys}) {
        QVERIFY(OutsideUsual::isMarked(e));
        QVERIFY(!e->toolTip().isEmpty());
        QVERIFY(e->isVisible());
    }
    // The mark keeps the value readable in the dark style.
    for (QWidget *e : {static_cast<QWidget *>(queue), static_cast<QWidget *>(cut), keys}) {
        scroll->ensureWidgetVisible(e);
        QTest::qWait(50);
        const double ratio = textContrast(e);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(e->objectName()).arg(ratio)));
    }
    scroll->ensureWidgetVisible(queue);
    QTest::qWait(50);
    QVERIFY(shot(QStringLiteral("generalconf-outside-limits-screen.png")));
    QVERIFY(scroll->grab().save(artifactPath(QStringLiteral("generalconf-outside-limits.png"))));
    scroll->ensureWidgetVisible(keys);
    QTest::qWait(100);
    QVERIFY(scroll->grab().save(artifactPath(QStringLiteral("generalconf-outside-limits-presets.png"))));
    scroll->close();
    QVERIFY(watcher.seen.isEmpty());
}

QTEST_MAIN(TstGeneralConfScreen)
#include "tst_generalconfscreen.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_AppFixture.cpp"
