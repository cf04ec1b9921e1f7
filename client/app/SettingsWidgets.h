// Small helpers the settings pages build their controls with.
#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QGridLayout;
class QLabel;
class QSlider;
class QWidget;

namespace settingsui {

// A horizontal slider over [low, high].
QSlider* Slider(int low, int high, QWidget* parent);
// A combo box with items.
QComboBox* Combo(const QStringList& items, QWidget* parent);
// Selects index, or the first item when index is not in the list.
void SelectIndex(QComboBox* combo, int index);
// A label with text in row of grid, column 0, buddy of field (which goes to column 1, spanning
// span columns).
QLabel* Row(QGridLayout* grid, int row, const QString& text, QWidget* field, int span = 1);

}  // namespace settingsui
