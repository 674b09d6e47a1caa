/*
 * Declares a panel whose observable state is one flag, switched by populate and depopulate.
 */
#pragma once

#include <QWidget>

// Forward declarations are enough, as these types appear here just as pointers.
class DriverInputContainer;
class DriverIoFunctionDictionary;
class DriverOutputContainer;
class IoDataItemModelIF;
class IoGuiDictionary;
struct DriverIoDataDesc;

// Placeholder of the driver IO assignment panel.
class DriverIoDataWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DriverIoDataWidget(QWidget *parent = nullptr);

    void populate(const IoGuiDictionary *ioGuiDictionary, const DriverIoFunctionDictionary *dictionary,
                  DriverInputContainer *driverInputs, DriverOutputContainer *driverOutputs,
                  const IoDataItemModelIF *ioDataModel, const DriverIoDataDesc *driverIoData);
    void depopulate();

    // False until the first populate call, and again after depopulate.
    bool populated() const { return m_populated; }

private:
    bool m_populated = false;
};
