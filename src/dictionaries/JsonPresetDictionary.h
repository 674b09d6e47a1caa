#pragma once

#include <QObject>

class PresetDictionary;

// Fills a gearbox's preset dictionary with the CAN device catalogue: calls
// every device factory, files the devices by category and display name, and
// registers the categories in the order Shifter, Paddles, ECU, Dashboard.
// Lives only for the dictionary step; owns nothing afterwards.
class JsonPresetDictionary : public QObject
{
public:
    explicit JsonPresetDictionary(PresetDictionary *dictionary);

private:
    PresetDictionary *presetDictionary;
};
