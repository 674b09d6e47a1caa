#pragma once

#include <QString>

// A node of the tree of maps: a category row, or a map row (the map's dock).
// It knows its parent only and owns nothing.
class TreeViewItem
{
public:
    TreeViewItem(QString label, TreeViewItem* parent);
    virtual ~TreeViewItem();

    virtual QString getLabel() const;
    virtual void setCheckState(int state);
    virtual int getCheckState() const;

    TreeViewItem* parentItem() const { return parentNode; }

protected:
    QString label;
    TreeViewItem* parentNode;
    int checkState = 2;
};
