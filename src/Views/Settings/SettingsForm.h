#pragma once

#include <QString>

class QFormLayout;
class QGroupBox;
class QLabel;
class QWidget;

// The building blocks of the settings tabs: grouped sections, and the captions in the
// smaller, secondary style that explain a control.
class SettingsForm {
public:
    // A titled group (no title when `title` is empty) holding a form layout.
    static QGroupBox* section(const QString& title, QWidget* parent, QFormLayout** form);
    // A wrapping caption in the secondary colour; plain text only.
    static QLabel* caption(const QString& text, QWidget* parent, const QString& objectName = {});
};
