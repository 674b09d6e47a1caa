#pragma once

#include <QLabel>

// A label that draws its text rotated, reading from bottom to top: the name
// of a map's Y axis beside the table.
class VerticalLabel : public QLabel
{
    Q_OBJECT

public:
    explicit VerticalLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    double rotation = 270.0;

protected:
    void paintEvent(QPaintEvent* event) override;
};
