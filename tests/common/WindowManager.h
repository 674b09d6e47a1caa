#pragma once

// A desktop's window manager (Openbox) on the test's X server. Xvfb runs
// none, so there a window has no title bar and its frame geometry is its
// geometry; while a WindowManager runs, windows are framed, placed and told
// their frame (_NET_FRAME_EXTENTS) as on a tuner's desktop, so a test can see
// where a window's title bar lands.
//
//     WindowManager wm;
//     QVERIFY2(wm.start(&why), qPrintable(why)); // before the windows to frame are shown
//     ... wm.frameTop(window) ...                // its title bar and top border, in px
//
// It runs with a configuration of its own, written below HOME (the test's
// temporary home): no desktop menu or key bindings, one desktop, and windows
// placed where the program asks. It is ended when the object goes. Needs
// `openbox` and `xprop` (x11-utils) installed, and the xcb platform.

#include "WaitBound.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

class WindowManager
{
public:
    ~WindowManager() { stop(); }

    // Starts the window manager and returns once it has taken the screen.
    bool start(QString *why)
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return fail(why, QStringLiteral("a window manager needs the X server (platform %1)")
                                 .arg(QGuiApplication::platformName()));
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (program.isEmpty())
            return fail(why, QStringLiteral("openbox is not installed (apt-get install openbox): the test frames "
                                            "windows with a desktop's window manager"));
        if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
            return fail(why, QStringLiteral("xprop is not installed (apt-get install x11-utils)"));
        if (running())
            return fail(why, QStringLiteral("a window manager already runs on %1").arg(qEnvironmentVariable("DISPLAY")));
        QString config;
        if (!writeConfig(&config))
            return fail(why, QStringLiteral("cannot write the window manager's configuration below %1")
                                 .arg(QDir::homePath()));
        m_process.setProgram(program);
        m_process.setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), config});
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start();
        if (!m_process.waitForStarted(WaitBound::ms(10000)))
            return fail(why, QStringLiteral("openbox does not start: %1").arg(m_process.errorString()));
        // Qt's events go on being handled meanwhile: the windows already
        // shown are being framed.
        if (!WaitBound::until([this] { return running() || m_process.state() == QProcess::NotRunning; })
            || !running()) {
            stop();
            return fail(why, QStringLiteral("openbox has not taken the screen"));
        }
        return true;
    }

    // Ends the window manager; the windows go back to the root window where
    // they stand.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(WaitBound::ms(10000))) {
            m_process.kill();
            m_process.waitForFinished(WaitBound::ms(10000));
        }
    }

    // The height of the frame above `window`'s contents as the window manager
    // drew it (title bar and border); 0 while it has not framed the window.
    int frameTop(const QWidget *window) const
    {
        const QStringList extents = property(QStringLiteral("0x%1").arg(window->window()->winId(), 0, 16),
                                             QStringLiteral("_NET_FRAME_EXTENTS"), QStringLiteral("32c"))
                                        .split(QLatin1Char(','));
        return extents.size() == 4 ? extents.at(2).trimmed().toInt() : 0;
    }

private:
    static bool fail(QString *why, const QString &text)
    {
        if (why)
            *why = text;
        return false;
    }

    // One property's value as xprop prints it, empty where it has none.
    static QString property(const QString &window, const QString &name, const QString &format = QString())
    {
        QProcess xprop;
        QStringList arguments = window.isEmpty() ? QStringList{QStringLiteral("-root")}
                                                 : QStringList{QStringLiteral("-id"), window};
        if (!format.isEmpty())
            arguments << QStringLiteral("-f") << name << format;
        arguments << name;
        xprop.start(QStringLiteral("xprop"), arguments);
        if (!xprop.waitForFinished(WaitBound::ms(10000)) || xprop.exitCode() != 0)
            return {};
        // "NAME(TYPE) = value", or "NAME(WINDOW): window id # 0x..."; "NAME:  not found."
        const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput());
        int at = out.indexOf(QLatin1Char('='));
        if (at < 0)
            at = out.indexOf(QLatin1Char('#'));
        return at < 0 ? QString() : out.mid(at + 1).trimmed();
    }

    // A window manager holds the screen as EWMH says: the root window names
    // its check window, which names itself and the window manager (a name
    // left by one that has gone names a window that is no more).
    static bool running()
    {
        static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
        const QString check = id.match(property(QString(), QStringLiteral("_NET_SUPPORTING_WM_CHECK"))).captured();
        if (check.isEmpty())
            return false;
        return id.match(property(check, QStringLiteral("_NET_SUPPORTING_WM_CHECK"))).captured().toULongLong(nullptr, 16)
                   == check.toULongLong(nullptr, 16)
               && !property(check, QStringLiteral("_NET_WM_NAME")).isEmpty();
    }

    // Windows are placed where the program asks (as Openbox does for a
    // position the program gives) and otherwise in the middle; nothing
    // answers a click on the desktop or a key.
    static bool writeConfig(QString *path)
    {
        const QString dir = QDir::homePath() + QStringLiteral("/.config/openbox");
        if (!QDir().mkpath(dir))
            return false;
        QFile menu(dir + QStringLiteral("/menu.xml"));
        if (!menu.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || menu.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<openbox_menu xmlns=\"http://openbox.org/3.4/menu\"/>\n")
                   < 0)
            return false;
        menu.close();
        QFile rc(dir + QStringLiteral("/rc.xml"));
        if (!rc.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        const QByteArray text = QByteArrayLiteral(
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                                    "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n"
                                    "  <placement><policy>Smart</policy><center>yes</center>"
                                    "<monitor>Primary</monitor></placement>\n"
                                    "  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout>"
                                    "<keepBorder>yes</keepBorder><animateIconify>no</animateIconify></theme>\n"
                                    "  <desktops><number>1</number><firstdesk>1</firstdesk>"
                                    "<popupTime>0</popupTime></desktops>\n"
                                    "  <resize><popupShow>Never</popupShow></resize>\n"
                                    "  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>\n"
                                    "  <menu><file>")
                                + menu.fileName().toUtf8()
                                + QByteArrayLiteral("</file></menu>\n"
                                                    "  <keyboard/>\n"
                                                    "  <mouse/>\n"
                                                    "  <applications/>\n"
                                                    "</openbox_config>\n");
        if (rc.write(text) != text.size())
            return false;
        *path = rc.fileName();
        return true;
    }

    QProcess m_process;
};
