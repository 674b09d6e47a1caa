#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class ComboIoFactory;
class IoContainer;
class IoData;
class IoGuiDictionary;
class QStandardItemModel;

// Placeholder of one IO type's table: a title and a model with one row per
// IO of that type; the typed table comes with the IO tables' own work.
class IoWidget : public QWidget
{
    Q_OBJECT

public:
    IoWidget(int typeId, const QString &title, QWidget *parent = nullptr);

    void setRowCount(int rows);

    int typeId;
    QString title;
    QStandardItemModel *model;

signals:
    void visibilityChanged(IoWidget *widget, bool visible);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

// Placeholder of the IO tables panel: one IoWidget per IO type of the
// gearbox, in ioWidgets, as the main window's per-type actions need them.
class IoDataWidget : public QWidget
{
    Q_OBJECT

public:
    IoDataWidget(QObject *commService, QWidget *parent = nullptr);

    void populate(IoData *ioData, IoContainer *ioContainer, const ComboIoFactory *comboIoFactory,
                  const IoGuiDictionary *ioGuiDictionary);
    void depopulate();

    QMap<int, IoWidget *> ioWidgets;
    QObject *commService;

private:
    void recount();

    IoContainer *m_container = nullptr;
    QList<QMetaObject::Connection> m_connections;
};
