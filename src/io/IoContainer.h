#pragma once

#include "io/IoTypes.h"

#include "Config.pb.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QVector>

class DriverIoFunctionDictionary;
class IdFactory;
class Io;
class IoDictionary;
class IoProtobufIF;
class IoTypeDesc;
class SecondaryKeyFactory;
struct IoDataDescriptor;

// How the application core loads and saves the IOs of a configuration.
class IoContainerProtobufIF
{
public:
    virtual QMap<int, QVector<IoProtobufIF *> > getInputs() = 0;
    virtual QMap<int, QVector<IoProtobufIF *> > getOutputs() = 0;
    virtual void loadInputsAndOutputs(QVector<Input const *> inputs, QVector<Output const *> outputs,
                                      IoDataDescriptor const *ioData) = 0;
    virtual void fixInputAndOutputIds() = 0;
    virtual int getHighestCanObjectId() const = 0;
    virtual void gearboxSelected(IoDataDescriptor const *ioData) = 0;

protected:
    ~IoContainerProtobufIF() = default;
};

// Owns every configured input and output of the selected gearbox, gives them
// their io_ids and keys, generates the gearbox's physical IOs, rebuilds the
// IOs from the records of a configuration and hands them out for writing.
class IoContainer : public QObject, public IoContainerProtobufIF
{
    Q_OBJECT
public:
    IoContainer(DriverIoFunctionDictionary const *driverIoFunctionDictionary, IoDictionary const *ioDictionary,
                QObject *parent = nullptr);
    ~IoContainer() override;

    // IoContainerProtobufIF
    void gearboxSelected(IoDataDescriptor const *ioData) override;
    QMap<int, QVector<IoProtobufIF *> > getInputs() override;
    QMap<int, QVector<IoProtobufIF *> > getOutputs() override;
    // An empty pair of lists yields exactly the gearbox's physical IOs, with
    // stored ids from the gearbox's first free ids.
    void loadInputsAndOutputs(QVector<Input const *> inputs, QVector<Output const *> outputs,
                              IoDataDescriptor const *ioData) override;
    void fixInputAndOutputIds() override;
    int getHighestCanObjectId() const override;

    virtual void removeIo(io_id id);
    virtual io_id registerNewIo(Io *io);
    virtual io_id registerLoadedIo(Io *io, int storedId, int channel, int canObjectId);
    virtual void clearAll();

    void clearAllAndGeneratePhysical();
    Io *createNewIo(ioTypeId_t type, unsigned int pin);
    io_id addIo(ioTypeId_t type);
    io_id addCanObjectIo(IO_direction_e direction);

    io_id getIoId(IO_direction_e direction, int storedId) const;
    QList<int> getAllCanObjectInputs() const;
    QList<int> getLoggables() const;
    // Changes whenever an IO comes, goes or may have been re-keyed: views
    // that index the IOs rebuild their index only then.
    quint64 revision() const { return m_revision; }
    // Tells the tables that a field of the IO changed outside them (a
    // splitter's list following its function, say).
    void announceFieldChanged(io_id id, int fieldId);

    // Read directly by the IO's reference conversion, the driver assignment,
    // the summary, the map model and the application core.
    QMap<int, Io *> ios;
    SecondaryKeyFactory *inputIdFactory = nullptr;
    SecondaryKeyFactory *outputIdFactory = nullptr;
    SecondaryKeyFactory *channelFactory = nullptr;
    SecondaryKeyFactory *canObjectIdFactory = nullptr;
    DriverIoFunctionDictionary const *driverIoFunctionDictionary;
    IoDictionary const *ioDictionary;
    QMap<int, IoTypeDesc const *> ioTypes;
    QMap<int, QList<unsigned int> > physicalInputPins;
    QMap<int, QList<unsigned int> > physicalOutputPins;
    int firstFreeInputId = 1;
    int firstFreeOutputId = 1;
    IdFactory *idFactory = nullptr;

signals:
    void ioCreated(ioTypeId_t type, io_id id);
    void ioRemoved(ioTypeId_t type, io_id id);
    void configClearBegin();
    void configClearEnd();
    void configLoadEnd();
    // The driver functions of a registered IO changed.
    void ioFunctionsChanged(ioTypeId_t type, io_id id);
    void ioFieldChanged(io_id id, int fieldId);

private:
    void relayFunctionChanges(Io *io, io_id id);

    quint64 m_revision = 0;
    template <class IoMessage>
    void registerRecords(IO_direction_e direction, const QVector<IoMessage const *> &records,
                         QList<QPair<Io *, IoMessage const *> > &loaded);
    void completePhysicalPins(IO_direction_e direction);
    void fixIds(IO_direction_e direction);
    void fixCanObjectIds();
    QMap<int, QVector<IoProtobufIF *> > collect(SecondaryKeyFactory *registry, const char *where);
};
