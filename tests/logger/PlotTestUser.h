#pragma once

// Plays the user at the live plot's popup menus, at the file dialog and at
// message boxes, as they open (the plot's menus run their own event loop).

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

class PlotTestUser : public QObject
{
public:
    // One answer per menu that opens: an entry's text, "type:<text>" to type
    // into the menu's search field and press Return, or "dismiss".
    QStringList menuAnswers;
    QStringList menusSeen;  // the entries of every menu answered
    QStringList missing;    // answers that named no entry
    QStringList messages;   // texts of the message boxes closed
    QString fileToOpen;     // the file dialog's answer; empty cancels it
    int fileDialogs = 0;
    QStringList fileDialogFolders; // the folder each file dialog opened in

    PlotTestUser()
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] { step(); });
        timer.start();
    }

private:
    void step()
    {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            if (!menu->isVisible() || menuAnswers.isEmpty())
                return;
            const QString answer = menuAnswers.takeFirst();
            QStringList entries;
            for (QAction *a : menu->actions())
                entries << a->text();
            menusSeen << entries.join(QLatin1Char('|'));
            if (answer == QLatin1String("dismiss")) {
                menu->close();
            } else if (answer.startsWith(QLatin1String("type:"))) {
                QLineEdit *edit = menu->findChild<QLineEdit *>();
                if (!edit) {
                    missing << answer;
                    menu->close();
                    return;
                }
                edit->setText(answer.mid(5));
                QTest::keyClick(edit, Qt::Key_Return);
            } else {
                for (QAction *a : menu->actions()) {
                    if (a->text() == answer && a->isEnabled()) {
                        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                        return;
                    }
                }
                missing << answer;
                menu->close();
            }
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (!box->isVisible())
                return;
            messages << box->text();
            box->done(QMessageBox::Ok);
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            if (!dialog->isVisible())
                return;
            ++fileDialogs;
            fileDialogFolders << dialog->directory().absolutePath();
            if (fileToOpen.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(fileToOpen);
                static_cast<QDialog *>(dialog)->accept();
            }
        }
    }

    QTimer timer;
};
