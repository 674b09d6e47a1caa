/*
 * Describes the driver IO functions a gearbox can offer: their numbers, the panel box they belong
 * to, their direction, unit and the IO types that may be selected for them. The list builders
 * append heap-allocated descriptions in display order. DriverIoFunctionDictionary then resolves
 * each description's name against the driver message and files it under the field number found.
 * The description therefore carries its identity twice, as a name and as an enum value, and the
 * two must agree.
 */
#pragma once

#include "dictionaries/IoUnitDictionary.h"

#include <QList>
#include <QMap>
#include <QString>

class GearboxDescriptor;

// A driver IO function id is the field number of the function's field in the
// gearbox family's driver message (the same number in all three messages, and
// in the CAN device catalogue).
typedef int DriverIoFunctionId;

namespace DiofHack {
// These values are compared directly with protobuf field numbers, so they must follow the message
// definitions. Renumbering an entry here alone makes DriverIoFunctionDictionary::contains() look
// under the wrong key. Gaps in the numbering carry no entry and must not be closed up.
enum DriverIoFunction_e : int {
    // Protobuf field numbers start at 1, so 0 can't collide with a real function;
    // getDriverIoFunction() also returns 0 when a name is not found.
    DIOF_NONE = 0,
    inEngineRpm = 10,
    inThrottlePositionSensor = 11,
    inVechicleSpeedSensor = 12,
    inShifterDownShift = 14,
    inShifterUpShift = 15,
    inClutchByWire = 16,
    inEngineMap = 17,
    inShifterDrive = 18,
    inShifterReverse = 19,
    inShifterNeutral = 20,
    inShifterPark = 21,
    inShifterManual = 22,
    inEngineTorque = 23,
    inShifterUnlock = 24,
    inPaddleDownShift = 25,
    inPaddleUpShift = 26,
    inForcePreselectUp = 27,
    inForcePreselectDown = 28,
    inTransbrakeEnable = 29,
    inBaro = 30,
    inIntakeAirTemperature = 31,
    inLambda = 32,
    inBrakeSwitch = 33,
    inPedalPositionSensor = 34,
    inIgnitionAngle = 35,
    inCutLevel = 36,
    inPriFuelPressure = 37,
    inPriFuelTemperature = 38,
    inInjectionTime = 39,
    inCoolantTemperature = 40,
    inOilTemperature = 41,
    inTccDisable = 42,
    inTakeupForceFullEngage = 43,
    inImuInclination = 44,
    inAuxTemperature = 90,
    inParkingSensorA = 91,
    inParkingSensorB = 92,
    outParkRelease = 120,
    outParkHold = 121,
    outParkEngage = 122,
    outCoolantClutchB = 123,
    outBlipOutput = 130,
    outCutOutput = 131,
    outCurrentGear = 132,
    outGearboxMode = 133,
    outReverseLight = 134,
    outTransmissionTemperature = 135,
    outNextGear = 136,
    outTargetGear = 137,
    outCurrentPreselection = 138,
    outNextPreselection = 139,
    outEngineTorque = 140,
    outOutputShaftSpeed = 141,
    outVechicleSpeed = 142,
    outTransbrakeStatus = 143,
    outTccSlip = 144,
    outGearRatio = 145,
    outOverrevProtectionActive = 146,
    outOverrevProtectionLock = 147,
    outUpshiftRpm = 148,
    outDownshiftRpm = 149,
    outNextGearRpm = 150,
    outUpshiftRpmLimit = 151,
    outDownshiftRpmLimit = 152,
    outClutchSlipA = 153,
    outClutchSlipB = 154,
    outShiftClutchA = 155,
    outShiftClutchB = 156,
    outTakeupStatus = 157,
    outInputShaftSpeed = 158,
    outCurrentGearPark = 159,
    outClutchPressureA = 160,
    outClutchPressureB = 161,
    outShaftSpeedA = 162,
    outShaftSpeedB = 163,
    outForkA = 164,
    outForkB = 165,
    outForkC = 166,
    outForkD = 167,
    outAdaptationStatus = 180,
    outAdaptationGear = 181,
    outClShiftMode = 190,
    outClTargetInputShaftSpeed = 191,
    outClClutchTorqueCapacity = 192,
    // Each of these six outputs has the number of the input of the same name plus 300: inEngineRpm
    // is 10 and toutEngineRpm 310, inPedalPositionSensor is 34 and toutPedalPositionSensor 334.
    toutEngineRpm = 310,
    toutThrottlePositionSensor = 311,
    toutVechicleSpeedSensor = 312,
    toutEngineMap = 317,
    toutEngineTorque = 323,
    toutPedalPositionSensor = 334,
    cbmInputPedalPosA = 461,
    cbmInputPedalPosB = 462,
    cbmOutputPedalPosA = 463,
    cbmOutputPedalPosB = 464,
    paramAutoShiftZInput = 515,
    paramShiftBlendingInputInput = 520,
    // Dead time and fuel flex have secondary counterparts 40 higher (731 and 771, 744 and 784).
    // The rule doesn't extend to fuel pressure, where the primary input is 37 and the secondary
    // 782, so never compute one number from the other.
    inPriDeadTime = 731,
    inPriFuelFlex = 744,
    inSecDeadTime = 771,
    inSecInjectorPw = 773,
    inSecFuelPressure = 782,
    inSecFuelTemperature = 783,
    inSecFuelFlex = 784,
    // The debug functions are numbered 900 plus their index, so debug1 is 901 and debug20 is 920.
    debug1 = 901,
    debug2 = 902,
    debug3 = 903,
    debug4 = 904,
    debug5 = 905,
    debug6 = 906,
    debug7 = 907,
    debug8 = 908,
    debug9 = 909,
    debug10 = 910,
    debug11 = 911,
    debug12 = 912,
    debug13 = 913,
    debug14 = 914,
    debug15 = 915,
    debug16 = 916,
    debug17 = 917,
    debug18 = 918,
    debug19 = 919,
    debug20 = 920
};
}

