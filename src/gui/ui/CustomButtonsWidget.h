#pragma once

#include <QWidget>

class GUI;
class QPushButton;

// Minimise, frame and close buttons of the maximised main window, shown at
// the right end of its menu bar.
class CustomButtonsWidget : public QWidget
{
    Q_OBJECT

public:
    CustomButtonsWidget(GUI *gui, QWidget *parent = nullptr);

    QPushButton *closeButton;
    QPushButton *minimizeButton;
    QPushButton *frameButton;
};
