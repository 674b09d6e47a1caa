#pragma once

#include <QWidget>

class CommService;

// Placeholder of the firmware update window: it frees the GCU's serial port
// as the real window does; the update itself comes with its own work.
class NewLoaderGUI : public QWidget
{
    Q_OBJECT

public:
    NewLoaderGUI(CommService *commService, QWidget *parent = nullptr);
};
