#pragma once

#include <QVBoxLayout>
#include <QWidget>

class AdaptationWidget;
class QLabel;
class QPushButton;
class QTextEdit;

// The adaptation menu: one button and one explanation per run. The runs
// themselves are driven by its progress window.
class AdaptationMenuWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AdaptationMenuWidget(QWidget *parent = nullptr);
    ~AdaptationMenuWidget() override;

    AdaptationWidget *adaptationWidget;
    // Says that no GCU is connected; shown only then.
    QLabel *connectionNote;

public slots:
    void startOutputAdaptation();
    void startControllerAdaptation();
    void eraseConfigurationSegments();
    void gcuConnectionChanged(bool connected);

private:
    QPushButton *staticAdaptationButton;
    QPushButton *outputAdaptationButton;
    QPushButton *eraseButton;
    QTextEdit *outputDescription;
    QTextEdit *staticDescription;
    QTextEdit *eraseDescription;
    QVBoxLayout layout;
};
