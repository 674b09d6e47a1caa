/*
 * Plain storage for a node's label and check state; setting the state here touches no other node.
 */
#include "maps/ui/TreeViewItem.h"

TreeViewItem::TreeViewItem(QString text, TreeViewItem* parent)
    : label(std::move(text))
    , parentNode(parent)
{
}

TreeViewItem::~TreeViewItem() = default;

QString TreeViewItem::getLabel() const
{
    return label;
}

void TreeViewItem::setCheckState(int state)
{
    checkState = state;
}

int TreeViewItem::getCheckState() const
{
    return checkState;
}
