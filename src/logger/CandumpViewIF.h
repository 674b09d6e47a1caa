#pragma once

#include <string>

// What the data logger needs of the CAN dump window: one received frame at a
// time, after the logger has written it to the dump file. The window lives in
// the widget layer; the logger only sees this.
class CandumpViewIF
{
public:
    virtual ~CandumpViewIF() = default;
    virtual void addRow(int canId, int timestamp, int msgId, bool isExtended, const std::string &data) = 0;
};
