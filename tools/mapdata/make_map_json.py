#!/usr/bin/env python3
"""Writes the shipped map description files (placeholder data).

The maps are taken mechanically from the driver numbering table
(tests/driver-schema/driver_numbering.tsv): one description per field with
the role "map", labelled by the field's meaning, in the gearbox class of the
messages that declare it. Categories, formats and axes are chosen below by
what each map is; limits, points and option labels are neutral placeholders,
not calibration values.

    python3 tools/mapdata/make_map_json.py   (from the repository root)
"""
import collections
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TABLE = os.path.join(ROOT, "tests", "driver-schema", "driver_numbering.tsv")
OUT = os.path.join(ROOT, "src", "resources", "JSON")

CATEGORIES = ["MC_TAKE_UP", "MC_LINE_PRESSURE", "MC_SHIFTING_METHOD", "MC_SHIFTING_UP",
              "MC_SHIFTING_DOWN", "MC_CL", "MC_PRESELECTION", "MC_TCC", "MC_AUTO_MODE",
              "MC_ECU_DEMANDS", "MC_DBW_MOD", "MC_GENERAL", "MC_SAFETY", "MC_TORQUE_TABLES",
              "MC_DEBUG"]
FORMATS = ["MFT_INT", "MFT_PERCENT", "MFT_DIVIDED_BY_1024", "MFT_COMBO", "MFT_COMBO_FLAG_SELECT"]


def steps(start, stop, step):
    return list(range(start, stop + 1, step))


# id: (label, points, [min, max], field_type, editable, combo_options)
AXES = collections.OrderedDict([
    # One axis under each type name a map axis can be switched to.
    ("AXIS_CUSTOM", ("Custom input", steps(0, 700, 100), [-32768, 32767], "MFT_INT", True, None)),
    ("AXIS_GEAR", ("Gear", steps(-1, 8, 1), [-1, 8], "MFT_COMBO", False,
                   dict([("R", -1), ("N", 0)] + [(str(g), g) for g in range(1, 9)]))),
    ("AXIS_TEMPERATURE", ("Temperature [degC]", steps(-20, 120, 20), [-40, 150], "MFT_INT", True, None)),
    ("AXIS_TORQUE", ("Engine torque [Nm]", steps(0, 700, 100), [-500, 2000], "MFT_INT", True, None)),
    ("AXIS_CALCULATED_VSS", ("Vehicle speed [km/h]", steps(0, 280, 40), [0, 400], "MFT_INT", True, None)),
    ("AXIS_ENGINEACC", ("Engine acceleration [rpm/s]", steps(-4000, 4000, 1000), [-20000, 20000], "MFT_INT",
                        True, None)),
    # The maps' own axes.
    ("AXIS_NONE", ("-", [0], [0, 0], "MFT_INT", False, None)),
    ("AXIS_INDEX", ("Index", steps(0, 7, 1), [0, 255], "MFT_INT", True, None)),
    ("AXIS_RPM", ("Engine speed [rpm]", steps(1000, 8000, 1000), [0, 12000], "MFT_INT", True, None)),
    ("AXIS_PPS", ("Pedal position [%]", steps(0, 1024, 128), [0, 1024], "MFT_PERCENT", True, None)),
    ("AXIS_TPS", ("Throttle position [%]", steps(0, 1024, 128), [0, 1024], "MFT_PERCENT", True, None)),
    ("AXIS_MANIFOLD_PRESSURE", ("Manifold pressure [kPa]", steps(20, 300, 40), [0, 400], "MFT_INT", True, None)),
    ("AXIS_LAMBDA", ("Lambda", steps(716, 1332, 88), [512, 2048], "MFT_DIVIDED_BY_1024", True, None)),
    ("AXIS_INCLINATION", ("Inclination [deg]", steps(-30, 30, 10), [-90, 90], "MFT_INT", True, None)),
    ("AXIS_FUEL_PRESSURE", ("Fuel pressure [kPa]", steps(200, 600, 50), [0, 1000], "MFT_INT", True, None)),
    ("AXIS_FUEL_TEMPERATURE", ("Fuel temperature [degC]", steps(-20, 100, 20), [-40, 150], "MFT_INT", True,
                               None)),
])

# Options of the maps whose value is a choice.
TUNING_METHOD = {"Open loop": 0, "Closed loop": 1}
GEARBOX_MODES = {"Manual": 0, "Automatic": 1, "Sport": 2, "Launch": 3}
SAFETY_MODES = {"Off": 0, "Limp home": 1}