// Boxes of the driver IO assignment panel.
enum DriverIoCategories_e : int {
    // The values are the keys of DriverIoCategory_descriptions and so set its iteration order.
    DIOC_MANDATORY_INPUTS = 0,
    DIOC_ENGINE_ADDITIONAL = 1,
    DIOC_VEHICLE = 2,
    DIOC_SHIFTER = 3,
    DIOC_PADDLES = 4,
    DIOC_USER = 5,
    DIOC_ENGINE = 6,
    DIOC_STATUS = 7,
    DIOC_ADAPTATION = 8,
    DIOC_SHIFT_ANALYSIS = 9,
    DIOC_FLAGS = 10,
    DIOC_DBW_MOD = 11,
    DIOC_AUTO_MODE = 12,
    DIOC_DUAL_GCU_CONTROL = 13,
    DIOC_DEBUG = 14,
    DIOC_TORQUE = 15,
    DIOC_PRIMARY_INJECTION = 16,
    DIOC_HIDDEN = 17,
    DIOC_SECONDARY_INJECTION = 18
};

// Titles of the boxes; a category without a title reads as an empty text.
extern const QMap<DriverIoCategories_e, QString> DriverIoCategory_descriptions;

// One driver IO function of a gearbox: built by the list builders at start-up,
// never changed or freed afterwards.
struct DriverIoDesc {
    // Neither direction is 0. The dictionary compares for equality with one value at a time, so
    // these are not used as combinable flags there.
    enum driver_io_direction_e : int {
        DRIVER_IO_INPUT = 1,
        DRIVER_IO_OUTPUT = 2
    };

    // The parameter order differs from the member order. Members are initialised in the order they
    // are declared below, which the initialiser list follows; keep both in step when adding a
    // field.
    DriverIoDesc(const QString &label, const QList<int> &selectableIoTypes, DriverIoCategories_e category,
                 driver_io_direction_e direction, DiofHack::DriverIoFunction_e function, IoUnit_e unit,
                 const QString &name)
        : label(label), direction(direction), function(function), category(category), unit(unit), name(name),
          selectableIoTypes(selectableIoTypes)
    {
    }

    QString label;
    driver_io_direction_e direction;
    // Must equal the field number that name resolves to. The dictionary takes its key from name
    // and not from this member, while contains() is asked with an enum value, so a mismatch
    // registers the function where contains() won't find it.
    DiofHack::DriverIoFunction_e function;
    DriverIoCategories_e category;
    IoUnit_e unit;
    // Lower case matters: registration lower-cases the name before its lookup, but
    // getIoLabelByNumber() compares this text as it stands, so a name with capitals would register
    // and yet never give its label.
    QString name;              // lower-case field name in the driver message
    QList<int> selectableIoTypes;
};

// List builders: each appends to the list it is given (no clearing, no
// duplicate check), in display order.
void GenerateDriverIoDescs_Common(QList<DriverIoDesc *> &list);
void DCT_generateDriverIoDescs(QList<DriverIoDesc *> &list, GearboxDescriptor *gearbox);
void ZF8HP_generateDriverIoDescs(QList<DriverIoDesc *> &list);
void Oem_generateDriverIoDescs(QList<DriverIoDesc *> &list, GearboxDescriptor *gearbox);
