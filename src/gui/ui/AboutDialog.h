/*
 * Declares a dialog with a fixed help text and an OK button; the dialog owns its child widgets
 * through Qt's parenting.
 */
#pragma once

#include <QDialog>

class QHBoxLayout;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

// The key-binds box of the "About" entry.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);

    static const char *const KeyBindsText;

    QHBoxLayout *buttonLayout;
    QVBoxLayout *mainLayout;
    QTextEdit *textEdit;
    QPushButton *okButton;
};
