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
    QVERIFY(QTest::qWaitForWindowExposed(s.gui()));
    s.select(gearbox);
    GeneralConfWidget *w = s.gui()->generalConfWidget;
    QVERIFY(pickOption(w->canbus1SpeedWidget->combo, 615000));
    ComboNumericWidget *version = w->gearboxVersionWidget->combo;
    if (version->count() > 0)
        version->setCurrentIndex(version->count() - 1);
    QTest::keyClicks(w->deviceDescEdit, QStringLiteral("Workshop car 7"));
    // A device in every preset category, so that their editors show.
    for (PresetCategoryWidget *cw : w->presetCategoryWidgets)
        QVERIFY(pickOption(cw->presetCombo, 1));
    // A loaded configuration shows what it holds.
    const QString path = home.filePath(file + QStringLiteral(".gcu"));
    s.app->saveConfigToFile(path);
    s.app->loadConfigFromFilePath(path);
    w = s.gui()->generalConfWidget;
    QCOMPARE(w->canbus1SpeedWidget->combo->currentText(), QStringLiteral("615k"));

    s.gui()->generalSettingsAction->trigger();
    QScrollArea *scroll = s.gui()->generalConfWidgetScroll;
    QVERIFY(QTest::qWaitForWindowExposed(scroll));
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
    QVERIFY(QTest::qWaitForWindowExposed(s.gui()));
    s.select(QStringLiteral("VW DQ250"));
    // A configuration read from a file brings up the main area.
    const QString path = home.filePath(QStringLiteral("driverpanel.gcu"));
    s.app->saveConfigToFile(path);
    s.app->loadConfigFromFilePath(path);
    DriverIoDataWidget *panel = s.gui()->driverIoDataWidget;
    QVERIFY(!panel->inputWidgets.isEmpty());
    s.gui()->showIoAssignmentAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(s.gui()->driverIoDataScroll));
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
    QVERIFY(QTest::qWaitForWindowExposed(s.gui()));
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
    QVERIFY(QTest::qWaitForWindowExposed(scroll));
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
