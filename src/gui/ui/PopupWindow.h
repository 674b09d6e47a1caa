#pragma once

#include <QFrame>
#include <QString>

class QLabel;

// Small frameless message window of the main window; it never takes focus.
class PopupWindow : public QFrame
{
    Q_OBJECT

public:
    explicit PopupWindow(QString text, QWidget *parent = nullptr);
    void setMessage(QString message);

    QLabel *label;
};