# (name pattern, category, format, x axis, y axis, [min, max], options)
RULES = [
    (r"mapLinePressureTempCorrection", "MC_LINE_PRESSURE", "MFT_PERCENT", "AXIS_TEMPERATURE", "AXIS_NONE",
     [0, 2048], None),
    (r"mapLinePressure$", "MC_LINE_PRESSURE", "MFT_INT", "AXIS_RPM", "AXIS_TORQUE", [0, 20000], None),
    (r"mapLinePressure", "MC_LINE_PRESSURE", "MFT_INT", "AXIS_GEAR", "AXIS_TORQUE", [0, 20000], None),
    (r"mapTcc", "MC_TCC", "MFT_INT", "AXIS_GEAR", "AXIS_TPS", [0, 8000], None),
    (r"mapTakeUpCorrectionByGear", "MC_TAKE_UP", "MFT_PERCENT", "AXIS_GEAR", "AXIS_NONE", [0, 2048], None),
    (r"mapTakeUpCorrectionByInclination", "MC_TAKE_UP", "MFT_PERCENT", "AXIS_INCLINATION", "AXIS_NONE",
     [0, 2048], None),
    (r"mapTakeUpCorrectionByTemperature", "MC_TAKE_UP", "MFT_PERCENT", "AXIS_TEMPERATURE", "AXIS_NONE",
     [0, 2048], None),
    (r"mapTakeUpStrength", "MC_TAKE_UP", "MFT_PERCENT", "AXIS_PPS", "AXIS_NONE", [0, 1024], None),
    (r"mapTakeUpRpmPps", "MC_TAKE_UP", "MFT_INT", "AXIS_PPS", "AXIS_NONE", [0, 8000], None),
    (r"mapTakeUpTorquePps", "MC_TAKE_UP", "MFT_INT", "AXIS_PPS", "AXIS_NONE", [0, 2000], None),
    (r"mapTransbrake", "MC_TAKE_UP", "MFT_INT", "AXIS_PPS", "AXIS_NONE", [0, 8000], None),
    (r"mapCutOffRPM", "MC_SAFETY", "MFT_INT", "AXIS_GEAR", "AXIS_NONE", [0, 12000], None),
    (r"mapGearRatio", "MC_GENERAL", "MFT_DIVIDED_BY_1024", "AXIS_GEAR", "AXIS_NONE", [0, 10240], None),
    (r"mapEngineTorqueTpsRpm", "MC_TORQUE_TABLES", "MFT_INT", "AXIS_RPM", "AXIS_TPS", [-500, 2000], None),
    (r"mapEngineTorqueMapRpm", "MC_TORQUE_TABLES", "MFT_INT", "AXIS_RPM", "AXIS_MANIFOLD_PRESSURE",
     [-500, 2000], None),
    (r"mapLambdaEfficiency", "MC_TORQUE_TABLES", "MFT_PERCENT", "AXIS_LAMBDA", "AXIS_NONE", [0, 1024], None),
    (r"mapEngineDragTorque", "MC_TORQUE_TABLES", "MFT_INT", "AXIS_RPM", "AXIS_NONE", [-500, 0], None),
    (r"map(Up|Down)shiftTuningMethod", "MC_SHIFTING_METHOD", "MFT_COMBO", "AXIS_GEAR", "AXIS_NONE", [0, 1],
     TUNING_METHOD),
    (r"mapShifttBlendingMap", "MC_SHIFTING_METHOD", "MFT_PERCENT", "AXIS_GEAR", "AXIS_TORQUE", [0, 1024], None),
    (r"map(Up|Down)shiftCl", "MC_CL", "MFT_INT", "AXIS_GEAR", "AXIS_TORQUE", [0, 10000], None),
    (r"map(Up|Down)shiftRpm", "MC_AUTO_MODE", "MFT_INT", "AXIS_GEAR", "AXIS_PPS", [0, 12000], None),
    (r"map(Up|Down)shiftPreselection", "MC_PRESELECTION", "MFT_INT", "AXIS_GEAR", "AXIS_TORQUE", [0, 10000],
     None),
    (r"mapDisableForcePreselectionBelowVss", "MC_PRESELECTION", "MFT_INT", "AXIS_NONE", "AXIS_NONE", [0, 400],
     None),
    (r"mapUpshift|mapClutchQuickCharge", "MC_SHIFTING_UP", "MFT_INT", "AXIS_GEAR", "AXIS_TORQUE", [0, 10000],
     None),
    (r"mapDownshift", "MC_SHIFTING_DOWN", "MFT_INT", "AXIS_GEAR", "AXIS_TORQUE", [0, 10000], None),
    (r"mapCut$|mapBlip$", "MC_ECU_DEMANDS", "MFT_PERCENT", "AXIS_GEAR", "AXIS_RPM", [0, 1024], None),
    (r"mapGearboxMode", "MC_GENERAL", "MFT_COMBO", "AXIS_NONE", "AXIS_NONE", [0, 3], GEARBOX_MODES),
    (r"mapGearboxSafetyMode", "MC_SAFETY", "MFT_COMBO", "AXIS_NONE", "AXIS_NONE", [0, 1], SAFETY_MODES),
    (r"mapOverrevProtection|mapStallProtection", "MC_SAFETY", "MFT_INT", "AXIS_GEAR", "AXIS_NONE", [0, 12000],
     None),
    (r"cbmMap.*Pps", "MC_DBW_MOD", "MFT_PERCENT", "AXIS_GEAR", "AXIS_RPM", [0, 1024], None),
    (r"cbmMap", "MC_DBW_MOD", "MFT_INT", "AXIS_GEAR", "AXIS_RPM", [0, 2000], None),
    (r"map(Pri|Sec)DeadTime", "MC_GENERAL", "MFT_INT", "AXIS_FUEL_PRESSURE", "AXIS_NONE", [0, 5000], None),
    (r"map(Pri|Sec)FuelDensity", "MC_GENERAL", "MFT_INT", "AXIS_FUEL_TEMPERATURE", "AXIS_NONE", [0, 2000],
     None),
    (r"map(Pri|Sec)FuelStochiometricAfr", "MC_GENERAL", "MFT_DIVIDED_BY_1024", "AXIS_NONE", "AXIS_NONE",
     [0, 30720], None),
    (r"map(Pri|Sec)FuelEfficiency", "MC_GENERAL", "MFT_PERCENT", "AXIS_FUEL_PRESSURE", "AXIS_NONE",
     [0, 2048], None),
    (r"protoMap", "MC_DEBUG", "MFT_INT", "AXIS_INDEX", "AXIS_INDEX", [-32768, 32767], None),
]

