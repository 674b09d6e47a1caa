#pragma once

#include <QTableView>

// The table of the "GCU IO Summary" window: every IO of the container with
// its ids, channel, pin, type, alias and assignment. It refits its columns
// and rows whenever the model resets (every IO added, removed or loaded) and
// asks for a minimum width that shows every column. The container resets
// the model before it has named a new IO, and assignments change without a
// reset: the view refits once the container's operation is over (once for
// a burst of resets, and only while it is on screen), and whenever it is
// shown.
class IoContainerExtenderView : public QTableView
{
public:
    explicit IoContainerExtenderView(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRefit();
    void refit();

    bool m_refitPending = false;
};
