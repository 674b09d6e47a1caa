#pragma once

// Drives modal dialogs from a test: each handler of a ModalScript deals with
// the next modal widget that becomes active (a message box, an input dialog,
// a file dialog), in order. Static dialog functions (QMessageBox::question,
// QInputDialog::getItem) block in their own event loop; the script's timer
// runs inside it.

#include "WaitBound.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QThread>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace ModalHelper {

inline QWidget *activeModal()
{
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() ? modal : nullptr;
}

inline QString plainButtonText(const QAbstractButton *button)
{
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    return text;
}

// Clicks the visible button of the widget whose text (without mnemonic
// marks) equals `text`. False when there is none.
inline bool pressButton(QWidget *widget, const QString &text)
{
    if (!widget)
        return false;
    for (QAbstractButton *button : widget->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && plainButtonText(button) == text) {
            button->click();
            return true;
        }
    }
    return false;
}

// What a handled modal showed.
struct SeenModal {
    QString className;
    QString title;
    QString text; // message box text or input dialog label
    QStringList buttons;
};

// Types a path into a non-native file dialog's name field and accepts it,
// as a user would; the dialog's own checks (existing file, suffix) apply.
inline void typeFileName(QFileDialog *dialog, const QString &path)
{
    if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
    else
        dialog->selectFile(path);
    static_cast<QDialog *>(dialog)->accept();
}

class ModalScript : public QObject
{
public:
    using Handler = std::function<void(QWidget *)>;

    explicit ModalScript(int pollMs = 10)
    {
        connect(&timer, &QTimer::timeout, this, &ModalScript::poll);
        timer.start(pollMs);
    }

    ModalScript &then(Handler handler)
    {
        handlers << handler;
        return *this;
    }
    // Presses a button by its text.
    ModalScript &press(const QString &buttonText)
    {
        return then([this, buttonText](QWidget *modal) {
            if (!pressButton(modal, buttonText)) {
                failures << QStringLiteral("no button \"%1\"").arg(buttonText);
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
            }
        });
    }
    // Chooses an entry of an input dialog by its text and accepts it.
    ModalScript &choose(const QString &item)
    {
        return then([this, item](QWidget *modal) {
            auto *dialog = qobject_cast<QInputDialog *>(modal);
            if (!dialog) {
                failures << QStringLiteral("not an input dialog");
                return;
            }
            dialog->setTextValue(item);
            static_cast<QDialog *>(dialog)->accept();
        });
    }
    // Selects a path in a (non-native) file dialog and accepts it.
    ModalScript &selectFile(const QString &path)
    {
        return then([this, path](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            if (!dialog) {
                failures << QStringLiteral("not a file dialog");
                return;
            }
            typeFileName(dialog, path);
        });
    }
    ModalScript &cancel()
    {
        return then([](QWidget *modal) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        });
    }

    bool done() const { return next >= handlers.size(); }
    int handledCount() const { return seen.size(); }

    QList<SeenModal> seen;
    QStringList failures;

private:
    void poll()
    {
        QWidget *modal = activeModal();
        if (!modal || modal == last)
            return;
        last = modal;
        SeenModal s;
        s.className = QString::fromLatin1(modal->metaObject()->className());
        s.title = modal->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            s.text = box->text();
        else if (auto *input = qobject_cast<QInputDialog *>(modal))
            s.text = input->labelText();
        for (QAbstractButton *b : modal->findChildren<QAbstractButton *>())
            if (b->isVisible())
                s.buttons << plainButtonText(b);
        seen << s;
        if (next < handlers.size()) {
            Handler h = handlers.at(next++);
            // Outside the poll, so that a handler may open further loops.
            QTimer::singleShot(0, modal, [h, modal] { h(modal); });
        } else {
            failures << QStringLiteral("unexpected modal \"%1\"").arg(s.title);
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        }
    }

    QTimer timer;
    QList<Handler> handlers;
    int next = 0;
    QPointer<QWidget> last;
};

// Waits until every handler of the script ran and the dialogs closed.
inline bool finish(ModalScript &script, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!(script.done() && !activeModal())) {
        if (clock.elapsed() > WaitBound::ms(timeoutMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

} // namespace ModalHelper
