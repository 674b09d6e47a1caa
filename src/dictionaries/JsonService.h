#pragma once

#include <QList>

class MapDesc;

// A service backed by JSON files beside the program.
class JsonService
{
public:
    virtual ~JsonService() = 0;
    virtual QList<MapDesc*> readData() = 0;
    virtual void saveData() = 0;
};

inline JsonService::~JsonService() {}
