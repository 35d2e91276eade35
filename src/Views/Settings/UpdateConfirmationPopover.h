#pragma once

#include <QFrame>
#include <QString>

#include <functional>

class QPushButton;

// The popover that offers a newer release: "Update Available", what happens next, and the
// "Cancel" and "Proceed" buttons. Closing it any other way (a click elsewhere, Escape) counts
// as Cancel.
class UpdateConfirmationPopover final : public QFrame {
    Q_OBJECT

public:
    static constexpr int width = 300;

    UpdateConfirmationPopover(const QString& version, std::function<void()> onProceed, std::function<void()> onCancel,
                              QWidget* parent = nullptr);
    ~UpdateConfirmationPopover() override;

    // Shows it below `anchor`, centred on it, and gives it the keyboard focus.
    void popUp(QWidget* anchor);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void finish(bool proceed);

    std::function<void()> m_onProceed;
    std::function<void()> m_onCancel;
    bool m_finished = false;
};