# Maps whose axes the user may switch (X type, X input, Y type, Y input).
CUSTOM_AXES = {
    "mapLinePressure": ["paramlinepressureaxisxtype", "paramlinepressureaxisxinput",
                        "paramlinepressureaxisytype", "paramlinepressureaxisyinput"],
    "mapTakeUpRpmPps": ["paramtakeupaxisxtype", "paramtakeupaxisxinput",
                        "paramtakeupaxisytype", "paramtakeupaxisyinput"],
}

# Maps whose gear rows the map editor may hide.
GEARS_TO_HIDE = {"mapGearRatio": "17", "mapCutOffRPM": "17"}


def gearbox_classes(messages):
    if messages == "DZV":
        return ["GC_BOTH", "GC_VANTIX"]
    if messages == "DZ":
        return ["GC_BOTH"]
    if messages == "D":
        return ["GC_DUALCLUTCH"]
    if messages == "Z":
        return ["GC_ZF8HP"]
    if messages == "V":
        return ["GC_VANTIX"]
    raise SystemExit("unexpected message set %r" % messages)


def rule_for(name):
    for rule in RULES:
        if re.search(rule[0], name):
            return rule
    raise SystemExit("no rule for map field %s" % name)


def main():
    rows = []
    with open(TABLE, encoding="utf-8") as table:
        for line in table:
            if line.startswith("#") or not line.strip():
                continue
            number, name, _type, role, messages, meaning = line.rstrip("\n").split("\t")
            if role == "map":
                rows.append((int(number), name, messages, meaning))
    if len(rows) != 84:
        raise SystemExit("expected 84 map fields, found %d" % len(rows))

    maps = collections.OrderedDict()
    for number, name, messages, meaning in rows:
        _pattern, category, fmt, axis_x, axis_y, limits, options = rule_for(name)
        assert category in CATEGORIES and fmt in FORMATS
        for gc in gearbox_classes(messages):
            map_id = name if gc != "GC_VANTIX" or messages == "V" else name + "Vantix"
            entry = collections.OrderedDict()
            entry["label"] = meaning[:1].upper() + meaning[1:]
            entry["field_tag"] = name.lower()
            entry["gearboxCategory"] = gc
            entry["mapCategory"] = category
            entry["mapFieldType"] = fmt
            entry["mapVisibility"] = "MV_HIDDEN" if category == "MC_DEBUG" else "MV_VISIBLE"
            entry["url"] = "none"
            entry["axis_x"] = axis_x
            entry["axis_y"] = axis_y
            entry["limits"] = limits
            if options:
                entry["combo_options"] = options
            if name in GEARS_TO_HIDE:
                entry["gears_to_hide"] = GEARS_TO_HIDE[name]
            if name in CUSTOM_AXES:
                entry["custom_axes"] = CUSTOM_AXES[name]
                entry["axesCustomizable"] = True
            maps[map_id] = entry

    axis_entries = []
    for axis_id, (label, points, limits, fmt, editable, options) in AXES.items():
        entry = collections.OrderedDict()
        entry["id"] = axis_id
        entry["label"] = label
        entry["points"] = points
        entry["limits"] = limits
        entry["field_type"] = fmt
        if options:
            entry["combo_options"] = options
        entry["editable"] = editable
        axis_entries.append(entry)

    config = collections.OrderedDict()
    config["MapIds"] = list(maps.keys())
    config["axisType"] = axis_entries
    config["mapCategory"] = CATEGORIES
    config["mapFieldType"] = FORMATS
    config["mapVisibility"] = ["MV_VISIBLE", "MV_HIDDEN"]

    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "configData.json"), "w", encoding="utf-8") as out:
        json.dump(config, out, indent=2)
        out.write("\n")
    with open(os.path.join(OUT, "maps.json"), "w", encoding="utf-8") as out:
        json.dump(maps, out, indent=2)
        out.write("\n")
    print("%d map descriptions, %d axes" % (len(maps), len(axis_entries)))


if __name__ == "__main__":
    sys.exit(main())
