// The filter field above each panel: shows the panel's path, filters the panel by the typed
// name prefix, and carries the button of the side's visited-directories menu. Main thread
// only.
#pragma once

#include <memory>
#include <string>

#include <QLineEdit>
#include <QPointer>

#include "wyn_view_ctrl.h"

class JUPStatusView;
class QAction;

// The core's side of the field; the field owns it.
class cocoa_search_ctrl final : public wyn::wyn_search_ctrl {
public:
    cocoa_search_ctrl(wyn::wyn_service* registry, JUPStatusView* field);
    void set_target(wyn::wyn_context* target) override;
    wyn::wyn_context* get_target() override { return wyn_search_ctrl::get_target(); }
    void set_text(const std::string& text) override;
    void set_focus() override;

private:
    QPointer<JUPStatusView> field_;
};

class JUPStatusView : public QLineEdit {
    Q_OBJECT

public:
    explicit JUPStatusView(QWidget* parent = nullptr);
    ~JUPStatusView() override;

    // Makes the field's search control (registry from the process, no target yet).
    void loadView();
    // Handed by the panel to its context's `init`, which sets the target.
    std::shared_ptr<cocoa_search_ctrl> getControl() const { return control_; }
    // The target is known: the history button opens the visited-directories menu of its side.
    void onAttachFileList();
    QAction* historyAction() const { return history_; }

signals:
    // The history button of the side (0 left, 1 right), after its panel became active; the
    // main window controller opens the visited-directories menu there.
    void historyRequested(int side);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void textDidChange(const QString& text);
    // Return, Up, Down and Escape; false when the key is the field's own.
    bool doCommand(int key);
    void showHistory();

    std::shared_ptr<cocoa_search_ctrl> control_;
    QAction* history_ = nullptr;
};
