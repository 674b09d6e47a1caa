#pragma once

// The IO tables panel over a real gearbox's IO catalogue and container, as
// the main window holds it: grouped view, picker factory and one table per
// IO type, with a recorder standing in for the GCU link.

#include "IoEditSupport.h"
#include "IoFixture.h"

#include "gui/IoData.h"
#include "gui/IoItemModel.h"
#include "gui/ui/ComboIoFactory.h"
#include "gui/ui/ConfDelegate.h"
#include "gui/ui/IoDataWidget.h"

#include <memory>

struct IoPanelFixture {
    IoPanelFixture()
    {
        fx.reset(new IoFixture());
        ioData.reset(new IoData(fx->app->ioDictionary, fx->container.get()));
        factory.reset(new ComboIoFactory(ioData.get()));
        panel.reset(new IoDataWidget(&link));
        panel->populate(ioData.get(), fx->container.get(), factory.get(), fx->gui->ioGuiDictionary);
        for (IoWidget *table : qAsConst(panel->ioWidgets))
            table->show();
        panel->resize(1400, 900);
        panel->show();
    }
    ~IoPanelFixture()
    {
        panel.reset();
        factory.reset();
        ioData.reset();
        fx.reset();
    }

    IoWidget *table(int type) const { return panel->ioWidgets.value(type); }
    const IoTypeGuiDesc *desc(int type) const { return fx->gui->ioGuiDictionary->typeDesc(type); }
    int column(int type, const QString &header) const
    {
        const auto columns = desc(type)->getIoPropertyDescs();
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i)->headerLabel == header)
                return i;
        return -1;
    }
    int fieldId(int type, const QString &header) const
    {
        const int c = column(type, header);
        return c >= 0 ? desc(type)->getIoPropertyDescs().at(c)->fieldId : 0;
    }

    TunerRecorder link;
    std::unique_ptr<IoFixture> fx;
    std::unique_ptr<IoData> ioData;
    std::unique_ptr<ComboIoFactory> factory;
    std::unique_ptr<IoDataWidget> panel;
};
